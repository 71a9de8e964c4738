/*
 * Builds the first-start form from three group boxes and, on Create, turns what was entered into a
 * HomeSetup::Request. Its texts come from a text table file chosen by the system language, Chinese
 * or else English, and are read through text(), which falls back to each entry's built-in default.
 * The where choice and the site-code choice enable or disable their fields through updateEnabled,
 * so every field must exist before it first runs. create checks the repeated password and builds
 * the request. Only on success does it remember the home, keep its absolute path for folder() and
 * accept; any failure appears in the error label and the dialog stays open.
 */
#include "gui/app/FirstStartDialog.h"

#include "app/HomeSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "gui/app/HelpWindow.h"
#include "platform/IniFile.h"
#include "platform/InstallPaths.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The ids of the three where buttons in m_where; checkedId() is compared with Server to decide
// whether the server fields go into the request.
enum Where : int { ThisComputer, SharedFolder, Server };

} // namespace

FirstStartDialog::FirstStartDialog(const QString& suggestedFolder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("form_first_start"));
    // Any system language other than Chinese gives English; this one code picks the text file, the
    // language box's starting entry and the help page's language.
    m_language =
        QLocale::system().language() == QLocale::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
    // The file is the data directory's "ic.ini." followed by the code, for example ic.ini.en.
    m_texts = std::make_unique<IniFile>(
        QDir(InstallPaths::dataDir()).filePath(QStringLiteral("ic.ini.") + m_language));
    setWindowTitle(text("form", Form::FirstStart));

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(text("label", Label::FirstStartIntro), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(makeWhereBox());
    layout->addWidget(makeHotelBox());
    layout->addWidget(makeOperatorBox());
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("first_start_error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QDialogButtonBox(this);
    auto* createButton =
        buttons->addButton(text("button", Button::CreateInstallation), QDialogButtonBox::AcceptRole);
    // Create is the default button, so Enter in a field triggers create rather than closing the
    // dialog.
    createButton->setDefault(true);
    buttons->addButton(text("button", Button::Close), QDialogButtonBox::RejectRole);
    // accepted is routed to create rather than to accept, so the dialog closes only once create
    // succeeds.
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstStartDialog::create);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Set once the boxes exist; updateEnabled then runs once so that the starting choices, this
    // computer and a new site code, disable the server and old-settings fields.
    m_folder->setText(QDir::toNativeSeparators(suggestedFolder));
    updateEnabled();
    // F1: the manual's page of the first start, in the dialog's language (no installation yet).
    connect(new QShortcut(QKeySequence(Qt::Key_F1), this), &QShortcut::activated, this, [this] {
        // The help window takes its title from this dialog's own text table.
        HelpWindow::show(this, QStringLiteral("first-start.md"), m_language)
            ->setWindowTitle(text("form", Form::Help));
    });
    m_operator->setFocus();
}

FirstStartDialog::~FirstStartDialog() = default;

// Finds the table whose section name equals table, then reads the entry keyed by the index as a
// decimal string: for example, index 7 reads key "7" of that section. The table's default is
// returned when the file lacks the key, and an unknown table name gives an empty string.
QString FirstStartDialog::text(const char* table, int index) const
{
    const QString section = QLatin1String(table);
    for (int t = 0; t < TextTables::TableCount; ++t) {
        const auto which = static_cast<TextTables::Table>(t);
        if (TextTables::sectionName(which) == section)
            return m_texts->readString(section, QString::number(index),
                                       TextTables::defaultText(which, index));
    }
    return {};
}

