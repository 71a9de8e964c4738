/*
 * Checks and carries out operator and group-rights changes through OperatorStore and records each
 * in the system log. Add checks the typed fields in a fixed order and picks a group before storing
 * a hashed password. Delete logs first and refuses deleting a higher group's row that carries the
 * current full name. GroupRights checks group names with the same case- and blank-insensitive
 * comparison as operator names and checks granted codes against the store's catalogue. It logs
 * every add, rename, right change and rebuild through Audit::SetupChanged. Refusals come back as
 * Except codes; database exceptions are not caught and reach the caller.
 */
#include "admin/Operators.h"

#include "admin/Audit.h"
#include "admin/Names.h"
#include "card/PasswordHash.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/Clock.h"

#include <algorithm>

namespace Operators {
namespace {

// The first field longer than its column, or none.
std::optional<QString> tooLong(const AddRequest& r)
{
    // Fields and captions are paired by index, so both arrays must keep the same order; a
    // 21-character name exceeds kNameWidth 20 and returns the user-name caption.
    const std::pair<const QString*, int> fields[] = {{&r.name, kNameWidth},
                                                     {&r.trueName, kTrueNameWidth},
                                                     {&r.password, kPasswordWidth},
                                                     {&r.remark, kRemarkWidth}};
    const TextTables& t = cfg::texts();
    const QString captions[] = {t.label(Label::OperatorUserName), t.label(Label::OperatorFullName),
                                t.label(Label::OperatorPassword), t.label(Label::Remark)};
    // The first field over its width in this order is the one reported.
    for (size_t i = 0; i < std::size(fields); ++i)
        if (fields[i].first->size() > fields[i].second)
            return captions[i];
    return std::nullopt;
}

std::optional<int> groupToJoin(OperatorStore& store, const std::optional<int>& wanted, int* except)
{
    const QList<OperatorGroup> groups = store.groups();
    // With no groups at all the refusal is NoOperatorGroup, even when a group was asked for.
    if (groups.isEmpty()) {
        *except = Except::NoOperatorGroup;
        return std::nullopt;
    }
    if (!wanted)
        return groups.front().id;
    const bool known =
        std::any_of(groups.begin(), groups.end(), [&](const OperatorGroup& g) { return g.id == *wanted; });
    if (!known) {
        *except = Except::UnknownGroup;
        return std::nullopt;
    }
    return wanted;
}

} // namespace

AddResult Add(OperatorStore& store, const AddRequest& typed, const QString& actor)
{
    AddRequest request = typed;
    // Only the user name is trimmed; the full name, password and remark are checked as typed, so a
    // blank-only full name passes its empty check.
    request.name = request.name.trimmed();
    AddResult result;
    if (request.name.isEmpty())
        result.except = Except::UserNameMissing;
    else if (request.trueName.isEmpty())
        result.except = Except::FullNameMissing;
    else if (request.password.isEmpty())
        result.except = Except::PasswordMissing;
    else if (const auto field = tooLong(request)) {
        result.except = Except::TextTooLong;
        result.detail = *field;
    } else if (Names::taken(store.operators(), request.name, [](const OperatorRow& o) { return o.name; }))
        result.except = Except::UserNameTaken;
    if (result.except != 0)
        return result;
    // Runs only after every field check passed; on refusal groupToJoin has already set
    // result.except.
    const std::optional<int> group = groupToJoin(store, request.group, &result.except);
    if (!group)
        return result;
    // Only the hash of the password reaches the store.
    store.addOperator(request.name, request.trueName, PasswordHash::make(request.password), request.remark,
                      *group);
    store.writeLog(cfg::texts().log(LogText::OperatorAdded) + QStringLiteral(": ") + request.name, actor,
                   Clock::instance().now(), LogType::OperatorAdded);
    return result;
}

DeleteResult Delete(OperatorStore& store, const std::optional<OperatorRow>& selected,
                    const QString& currentTrueName)
{
    // Written before anything is checked, even when nothing is selected; the current full name
    // serves as both the text and the operator.
    store.writeLog(currentTrueName, currentTrueName, Clock::instance().now(), LogType::OperatorEvent);
    DeleteResult result;
    if (!selected)
        return result;
    // Groups 0 and 1 never reach this refusal; the match is by full name, so any group-2-or-higher
    // row with the current operator's full name is refused.
    if (selected->group >= 2 && selected->trueName == currentTrueName) {
        result.outcome = DeleteOutcome::OwnRowRefused;
        return result;
    }
    store.deleteOperator(selected->id);
    // Logged after the delete, with the text "name (full name)".
    Audit::SetupChanged(store.connection(), LogText::OperatorDeleted,
                        selected->name + QStringLiteral(" (") + selected->trueName + u')');
    result.outcome = DeleteOutcome::Deleted;
    result.trueName = selected->trueName;
    return result;
}

} // namespace Operators

