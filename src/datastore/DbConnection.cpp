/*
 * Wraps one named QSqlDatabase connection and the engine behind it. open parses a connection
 * string and hands it to openSqlite or openPostgres; each of these first calls add, which closes
 * any earlier connection, and on failure drops its own handle, closes and throws a DatabaseError.
 * SQLite failures are sorted into a Reason by reading SQLite's native code and by checking the
 * file, its folder and its disk, so a read-only or full location is reported as such. Nesting
 * counters let only the outermost WriteBatch or Transaction begin and end a database transaction,
 * and an open batch keeps a nested Transaction from beginning its own. Close listeners run before
 * every close, including the one add performs on reopening.
 */
#include "datastore/DbConnection.h"

#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUrl>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Each call gives a fresh connection name. fetchAndAddRelaxed returns the old value, so the first
// two calls give suffixes 0 and 1, and names stay distinct across threads.
QString uniqueName()
{
    static QAtomicInt counter;
    return QStringLiteral("tolvane-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Builds the URI that QSQLITE_OPEN_URI expects. The absolute path is percent-encoded with slashes
// kept, so "/data/my db.sqlite" with mode rw gives "file:/data/my%20db.sqlite?mode=rw", and a '?'
// or '#' in a file name cannot be taken for the query. Mode rw refuses to create a missing file;
// rwc may create it.
QString sqliteUri(const QString& file, const char* mode)
{
    const QString absolute = QFileInfo(file).absoluteFilePath();
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// Returns the first column of the first row, or an empty string when there is no row. On failure
// it sets *ok to false, copies the error into *error when one is given, and returns the error text
// instead, which callers put into their messages.
QString queryText(QSqlDatabase& db, const QString& sql, bool* ok, QSqlError* error = nullptr)
{
    QSqlQuery q(db);
    *ok = q.exec(sql);
    if (!*ok && error)
        *error = q.lastError();
    if (!*ok)
        return q.lastError().text();
    return q.next() ? q.value(0).toString() : QString();
}

// Why SQLite could not work on the file, when the file, its folder or its disk say so: a desk must not
// read "not a database" about a sound file it may only not write.
DatabaseError::Reason unwritableReason(const QString& file, const QSqlError& error)
{
    // Masking keeps the primary result code of an extended one: SQLITE_BUSY_SNAPSHOT (517) & 0xFF
    // gives 5, SQLITE_BUSY. A code that is not a number leaves number false, so only the file,
    // folder and disk checks decide.
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xFF;
    // A file that is not a database stays Other even in a read-only folder, so the message names
    // the real cause.
    if (number && code == SQLITE_NOTADB)
        return DatabaseError::Reason::Other;
    if (number && (code == SQLITE_BUSY || code == SQLITE_LOCKED))
        return DatabaseError::Reason::Locked;
    const QByteArray path = QFile::encodeName(QFileInfo(file).absoluteFilePath());
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    // Checked only when the file exists, so a missing file is never called read-only.
    if (::access(path.constData(), F_OK) == 0 && ::access(path.constData(), W_OK) != 0)
        return DatabaseError::Reason::FileReadOnly;
    // The write-ahead log and its index are files beside the database.
    if (::access(folder.constData(), W_OK) != 0)
        return DatabaseError::Reason::FolderReadOnly;
    struct statvfs disk;
    // f_bavail counts the blocks free to unprivileged users. Zero means there is no room, even
    // when SQLite reported another code.
    if ((number && code == SQLITE_FULL) || (::statvfs(folder.constData(), &disk) == 0 && disk.f_bavail == 0))
        return DatabaseError::Reason::DiskFull;
    // Reached only with a writable file and folder. This is the case openSqlite builds itself
    // after a silent read-only open.
    if (number && code == SQLITE_READONLY)
        return DatabaseError::Reason::FileReadOnly;
    return DatabaseError::Reason::Other;
}

// An Other error keeps the caller's wording plus the driver text. A recognised reason replaces
// that wording with a fixed sentence and carries the reason for the screens: a full disk gives
// "Cannot write database x: the disk is full (driver text)".
[[noreturn]] void failSqlite(const QString& file, const QSqlError& error, const QString& what)
{
    const DatabaseError::Reason reason = unwritableReason(file, error);
    if (reason == DatabaseError::Reason::Other)
        throw DatabaseError(what + QStringLiteral(": ") + error.text());
    const char* why = reason == DatabaseError::Reason::FileReadOnly     ? "the file is read-only"
                      : reason == DatabaseError::Reason::FolderReadOnly ? "its folder is read-only"
                      : reason == DatabaseError::Reason::DiskFull       ? "the disk is full"
                                                                        : "another program holds it locked";
    throw DatabaseError(
        QStringLiteral("Cannot write database %1: %2 (%3)").arg(file, QLatin1String(why), error.text()),
        reason);
}

// Whether SQLite fell back to reading the file only.
bool openedReadOnly(const QSqlDatabase& db)
{
    // Only a handle typed sqlite3* is cast. Any other driver, or a connection without a handle,
    // answers false.
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.data());
    // sqlite3_db_readonly gives 1 for read-only, 0 for read-write and -1 for an unknown schema, so
    // only 1 counts.
    return connection && sqlite3_db_readonly(connection, "main") == 1;
}

} // namespace

DbConnection::DbConnection(const QString& name) : m_name(name.isEmpty() ? uniqueName() : name) {}

DbConnection::~DbConnection()
{
    // Closing first lets listeners run while the connection still exists; clearing afterwards
    // drops their callbacks.
    close();
    m_closeListeners.clear();
}

QSqlDatabase DbConnection::database() const
{
    // false: never opens the connection, and returns an invalid QSqlDatabase once the name has
    // been removed.
    return QSqlDatabase::database(m_name, false);
}

bool DbConnection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && database().isOpen();
}

