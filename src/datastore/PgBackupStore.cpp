/*
 * Backs up, checks and restores a PostgreSQL database by running the server's client tools pg_dump
 * and pg_restore as child processes. runTool finds the tool, passes the password through the
 * environment, waits for the tool to finish, and turns a failed exit into a Failure chosen by
 * matching the tool's error text. checkDump reads only a dump's definitions and compares its
 * tables and columns with Schema's. restoreServer replaces the database's contents in one
 * transaction. otherSessions counts other connections to the database.
 */
#include "datastore/BackupStore.h"
#include "datastore/DataSet.h"
#include "datastore/DatabaseError.h"
#include "datastore/Schema.h"
#include "platform/FileSafety.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace BackupStore {
namespace {

struct ToolRun
{
    // The result of one tool run: its outcome and everything it wrote to standard output.
    Outcome outcome;
    QByteArray output;
};

QStringList connectionArguments(const DbConnection::PgSettings& server)
{
    // --no-password makes the tool fail rather than wait for a typed password, which comes only
    // through PGPASSWORD. Without a user, the tool picks its own default.
    QStringList args{QStringLiteral("--host=") + server.host,
                     QStringLiteral("--port=") + QString::number(server.port),
                     QStringLiteral("--dbname=") + server.database, QStringLiteral("--no-password")};
    if (!server.user.isEmpty())
        args.append(QStringLiteral("--username=") + server.user);
    return args;
}

Failure failureOfToolText(const QString& text)
{
    // The tool's error text is classified by English phrases; any other wording falls to Other.
    if (text.contains(QStringLiteral("No space left"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("Disk quota"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("File too large"), Qt::CaseInsensitive))
        return Failure::DiskFull;
    if (text.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("No such file or directory"), Qt::CaseInsensitive))
        return Failure::CannotOpen;
    return Failure::Other;
}

ToolRun runTool(const QString& name, const QStringList& args, const QString& password = QString())
{
    const QString program = serverTool(name);
    if (program.isEmpty())
        return {{Failure::ToolMissing, QStringLiteral("%1 is not installed").arg(name)}, {}};
    QProcess process;
    // The child gets the system environment, plus the password only when one is given, plus a
    // ten-second connect timeout.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted())
        return {{Failure::ToolMissing,
                 QStringLiteral("%1 cannot be started: %2").arg(program, process.errorString())},
                {}};
    // Closing standard input means a tool that reads it sees end of input instead of waiting.
    process.closeWriteChannel();
    // -1 waits with no time limit, so a long dump or restore is never cut off.
    process.waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash or a non-zero exit code fails. The detail is the trimmed error text, or the exit
    // code when the tool wrote no error text.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString detail =
            errors.isEmpty() ? QStringLiteral("%1 ended with status %2").arg(name).arg(process.exitCode())
                             : errors;
        return {{failureOfToolText(detail), detail}, output};
    }
    return {{}, output};
}

QString newestClientFolder()
{
    // Numeric collation, sorted descending, puts folder "16" before "9", so the first entry is the
    // highest number.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    // Returns the bin folder of the highest-numbered version, or an empty string when there is
    // none.
    return versions.isEmpty() ? QString()
                              : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.first());
}

// pg_dump's custom format begins with these five bytes.
bool isDump(const QString& file)
{
    QFile f(file);
    // False when the file cannot be opened or is shorter than five bytes.
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

} // namespace

QString serverTool(const QString& name)
{
    const QString configured = qEnvironmentVariable("TOLVANE_PG_BIN");
    // When the variable is set, only that folder is searched, with no fallback to PATH.
    if (!configured.isEmpty())
        return QStandardPaths::findExecutable(name, {configured});
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    // The last resort is the highest-numbered installed version's bin folder; an empty result
    // means the tool is missing.
    const QString folder = newestClientFolder();
    return folder.isEmpty() ? QString() : QStandardPaths::findExecutable(name, {folder});
}