namespace GroupRights {
namespace {

// Checked in this order: empty, longer than 50 characters, then taken; with renamed set, that
// group's own name is left out, so renaming a group to its own name in other case passes.
int nameRefusal(OperatorStore& store, const QString& name, std::optional<int> renamed = std::nullopt)
{
    if (name.isEmpty())
        return Except::GroupNameMissing;
    if (name.size() > Operators::kGroupNameWidth)
        return Except::TextTooLong;
    if (Names::taken(
            store.groups(), name, [](const OperatorGroup& g) { return g.name; },
            [&](const OperatorGroup& g) { return g.id == renamed; }))
        return Except::GroupNameTaken;
    return 0;
}

QString groupName(OperatorStore& store, int group)
{
    for (const OperatorGroup& g : store.groups())
        if (g.id == group)
            return g.name;
    // An ID the store does not list is logged by its number, e.g. "7".
    return QString::number(group);
}

} // namespace

AddGroupResult AddGroup(OperatorStore& store, const QString& typedName, const QList<QString>& granted)
{
    const QString name = typedName.trimmed();
    AddGroupResult result;
    result.except = nameRefusal(store, name);
    if (result.except != 0)
        return result;
    const QList<CatalogueRight> catalogue = store.catalogue();
    // Every code is checked before anything is written; the first one missing from the catalogue
    // is reported and no group is added.
    for (const QString& code : granted) {
        const bool known = std::any_of(catalogue.begin(), catalogue.end(),
                                       [&](const CatalogueRight& r) { return r.code == code; });
        if (!known) {
            result.except = Except::UnknownRight;
            result.detail = code;
            return result;
        }
    }
    result.group = store.addGroup(name, granted);
    Audit::SetupChanged(store.connection(), LogText::GroupAdded, name);
    return result;
}

int RenameGroup(OperatorStore& store, int group, const QString& typedName)
{
    const QString name = typedName.trimmed();
    const int refusal = nameRefusal(store, name, group);
    if (refusal != 0)
        return refusal;
    // Read before the rename so the log shows the old name and the new one.
    const QString before = groupName(store, group);
    store.renameGroup(group, name);
    Audit::SetupChanged(store.connection(), LogText::GroupRenamed, Audit::Change(before, name));
    return 0;
}

void SetRight(OperatorStore& store, int group, const QString& code, bool granted)
{
    // Neither the code nor the group is checked here; the log name is looked up after the write
    // and falls back to the group's number.
    store.setRight(group, code, granted);
    Audit::SetupChanged(store.connection(), granted ? LogText::RightGranted : LogText::RightWithdrawn,
                        groupName(store, group) + QStringLiteral(": ") + code);
}

void Rebuild(OperatorStore& store, int group)
{
    // Logged under the group's name, or its number when the store lists no such group.
    store.rebuildRights(group);
    Audit::SetupChanged(store.connection(), LogText::GroupRightsRebuilt, groupName(store, group));
}

} // namespace GroupRights
