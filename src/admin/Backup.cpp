/*
 * Backs up and restores the desk's database, either an embedded SQLite file or a PostgreSQL
 * server. A backup is written under a hidden working name and checked before it replaces the dated
 * target; its path is then stored in the settings and in the system log. A restore checks the
 * backup first, closes the desk's connection through DeskPause, keeps the current database under a
 * dated name, swaps in the backup and reopens the connection. File and store failures are folded
 * into a single Outcome, which stateOf turns into the state text that Message shows.
 */
#include "admin/Backup.h"

#include "admin/Audit.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/BackupStore.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/RecordCounts.h"
#include "datastore/TDataM.h"
#include "platform/FileSafety.h"
#include "platform/WallClock.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <utility>

namespace Backup {
namespace {

// FileSafety::Failure::Other, and any value not listed, falls through to Failed.
Outcome outcomeOf(FileSafety::Failure failure)
{
    switch (failure) {
    case FileSafety::Failure::None:
        return Outcome::Done;
    case FileSafety::Failure::FolderMissing:
        return Outcome::FolderMissing;
    case FileSafety::Failure::NoPermission:
        return Outcome::NoPermission;
    case FileSafety::Failure::DiskFull:
        return Outcome::DiskFull;
    case FileSafety::Failure::Other:
        break;
    }
    return Outcome::Failed;
}

Result fromFile(const FileSafety::Outcome& outcome)
{
    return {outcomeOf(outcome.failure), QString(), outcome.detail};
}

// A store's failure to write into the folder: the folder's own state says why when it can.
Result fromStore(const BackupStore::Outcome& outcome, const QString& folder)
{
    switch (outcome.failure) {
    case BackupStore::Failure::None:
        return {Outcome::Done, QString(), QString()};
    case BackupStore::Failure::DiskFull:
        return {Outcome::DiskFull, QString(), outcome.detail};
    case BackupStore::Failure::InUse:
        return {Outcome::InUse, QString(), outcome.detail};
    case BackupStore::Failure::NotADatabase:
        return {Outcome::NotOurDatabase, QString(), outcome.detail};
    case BackupStore::Failure::Damaged:
        return {Outcome::Damaged, QString(), outcome.detail};
    case BackupStore::Failure::ToolMissing:
        return {Outcome::ToolMissing, QString(), outcome.detail};
    case BackupStore::Failure::CannotOpen:
    case BackupStore::Failure::Other:
        break;
    }
    // Only CannotOpen and Other reach this point. A folder that has turned read-only then reports
    // NoPermission, with both details joined by a newline. An empty folder skips this check.
    if (!folder.isEmpty()) {
        const FileSafety::Outcome state = FileSafety::checkWritableFolder(folder);
        if (!state.ok())
            return {outcomeOf(state.failure), QString(), outcome.detail + u'\n' + state.detail};
    }
    return {Outcome::Failed, QString(), outcome.detail};
}

// A name in the folder for a file in the making: hidden, so no list shows it, and never a backup's name.
QString workingName(const QString& folder, const QString& name, const char* what)
{
    return FileSafety::workingName(folder, name, QLatin1String(what));
}

// "lodgex.db" restored over at 14:30:00 on 6 May 2024 is kept as "lodgex-before-restore-20240506-143000.db".
QString datedCopyName(const QString& folder, const QString& base, const QString& suffix, const QDateTime& now)
{
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1-before-restore-%2%3").arg(base, stamp, suffix);
    // A name already taken in the same second gets a count, starting at 2, for example
    // "lodgex-before-restore-20240506-143000-2.db". The loop stops at the first free name.
    for (int n = 2; QFileInfo::exists(QDir(folder).filePath(name)); ++n)
        name = QStringLiteral("%1-before-restore-%2-%3%4").arg(base, stamp).arg(n).arg(suffix);
    return QDir(folder).filePath(name);
}

// The backup is on the disk by now; a settings file that cannot take its name (the installation's disk
// full) is a failure all the same, so that nobody reads "completed" while the desk cannot write.
Result rememberLastBackup(const QString& file)
{
    // The path is stored in Windows form. The in-memory setting changes only after the INI write
    // succeeds, so a failed write leaves both unchanged.
    const QString windowsName = WinPath::toWindows(file);
    try {
        cfg::sysIni().writeString(QStringLiteral("sys"), QStringLiteral("lastbackup"), windowsName);
    } catch (const FileSafety::WriteError& e) {
        return {outcomeOf(e.failure()), file, QString::fromUtf8(e.what())};
    }
    cfg::sys().lastbackup = windowsName;
    return {Outcome::Done, file, QString()};
}

// --- backup ---------------------------------------------------------------------------------------------

Result writeBackup(const BackupRequest& request, const QString& target, const QString& working)
{
    // The target is never written directly. The snapshot or dump goes to the working name, is
    // checked, and only then replaces the target, so an earlier backup from the same day remains
    // until a sound one replaces it. The caller removes the working file.
    const Database& db = request.database;
    if (db.engine == Engine::SQLite) {
        if (!QFileInfo(db.file).isFile())
            return {Outcome::DatabaseMissing, QString(), db.file};
        if (const Result taken = fromStore(BackupStore::snapshot(db.file, working), request.folder);
            !taken.ok())
            return taken;
        // A failed check is reported as Damaged, whatever failure the store gave.
        if (const BackupStore::Outcome sound = BackupStore::check(working); !sound.ok())
            return {Outcome::Damaged, QString(), sound.detail};
    } else {
        if (const Result taken = fromStore(BackupStore::dumpServer(db.server, working), request.folder);
            !taken.ok())
            return taken;
        if (const BackupStore::Outcome sound = BackupStore::checkDump(working); !sound.ok())
            return {Outcome::Damaged, QString(), sound.detail};
    }
    if (const FileSafety::Outcome placed = FileSafety::replace(working, target); !placed.ok())
        return fromFile(placed);
    return {Outcome::Done, target, QString()};
}

// --- restore --------------------------------------------------------------------------------------------

// A desk's connection to the database, closed while the database is swapped and opened again after.
class DeskPause
{
public:
    // The connection string is remembered only when the connection is open. Otherwise resume does
    // nothing.
    explicit DeskPause(TDataM* desk) : m_desk(desk)
    {
        if (m_desk && m_desk->Conn.isOpen()) {
            m_connectionString = m_desk->Conn.connectionString();
            m_desk->Conn.close();
        }
    }
    ~DeskPause() { resume(); }
    DeskPause(const DeskPause&) = delete;
    DeskPause& operator=(const DeskPause&) = delete;

