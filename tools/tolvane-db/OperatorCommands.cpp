// tolvane-db group add | operator add: the groups and operators of a new installation, on the
// same operations as the operator and group-rights screens.
#include "Command.h"
#include "admin/Operators.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/OperatorStore.h"

namespace {

// Shorthand for the installation's text tables, which turn refusal codes into message text.
const TextTables& T()
{
    return cfg::texts();
}

int addGroup(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    const QCommandLineOption all(QStringLiteral("all-rights"),
                                 QStringLiteral("Grant every right of the catalogue."));
    const QCommandLineOption rights(QStringLiteral("rights"), QStringLiteral("Grant these right codes."),
                                    QStringLiteral("CODE,..."));
    parser.options().addOptions({all, rights});
    if (!parser.parse(args, 1))
        return Cli::BadUsage;
    // The two options exclude each other. With neither, granted stays empty, so by the help text
    // every catalogue right is refused for the group.
    if (parser.isSet(all) && parser.isSet(rights))
        return parser.usageError(QStringLiteral("give --all-rights or --rights, not both"));
    const QString name = parser.positional().at(0);
    try {
        const auto connection = Cli::open(parser.target());
        OperatorStore store(*connection);
        QList<QString> granted;
        // --all-rights takes every code of the store's catalogue. --rights splits on commas, drops
        // empty items and trims spaces, so "A, B,,C" gives A, B and C. Codes are not checked here;
        // AddGroup's result decides.
        if (parser.isSet(all))
            for (const CatalogueRight& right : store.catalogue())
                granted.append(right.code);
        else
            for (const QString& code : parser.value(rights).split(u',', Qt::SkipEmptyParts))
                granted.append(code.trimmed());
        const GroupRights::AddGroupResult result = GroupRights::AddGroup(store, name, granted);
        // A nonzero except is a refusal code. Its text from the tables is printed followed by the
        // result's detail.
        if (result.except != 0)
            return Cli::fail(T().except(result.except) + result.detail);
        // The first count is the codes asked for, not checked against the catalogue; the second is
        // the catalogue size.
        Cli::say(QStringLiteral("added group \"%1\" with %2 of %3 rights")
                     .arg(name)
                     .arg(granted.size())
                     .arg(store.catalogue().size()));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

int addOperator(const Command& command, const QStringList& args)
{
    Cli::Parser parser(command);
    const QCommandLineOption trueName(QStringLiteral("true-name"), QStringLiteral("Full name."),
                                      QStringLiteral("T"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password."),
                                      QStringLiteral("P"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("Group name."),
                                   QStringLiteral("G"));
    const QCommandLineOption remark(QStringLiteral("remark"), QStringLiteral("Remark."),
                                    QStringLiteral("TEXT"));
    parser.options().addOptions({trueName, password, group, remark});
    if (!parser.parse(args, 1))
        return Cli::BadUsage;
    // Only --group is enforced here. A missing true name, password or remark reaches
    // Operators::Add as an empty string.
    if (!parser.isSet(group))
        return parser.usageError(QStringLiteral("--group is required"));
    Operators::AddRequest request;
    request.name = parser.positional().at(0);
    request.trueName = parser.value(trueName);
    request.password = parser.value(password);
    request.remark = parser.value(remark);
    try {
        const auto connection = Cli::open(parser.target());
        OperatorStore store(*connection);
        // The group is looked up by name and only its id goes into the request. An unknown name
        // fails with the UnknownGroup text followed by the name given.
        const std::optional<OperatorGroup> joined = store.groupNamed(parser.value(group));
        if (!joined)
            return Cli::fail(T().except(Except::UnknownGroup) + parser.value(group));
        request.group = joined->id;
        // Cli::actor() is passed as the one adding the operator.
        const Operators::AddResult result = Operators::Add(store, request, Cli::actor());
        if (result.except != 0)
            return Cli::fail(T().except(result.except) + result.detail);
        Cli::say(QStringLiteral("added operator %1 (%2) to group \"%3\"")
                     .arg(request.name, request.trueName, joined->name));
    } catch (const DatabaseError& e) {
        return Cli::fail(e);
    }
    return Cli::Done;
}

} // namespace

QList<Command> operatorCommands()
{
    return {
        makeCommand(
            {QStringLiteral("group"), QStringLiteral("add")},
            QStringLiteral("group add FILE|--server NAME [--all-rights | --rights CODE,...]"),
            QStringLiteral("An operator group with a row for every right of the catalogue, granted for\n"
                           "--all-rights or the codes of --rights, refused otherwise."),
            addGroup),
        makeCommand({QStringLiteral("operator"), QStringLiteral("add")},
                    QStringLiteral("operator add FILE|--server NAME --true-name T --password P --group G "
                                   "[--remark TEXT]"),
                    QStringLiteral("An operator of the group named G."), addOperator),
    };
}
