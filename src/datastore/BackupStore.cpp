#include "datastore/BackupStore.h"

#include "datastore/Schema.h"
#include "platform/FileSafety.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace BackupStore {
namespace {

// SQLite's primary result codes that tell the operator something.
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kCorrupt = 11;
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kNotADatabase = 26;

Failure failureOf(const QSqlError& error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xFF;
    if (!number)
        return Failure::Other;
    switch (code) {
    case kFull:
        return Failure::DiskFull;
    case kCantOpen:
        return Failure::CannotOpen;
    case kBusy:
    case kLocked:
        return Failure::InUse;
    case kNotADatabase:
        return Failure::NotADatabase;
    case kCorrupt:
        return Failure::Damaged;
    default:
        return Failure::Other;
    }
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

Outcome snapshot(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return {Failure::CannotOpen, QStringLiteral("%1 does not exist").arg(source)};
    Outcome result;
    {
        FileConnection connection(source, FileConnection::Mode::ReadWrite, 5000);
        if (!connection.outcome.ok())
            return connection.outcome;
        result = connection.run(QStringLiteral("VACUUM INTO ?"), nullptr, target);
    }
    if (result.ok()) {
        const FileSafety::Outcome synced = FileSafety::sync(target);
        if (!synced.ok())
            result = {synced.failure == FileSafety::Failure::DiskFull ? Failure::DiskFull : Failure::Other,
                      synced.detail};
    }
    if (!result.ok())
        QFile::remove(target);
    return result;
}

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
            m_outcome.failure = Failure::InUse;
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
