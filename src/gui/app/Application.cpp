/*
 * Creates the program's windows once, connects them, and drives the flow from login to console.
 * The login's loggedIn leads to the welcome screen, whose finished shows the maximised console and
 * starts the key interface; closing the console shows the close screen, whose done ends the
 * program. wire also fills the console's screen table through setScreen, mapping each menu name to
 * a callback that opens a screen over the console. g_instance holds the single Application, so
 * instance() may only be called while that object exists. The key interface's three objects are
 * built together and reset together when listening fails.
 */
#include "gui/app/Application.h"

#include "card/CardOps.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "gui/admin/AdminScreens.h"
#include "gui/admin/TForm_chang_pwd.h"
#include "gui/admin/TForm_shift.h"
#include "gui/admin/Tform_lock_app.h"
#include "gui/admin/Tform_login.h"
#include "gui/app/HelpWindow.h"
#include "gui/app/TForm_Close.h"
#include "gui/app/TForm_wellcome.h"
#include "gui/app/Tform_about.h"
#include "gui/frontdesk/CardReadingScreens.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/TForm_issue_card.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/keyservice/KeyLinkField.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/records/RecordScreens.h"
#include "gui/specialcards/SpecialCardScreens.h"
#include "keyservice/InterfaceSettings.h"
#include "keyservice/KeyService.h"
#include "keyservice/net/KeyServer.h"

#include <QApplication>

namespace {
// Set by the constructor and cleared by the destructor; instance() dereferences it without any
// check.
Application* g_instance = nullptr;
}

Application::Application()
{
    g_instance = this;
    QApplication::setApplicationName(QLatin1String(kTitle));
    // Created in the program's fixed order; the login loads the configuration.
    form_login = std::make_unique<Tform_login>();
    form_main = std::make_unique<Tform_main>();
    // These four screens take the console as their parent, so form_main must already exist; the
    // welcome and close screens have no parent.
    Form_shift = std::make_unique<TForm_shift>(form_main.get());
    Form_chang_pwd = std::make_unique<TForm_chang_pwd>(form_main.get());
    form_lock_app = std::make_unique<Tform_lock_app>(form_main.get());
    form_about = std::make_unique<Tform_about>(form_main.get());
    Form_wellcome = std::make_unique<TForm_wellcome>();
    Form_Close = std::make_unique<TForm_Close>();
    wire();
}

Application::~Application()
{
    g_instance = nullptr;
}

Application& Application::instance()
{
    return *g_instance;
}

void Application::start()
{
    form_login->show();
}

void Application::quit()
{
    // The login window, the main window, is closed before the event loop is asked to stop.
    form_login->close();
    QApplication::quit();
}

void Application::wire()
{
    connect(form_login.get(), &Tform_login::loggedIn, this, &Application::afterLogin);
    connect(Form_wellcome.get(), &TForm_wellcome::finished, this, &Application::showConsole);
    connect(Form_wellcome.get(), &TForm_wellcome::abortProgram, this, &Application::quit);
    connect(form_main.get(), &Tform_main::closed, this, [this] { Form_Close->show(); });
    connect(Form_Close.get(), &TForm_Close::done, this, &Application::quit);

    Tform_main& main = *form_main;
    // Parented to the console, which deletes it; the lambda keeps only the raw pointer.
    auto* issueCard = new TForm_issue_card(main); // owned by the console
    main.setScreen(QStringLiteral("M_issue_card"), [issueCard](Tform_main& console) {
        ReadingScreens::showOverConsole(issueCard, &console);
    });
    installCardReadingScreens(main);
    // Special card screens are handed this callback so that they can end the program.
    installSpecialCardScreens(main, [this] { quit(); });
    installAdminScreens(main);
    installRecordScreens(main);
    // Shift, password change and lock go through openModalOverConsole, which holds the console for
    // as long as the screen stays open.
    main.setScreen(QStringLiteral("M_shift"),
                   [this](Tform_main&) { openModalOverConsole(Form_shift.get()); });
    main.setScreen(QStringLiteral("M_chang_pwd"),
                   [this](Tform_main&) { openModalOverConsole(Form_chang_pwd.get()); });
    main.setScreen(QStringLiteral("M_lock_app"),
                   [this](Tform_main&) { openModalOverConsole(form_lock_app.get()); });
    // The about box runs its own modal loop without holding the console.
    main.setScreen(QStringLiteral("M_about_us"), [this](Tform_main&) { form_about->exec(); });
    // The manual: F1 at the page of the window in front, the installer's pages from the help menu.
    main.setScreen(QStringLiteral("N16"), [](Tform_main& console) { HelpWindow::show(&console); });
    main.setScreen(QStringLiteral("N14"),
                   [](Tform_main& console) { HelpWindow::show(&console, QStringLiteral("key-link.md")); });
    main.setScreen(QStringLiteral("N15"), [](Tform_main& console) {
        HelpWindow::show(&console, QStringLiteral("troubleshooting.md"));
    });
    // A single filter on the whole application sees F1 in every window; it is parented to this
    // object, which deletes it.
    qApp->installEventFilter(new HelpWindow::F1Filter(this));
    // A shift change rewrites status panel 3, the same panel afterLogin fills, with the new
    // operator's name.
    connect(Form_shift.get(), &TForm_shift::operatorChanged, this, [this](const QString& trueName) {
        form_main->StatusBar1->setPanelText(3, cfg::texts().state(State::OperatorNamePrefix) + trueName);
    });
    connect(Form_shift.get(), &TForm_shift::exitProgram, this, &Application::quit);
    connect(Form_chang_pwd.get(), &TForm_chang_pwd::exitProgram, this, &Application::quit);
}