QWidget* FirstStartDialog::makeWhereBox()
{
    auto* box = new QGroupBox(text("label", Label::FirstStartWhere), this);
    auto* form = new QFormLayout(box);
    m_where = new QButtonGroup(box);
    // Each radio button gets its Where value as its id, which is how checkedId() maps back to the
    // choice.
    for (const auto& [id, entry] : {std::pair{ThisComputer, Label::FirstStartThisComputer},
                                    std::pair{SharedFolder, Label::FirstStartSharedFolder},
                                    std::pair{Server, Label::FirstStartServer}}) {
        auto* choice = new QRadioButton(text("label", entry), box);
        m_where->addButton(choice, id);
        form->addRow(choice);
    }
    // Checked before idToggled is connected, so updateEnabled is not called while the server
    // fields are still null.
    m_where->button(ThisComputer)->setChecked(true);
    connect(m_where, &QButtonGroup::idToggled, this, [this] { updateEnabled(); });

    auto* folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(box);
    // A whole home path in sight, whichever language makes the labels short.
    m_folder->setMinimumWidth(m_folder->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44);
    auto* browse = new QPushButton(text("button", Button::Browse), box);
    connect(browse, &QPushButton::clicked, this, &FirstStartDialog::browseFolder);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    form->addRow(text("label", Label::FirstStartFolder), folderRow);

    // The server fields start with default values; the password starts empty and is masked.
    m_host = new QLineEdit(QStringLiteral("localhost"), box);
    m_database = new QLineEdit(QStringLiteral("lodgex"), box);
    m_serverUser = new QLineEdit(QStringLiteral("tolvane"), box);
    m_serverPassword = new QLineEdit(box);
    m_serverPassword->setEchoMode(QLineEdit::Password);
    form->addRow(text("label", Label::FirstStartServerHost), m_host);
    form->addRow(text("label", Label::FirstStartServerDatabase), m_database);
    form->addRow(text("label", Label::FirstStartServerUser), m_serverUser);
    form->addRow(text("label", Label::FirstStartServerPassword), m_serverPassword);
    return box;
}

QWidget* FirstStartDialog::makeHotelBox()
{
    auto* box = new QGroupBox(text("label", Label::FirstStartHotel), this);
    auto* form = new QFormLayout(box);
    m_hotel = new QLineEdit(box);
    form->addRow(text("label", Label::FirstStartHotelName), m_hotel);

    m_languageBox = new QComboBox(box);
    m_languageBox->addItem(text("label", Label::LanguageEnglish), QStringLiteral("en"));
    m_languageBox->addItem(text("label", Label::LanguageChinese), QStringLiteral("zh"));
    // The language box starts at the language taken from the system: index 1 for zh, else 0.
    m_languageBox->setCurrentIndex(m_language == u"zh" ? 1 : 0);
    form->addRow(text("label", Label::FirstStartLanguage), m_languageBox);

    auto* siteGroup = new QButtonGroup(box);
    m_newSite = new QRadioButton(text("label", Label::FirstStartNewSiteCode), box);
    auto* oldSite = new QRadioButton(text("label", Label::FirstStartOldSiteCode), box);
    siteGroup->addButton(m_newSite);
    siteGroup->addButton(oldSite);
    // Checked before toggled is connected, for the same reason as the where group.
    m_newSite->setChecked(true);
    auto* oldRow = new QHBoxLayout;
    m_oldSettings = new QLineEdit(box);
    auto* browse = new QPushButton(text("button", Button::Browse), box);
    connect(browse, &QPushButton::clicked, this, &FirstStartDialog::browseOldSettings);
    oldRow->addWidget(m_oldSettings, 1);
    oldRow->addWidget(browse);
    auto* siteBox = new QVBoxLayout;
    siteBox->addWidget(m_newSite);
    siteBox->addWidget(oldSite);
    siteBox->addLayout(oldRow);
    form->addRow(text("label", Label::FirstStartSiteCode), siteBox);
    connect(m_newSite, &QRadioButton::toggled, this, [this] { updateEnabled(); });

    m_port = new QComboBox(box);
    m_port->setEditable(true);
    // Each port shows its device location, followed by its description in brackets when it has
    // one; only the location is stored as item data, and chosenPort returns that data.
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports)
        m_port->addItem(port.systemLocation() + (port.description().isEmpty()
                                                     ? QString()
                                                     : QStringLiteral("  (") + port.description() + u')'),
                        port.systemLocation());
    // When no ports are found a placeholder says so, but the field stays editable so a device can
    // still be typed.
    if (ports.isEmpty())
        m_port->lineEdit()->setPlaceholderText(text("label", Label::FirstStartNoPorts));
    form->addRow(text("label", Label::FirstStartEncoderPort), m_port);
    return box;
}

