// tolvane-db backup [--home DIR] [--to FOLDER] [--server]
//     writes today's backup of the installation's database into FOLDER (default: the backup folder
//     "d:\TOLBAK\" of the installation), replacing an earlier one of the same day once the new one
//     has passed its check
// tolvane-db restore [--home DIR] [--server] [--force] FILE
//     restores FILE into the installation's database, keeping the database it replaces as a dated
//     copy; refused while a desk or another program holds the database open (--force: a server database
//     is restored all the same, in one transaction; a database file never is)
//
// The database is the file of sys.ini `database` in the installation folder (DIR, else TOLVANE_HOME,
// else the working directory), or with --server the PostgreSQL database of sys.ini's server settings.
// Each leaves its row in the system log as the desk does. The first line of the output says what
// happened, in the installation's language; the exit status is 0 only when it was done.
#include "Command.h"
#include "admin/Backup.h"
#include "admin/OperatorLogin.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "platform/Clock.h"

#include <QCommandLineParser>
#include <QDir>
#include <cstdio>

namespace {

int usage(const QString& message)
{
    std::fprintf(stderr, "tolvane-db: %s\n", qPrintable(message));
    return 2;
}

Backup::Database databaseOf(bool server)
{
    if (server)
        return Backup::Database::onServer(
            DbConnection::pgSettingsFrom(ConnectionString::buildSqlServer(cfg::sys())));
    return Backup::Database::embedded(OperatorLogin::configuredDatabaseFile());
}

int report(const Backup::Result& result, bool restore)
{
    const QString message = Backup::Message(result, restore, cfg::texts());
    std::FILE* out = result.ok() ? stdout : stderr;
    std::fprintf(out, "%s\n", qPrintable(message));
    if (result.ok() && !restore)
        std::fprintf(out, "%s\n", qPrintable(QDir::toNativeSeparators(result.file)));
    return result.ok() ? 0 : 1;
}

int run(bool restore, const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        restore ? QStringLiteral("Restores the installation's database from a backup.")
                : QStringLiteral("Writes today's backup of the installation's database."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The installation folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("The folder of the backups."),
                                QStringLiteral("FOLDER"));
    const QCommandLineOption server(
        QStringLiteral("server"), QStringLiteral("The PostgreSQL database of sys.ini instead of the file."));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("A server database: restore even while other sessions are open. A database file\n"
                       "is never replaced while another program holds it."));
    parser.addOptions({home, server});
    if (restore) {
        parser.addOption(force);
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The backup to restore."),
                                     QStringLiteral("FILE"));
    } else {
        parser.addOption(to);
    }
    if (!parser.parse(QStringList{QStringLiteral("tolvane-db")} + arguments))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (restore ? files.size() != 1 : !files.isEmpty())
        return usage(restore ? QStringLiteral("restore takes one FILE")
                             : QStringLiteral("backup takes no FILE"));

    if (parser.isSet(home))
        qputenv("TOLVANE_HOME", QDir(parser.value(home)).absolutePath().toUtf8());
    TSystem::LoadSettings();
    // A desk installation that shares the server (sys.ini database=SERVER) is backed up there.
    const Backup::Database database =
        databaseOf(parser.isSet(server) || OperatorLogin::usesServer(cfg::sys().database));
    // The system log's row names the tool and the installation's workstation.
    const Backup::Actor actor{Cli::actor(), cfg::sys().workstationId};
    if (!restore) {
        const QString folder = parser.isSet(to) ? QDir(parser.value(to)).absolutePath() : Backup::Folder();
        Backup::BackupRequest request{database, folder, Clock::instance().now().date()};
        request.actor = actor;
        return report(Backup::BackUp(request), false);
    }
    Backup::RestoreRequest request;
    request.database = database;
    request.backupFile = QDir(files.first()).absolutePath();
    request.folder = Backup::Folder();
    request.now = Clock::instance().now();
    request.force = parser.isSet(force);
    request.actor = actor;
    return report(Backup::Restore(request), true);
}

} // namespace

QList<Command> backupCommands()
{
    return {
        Command{{QStringLiteral("backup")},
                QStringLiteral("backup [--home DIR] [--to FOLDER] [--server]"),
                QStringLiteral("Writes today's backup of the installation's database, checked before it\n"
                               "replaces an earlier one of the same day."),
                [](const QStringList& args) { return run(false, args); }},
        Command{{QStringLiteral("restore")},
                QStringLiteral("restore [--home DIR] [--server] [--force] FILE"),
                QStringLiteral("Restores FILE into the installation's database, keeping the one it replaces\n"
                               "as a dated copy; refused while another program holds it (naming it)."),
                [](const QStringList& args) { return run(true, args); }},
    };
}
