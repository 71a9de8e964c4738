/*
 * Runs the statements of the operator and group-rights screens through StatementStore's
 * statement(). Each select is copied into plain structs and its set is closed before returning. A
 * group's rights are kept as one group_right row per g_right catalogue entry. addGroup and
 * rebuildRights both write those rows through insertRights, inside a Transaction that is committed
 * only after every row is written. The system log is handed to LogStore on the same connection.
 */
#include "datastore/OperatorStore.h"

#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/LogStore.h"

OperatorStore::OperatorStore(DbConnection& connection) : StatementStore(connection) {}

// --- operators --------------------------------------------------------------------------------------

QList<OperatorRow> OperatorStore::operators()
{
    // The left join keeps an operator whose power matches no operator_group row in the list.
    DataSet& q = statement(
        QStringLiteral("select A.operator_id,A.name,A.true_name,A.descript,A.power,B.g_name from OPERATOR A "
                       "left join operator_group B on A.power = B.ID order by operator_id"));
    q.open();
    QList<OperatorRow> list;
    for (int row = 0; row < q.recordCount(); ++row)
        list.append({integer(q, row, "operator_id"), text(q, row, "name"), text(q, row, "true_name"),
                     text(q, row, "descript"), integer(q, row, "power"), text(q, row, "g_name")});
    // Closing after the rows are copied frees the statement for its next use.
    q.close();
    return list;
}

void OperatorStore::addOperator(const QString& name, const QString& trueName, const QString& storedPassword,
                                const QString& remark, int group)
{
    DataSet& q =
        statement(QStringLiteral("insert into OPERATOR(name,true_name,pass_word,passwd,descript,power) "
                                 "values(:name,:true_name,:pass_word,:passwd,:descript,:power)"));
    q.bindValue(QStringLiteral("name"), name);
    q.bindValue(QStringLiteral("true_name"), trueName);
    // The same stored value is written to both pass_word and passwd, so the two columns agree
    // after every add.
    q.bindValue(QStringLiteral("pass_word"), storedPassword);
    q.bindValue(QStringLiteral("passwd"), storedPassword);
    q.bindValue(QStringLiteral("descript"), remark);
    q.bindValue(QStringLiteral("power"), group);
    q.execSql();
}

int OperatorStore::deleteOperator(int id)
{
    DataSet& q = statement(QStringLiteral("delete from OPERATOR where operator_id = :id"));
    q.bindValue(QStringLiteral("id"), id);
    // Returns the count execSql reports, 0 when no operator has this id.
    return q.execSql();
}

void OperatorStore::setPassword(int id, const QString& storedPassword)
{
    DataSet& q = statement(QStringLiteral(
        "update OPERATOR set pass_word = :pass_word, passwd = :passwd where operator_id = :id"));
    // Both copies are updated in one statement, so they cannot end up holding different passwords.
    q.bindValue(QStringLiteral("pass_word"), storedPassword);
    q.bindValue(QStringLiteral("passwd"), storedPassword);
    q.bindValue(QStringLiteral("id"), id);
    q.execSql();
}

// --- groups and rights ------------------------------------------------------------------------------

QList<OperatorGroup> OperatorStore::groups()
{
    DataSet& q = statement(QStringLiteral("select ID,g_name from operator_group order by ID"));
    q.open();
    QList<OperatorGroup> list;
    for (int row = 0; row < q.recordCount(); ++row)
        list.append({integer(q, row, "ID"), text(q, row, "g_name")});
    q.close();
    return list;
}

std::optional<OperatorGroup> OperatorStore::groupNamed(const QString& name)
{
    // Ordering by ID means that when several groups share a name, row 0 is the one with the lowest
    // ID.
    DataSet& q =
        statement(QStringLiteral("select ID,g_name from operator_group where g_name = :name order by ID"));
    q.bindValue(QStringLiteral("name"), name);
    q.open();
    std::optional<OperatorGroup> group;
    // An empty result gives an empty optional rather than a throw.
    if (!q.isEmpty())
        group = OperatorGroup{integer(q, 0, "ID"), text(q, 0, "g_name")};
    q.close();
    return group;
}