QWidget* FirstStartDialog::makeOperatorBox()
{
    auto* box = new QGroupBox(text("label", Label::FirstStartFirstOperator), this);
    auto* form = new QFormLayout(box);
    m_operator = new QLineEdit(box);
    m_password = new QLineEdit(box);
    m_repeat = new QLineEdit(box);
    for (QLineEdit* edit : {m_operator, m_password, m_repeat})
        edit->setMaxLength(20);
    m_password->setEchoMode(QLineEdit::Password);
    m_repeat->setEchoMode(QLineEdit::Password);
    form->addRow(text("label", Label::FirstStartOperator), m_operator);
    form->addRow(text("label", Label::FirstStartPassword), m_password);
    form->addRow(text("label", Label::FirstStartPasswordAgain), m_repeat);
    return box;
}

void FirstStartDialog::updateEnabled()
{
    // The server fields are editable only while the server choice is checked, and the old settings
    // path only while the old site code is chosen; disabled fields keep their text.
    const bool server = m_where->checkedId() == Server;
    for (QLineEdit* edit : {m_host, m_database, m_serverUser, m_serverPassword})
        edit->setEnabled(server);
    m_oldSettings->setEnabled(!m_newSite->isChecked());
}

void FirstStartDialog::browseFolder()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, text("label", Label::FirstStartFolder), m_folder->text());
    // A cancelled folder dialog returns an empty string and leaves the field as it was; a chosen
    // path is shown with native separators, which create converts back.
    if (!chosen.isEmpty())
        m_folder->setText(QDir::toNativeSeparators(chosen));
}

void FirstStartDialog::browseOldSettings()
{
    const QString chosen = QFileDialog::getOpenFileName(this, text("label", Label::FirstStartOldSiteCode),
                                                        QString(), QStringLiteral("sys.ini (sys.ini *.ini)"));
    if (!chosen.isEmpty())
        m_oldSettings->setText(QDir::toNativeSeparators(chosen));
}

void FirstStartDialog::showError(const QString& message)
{
    m_error->setText(message);
    m_error->show();
}

// A port picked from the list is its device; a port typed over the list is the text typed. The
// combo box keeps the index of its first entry while a different text is typed into it.
QString FirstStartDialog::chosenPort() const
{
    const QString shown = m_port->currentText().trimmed();
    // findText gets the untrimmed text, so only an entry exactly as shown matches. A match with
    // device data returns the bare location, not the label with its description; typed or
    // unmatched text is returned trimmed.
    const int listed = m_port->findText(m_port->currentText());
    if (listed >= 0 && !m_port->itemData(listed).toString().isEmpty())
        return m_port->itemData(listed).toString();
    return shown;
}

void FirstStartDialog::create()
{
    // Passwords are compared untrimmed, before anything else; a mismatch moves focus to the repeat
    // field and nothing is created.
    if (m_password->text() != m_repeat->text()) {
        showError(text("label", Label::FirstStartPasswordsDiffer));
        m_repeat->setFocus();
        return;
    }
    HomeSetup::Request request;
    // The folder is trimmed and turned back to forward slashes, the form both kept in the request
    // and remembered.
    request.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    request.language = m_languageBox->currentData().toString();
    request.hotelName = m_hotel->text().trimmed();
    // The old settings path is sent only when the old site code is chosen; otherwise siteCodeFrom
    // keeps its default.
    if (!m_newSite->isChecked())
        request.siteCodeFrom = QDir::fromNativeSeparators(m_oldSettings->text().trimmed());
    request.operatorName = m_operator->text().trimmed();
    // The password is taken untrimmed, unlike the names.
    request.password = m_password->text();
    request.encoderDevice = chosenPort();
    // Server details are set only for the server choice, so in this dialog this computer and a
    // shared folder differ only in the folder typed.
    if (m_where->checkedId() == Server)
        request.server = HomeSetup::Server{m_host->text().trimmed(), m_database->text().trimmed(),
                                           m_serverUser->text().trimmed(), m_serverPassword->text()};
    const HomeSetup::Result result = HomeSetup::Create(request);
    if (!result.ok()) {
        showError(text("label", Label::FirstStartNotCreated).arg(result.error));
        return;
    }
    // Reached only after Create succeeded; folder() then returns the absolute path, so a relative
    // "home" becomes the current directory followed by "/home".
    HomeSetup::RememberHome(request.folder);
    m_created = QDir(request.folder).absolutePath();
    accept();
}
