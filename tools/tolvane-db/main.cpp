// tolvane-db: sets up the database of an installation from the command line, on the same
// operations as the program's set-up screens.
//
//   tolvane-db COMMAND... FILE|--server [ARGUMENTS]     (tolvane-db --help lists the commands)
//
// FILE is an SQLite database; --server is the PostgreSQL database named by the SQL Server settings
// of sys.ini (Data Source, Initial Catalog, User ID, Password). Settings, texts and status codes
// come from the installation folder (TOLVANE_HOME or the working directory), as the program's.
// Exit status: 0 done, 1 refused or failed (the reason on stderr), 2 bad usage.
#include "Command.h"
#include "config/TSystem.h"
#include "platform/Release.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Every command group; a new group is one more line here (and its file in CMakeLists.txt).
QList<Command> allCommands()
{
    QList<Command> commands;
    commands += homeCommands();
    commands += createCommands();
    commands += roomCommands();
    commands += operatorCommands();
    commands += journalCommands();
    commands += backupCommands();
    commands += importCommands();
    return commands;
}

void printHelp(const QList<Command>& commands)
{
    std::printf("tolvane-db: sets up the database of a Tolvane installation.\n\n");
    for (const Command& c : commands)
        std::printf("  tolvane-db %s\n      %s\n\n", qPrintable(c.usage),
                    qPrintable(QString(c.description).replace(u'\n', QStringLiteral("\n      "))));
    std::printf("  tolvane-db --version\n      The release of the program.\n\n");
    std::printf("Exit status: 0 done, 1 refused or failed, 2 bad usage.\n");
}

// The command named by the first words of the arguments (the longest that matches).
const Command* find(const QList<Command>& commands, const QStringList& args)
{
    const Command* found = nullptr;
    for (const Command& c : commands) {
        if (args.mid(0, c.words.size()) == c.words && (!found || c.words.size() > found->words.size()))
            found = &c;
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-db"));
    if (Release::answer(QCoreApplication::arguments()))
        return 0;
    const QList<Command> commands = allCommands();
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printHelp(commands);
        return args.isEmpty() ? Cli::BadUsage : Cli::Done;
    }
    const Command* command = find(commands, args);
    if (!command)
        return Cli::fail(QStringLiteral("unknown command \"%1\" (tolvane-db --help lists the commands)")
                             .arg(args.mid(0, 2).join(u' ')),
                         Cli::BadUsage);
    TSystem::LoadSettings();
    return command->run(args.mid(command->words.size()));
}
