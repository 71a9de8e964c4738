/*
 * Runs the backup-and-restore dialog over the console. It lists the backups in the backup folder
 * for the engine of the desk's database, writes a new backup, and restores the chosen one after
 * the operator confirms. Both actions go through Backup, given the database from deskDatabase, the
 * folder from Backup::Folder and the clock's current date or time. Each runs under a BusyCursor,
 * so the wait cursor is popped however the call ends. After each action the list is refilled to
 * match the folder, and after a restore the console is reloaded whatever the outcome.
 */
#include "gui/admin/TfrmBak.h"

#include "admin/Backup.h"
#include "admin/OperatorLogin.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using ReadingScreens::named;

namespace {

// Shorthand for the configured text tables, from which every caption and message in this dialog is
// read.
const TextTables& T()
{
    return cfg::texts();
}

// The database the desk works on: the one it has open, else the one the login opens.
Backup::Database deskDatabase()
{
    // An open connection is described as it stands; when it is not open, the embedded database
    // file named in the configuration is used instead.
    const DbConnection& conn = DataM().Conn;
    if (conn.isOpen())
        return Backup::Database::of(conn);
    return Backup::Database::embedded(OperatorLogin::configuredDatabaseFile());
}

// Copying a large database takes a while; the operator sees that something happens.
class BusyCursor
{
public:
    // Pushes the wait cursor for the object's lifetime and the destructor pops it, so a scope
    // around a long call restores the cursor even when the call throws.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that a second destructor can never pop an override that was pushed
    // only once.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Builds the dialog as a stay-on-top child of the console, finds its widgets by object name and
// lays them out as a file column beside a button column.
TfrmBak::TfrmBak(Tform_main& console)
    : QDialog(&console, Qt::Dialog | Qt::WindowStaysOnTopHint), m_console(console)
{
    setObjectName(QStringLiteral("frmBak"));
    Label1 = named<QLabel>(this, "Label1");
    flbFile = named<QListWidget>(this, "flbFile");
    flbFile->setMinimumSize(300, 200);
    BitBtn1 = named<QPushButton>(this, "BitBtn1");
    BitBtn2 = named<QPushButton>(this, "BitBtn2");
    BitBtn3 = named<QPushButton>(this, "BitBtn3");

    auto* buttons = new QVBoxLayout;
    // Backup comes above restore in the button column, and close sits alone at the bottom below
    // the stretch.
    for (QPushButton* b : {BitBtn2, BitBtn1}) {
        b->setMinimumWidth(130);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    BitBtn3->setMinimumWidth(130);
    buttons->addWidget(BitBtn3);
    auto* files = new QVBoxLayout;
    files->addWidget(Label1);
    files->addWidget(flbFile, 1);
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(12);
    page->addLayout(files, 1);
    page->addLayout(buttons);

    // Enter never restores: the restore asks first, and Enter on the dialog closes it.
    BitBtn1->setAutoDefault(false);
    BitBtn3->setDefault(true);

    setCaptions(); // sized for its texts before it is first shown
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmBak::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBak::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QWidget::close);
    // The folder is made when the dialog is; one that cannot be made is reported at the first backup.
    Backup::EnsureFolder(Backup::Folder());
}

void TfrmBak::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows asked for by the program refresh the captions and the list; a spontaneous show,
    // such as the window system restoring the dialog, keeps the current list and selection.
    if (!event->spontaneous())
        FormShow();
}

void TfrmBak::setCaptions()
{
    setWindowTitle(T().menu(Menu::BackupAndRestore));
    Label1->setText(T().label(Label::BackupFiles));
    BitBtn1->setText(T().menu(Menu::RestoreDatabase));
    BitBtn2->setText(T().menu(Menu::BackUpDatabase));
    BitBtn3->setText(T().button(Button::Close));
}

void TfrmBak::FormShow()
{
    // Captions are read again at each show, so they follow the text tables as they are at that
    // moment.
    setCaptions();
    FillFileList();
}

void TfrmBak::FillFileList()
{
    // Cleared first so that a refill never duplicates names; row 0 is selected so that the first
    // listed backup is the default for a restore.
    flbFile->clear();
    flbFile->addItems(Backup::List(Backup::Folder(), deskDatabase().engine));
    if (flbFile->count() > 0)
        flbFile->setCurrentRow(0);
}

void TfrmBak::BitBtn2Click()
{
    Backup::Result result;
    {
        // The busy cursor lives only in this inner scope, so it is gone before any message box
        // appears.
        const BusyCursor busy;
        result = Backup::BackUp({deskDatabase(), Backup::Folder(), Clock::instance().now().date(), &DataM()});
    }
    QString text = Backup::Message(result, false, T());
    if (result.ok() && !result.file.isEmpty()) // where the backup went
        text += u'\n' + T().state(State::BackupWrittenTo).arg(QDir::toNativeSeparators(result.file));
    if (result.ok())
        MessageBox::information(this, text);
    else
        MessageBox::error(this, text);
    // Refilled after success and after failure, so the list always matches the folder as it now
    // is.
    FillFileList();
}

void TfrmBak::BitBtn1Click()
{
    // An empty list or no current row leaves nothing to restore: the operator is told and the
    // method returns before any preview.
    if (flbFile->count() == 0 || !flbFile->currentItem()) {
        MessageBox::information(this, T().state(State::NoBackupFile));
        return;
    }
    // The list shows bare file names, so the full path is rebuilt against the backup folder.
    const QString chosen = QDir(Backup::Folder()).filePath(flbFile->currentItem()->text());
    // The backup is checked against the open connection before the operator is asked anything; a
    // preview that fails is reported with its error and the confirmation is skipped.
    const Backup::RestorePreview preview = Backup::Preview(chosen, DataM().Conn);
    if (!preview.ok) {
        MessageBox::error(this, T().state(State::OperationFailed) + u'\n' + preview.error);
        return;
    }
    // Declining the confirmation leaves the database untouched and the list unchanged.
    if (!MessageBox::confirm(this, Backup::Question(preview, T()), T().button(Button::RestoreAnswer),
                             T().button(Button::LeaveAsItIs), windowTitle()))
        return;
    Backup::RestoreRequest request;
    request.database = deskDatabase();
    request.backupFile = chosen;
    request.folder = Backup::Folder();
    request.now = Clock::instance().now();
    request.desk = &DataM();
    Backup::Result result;
    {
        const BusyCursor busy;
        result = Backup::Restore(request);
    }
    // Restored or not, the console shows the buildings and rooms of the database it now has open.
    ReadingScreens::reloadConsole(m_console);
    // Passing true marks the message as that of a restore, just as false marked the backup's.
    const QString text = Backup::Message(result, true, T());
    if (result.ok())
        MessageBox::information(this, text);
    else
        MessageBox::error(this, text);
    FillFileList();
}
