// tolvane-db init-home DIR --operator NAME --password P [--language en|zh] [--hotel NAME]
//     [--site-from OLD_SYS_INI] [--encoder DEVICE] [--server-host H --server-database D
//     [--server-user U] [--server-password P]]
//     a new installation folder: installation data, site code, encoder port, database
// tolvane-db install-data DIR [--language en|zh]
//     the installation data copied into DIR where missing, and its texts set to the language
#include "Command.h"
#include "app/DemoInstallation.h"
#include "app/HomeSetup.h"
#include "platform/FileSafety.h"
#include "platform/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace {

// Uses a plain QCommandLineParser rather than Cli::Parser, which would add --server and --quiet
// and take the first positional as a database FILE. Everything is gathered into one
// HomeSetup::Request, and HomeSetup::Create does the work. Exit 2 is for bad usage, 1 when
// HomeSetup fails.
int initHome(const Command& command, const QStringList& args)
{
    QCommandLineParser parser;
    // Builds a flag option when value is null and a valued option otherwise. The names and help
    // texts are read as Latin-1, so they must stay plain ASCII.
    const auto option = [](const char* name, const char* help, const char* value = nullptr) {
        return value ? QCommandLineOption(QLatin1String(name), QLatin1String(help), QLatin1String(value))
                     : QCommandLineOption(QLatin1String(name), QLatin1String(help));
    };
    const QCommandLineOption op = option("operator", "Login name of the first operator.", "NAME");
    const QCommandLineOption password = option("password", "Password of the first operator.", "PASSWORD");
    const QCommandLineOption language = option("language", "Texts: en or zh (default en).", "LANG");
    const QCommandLineOption hotel = option("hotel", "The hotel's name.", "NAME");
    const QCommandLineOption siteFrom =
        option("site-from", "Take the site code from an old installation's sys.ini.", "SYS_INI");
    const QCommandLineOption encoder = option("encoder", "Serial device of the card encoder.", "DEVICE");
    const QCommandLineOption host = option("server-host", "PostgreSQL server instead of a file.", "HOST");
    const QCommandLineOption database = option("server-database", "Database on the server.", "NAME");
    const QCommandLineOption user = option("server-user", "User on the server.", "USER");
    const QCommandLineOption serverPassword =
        option("server-password", "Password on the server.", "PASSWORD");
    parser.addOptions(
        {op, password, language, hotel, siteFrom, encoder, host, database, user, serverPassword});
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The new installation folder."));
    // Prints the problem and the usage line in one write, in the same form as
    // Cli::Parser::usageError, and returns 2.
    const auto bad = [&](const QString& problem) {
        std::fprintf(stderr, "tolvane-db: %s\nusage: tolvane-db %s\n", qPrintable(problem),
                     qPrintable(command.usage));
        return static_cast<int>(Cli::BadUsage);
    };
    if (!parser.parse(QStringList{QStringLiteral("tolvane-db")} + args))
        return bad(parser.errorText());
    if (parser.positionalArguments().size() != 1)
        return bad(QStringLiteral("give one folder"));
    if (!parser.isSet(op) || !parser.isSet(password))
        return bad(QStringLiteral("--operator and --password are required"));

    HomeSetup::Request request;
    request.folder = QDir(parser.positionalArguments().first()).absolutePath();
    // Without --language the texts are English.
    request.language = parser.isSet(language) ? parser.value(language) : QStringLiteral("en");
    request.hotelName = parser.value(hotel);
    request.siteCodeFrom = parser.value(siteFrom);
    request.operatorName = parser.value(op);
    request.password = parser.value(password);
    request.encoderDevice = parser.value(encoder);
    // Server settings are used only when --server-host is given. --server-database, --server-user
    // or --server-password on their own are ignored, and any of them left out passes through as an
    // empty string.
    if (parser.isSet(host))
        request.server = HomeSetup::Server{parser.value(host), parser.value(database), parser.value(user),
                                           parser.value(serverPassword)};
    const HomeSetup::Result result = HomeSetup::Create(request);
    // The message from HomeSetup is printed as it stands, with exit 1.
    if (!result.ok())
        return Cli::fail(result.error);
    Cli::say(QStringLiteral("Created the installation %1").arg(request.folder));
    Cli::say(QStringLiteral("site code %1").arg(SiteCode::text(result.siteCode)));
    // The last line says where the database is: the server database and host, or the file
    // HomeSetup reports.
    Cli::say(request.server
                 ? QStringLiteral("database %1 on %2").arg(request.server->database, request.server->host)
                 : QStringLiteral("database %1").arg(result.databaseFile));
    return Cli::Done;
}