QSqlDatabase DbConnection::add(const QString& driver)
{
    // Closing first runs the listeners and removes any connection of this name before addDatabase
    // registers the new one.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
    // The handle is invalid when the driver plugin cannot be loaded.
    if (!db.isValid())
        throw DatabaseError(QStringLiteral("The database driver %1 is not installed").arg(driver));
    return db;
}

void DbConnection::failOpen(QSqlDatabase& db, const QString& what)
{
    // The text is read before db is reset. db must let go of the connection before close removes
    // it.
    const QString text = db.lastError().text();
    db = QSqlDatabase();
    close();
    throw DatabaseError(what + QStringLiteral(": ") + text);
}

int DbConnection::addCloseListener(std::function<void()> listener)
{
    // Ids start at 0 and are never reused, so removing an old id cannot hit a later listener.
    m_closeListeners.emplace(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void DbConnection::removeCloseListener(int id)
{
    m_closeListeners.erase(id);
}

void DbConnection::close()
{
    // A copy, so a listener may add or remove listeners, itself included, while the loop runs.
    const auto listeners = m_closeListeners;
    for (const auto& [id, listener] : listeners)
        listener();
    // Engine and batch state are reset even when no connection was registered.
    m_engine = Engine::None;
    m_batchDepth = 0;
    m_batchOpen = false;
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The copy lives only inside this block, so it is gone before removeDatabase, which
        // expects no handle still using the connection.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void DbConnection::open(const QString& connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    switch (cs.engine()) {
    case Engine::SQLite:
        openSqlite(cs.value(QStringLiteral("Data Source")));
        break;
    case Engine::PostgreSQL:
        openPostgres(pgSettingsFrom(connectionString));
        break;
    case Engine::None:
        throw DatabaseError(QStringLiteral("Unknown database provider \"%1\"").arg(cs.provider()));
    }
    // Reached only after a successful open. It overwrites the string that openSqlite or
    // openPostgres stored, so connectionString() returns the text as given.
    m_connectionString = connectionString;
}

DbConnection::PgSettings DbConnection::pgSettingsFrom(const QString& connectionString)
{
    const ConnectionString cs = ConnectionString::parse(connectionString);
    const ConnectionString::Endpoint endpoint = cs.endpoint();
    PgSettings s;
    s.host = endpoint.host;
    // The port comes from the endpoint and replaces the struct's default.
    s.port = endpoint.port;
    s.user = cs.value(QStringLiteral("User ID"));
    s.password = cs.value(QStringLiteral("Password"));
    s.database = cs.value(QStringLiteral("Initial Catalog"));
    return s;
}

void DbConnection::openSqlite(const QString& file, SqliteMode mode)
{
    const QFileInfo info(file);
    // Existing needs a regular file. CreateNew refuses anything already at the path, a folder
    // included.
    if (mode == SqliteMode::Existing && !info.isFile())
        throw DatabaseError(QStringLiteral("Database file not found: %1").arg(file));
    if (mode == SqliteMode::CreateNew && info.exists())
        throw DatabaseError(QStringLiteral("Database file already exists: %1").arg(file));

    QSqlDatabase db = add(QStringLiteral("QSQLITE"));
    // A locked database is retried for up to 5000 ms before SQLite reports it busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(sqliteUri(file, mode == SqliteMode::Existing ? "rw" : "rwc"));
    if (!db.open()) {
        // The error is copied before db is reset and close removes the connection.
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        close();
        failSqlite(file, error, QStringLiteral("Cannot open database %1").arg(file));
    }

    bool ok = false;
    if (mode == SqliteMode::Existing) {
        // Reading the schema is the first access to the file: it fails here for a file that is not a
        // database, before anything could be written to it.
        QSqlError error;
        const QString tables = queryText(
            db, QStringLiteral("select count(*) from sqlite_master where type='table' and name='room'"), &ok,
            &error);
        if (!ok) {
            db = QSqlDatabase();
            close();
            failSqlite(file, error, QStringLiteral("%1 is not a database").arg(file));
        }
        // A readable SQLite database without a room table is rejected with its own message, not
        // sorted by reason.
        if (tables.toInt() == 0) {
            db = QSqlDatabase();
            close();
            throw DatabaseError(
                QStringLiteral("%1 is not a Tolvane database (it has no table room)").arg(file));
        }
    }
    QSqlError journalError;
    const QString journal = queryText(db, QStringLiteral("PRAGMA journal_mode=WAL"), &ok, &journalError);
    if (!ok || journal.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
        db = QSqlDatabase();
        close();
        failSqlite(file, journalError, QStringLiteral("Cannot use the journal of %1: %2").arg(file, journal));
    }
    // SQLite opens a file it may not write read-only without a word, and a database in write-ahead-log
    // mode reads on: the desk would fail at its first record instead of here, with the reason.
    if (openedReadOnly(db)) {
        db = QSqlDatabase();
        close();
        // A synthesised SQLITE_READONLY error lets unwritableReason name the file, folder or disk
        // as the cause.
        failSqlite(file,
                   QSqlError(QStringLiteral("attempt to write a readonly database"), QString(),
                             QSqlError::ConnectionError, QString::number(SQLITE_READONLY)),
                   QStringLiteral("Cannot write database %1").arg(file));
    }
    QSqlQuery pragma(db);
    // These results are not checked; a failure here does not stop the open.
    pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    pragma.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    m_engine = Engine::SQLite;
    // Direct callers of openSqlite get a connection string built from the file; open overwrites it
    // afterwards.
    m_connectionString = ConnectionString::buildJet(file);
}

void DbConnection::openPostgres(const PgSettings& s)
{
    QSqlDatabase db = add(QStringLiteral("QPSQL"));
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setDatabaseName(s.database);
    // libpq gives up on an unreachable server after 5 seconds.
    db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db.open())
        failOpen(db, QStringLiteral("Cannot connect to database %1 on %2").arg(s.database, s.host));
    QSqlQuery session(db);
    // Notices below warning level are not sent to the client.
    session.exec(QStringLiteral("SET client_min_messages TO warning"));
    // Date-times travel as text without zone; the session zone only matters to code that binds a
    // QDateTime directly, which then lands on the workstation's wall-clock time as well.
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // When no zone id is known, the session keeps the server's zone.
    if (!zone.isEmpty())
        session.exec(QStringLiteral("SET TIME ZONE ") + ConnectionString::quoteValue(zone));
    m_engine = Engine::PostgreSQL;
    // Host and port are joined with a comma: host db1 and port 5432 give "db1,5432".
    m_connectionString = ConnectionString::buildSqlServer(s.password, s.user, s.database,
                                                          s.host + u',' + QString::number(s.port), s.host);
}

