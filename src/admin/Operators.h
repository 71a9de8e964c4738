#pragma once

#include "datastore/OperatorStore.h"

#include <QList>
#include <QString>
#include <optional>

// Operators and their groups' rights: added and deleted at the operator screen and the command
// line, switched on and off at the group-rights screen. CheckRight reads what these write, at
// the next command.
namespace Operators {

// The widths of the operator fields (characters).
constexpr int kNameWidth = 20;
constexpr int kTrueNameWidth = 50;
constexpr int kPasswordWidth = 20;
constexpr int kRemarkWidth = 20;
constexpr int kGroupNameWidth = 50;

struct AddRequest
{
    QString name;
    QString trueName;
    QString password; // as typed; stored as a hash
    QString remark;
    // The group's ID; none takes the first group.
    std::optional<int> group;
};
struct AddResult
{
    int except = 0; // 73, 74, 75, 114, 77, 37, 113 (the group given does not exist), or 0
    QString detail; // what the refusal is about (the field that is too long)
};
// The user name is taken without surrounding blanks. Checks in this order: user name, full name,
// password, the widths, the name taken (by the same name in any case), a group to join. Then the
// operator is added and the system log gets "log" 6, type 6, by actor.
// Throws DatabaseError.
AddResult Add(OperatorStore& store, const AddRequest& request, const QString& actor);

// The system's own refusal of deleting one's own row.
inline constexpr const char* kCannotDeleteUser = "Can not delete this user!";

enum class DeleteOutcome { Deleted, NothingSelected, OwnRowRefused };
struct DeleteResult
{
    DeleteOutcome outcome = DeleteOutcome::NothingSelected;
    QString trueName; // of the row deleted
};
// The system log gets the current operator's full name, type 4, first and whatever follows.
// A row of group 0 or 1 is deleted; a row of a higher group is deleted unless it carries the
// current operator's full name. Throws DatabaseError.
DeleteResult Delete(OperatorStore& store, const std::optional<OperatorRow>& selected,
                    const QString& currentTrueName);

} // namespace Operators

namespace GroupRights {

struct AddGroupResult
{
    // 111 without a name, 114 too long, 110 taken (the same name in any case, blanks around it
    // left out), 112 a code not in the catalogue
    int except = 0;
    QString detail; // the unknown code
    OperatorGroup group;
};
// A group with one right row per catalogue right, granted for the codes given. Throws
// DatabaseError.
AddGroupResult AddGroup(OperatorStore& store, const QString& name, const QList<QString>& granted);
// 111, 114, 110 as above, or 0 when renamed.
int RenameGroup(OperatorStore& store, int group, const QString& name);
void SetRight(OperatorStore& store, int group, const QString& code, bool granted);
// The group's right list made again from the catalogue, every right refused.
void Rebuild(OperatorStore& store, int group);

} // namespace GroupRights
