/*
 * The program's first window: it loads the settings when built, and each time the program shows
 * it, opens the database, applies the font size and skin, and then checks the operator's name and
 * password on OK. FormCreate runs from the constructor, so errors and warnings from loading the
 * settings appear before the window is shown. FormShow centres the window and records in
 * m_databaseFailed whether the engine failed. B_okClick sets CurrentOperatorName, verifies against
 * Q_operator, logs the login and emits loggedIn. Any close of this window quits the application.
 */
#include "gui/admin/Tform_login.h"

#include "admin/OperatorLogin.h"
#include "card/TCard.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/StatusPanels.h"
#include "gui/platform/TDosMove.h"
#include "platform/WinPath.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

Tform_login::Tform_login(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("form_login"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new QGridLayout;
    form->setContentsMargins(24, 20, 24, 12);
    form->setVerticalSpacing(10);
    L_name = new QLabel(this);
    L_name->setObjectName(QStringLiteral("L_name"));
    L_pwd = new QLabel(this);
    L_pwd->setObjectName(QStringLiteral("L_pwd"));
    T_name = new QLineEdit(this);
    T_name->setObjectName(QStringLiteral("T_name"));
    // An operator name is at most 20 characters.
    T_name->setMaxLength(20);
    T_pwd = new QLineEdit(this);
    T_pwd->setObjectName(QStringLiteral("T_pwd"));
    T_pwd->setEchoMode(QLineEdit::Password);
    B_ok = new QPushButton(this);
    B_ok->setObjectName(QStringLiteral("B_ok"));
    B_ok->setDefault(true);
    B_close = new QPushButton(this);
    B_close->setObjectName(QStringLiteral("B_close"));
    form->addWidget(L_name, 0, 0);
    form->addWidget(T_name, 0, 1);
    form->addWidget(L_pwd, 1, 0);
    form->addWidget(T_pwd, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(B_ok);
    buttons->addWidget(B_close);
    form->addLayout(buttons, 2, 0, 1, 2);
    outer->addLayout(form);
    StatusBar1 = new StatusPanels({240}, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);
    setMinimumWidth(340);
    connect(B_ok, &QPushButton::clicked, this, &Tform_login::B_okClick);
    // Closing goes through closeEvent, which quits the application.
    connect(B_close, &QPushButton::clicked, this, &QWidget::close);
    FormCreate();
}

void Tform_login::FormCreate()
{
    m_dosMove = new TDosMove(this); // owned by the form
    try {
        // An Eic from loading is shown in a box, and the form is still built.
        TSystem::LoadSettings();
    } catch (const Eic& e) {
        MessageBox::error(this, cfg::texts().except(e.code()));
    }
    // Settings that could not be read keep their defaults; the operator is told which.
    if (!cfg::loadWarnings().isEmpty())
        MessageBox::warning(this, cfg::loadWarnings().join(u'\n'));
}

void Tform_login::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tform_login::FormShow()
{
    const TextTables& t = cfg::texts();
    setWindowTitle(t.form(Form::Login));
    L_name->setText(t.label(Label::LoginUserName));
    L_pwd->setText(t.label(Label::LoginPassword));
    B_ok->setText(t.button(Button::Confirm));
    B_close->setText(t.button(Button::Close));
    T_name->setFocus();
    // Centres on the primary screen's area free of task bars: for an available area of 1920x1040
    // at the origin, its centre is (959,519); a 340x150 window's rect centre is (169,74), so the
    // window moves to (790,445).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Cleared on each show, so a new attempt after the database is mended starts with no failure
    // recorded.
    m_databaseFailed = false;
    try {
        OperatorLogin::openDatabase();
        // Skipped when the database cannot be opened, so the font and skin settings are then not
        // applied.
        applyFontAndSkin();
    } catch (const Eic& e) {
        MessageBox::error(this, t.except(e.code()));
    } catch (const ConversionError&) {
        // Both conversion errors are shown as one invalid-setting message.
        MessageBox::error(this, t.except(Except::InvalidSetting));
    } catch (const std::invalid_argument&) {
        MessageBox::error(this, t.except(Except::InvalidSetting));
    } catch (const DatabaseError& e) {
        // The login stays open with the engine's error; nobody can log in until it is mended.
        m_databaseFailed = true;
        const QString text = OperatorLogin::openFailureText(e, t);
        // The status bar takes only the first line of the text; the box shows all of it.
        StatusBar1->setPanelText(0, text.section(u'\n', 0, 0));
        MessageBox::error(this, text);
    }
}

// Every control of every window created so far takes the size at once (its own weight kept), and
// windows made later take it from the application font.
void Tform_login::applyFontSize(int pointSize)
{
    // Setting the application font gives windows made later the new size.
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    QApplication::setFont(font);
    // allWidgets covers every widget made so far, hidden ones and those of other windows included.
    for (QWidget* w : QApplication::allWidgets()) {
        // Only these kinds of control change; plain containers and other widgets keep their fonts.
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QGroupBox*>(w) || qobject_cast<QTabWidget*>(w) ||
                             qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QStatusBar*>(w);
        if (!control || !w->styleSheet().isEmpty())
            continue; // a look of its own (a title, a banner) keeps its size
        // Only the point size changes; each control keeps its own family and weight.
        QFont own = w->font();
        own.setPointSize(pointSize);
        w->setFont(own);
    }
}

void Tform_login::applyFontAndSkin()
{
    const SysSettings& s = cfg::sys();
    // A size of 8 or one of 0 or below changes nothing; a size of 10 calls applyFontSize(10).
    if (s.font_size != 8 && s.font_size > 0)
        applyFontSize(s.font_size);
    // The skin is used only when xp is 1; a skin.skn that cannot be opened is passed over without
    // a message, and its contents become the style sheet of the whole application.
    if (s.xp == 1) {
        QFile skin(WinPath::toLocal(QStringLiteral("skin.skn")));
        if (skin.open(QIODevice::ReadOnly))
            qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
    }
}

void Tform_login::B_okClick()
{
    // Clears the message of any earlier attempt.
    StatusBar1->setPanelText(0, QString());
    TDataM& dm = DataM();
    try {
        const QString name = T_name->text();
        // Set before the check, so after a failed attempt it holds the name that was typed.
        dm.CurrentOperatorName = name;
        OperatorLogin::verify(dm.Q_operator, name, T_pwd->text());
        dm.WriteLog(cfg::texts().log(LogText::OperatorLoggedIn), LogType::OperatorEvent);
        // The login window itself neither hides nor closes here; that is left to whoever is
        // connected to loggedIn.
        Q_EMIT loggedIn();
    } catch (const Eic& e) {
        StatusBar1->setPanelText(0, cfg::texts().except(e.code()));
    } catch (const DatabaseError& e) {
        StatusBar1->setPanelText(0, QString::fromUtf8(e.what()));
    }
}

void Tform_login::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Quits after the base handler, on every close of this window.
    QApplication::quit();
}
