#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DatabaseError;
class DbConnection;

// One command of tolvane-db: the words that name it ("rooms generate"), its usage line, and what
// runs it on the arguments after those words. Exit status: 0 done, 1 refused or failed (one line
// on stderr saying why), 2 bad usage.
struct Command
{
    QStringList words;
    QString usage;
    QString description;
    std::function<int(const QStringList& args)> run;
};

// A command whose run gets the command itself (for its usage) and the arguments.
Command makeCommand(QStringList words, QString usage, QString description,
                    int (*run)(const Command& command, const QStringList& args));

// The command groups, one per file; main.cpp lists them.
QList<Command> createCommands();
QList<Command> roomCommands();
QList<Command> operatorCommands();
QList<Command> journalCommands();
QList<Command> backupCommands();
QList<Command> importCommands();
QList<Command> homeCommands();

namespace Cli {

enum Exit : int { Done = 0, Refused = 1, BadUsage = 2 };

// "tolvane-db: message" on stderr; returns the exit status given.
int fail(const QString& message, int status = Refused);
// A database that failed: what keeps it from being written (a read-only file or folder, a full disk,
// another program's lock) in the installation's language first, then the engine's own text.
int fail(const DatabaseError& error);
// A line of what was done, on stdout.
void say(const QString& line);

// The database a command works on: FILE (an existing SQLite database) or --server (the PostgreSQL
// database of the SQL Server settings of sys.ini in the installation folder), and --quiet.
struct Target
{
    QString file;
    bool server = false;
    bool quiet = false;
};

// The parser of one command with --server and --quiet already added. parse() reads the arguments
// and takes FILE (or --server) as the first positional argument; it prints the problem and the
// usage and returns false on bad usage.
class Parser
{
public:
    explicit Parser(const Command& command);
    QCommandLineParser& options() { return m_parser; }
    bool parse(const QStringList& args, int positionalCount);
    const Target& target() const { return m_target; }
    // The positional arguments after FILE.
    const QStringList& positional() const { return m_positional; }
    QString value(const QCommandLineOption& option) const { return m_parser.value(option); }
    bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
    int usageError(const QString& problem) const;

private:
    const Command& m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_server{QStringLiteral("server"),
                                QStringLiteral("Use the server database of sys.ini.")};
    QCommandLineOption m_quiet{QStringLiteral("quiet"), QStringLiteral("Print only the count.")};
    Target m_target;
    QStringList m_positional;
};

// Opens the target's database; throws DatabaseError.
std::unique_ptr<DbConnection> open(const Target& target);

// The name the system log gives to what this tool does.
QString actor();

} // namespace Cli
