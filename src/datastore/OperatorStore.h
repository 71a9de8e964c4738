#pragma once

#include "datastore/StatementStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DbConnection;

// A row of table operator with the name of its group.
struct OperatorRow
{
    int id = 0; // operator_id
    QString name;
    QString trueName;
    QString remark; // descript
    int group = 0;  // power: the ID of the operator_group row
    QString groupName;
};

// A row of table operator_group.
struct OperatorGroup
{
    int id = 0;
    QString name; // g_name
};

// A right of a group: its group_right row and the function's name from the catalogue g_right.
struct GroupRight
{
    QString code;
    QString description;
    bool granted = false; // the_right
    // The module the right belongs to: the first two digits of its code.
    QString module() const { return code.left(2); }
};

// A right of the catalogue g_right.
struct CatalogueRight
{
    QString code;
    QString description;
};

// The statements of the operator and group-rights screens, and the system log written with a
// given operator's name. Every typed value is bound as a parameter. Throws DatabaseError.
class OperatorStore : public StatementStore
{
public:
    explicit OperatorStore(DbConnection& connection);

    // --- operators ---
    // By operator_id.
    QList<OperatorRow> operators();
    // The stored password is given as stored (a hash), once for each copy.
    void addOperator(const QString& name, const QString& trueName, const QString& storedPassword,
                     const QString& remark, int group);
    int deleteOperator(int id);
    // Both copies of the stored password (a hash) of an operator.
    void setPassword(int id, const QString& storedPassword);

    // --- groups and rights ---
    // By ID.
    QList<OperatorGroup> groups();
    std::optional<OperatorGroup> groupNamed(const QString& name);
    // Adds the group with one right row per catalogue right, granted when its code is in granted;
    // one transaction. Returns the new group.
    OperatorGroup addGroup(const QString& name, const QList<QString>& granted);
    void renameGroup(int id, const QString& name);
    // By code.
    QList<CatalogueRight> catalogue();
    // The group's right rows by code.
    QList<GroupRight> groupRights(int group);
    void setRight(int group, const QString& code, bool granted);
    // The group's right rows deleted and made again, one per catalogue right, all refused; one
    // transaction.
    void rebuildRights(int group);

    // --- system log ---
    void writeLog(const QString& remark, const QString& operatorName, const QDateTime& when, int type);

private:
    void insertRights(int group, const QList<QString>& granted);
};