Outcome dumpServer(const DbConnection::PgSettings& server, const QString& target)
{
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--file=") + target};
    args += connectionArguments(server);
    Outcome outcome = runTool(QStringLiteral("pg_dump"), args, server.password).outcome;
    // The file is synced to disk before the dump counts as done, and a sync failure caused by full
    // disk keeps that classification.
    if (outcome.ok()) {
        const FileSafety::Outcome synced = FileSafety::sync(target);
        if (!synced.ok())
            outcome = {synced.failure == FileSafety::Failure::DiskFull ? Failure::DiskFull : Failure::Other,
                       synced.detail};
    }
    // On any failure the target is removed, so a failed backup leaves no partial file behind.
    if (!outcome.ok())
        QFile::remove(target);
    return outcome;
}

Outcome checkDump(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {Failure::CannotOpen, QStringLiteral("%1 does not exist").arg(file)};
    // The definitions of the dump's tables, as the statements that would create them.
    const ToolRun definitions = runTool(QStringLiteral("pg_restore"),
                                        {QStringLiteral("--schema-only"), QStringLiteral("--file=-"), file});
    // --file=- sends the definitions to standard output, where runTool captures them.
    if (!definitions.outcome.ok()) {
        // Tool missing, disk full and unreadable file are reported as they are; only Other is
        // reread as a damaged or foreign file.
        if (definitions.outcome.failure != Failure::Other)
            return definitions.outcome;
        // A file that begins as a dump but cannot be read through was cut short or broken.
        return {isDump(file) ? Failure::Damaged : Failure::NotADatabase, definitions.outcome.detail};
    }
    const QMap<QString, QStringList> found = Schema::tableColumns(QString::fromUtf8(definitions.output));
    // Tables of the right names with other columns are another program's database all the same.
    const QMap<QString, QStringList> expected =
        Schema::tableColumns(Schema::text(Engine::PostgreSQL, QString()));
    // Each table Schema names must be in the dump. Each of its expected columns must be present
    // unless Schema::addedLater marks it, so dumps made before that column existed still pass.
    // Extra tables or columns in the dump do not fail.
    for (const QString& table : Schema::tableNames()) {
        if (!found.contains(table))
            return {Failure::NotADatabase, QStringLiteral("%1 holds no table %2").arg(file, table)};
        const QStringList& has = found[table];
        for (const QString& column : expected.value(table)) {
            if (!has.contains(column) && !Schema::addedLater(table, column))
                return {Failure::NotADatabase,
                        QStringLiteral("%1: table %2 has no column %3").arg(file, table, column)};
        }
    }
    return {};
}

Outcome restoreServer(const DbConnection::PgSettings& server, const QString& file)
{
    // --clean with --if-exists drops existing objects before recreating them, with no error where
    // they are absent. --single-transaction with --exit-on-error means any error leaves the
    // database as it was. --no-owner and --no-privileges skip the dumped ownership and grants.
    QStringList args{QStringLiteral("--clean"),
                     QStringLiteral("--if-exists"),
                     QStringLiteral("--single-transaction"),
                     QStringLiteral("--exit-on-error"),
                     QStringLiteral("--no-owner"),
                     QStringLiteral("--no-privileges")};
    args += connectionArguments(server);
    args.append(file);
    Outcome outcome = runTool(QStringLiteral("pg_restore"), args, server.password).outcome;
    // A dump cut short fails while its rows are read back; the transaction is gone with everything in it.
    if (outcome.failure == Failure::Other &&
        (outcome.detail.contains(QStringLiteral("end of file"), Qt::CaseInsensitive) ||
         outcome.detail.contains(QStringLiteral("could not read"), Qt::CaseInsensitive) ||
         outcome.detail.contains(QStringLiteral("corrupt"), Qt::CaseInsensitive)))
        outcome.failure = Failure::Damaged;
    return outcome;
}

int otherSessions(const DbConnection::PgSettings& server)
{
    // A separate connection is opened, so this count's own session is excluded by pg_backend_pid
    // but any connections the caller already holds are counted.
    DbConnection connection;
    connection.openPostgres(server);
    DataSet sessions;
    sessions.setConnection(&connection);
    sessions.setSql(QStringLiteral(
        "select count(*) from pg_stat_activity where datname = :database and pid <> pg_backend_pid()"));
    sessions.bindValue(QStringLiteral("database"), server.database);
    sessions.open();
    // count(*) always yields one row, so row 0 column 0 is the number of other sessions.
    return sessions.value(0, 0).toInt();
}

} // namespace BackupStore