    // Opens the connection again, recounts the rooms' cards and their states. The reason when it fails.
    QString resume()
    {
        if (m_connectionString.isEmpty())
            return {};
        // Clearing the string makes resume run at most once, so the destructor does nothing after
        // an explicit resume.
        const QString connectionString = std::exchange(m_connectionString, QString());
        try {
            m_desk->OpenConnection(connectionString);
            // The room counts and states are rebuilt in this order from the database just put in
            // place.
            m_desk->RecountRoomCards();
            m_desk->RefreshRoomStatus();
            m_desk->CountRoomStatus();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

private:
    TDataM* m_desk;
    QString m_connectionString;
};

Result swapEmbedded(const RestoreRequest& request, const QString& working)
{
    const QString live = request.database.file;
    const QFileInfo info(live);
    const QString kept =
        datedCopyName(info.absolutePath(), info.completeBaseName(),
                      info.suffix().isEmpty() ? QString() : u'.' + info.suffix(), request.now);
    // Sole use, with or without force: a program that keeps the file open (the key service, another desk)
    // would go on writing into the file replaced, and every card it issued after would have no record.
    std::unique_ptr<BackupStore::SoleUse> sole;
    // When no live file exists there is no sole use and no kept copy, and the result names no
    // file.
    if (info.isFile()) {
        sole = std::make_unique<BackupStore::SoleUse>(live);
        if (!sole->held())
            return fromStore(sole->outcome(), QString());
        // With sole use the file alone is the whole database: a second name keeps it as it is.
        if (const FileSafety::Outcome copied = FileSafety::keepCopy(live, kept); !copied.ok())
            return fromFile(copied);
        // A write-ahead log left beside the file belongs to the file being replaced.
        BackupStore::removeJournalFiles(live);
    }
    // If the replace fails, the dated copy is removed so that no kept copy is reported for a swap
    // that did not happen.
    if (const FileSafety::Outcome placed = FileSafety::replace(working, live); !placed.ok()) {
        QFile::remove(kept);
        return fromFile(placed);
    }
    return {Outcome::Done, info.isFile() ? kept : QString(), QString()};
}

Result restoreEmbedded(const RestoreRequest& request)
{
    const QString live = request.database.file;
    const QString folder = QFileInfo(live).absolutePath();
    FileSafety::removeLeftovers(folder);
    // The backup is copied to a hidden name in the live file's own folder, which is the folder the
    // final replace writes into.
    const QString working = workingName(folder, QFileInfo(live).fileName(), "restoring");
    if (const FileSafety::Outcome copied = FileSafety::copyNew(request.backupFile, working); !copied.ok())
        return fromFile(copied);
    // The restored database keeps the mode of the one it replaces, not the backup's.
    if (QFileInfo(live).isFile()) {
        if (const FileSafety::Outcome mode = FileSafety::copyMode(live, working); !mode.ok()) {
            QFile::remove(working);
            return fromFile(mode);
        }
    }
    Result result;
    // The copy is checked before the desk is paused, so a bad backup never closes the desk's
    // connection.
    if (const BackupStore::Outcome sound = BackupStore::check(working, BackupStore::Access::MayWrite);
        !sound.ok()) {
        result = fromStore(sound, QString());
    } else {
        DeskPause pause(request.desk);
        result = swapEmbedded(request, working);
        // A reopen failure turns a successful swap into Failed with the reopen reason as its
        // detail. After a failed swap, the swap's own failure stands.
        if (const QString reopened = pause.resume(); !reopened.isEmpty() && result.ok())
            result = {Outcome::Failed, result.file, reopened};
    }
    // The working copy and any journal files beside it are removed on every path out of this
    // block.
    QFile::remove(working);
    BackupStore::removeJournalFiles(working);
    return result;
}

Result restoreServer(const RestoreRequest& request)
{
    const DbConnection::PgSettings& server = request.database.server;
    // The dump is checked first. The pause is made before every later early return, so each of
    // those returns reopens the desk through the destructor.
    if (const BackupStore::Outcome sound = BackupStore::checkDump(request.backupFile); !sound.ok())
        return fromStore(sound, QString());
    DeskPause pause(request.desk);
    // With force set, other sessions on the server are not counted, and the restore goes ahead
    // regardless.
    if (!request.force) {
        try {
            if (BackupStore::otherSessions(server) > 0)
                return {Outcome::InUse, QString(), server.database};
        } catch (const DatabaseError& e) {
            return {Outcome::Failed, QString(), e.message()};
        }
    }
    if (const Outcome folder = EnsureFolder(request.folder); folder != Outcome::Done)
        return {folder, QString(), request.folder};
    // The server's current contents are dumped into the backup folder, named after the database
    // with the .bak suffix, before anything is restored.
    const QString kept =
        datedCopyName(request.folder, server.database, Suffix(Engine::PostgreSQL), request.now);
    if (const Result dumped = fromStore(BackupStore::dumpServer(server, kept), request.folder); !dumped.ok())
        return dumped;
    Result result{Outcome::Done, kept, QString()};
    if (const BackupStore::Outcome restored = BackupStore::restoreServer(server, request.backupFile);
        !restored.ok()) {
        // On a failed restore the pre-restore dump is deleted and the store's failure is reported.
        QFile::remove(kept);
        result = fromStore(restored, QString());
    }
    if (const QString reopened = pause.resume(); !reopened.isEmpty() && result.ok())
        result = {Outcome::Failed, kept, reopened};
    return result;
}

int stateOf(Outcome outcome)
{
    // Failed, and any value not listed, maps to OperationFailed.
    switch (outcome) {
    case Outcome::Done:
        return State::Completed;
    case Outcome::NoBackup:
        return State::NoBackupFile;
    case Outcome::FolderMissing:
        return State::BackupFolderMissing;
    case Outcome::NoPermission:
        return State::NoPermission;
    case Outcome::DiskFull:
        return State::DiskFull;
    case Outcome::DatabaseMissing:
        return State::DatabaseMissing;
    case Outcome::NotOurDatabase:
        return State::NotOurDatabase;
    case Outcome::Damaged:
        return State::BackupDamaged;
    case Outcome::InUse:
        return State::DatabaseInUse;
    case Outcome::ToolMissing:
        return State::DatabaseToolMissing;
    case Outcome::Failed:
        break;
    }
    return State::OperationFailed;
}

} // namespace

Database Database::embedded(const QString& file)
{
    Database db;
    db.engine = Engine::SQLite;
    db.file = file;
    return db;
}

Database Database::onServer(const DbConnection::PgSettings& server)
{
    Database db;
    db.engine = Engine::PostgreSQL;
    db.server = server;
    return db;
}

Database Database::of(const DbConnection& connection)
{
    // For SQLite the file comes from the connection string's "Data Source" key. A string without
    // that key gives an empty file name.
    if (connection.engine() == Engine::PostgreSQL)
        return onServer(DbConnection::pgSettingsFrom(connection.connectionString()));
    return embedded(
        ConnectionString::parse(connection.connectionString()).value(QStringLiteral("Data Source")));
}

QString Folder()
{
    return WinPath::toLocal(cfg::sys().backupFolder);
}

Outcome EnsureFolder(const QString& folder, QString* detail)
{
    // The result of mkpath is not checked; checkWritableFolder decides. A failure it cannot name
    // more precisely is reported as FolderMissing.
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    const FileSafety::Outcome state = FileSafety::checkWritableFolder(folder);
    if (detail)
        *detail = state.detail;
    if (state.ok())
        return Outcome::Done;
    const Outcome outcome = outcomeOf(state.failure);
    return outcome == Outcome::Failed ? Outcome::FolderMissing : outcome;
}

QString Suffix(Engine engine)
{
    return engine == Engine::PostgreSQL ? QStringLiteral(".bak") : QStringLiteral(".mdb");
}

QString FileName(const QDate& day, Engine engine, const QLocale& locale)
{
    // Example: a short date "06/05/2024" becomes "06-05-2024.mdb". Characters not allowed in
    // Windows file names, and control characters, become '-'. Leading and trailing dots are
    // removed, and an empty result falls back to the ISO date.
    QString date = locale.toString(day, QLocale::ShortFormat);
    for (QChar& c : date) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    date = date.trimmed();
    while (date.startsWith(u'.') || date.endsWith(u'.'))
        date = date.startsWith(u'.') ? date.mid(1) : date.chopped(1);
    if (date.isEmpty())
        date = day.toString(Qt::ISODate);
    return date + Suffix(engine);
}

QStringList List(const QString& folder, Engine engine)
{
    // Only files with this engine's suffix are listed, sorted by modification time.
    return QDir(folder).entryList({u'*' + Suffix(engine)}, QDir::Files, QDir::Time);
}

namespace {

// The system-log row of a backup or restore that is done, written by the desk or else on a
// connection of its own in the actor's name: a log that cannot be written does not undo it, and is
// reported in the program's log.
void audit(TDataM* desk, const Database& database, const Actor& actor,
           const std::function<void(DbConnection&)>& write)
{
    // With no desk and no operator name, nothing is written. Only DatabaseError is caught; any
    // other exception propagates to the caller.
    try {
        if (desk) {
            write(desk->Conn);
        } else if (!actor.operatorName.isEmpty()) {
            DbConnection connection;
            connection.setOperatorName(actor.operatorName);
            connection.setWorkstation(actor.workstation);
            if (database.engine == Engine::PostgreSQL)
                connection.openPostgres(database.server);
            else
                connection.openSqlite(database.file);
            write(connection);
        }
    } catch (const DatabaseError& e) {
        qWarning("The system log could not record the backup or restore: %s", e.what());
    }
}

} // namespace

Result BackUp(const BackupRequest& request)
{
    QString why;
    if (const Outcome folder = EnsureFolder(request.folder, &why); folder != Outcome::Done)
        return {folder, QString(), why};
    const QString name = FileName(request.day, request.database.engine);
    const QString target = QDir(request.folder).filePath(name);
    const QString working = workingName(request.folder, name, "partial");
    // Leftover working files from earlier attempts are removed before writing, and this attempt's
    // working file is removed afterwards whatever the outcome.
    FileSafety::removeLeftovers(request.folder);
    Result result = writeBackup(request, target, working);
    QFile::remove(working);
    // A failure to store the last-backup path turns the result into a failure that still names the
    // target file.
    if (result.ok())
        result = rememberLastBackup(target);
    if (result.ok())
        audit(request.desk, request.database, request.actor,
              [&](DbConnection& connection) { Audit::BackedUp(connection, target); });
    return result;
}

Result Restore(const RestoreRequest& request)
{
    // A missing backup file is reported before the database or the desk is touched.
    if (!QFileInfo(request.backupFile).isFile())
        return {Outcome::NoBackup, QString(), request.backupFile};
    const Result result =
        request.database.engine == Engine::PostgreSQL ? restoreServer(request) : restoreEmbedded(request);
    // Written into the restored database, whose log then says where its contents came from.
    if (result.ok())
        audit(request.desk, request.database, request.actor,
              [&](DbConnection& connection) { Audit::Restored(connection, request.backupFile); });
    return result;
}

RestorePreview Preview(const QString& backupFile, DbConnection& live)
{
    RestorePreview preview;
    // The backup's age is taken from its file's modification time. The count is of cards issued
    // after it. A database error leaves ok false and sets error.
    preview.written = WallClock::of(QFileInfo(backupFile).lastModified());
    try {
        preview.cardsIssuedAfter = RecordCounts::IssuedAfter(live, preview.written);
        preview.ok = true;
    } catch (const DatabaseError& e) {
        preview.error = e.message();
    }
    return preview;
}

QString Question(const RestorePreview& preview, const TextTables& texts)
{
    // The first placeholder is the backup's time and the second is the number of cards issued
    // after it.
    return texts.state(State::RestoreQuestion)
        .arg(preview.written.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
        .arg(preview.cardsIssuedAfter);
}

QString Message(const Result& result, bool restore, const TextTables& texts)
{
    // A successful restore adds the kept copy's path in native separators. A failure shows its
    // state text followed by its detail, if there is one.
    if (result.ok() && !restore)
        return texts.state(State::BackupDone);
    if (result.ok()) {
        QString text = texts.state(State::Restored);
        if (!result.file.isEmpty())
            text += u'\n' + texts.state(State::PreviousDatabaseKept) + QDir::toNativeSeparators(result.file);
        return text;
    }
    QString text = texts.state(stateOf(result.outcome));
    if (!result.detail.isEmpty())
        text += u'\n' + result.detail;
    return text;
}

} // namespace Backup