// Copies the missing installation files into DIR, then makes DIR's ic.ini byte-equal to the
// language's text table. It prints a line only when the texts actually changed.
int installData(const Command& command, const QStringList& args)
{
    QCommandLineParser parser;
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("Texts: en or zh (default en)."), QStringLiteral("LANG"),
                                      QStringLiteral("en"));
    parser.addOption(language);
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The installation folder."));
    if (!parser.parse(QStringList{QStringLiteral("tolvane-db")} + args) ||
        parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "tolvane-db: usage: tolvane-db %s\n", qPrintable(command.usage));
        return Cli::BadUsage;
    }
    const QString folder = parser.positionalArguments().first();
    const QString lang = parser.value(language);
    // The table is ic.ini.<lang> in the program's data folder, e.g. ic.ini.zh for --language zh.
    // The only check on the language is whether that file exists, and an unknown one is bad usage
    // (exit 2).
    const QString table = QDir(InstallPaths::dataDir()).filePath(QStringLiteral("ic.ini.") + lang);
    if (!QFile::exists(table))
        return Cli::fail(QStringLiteral("no texts for language \"%1\" (%2 is missing)").arg(lang, table),
                         Cli::BadUsage);
    try {
        DemoInstallation::copyInstallData(folder, lang);
        // The text table holds nothing of the installation's own: a language switch replaces it.
        const QString target = QDir(folder).filePath(QStringLiteral("ic.ini"));
        QFile current(target);
        QFile wanted(table);
        // A missing or unreadable ic.ini, or an unreadable table, counts as different, so a copy
        // is attempted. Equal contents leave ic.ini untouched and print nothing.
        if (!current.open(QIODevice::ReadOnly) || !wanted.open(QIODevice::ReadOnly) ||
            current.readAll() != wanted.readAll()) {
            // The table goes to ic.ini.new first, and ic.ini is touched only after that copy
            // succeeded. A .new file left from an earlier run is removed before copying.
            const QString temporary = target + QStringLiteral(".new");
            QFile::remove(temporary);
            FileSafety::Outcome step = FileSafety::copyNew(table, temporary);
            if (step.ok())
                step = FileSafety::replace(temporary, target);
            // On failure the temporary file is removed and FileSafety's detail is thrown, so the
            // catch below reports it as exit 1.
            if (!step.ok()) {
                QFile::remove(temporary);
                throw std::runtime_error(step.detail.toStdString());
            }
            Cli::say(QStringLiteral("Texts of %1: %2").arg(folder, lang));
        }
    } catch (const std::exception& e) {
        // Any std::exception from the steps above ends here as one stderr line and exit 1.
        return Cli::fail(QString::fromUtf8(e.what()));
    }
    return Cli::Done;
}

} // namespace

// bad() and installData print these usage strings after "usage: tolvane-db", so they must stay in
// step with the options each function parses.
QList<Command> homeCommands()
{
    return {
        makeCommand(
            {QStringLiteral("init-home")},
            QStringLiteral("init-home DIR --operator NAME --password PASSWORD [--language en|zh] [--hotel "
                           "NAME] [--site-from OLD_SYS_INI] [--encoder DEVICE] [--server-host HOST "
                           "--server-database NAME [--server-user USER] [--server-password P]]"),
            QStringLiteral("A new installation in the new or empty folder DIR: settings, texts, card "
                           "kinds and pictures,\n"
                           "the hotel's site code (new, or that of an old sys.ini), the encoder's port, "
                           "and the database\n"
                           "(lodgex.db in DIR, or on a PostgreSQL server) with the first operator."),
            initHome),
        makeCommand(
            {QStringLiteral("install-data")}, QStringLiteral("install-data DIR [--language en|zh]"),
            QStringLiteral("Copies the installation data into DIR where it is missing (files there are "
                           "kept) and sets\n"
                           "the texts (ic.ini) to the language."),
            installData),
    };
}
