/*
 * Shared plumbing for the tolvane-db commands. makeCommand binds a plain function to its Command.
 * Cli::Parser turns a command's arguments into a Target (a SQLite FILE or --server) plus the
 * positionals after it, and Cli::open turns that Target into a connection tagged with the
 * workstation and this tool's name. Failures print one prefixed line on stderr and return the exit
 * status, so a command can simply return fail(...). Parser keeps a reference to its Command, so
 * the Command must outlive the Parser.
 */
#include "Command.h"
#include "admin/OperatorLogin.h"
#include "config/Settings.h"
#include "datastore/ConnectionString.h"
#include "datastore/DbConnection.h"

#include <cstdio>

Command makeCommand(QStringList words, QString usage, QString description,
                    int (*run)(const Command& command, const QStringList& args))
{
    Command c{std::move(words), std::move(usage), std::move(description), {}};
    // The lambda copies c before run is set, so the copy it passes on has an empty run; only its
    // words, usage and description are read.
    c.run = [c, run](const QStringList& args) { return run(c, args); };
    return c;
}

namespace Cli {

int fail(const QString& message, int status)
{
    std::fprintf(stderr, "tolvane-db: %s\n", qPrintable(message));
    return status;
}

int fail(const DatabaseError& error)
{
    return fail(OperatorLogin::openFailureText(error, cfg::texts()));
}

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
}

Parser::Parser(const Command& command) : m_command(command)
{
    m_parser.addOptions({m_server, m_quiet});
}

int Parser::usageError(const QString& problem) const
{
    // Bad usage puts the usage line after the problem, e.g. "wrong number of arguments\nusage:
    // tolvane-db create FILE|--server ...", and returns 2.
    return fail(problem + QStringLiteral("\nusage: tolvane-db ") + m_command.usage, BadUsage);
}

bool Parser::parse(const QStringList& args, int positionalCount)
{
    // QCommandLineParser reads the first entry as the program name, so one is put in front.
    if (!m_parser.parse(QStringList{QStringLiteral("tolvane-db")} + args)) {
        usageError(m_parser.errorText());
        return false;
    }
    m_target.server = m_parser.isSet(m_server);
    m_target.quiet = m_parser.isSet(m_quiet);
    m_positional = m_parser.positionalArguments();
    // positionalCount never includes FILE: with 0, "x.db" passes and "x.db extra" fails, and
    // "--server x.db" fails too.
    if (!m_target.server) {
        if (m_positional.isEmpty()) {
            usageError(QStringLiteral("give a database FILE or --server"));
            return false;
        }
        m_target.file = m_positional.takeFirst();
    }
    if (m_positional.size() != positionalCount) {
        usageError(QStringLiteral("wrong number of arguments"));
        return false;
    }
    return true;
}

std::unique_ptr<DbConnection> open(const Target& target)
{
    auto connection = std::make_unique<DbConnection>();
    connection->setWorkstation(cfg::sys().workstationId);
    connection->setOperatorName(actor());
    if (target.server)
        connection->open(ConnectionString::buildSqlServer(cfg::sys()));
    else
        connection->openSqlite(target.file);
    return connection;
}

QString actor()
{
    return QStringLiteral("tolvane-db");
}

} // namespace Cli