void DbConnection::openMemory()
{
    QSqlDatabase db = add(QStringLiteral("QSQLITE"));
    // Each such connection has its own private database, lost when it closes. The WAL setup and
    // the room check do not apply here.
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        failOpen(db, QStringLiteral("Cannot open an in-memory database"));
    m_engine = Engine::SQLite;
    m_connectionString.clear();
}

void DbConnection::exec(const QString& sql) const
{
    QSqlQuery q(database());
    // The message ends with the statement in brackets. A closed connection fails here too.
    if (!q.exec(sql))
        throw DatabaseError(q.lastError().text() + QStringLiteral(" [") + sql + u']');
}

void DbConnection::beginBatch()
{
    // The depth counts on every engine, but only SQLite begins a transaction. m_batchOpen records
    // whether that begin succeeded, so endBatch commits only what was begun.
    if (m_batchDepth++ == 0 && m_engine == Engine::SQLite && isOpen())
        m_batchOpen = database().transaction();
}

void DbConnection::beginTransaction()
{
    // Begins only at depth 0 while no batch is open, so a Transaction inside a WriteBatch runs in
    // the batch's transaction.
    if (m_transactionDepth++ == 0 && m_batchDepth == 0 && isOpen())
        m_transactionOpen = database().transaction();
}

void DbConnection::endTransaction(bool commit)
{
    // An end at depth 0 is ignored and inner ends only count down. If an inner Transaction leaves
    // scope uncommitted, depth goes from 2 to 1 and nothing is rolled back; the outer commit then
    // commits its statements too.
    if (m_transactionDepth == 0 || --m_transactionDepth > 0 || !m_transactionOpen)
        return;
    // The flag is cleared before the commit, so a throwing commit leaves no stale open state.
    m_transactionOpen = false;
    QSqlDatabase db = database();
    if (!commit) {
        db.rollback();
        return;
    }
    // A failed commit is rolled back, so the connection is not left inside a transaction, and the
    // driver text is thrown.
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        throw DatabaseError(QStringLiteral("commit failed: ") + reason);
    }
}

void DbConnection::serialiseCardCounting()
{
    // On PostgreSQL, LOCK TABLE works only inside a transaction block, and the lock lasts until
    // that transaction ends.
    if (m_engine == Engine::PostgreSQL)
        exec(QStringLiteral("LOCK TABLE issue_card_log IN SHARE ROW EXCLUSIVE MODE"));
}

void DbConnection::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0 || !m_batchOpen)
        return;
    m_batchOpen = false;
    QSqlDatabase db = database();
    // A failed commit is rolled back without throwing, since this runs from WriteBatch's
    // destructor.
    if (!db.commit())
        db.rollback();
}