OperatorGroup OperatorStore::addGroup(const QString& name, const QList<QString>& granted)
{
    // commit below is reached only when the insert, the read-back and every right row succeeded;
    // an exception skips it.
    Transaction transaction(connection());
    DataSet& q = statement(QStringLiteral("insert into operator_group(g_name,g_code) values(:name,0)"));
    q.bindValue(QStringLiteral("name"), name);
    q.execSql();
    // The insert does not return the new ID, so the group is read back by its name.
    const std::optional<OperatorGroup> group = groupNamed(name);
    // Throwing here leaves the transaction uncommitted, so no right rows are committed for a group
    // that cannot be identified.
    if (!group)
        throw DatabaseError(QStringLiteral("The new group %1 cannot be read back").arg(name));
    insertRights(group->id, granted);
    transaction.commit();
    return *group;
}

void OperatorStore::renameGroup(int id, const QString& name)
{
    DataSet& q = statement(QStringLiteral("update operator_group set g_name = :name where ID = :id"));
    q.bindValue(QStringLiteral("name"), name);
    q.bindValue(QStringLiteral("id"), id);
    q.execSql();
}

QList<CatalogueRight> OperatorStore::catalogue()
{
    DataSet& q = statement(QStringLiteral("select code,descript from g_right order by code"));
    q.open();
    QList<CatalogueRight> rights;
    for (int row = 0; row < q.recordCount(); ++row)
        rights.append({text(q, row, "code"), text(q, row, "descript")});
    q.close();
    return rights;
}

QList<GroupRight> OperatorStore::groupRights(int group)
{
    DataSet& q = statement(
        QStringLiteral("select A.code,A.the_right,B.descript from group_right A left join g_right B on "
                       "A.code = B.code where A.group_id = :group order by A.code"));
    q.bindValue(QStringLiteral("group"), group);
    q.open();
    QList<GroupRight> rights;
    for (int row = 0; row < q.recordCount(); ++row)
        rights.append({text(q, row, "code"), text(q, row, "descript"), integer(q, row, "the_right") != 0});
    q.close();
    return rights;
}

void OperatorStore::setRight(int group, const QString& code, bool granted)
{
    DataSet& q = statement(QStringLiteral(
        "update group_right set the_right = :granted where group_id = :group and code = :code"));
    // The bool is bound directly, so it is stored in whatever form the driver uses for bool
    // values.
    q.bindValue(QStringLiteral("granted"), granted);
    q.bindValue(QStringLiteral("group"), group);
    q.bindValue(QStringLiteral("code"), code);
    q.execSql();
}

void OperatorStore::rebuildRights(int group)
{
    Transaction transaction(connection());
    // All of the group's rows are deleted first, so no duplicates remain. insertRights with an
    // empty list then writes one refused row per catalogue right.
    DataSet& q = statement(QStringLiteral("delete from group_right where group_id = :group"));
    q.bindValue(QStringLiteral("group"), group);
    q.execSql();
    insertRights(group, {});
    transaction.commit();
}

// The catalogue is read and closed first; then one insert statement is rebound and run once for
// each right. A code counts as granted only on an exact, case-sensitive match. For example,
// catalogue codes "0101" and "0102" with granted {"0102"} give two rows: refused, then granted.
// Codes in granted that are absent from the catalogue write nothing.
void OperatorStore::insertRights(int group, const QList<QString>& granted)
{
    const QList<CatalogueRight> rights = catalogue();
    DataSet& q = statement(
        QStringLiteral("insert into group_right(group_id,code,the_right) values(:group,:code,:granted)"));
    for (const CatalogueRight& right : rights) {
        q.bindValue(QStringLiteral("group"), group);
        q.bindValue(QStringLiteral("code"), right.code);
        q.bindValue(QStringLiteral("granted"), granted.contains(right.code));
        q.execSql();
    }
}

// --- system log -------------------------------------------------------------------------------------

void OperatorStore::writeLog(const QString& remark, const QString& operatorName, const QDateTime& when,
                             int type)
{
    // The entry is written on this store's own connection.
    LogStore::InsertLogEntry(connection(), remark, operatorName, when, type);
}