// Shift, password change and lock disable the console and stop its refresh while open.
void Application::openModalOverConsole(QWidget* screen)
{
    Tform_main& main = *form_main;
    // For a dialog, exec blocks until it closes, so the release comes afterwards; a plain widget
    // is only shown, so the console is released at once while the widget stays open.
    main.HoldForScreen(screen, true);
    if (auto* dialog = qobject_cast<QDialog*>(screen))
        dialog->exec();
    else
        screen->show();
    main.ReleaseFromScreen();
}

void Application::afterLogin()
{
    // The login is hidden rather than closed, because closing the login window ends the program.
    form_main->StatusBar1->setPanelText(3, cfg::texts().state(State::OperatorNamePrefix) +
                                               DataM().currentOperatorTrueName());
    Form_wellcome->show();
    form_login->hide();
}

void Application::showConsole()
{
    // The console is shown maximised first, then its room map is built and the grid is asked to
    // repaint.
    form_main->showMaximized();
    form_main->BuildRoomMap();
    form_main->DrawGrid1->update();
    Form_wellcome->hide();
    startKeyInterface();
}

void Application::startKeyInterface()
{
    // Settings are read each time the console is shown; the status field is created only once and
    // is added even when the interface is switched off.
    const InterfaceSettings settings = InterfaceSettings::read(cfg::sysIni());
    if (!m_keyLinkField) {
        m_keyLinkField = new KeyLinkField;
        form_main->StatusBar1->addPermanentWidget(m_keyLinkField);
    }
    // A server that is already listening is kept, so showing the console again never opens a
    // second one.
    if (!settings.enabled || m_keyServer)
        return;
    // Built in order of dependence: the card operations over the encoder window, the service over
    // the cards and the data module, and the server over the service.
    m_keyCards = std::make_unique<CardOps>(TForm_Com::instance());
    m_keyService = std::make_unique<KeyService>(*m_keyCards, DataM(), settings.service);
    m_keyServer = std::make_unique<KeyServer>(*m_keyService, settings);
    QString error;
    if (m_keyServer->listen(&error)) {
        qInfo("Key interface listening on %s:%u", qPrintable(settings.address),
              unsigned(m_keyServer->port()));
        m_keyLinkField->watch(m_keyServer.get());
        return;
    }
    const QString where = QStringLiteral("%1:%2").arg(settings.address).arg(settings.port);
    qWarning("The key interface cannot listen on %s: %s", qPrintable(where), qPrintable(error));
    // Reset in reverse order of construction, leaving m_keyServer null, so keyServer() reports no
    // link and a later call may try again.
    m_keyServer.reset();
    m_keyService.reset();
    m_keyCards.reset();
    // The hotel system's requests would go unanswered while the desk looks fine: the receptionist
    // is told at once.
    MessageBox::warning(form_main.get(),
                        cfg::texts().state(State::KeyInterfaceCannotListen).arg(where, error));
}
