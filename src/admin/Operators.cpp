#include "admin/Operators.h"

#include "card/TEncrypt.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/Clock.h"

#include <algorithm>

namespace Operators {
namespace {

// The first field longer than its column, or none.
std::optional<QString> tooLong(const AddRequest& r)
{
    const std::pair<const QString*, int> fields[] = {{&r.name, kNameWidth},
                                                     {&r.trueName, kTrueNameWidth},
                                                     {&r.password, kPasswordWidth},
                                                     {&r.remark, kRemarkWidth}};
    const TextTables& t = cfg::texts();
    const QString captions[] = {t.label(Label::OperatorUserName), t.label(Label::OperatorFullName),
                                t.label(Label::OperatorPassword), t.label(Label::Remark)};
    for (size_t i = 0; i < std::size(fields); ++i)
        if (fields[i].first->size() > fields[i].second)
            return captions[i];
    return std::nullopt;
}

std::optional<int> groupToJoin(OperatorStore& store, const std::optional<int>& wanted, int* except)
{
    const QList<OperatorGroup> groups = store.groups();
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

AddResult Add(OperatorStore& store, const AddRequest& request, const QString& actor)
{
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
    } else if (store.operatorExists(request.name))
        result.except = Except::UserNameTaken;
    if (result.except != 0)
        return result;
    const std::optional<int> group = groupToJoin(store, request.group, &result.except);
    if (!group)
        return result;
    store.addOperator(request.name, request.trueName, TEncrypt::PasswordCipher(request.password),
                      request.remark, *group);
    store.writeLog(cfg::texts().log(LogText::OperatorAdded), actor, Clock::instance().now(),
                   LogType::OperatorAdded);
    return result;
}

DeleteResult Delete(OperatorStore& store, const std::optional<OperatorRow>& selected,
                    const QString& currentTrueName)
{
    store.writeLog(currentTrueName, currentTrueName, Clock::instance().now(), LogType::OperatorEvent);
    DeleteResult result;
    if (!selected)
        return result;
    if (selected->group >= 2 && selected->trueName == currentTrueName) {
        result.outcome = DeleteOutcome::OwnRowRefused;
        return result;
    }
    store.deleteOperator(selected->id);
    result.outcome = DeleteOutcome::Deleted;
    result.trueName = selected->trueName;
    return result;
}

} // namespace Operators

namespace GroupRights {
namespace {

int nameRefusal(OperatorStore& store, const QString& name, std::optional<int> renamed = std::nullopt)
{
    if (name.trimmed().isEmpty())
        return Except::GroupNameMissing;
    if (name.size() > Operators::kGroupNameWidth)
        return Except::TextTooLong;
    const std::optional<OperatorGroup> existing = store.groupNamed(name);
    if (existing && existing->id != renamed)
        return Except::GroupNameTaken;
    return 0;
}

} // namespace

AddGroupResult AddGroup(OperatorStore& store, const QString& name, const QList<QString>& granted)
{
    AddGroupResult result;
    result.except = nameRefusal(store, name);
    if (result.except != 0)
        return result;
    const QList<CatalogueRight> catalogue = store.catalogue();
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
    return result;
}

int RenameGroup(OperatorStore& store, int group, const QString& name)
{
    const int refusal = nameRefusal(store, name, group);
    if (refusal == 0)
        store.renameGroup(group, name);
    return refusal;
}

void SetRight(OperatorStore& store, int group, const QString& code, bool granted)
{
    store.setRight(group, code, granted);
}

void Rebuild(OperatorStore& store, int group)
{
    store.rebuildRights(group);
}

} // namespace GroupRights
