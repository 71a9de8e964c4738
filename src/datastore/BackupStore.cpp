#include "datastore/BackupStore.h"

#include "datastore/Schema.h"
#include "platform/FileSafety.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackupStore {
namespace {

Failure failureOfCode(int extendedCode)
{
    switch (extendedCode & 0xFF) {
    case SQLITE_FULL:
        return Failure::DiskFull;
    case SQLITE_CANTOPEN:
        return Failure::CannotOpen;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::InUse;
    case SQLITE_NOTADB:
        return Failure::NotADatabase;
    case SQLITE_CORRUPT:
        return Failure::Damaged;
    default:
        return Failure::Other;
    }
}

Failure failureOf(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number);
    return number ? failureOfCode(code) : Failure::Other;
}

Outcome failed(const QSqlError& error)
{
    return {failureOf(error), error.text()};
}

QString uniqueName()
{
    static QAtomicInt counter;
    return QStringLiteral("tolvane-backup-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// A plain connection to one file, without the program's settings (journal mode, checks): what backup,
// restore and compaction do to a file must not change it on the way.
class FileConnection
{
public:
    enum class Mode { ReadOnly, ReadWrite };

    FileConnection(const QString& file, Mode mode, int busyTimeoutMs) : name(uniqueName())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QString options = QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
        if (mode == Mode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(options);
        db.setDatabaseName(
            QStringLiteral("file:") +
            QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/")) +
            (mode == Mode::ReadOnly ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")));
        if (!db.open())
            outcome = failed(db.lastError());
    }
    ~FileConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Runs the statement; its first value in *value when asked for.
    Outcome run(const QString& sql, QString* value = nullptr, const QString& parameter = QString())
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        bool ok;
        if (parameter.isNull()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            q.addBindValue(parameter);
            ok = ok && q.exec();
        }
        if (!ok)
            return failed(q.lastError());
        if (value)
            *value = q.next() ? q.value(0).toString() : QString();
        return {};
    }

    QStringList column(const QString& sql, Outcome* failure)
    {
        QSqlQuery q(QSqlDatabase::database(name, false));
        QStringList values;
        if (!q.exec(sql)) {
            *failure = failed(q.lastError());
            return values;
        }
        while (q.next())
            values.append(q.value(0).toString());
        return values;
    }

    QString name;
    Outcome outcome;
};

namespace {

// A connection of SQLite's own interface: backups copy pages with its online backup.
class NativeConnection
{
public:
    NativeConnection(const QString& file, int flags)
    {
        m_code = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (m_db)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~NativeConnection() { sqlite3_close_v2(m_db); }
    NativeConnection(const NativeConnection&) = delete;
    NativeConnection& operator=(const NativeConnection&) = delete;

    sqlite3* get() const { return m_db; }
    Outcome outcome() const { return outcome(m_code); }
    Outcome outcome(int code) const
    {
        if (code == SQLITE_OK || code == SQLITE_DONE)
            return {};
        const QString text =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
        return {failureOfCode(code), text};
    }
    Outcome exec(const char* sql) { return outcome(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr)); }

private:
    sqlite3* m_db = nullptr;
    int m_code = SQLITE_OK;
};

} // namespace

Outcome snapshot(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return {Failure::CannotOpen, QStringLiteral("%1 does not exist").arg(source)};
    if (QFileInfo::exists(target))
        return {Failure::Other, QStringLiteral("%1 exists already").arg(target)};
    // The copy is as private as the database from its first byte: made empty with the database's mode
    // (an empty file is an empty database to SQLite) before any page is copied into it.
    struct stat sourceState;
    if (::stat(QFile::encodeName(source).constData(), &sourceState) == 0) {
        const int made = ::open(QFile::encodeName(target).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, sourceState.st_mode & 0777);
        if (made < 0)
            return {errno == ENOSPC ? Failure::DiskFull : Failure::CannotOpen,
                    QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)))};
        ::close(made);
    }
    Outcome result;
    {
        NativeConnection from(source, SQLITE_OPEN_READWRITE);
        NativeConnection to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        result = from.outcome();
        if (result.ok())
            result = to.outcome();
        // The copy is a new file under a name of its own that counts only once it is synced, checked and
        // renamed: it needs no journal, and one sync at the end instead of one per transaction.
        if (result.ok())
            result = to.exec("PRAGMA journal_mode=OFF");
        if (result.ok())
            result = to.exec("PRAGMA synchronous=OFF");
        if (result.ok()) {
            // Every page in one step: one read transaction of the source, so the copy is the database as
            // one moment left it, while writers of other connections go on in the write-ahead log.
            sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
            if (!backup) {
                result = to.outcome(sqlite3_errcode(to.get()));
            } else {
                const int stepped = sqlite3_backup_step(backup, -1);
                const int finished = sqlite3_backup_finish(backup);
                result = to.outcome(stepped != SQLITE_DONE ? stepped : finished);
            }
        }
        // One file is the whole copy: out of the write-ahead log the source's pages brought along.
        if (result.ok())
            result = to.exec("PRAGMA journal_mode=DELETE");
    }
    if (result.ok()) {
        // A copy of the database is as private as the database.
        FileSafety::Outcome synced = FileSafety::copyMode(source, target);
        if (synced.ok())
            synced = FileSafety::sync(target);
        if (!synced.ok())
            result = {synced.failure == FileSafety::Failure::DiskFull ? Failure::DiskFull : Failure::Other,
                      synced.detail};
    }
    if (!result.ok()) {
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
    }
    return result;
}

