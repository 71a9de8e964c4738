// tolvane-db create: the database of a new installation.
#include "Command.h"
#include "config/Settings.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/Installer.h"

namespace {

// Parses text as an int and accepts only 1 to 255, so "0", "256" and "abc" all fail. *value is
// written even on failure, so it must be discarded when false is returned.
bool positive(const QString& text, int* value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value > 0 && *value < 256;
}

// Builds the first operator and an optional sample hotel from the options, then either creates a
// new SQLite file or initialises the PostgreSQL database named by sys.ini. A DatabaseError from
// either path becomes exit 1, with the installation-language text from Cli::fail.
int create(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    const QCommandLineOption op(QStringLiteral("operator"),
                                QStringLiteral("Login name of the first operator."), QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("Password of the first operator."),
                                      QStringLiteral("PASSWORD"));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("Add a sample hotel."));
    const QCommandLineOption buildings(QStringLiteral("buildings"), QStringLiteral("Sample buildings."),
                                       QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption floors(QStringLiteral("floors"), QStringLiteral("Sample floors per building."),
                                    QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption rooms(QStringLiteral("rooms"), QStringLiteral("Sample rooms per floor."),
                                   QStringLiteral("N"), QStringLiteral("20"));
    parser.options().addOptions({op, password, sample, buildings, floors, rooms});
    // Zero: nothing may follow FILE, and with --server no positional argument at all.
    if (!parser.parse(args, 0))
        return Cli::BadUsage;
    if (!parser.isSet(op) || !parser.isSet(password))
        return parser.usageError(QStringLiteral("--operator and --password are required"));
    Installer::SampleHotel hotel;
    // The defaults 2, 5 and 20 come from the option declarations, so these sizes are checked, and
    // can fail, even when --sample is absent.
    if (!positive(parser.value(buildings), &hotel.buildings) ||
        !positive(parser.value(floors), &hotel.floors) ||
        !positive(parser.value(rooms), &hotel.roomsPerFloor))
        return parser.usageError(
            QStringLiteral("--buildings, --floors and --rooms take a number from 1 to 255"));
    const Installer::Operator first{parser.value(op), parser.value(password)};
    // A null pointer means no sample hotel is added; the sizes were still validated above.
    const Installer::SampleHotel* withSample = parser.isSet(sample) ? &hotel : nullptr;
    try {
        if (parser.target().server) {
            // The server is chosen only by --server; its host, database and credentials all come
            // from sys.ini, not from arguments.
            const DbConnection::PgSettings settings =
                DbConnection::pgSettingsFrom(ConnectionString::buildSqlServer(cfg::sys()));
            Installer::initialisePostgres(settings, first, withSample);
            Cli::say(QStringLiteral("Initialised database %1 on %2").arg(settings.database, settings.host));
        } else {
            Installer::createSqliteFile(parser.target().file, first, withSample);
            Cli::say(QStringLiteral("Created %1").arg(parser.target().file));
        }
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

} // namespace

QList<Command> createCommands()
{
    return {makeCommand(
        {QStringLiteral("create")},
        QStringLiteral("create FILE|--server --operator NAME --password PASSWORD [--sample [--buildings N] "
                       "[--floors N] [--rooms N]]"),
        QStringLiteral("A new database: a new SQLite FILE (refused when it exists), or the PostgreSQL "
                       "database of sys.ini\n"
                       "(created on the server when missing, refused when it holds the tables). Schema, "
                       "rights, the group\n"
                       "\"Administrators\" with every right and the first operator; --sample adds room "
                       "types, work areas\n"
                       "and buildings x floors x rooms (2 x 5 x 20 by default)."),
        create)};
}
