// tolvane-db import-settings [--home DIR] FOLDER
//     takes sys.ini and SetCard.ini of an older installation in FOLDER into the installation folder (DIR,
//     else TOLVANE_HOME, else the working directory), each read in its own encoding (GBK or UTF-8) and
//     written as UTF-8; the site code, the card types and the room-number rule come along, the database
//     settings stay this installation's, and each file replaced is kept as NAME.before-import
#include "Command.h"
#include "card/SiteCode.h"
#include "config/SettingsImport.h"
#include "platform/IniFile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// Picks the installation folder: --home first, then TOLVANE_HOME, then the working directory. A
// relative value is made absolute against the working directory, so "--home data" run from folder
// X gives X/data.
QString installationFolder(const QCommandLineParser& parser, const QCommandLineOption& home)
{
    if (parser.isSet(home))
        return QDir(parser.value(home)).absolutePath();
    // An empty TOLVANE_HOME counts as unset and falls through to the working directory.
    const QString fromEnv = qEnvironmentVariable("TOLVANE_HOME");
    return fromEnv.isEmpty() ? QDir::currentPath() : QDir(fromEnv).absolutePath();
}

int importSettings(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Takes the settings of an older installation."));
    parser.addHelpOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("The installation folder."),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The older installation's folder."),
                                 QStringLiteral("FOLDER"));
    // QCommandLineParser takes the first element as the program name. Prepending "tolvane-db"
    // keeps it from consuming the first real argument.
    if (!parser.parse(QStringList{QStringLiteral("tolvane-db")} + arguments)) {
        std::fprintf(stderr, "tolvane-db: %s\n", qPrintable(parser.errorText()));
        return Cli::BadUsage;
    }
    // Help is checked after a successful parse but before the folder count, so "--help" works
    // without a FOLDER.
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return Cli::Done;
    }
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "tolvane-db: import-settings takes one FOLDER\n");
        return Cli::BadUsage;
    }
    // FOLDER is made absolute so messages show the full path. It must be an existing folder before
    // anything is written.
    const QString folder = QDir(parser.positionalArguments().first()).absolutePath();
    if (!QFileInfo(folder).isDir())
        return Cli::fail(QStringLiteral("%1 is not a folder").arg(folder));
    const QString target = installationFolder(parser, home);
    const SettingsImport::Result result = SettingsImport::Import(folder, target);
    // The files in result.imported are reported before ok() is checked. Any files taken before a
    // write failure are still shown, with the GBK conversion and the name of the kept previous
    // copy.
    for (const SettingsImport::File& file : result.imported)
        Cli::say(QStringLiteral("%1: taken from %2 (%3)%4")
                     .arg(file.name, file.from,
                          file.wasGbk ? QStringLiteral("GBK, now UTF-8") : QStringLiteral("UTF-8"),
                          file.keptAs.isEmpty()
                              ? QString()
                              : QStringLiteral("; the previous one kept as ") + file.keptAs));
    if (!result.ok())
        return Cli::fail(QStringLiteral("cannot write %1").arg(result.error));
    // A successful import that took nothing means FOLDER held neither file. This still gives a
    // failing exit.
    if (result.imported.isEmpty())
        return Cli::fail(QStringLiteral("%1 holds neither sys.ini nor SetCard.ini").arg(folder));
    // sys.ini is read back from the target, not the source, so the site code shown is the one now
    // in force. It is printed only when set.
    const IniFile sysIni(QDir(target).filePath(QStringLiteral("sys.ini")));
    if (SiteCode::isSet(sysIni))
        Cli::say(QStringLiteral("site code %1").arg(SiteCode::text(SiteCode::read(sysIni))));
    return Cli::Done;
}

} // namespace

QList<Command> importCommands()
{
    return {
        Command{{QStringLiteral("import-settings")},
                QStringLiteral("import-settings [--home DIR] FOLDER"),
                QStringLiteral(
                    "Takes sys.ini and SetCard.ini of an older installation (GBK or UTF-8) into\n"
                    "the installation folder as UTF-8, keeping its site code, card types and room rule."),
                [](const QStringList& args) { return importSettings(args); }},
    };
}