namespace {

// The column names (lower case) of one table of a SQLite connection.
QStringList columnsOf(sqlite3* db, const QString& table)
{
    QStringList columns;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "select lower(name) from pragma_table_info(?)", -1, &statement, nullptr) !=
        SQLITE_OK)
        return columns;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return columns;
}

// Every table of the schema with its columns, as a database made by this program has them.
const QMap<QString, QStringList>& schemaColumns()
{
    static const QMap<QString, QStringList> columns = [] {
        QMap<QString, QStringList> out;
        NativeConnection memory(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
        const QByteArray script = Schema::text(Engine::SQLite, QString()).toUtf8();
        if (memory.exec(script.constData()).ok()) {
            for (const QString& table : Schema::tableNames())
                out.insert(table, columnsOf(memory.get(), table));
        }
        return out;
    }();
    return columns;
}

} // namespace

Outcome check(const QString& file, Access access)
{
    if (!QFileInfo(file).isFile())
        return {Failure::CannotOpen, QStringLiteral("%1 does not exist").arg(file)};
    FileConnection connection(
        file, access == Access::ReadOnly ? FileConnection::Mode::ReadOnly : FileConnection::Mode::ReadWrite,
        0);
    if (!connection.outcome.ok())
        return connection.outcome;
    Outcome outcome;
    const QStringList tables = connection.column(
        QStringLiteral("select lower(name) from sqlite_master where type='table'"), &outcome);
    if (!outcome.ok())
        return outcome;
    const QSet<QString> present(tables.begin(), tables.end());
    for (const QString& table : Schema::tableNames()) {
        if (!present.contains(table))
            return {Failure::NotADatabase, QStringLiteral("%1 has no table %2").arg(file, table)};
    }
    // Tables of the right names with other columns are another program's database all the same.
    const auto& expected = schemaColumns();
    for (auto table = expected.begin(); table != expected.end(); ++table) {
        const QStringList found = connection.column(
            QStringLiteral("select lower(name) from pragma_table_info('%1')").arg(table.key()), &outcome);
        if (!outcome.ok())
            return outcome;
        const QSet<QString> has(found.begin(), found.end());
        for (const QString& column : table.value()) {
            if (!has.contains(column) && !Schema::addedLater(table.key(), column))
                return {Failure::NotADatabase,
                        QStringLiteral("%1: table %2 has no column %3").arg(file, table.key(), column)};
        }
    }
    // The check reads every page and every index entry: a large cache and a mapped file spare it the
    // same pages read again and again.
    connection.run(QStringLiteral("PRAGMA cache_size=-131072"));
    connection.run(QStringLiteral("PRAGMA mmap_size=1073741824"));
    Outcome failedCheck;
    const QStringList problems = connection.column(QStringLiteral("PRAGMA integrity_check"), &failedCheck);
    if (!failedCheck.ok())
        return {failedCheck.failure == Failure::Other ? Failure::Damaged : failedCheck.failure,
                failedCheck.detail};
    if (problems != QStringList{QStringLiteral("ok")})
        return {Failure::Damaged, problems.mid(0, 3).join(u'\n')};
    return {};
}

SoleUse::SoleUse(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        m_outcome = {Failure::CannotOpen, QStringLiteral("%1 does not exist").arg(file)};
        return;
    }
    const auto inUse = [&file] {
        const FileSafety::Holders holders = FileSafety::openHolders(file);
        if (!holders.others.isEmpty())
            return Outcome{
                Failure::InUse,
                QStringLiteral("%1 is open in %2").arg(file, holders.others.join(QStringLiteral(", ")))};
        return Outcome{Failure::InUse, QStringLiteral("%1 is open in another connection").arg(file)};
    };
    const FileSafety::Holders before = FileSafety::openHolders(file);
    if (before.ownProcess + before.otherProcesses > 0) {
        m_outcome = inUse();
        return;
    }
    m_connection = std::make_unique<FileConnection>(file, FileConnection::Mode::ReadWrite, 0);
    m_outcome = m_connection->outcome;
    // Exclusive locking mode keeps the lock from the first write to the end of the connection.
    // Leaving the write-ahead log needs the only connection to the file, so a connection that
    // uses it makes this fail; one in the middle of a transaction makes the exclusive lock fail.
    QString journal;
    if (m_outcome.ok())
        m_outcome = m_connection->run(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    if (m_outcome.ok())
        m_outcome = m_connection->run(QStringLiteral("PRAGMA journal_mode=DELETE"), &journal);
    if (m_outcome.ok() && journal.compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        m_outcome = inUse();
    if (m_outcome.ok())
        m_outcome = m_connection->run(QStringLiteral("BEGIN EXCLUSIVE"));
    if (m_outcome.ok())
        m_outcome = m_connection->run(QStringLiteral("COMMIT"));
    // Somebody who opened the file between the first look and the lock.
    if (m_outcome.ok() && FileSafety::openHolders(file).otherProcesses > 0)
        m_outcome = inUse();
    if (m_outcome.failure == Failure::CannotOpen || m_outcome.failure == Failure::Other) {
        // A lock refused shows as "database is locked" or as a journal that cannot be left.
        if (m_outcome.detail.contains(QStringLiteral("locked"), Qt::CaseInsensitive))
            m_outcome = inUse();
    }
    if (!m_outcome.ok())
        m_connection.reset();
}

SoleUse::~SoleUse() = default;

Outcome SoleUse::vacuum()
{
    if (!m_connection)
        return m_outcome;
    return m_connection->run(QStringLiteral("VACUUM"));
}

void removeJournalFiles(const QString& file)
{
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

} // namespace BackupStore
