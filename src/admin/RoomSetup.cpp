/*
 * Turns range requests into room rows and handles the room-number rule, single-room edits, room
 * types and work areas, writing an audit entry after each change. Generate first asks Refusal
 * whether the request fits. It then walks every building, floor and index position and composes
 * each number with the NumberRule that LoadRule and SaveRule read from and write to an ini file.
 * The other functions check their input, call one RoomStore method and then call
 * Audit::SetupChanged on the store's connection. TypeCode maps a type name to its code for
 * Generate, Rename and Retype.
 */
#include "admin/RoomSetup.h"

#include "admin/Audit.h"
#include "admin/Names.h"
#include "card/TCard.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DbConnection.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

#include <QSet>

namespace RoomSetup {
namespace {

// LoadRule and SaveRule both use this ini section, so they address the same six keys.
const QString kRuleSection = QStringLiteral("room");
// Generate reports progress on every hundredth position, and skipped and existing positions count
// towards it.
constexpr int kProgressStep = 100;

// Widths 0 and 1 give the plain decimal, so 7 becomes "7". From width 2 on, TCard::ZeroPad shapes
// the text.
QString level(int value, int width)
{
    return width < 2 ? QString::number(value) : TCard::ZeroPad(width, value);
}

// Only the last decimal digit is tested, so floors4 skips floor 14 or 24 and indexes7 skips index
// 17 or 107. The building is never tested.
bool skipped(const Skips& skip, int floor, int index)
{
    return (skip.indexes4 && index % 10 == 4) || (skip.indexes7 && index % 10 == 7) ||
           (skip.floors4 && floor % 10 == 4) || (skip.floors7 && floor % 10 == 7);
}

// An empty range (to below from) is never refused, whatever its ends, because it yields no
// position. For example, from 300 to 1 passes.
bool outOfByte(const Range& range)
{
    return range.count() > 0 && (range.from < 0 || range.to > kMaxPosition);
}

} // namespace

// The product is computed in qint64 so that three large counts cannot overflow before the
// comparison. For example, 10 × 100 × 60 = 60000 is refused with TooManyRooms before the byte
// check runs. An empty range makes the product 0.
int Refusal(const GenerateRequest& request)
{
    const qint64 positions =
        qint64(request.buildings.count()) * request.floors.count() * request.indexes.count();
    if (positions > kMaxPositions)
        return Except::TooManyRooms;
    if (outOfByte(request.buildings) || outOfByte(request.floors) || outOfByte(request.indexes))
        return Except::PositionAbove255;
    return 0;
}

QString NumberRule::compose(int building, int floor, int index) const
{
    QString number;
    if (useBuilding)
        number += level(building, buildingWidth);
    if (useFloor)
        number += level(floor, floorWidth);
    if (useIndex)
        number += level(index, indexWidth);
    return number;
}

NumberRule LoadRule(const QString& iniPath)
{
    const IniFile ini(iniPath);
    auto key = [&](const char* name) { return ini.readInteger(kRuleSection, QLatin1String(name), 0); };
    NumberRule rule;
    rule.useBuilding = key("dis_building") != 0;
    rule.buildingWidth = key("len_building");
    rule.useFloor = key("dis_floor") != 0;
    rule.floorWidth = key("len_floor");
    rule.useIndex = key("dis_room") != 0;
    rule.indexWidth = key("len_room");
    return rule;
}

void SaveRule(const QString& iniPath, const NumberRule& rule)
{
    IniFile ini(iniPath);
    ini.setInteger(kRuleSection, QStringLiteral("dis_building"), rule.useBuilding ? 1 : 0);
    ini.setInteger(kRuleSection, QStringLiteral("len_building"), rule.buildingWidth);
    ini.setInteger(kRuleSection, QStringLiteral("dis_floor"), rule.useFloor ? 1 : 0);
    ini.setInteger(kRuleSection, QStringLiteral("len_floor"), rule.floorWidth);
    ini.setInteger(kRuleSection, QStringLiteral("dis_room"), rule.useIndex ? 1 : 0);
    ini.setInteger(kRuleSection, QStringLiteral("len_room"), rule.indexWidth);
    ini.commit();
}

std::optional<QString> TypeCode(RoomStore& store, const QString& typeName)
{
    return store.typeCodeOf(typeName);
}

GenerateResult Generate(RoomStore& store, const GenerateRequest& request, const Progress& progress)
{
    GenerateResult result;
    result.except = Refusal(request);
    if (result.except != 0)
        return result;
    const Range& b = request.buildings;
    const Range& f = request.floors;
    const Range& r = request.indexes;
    // Refusal has passed, so this product is at most kMaxPositions and fits in int. An empty range
    // makes it 0, and the loops below then never run.
    result.positions = b.count() * f.count() * r.count();
    auto report = [&](int done) {
        if (progress)
            progress(done, result.positions);
    };
    try {
        // A name that no type has gives an empty type code rather than a failure.
        const QString typeCode = TypeCode(store, request.typeName).value_or(QString());
        const QString vacant = cfg::codes().room_empty;
        const QDateTime created = Clock::instance().now();
        // Everything up to commit runs inside this transaction. Any exception skips commit and
        // goes to the catch below.
        Transaction transaction(store.connection());
        // The set starts with the numbers already stored and grows with each insert. A number
        // composed twice in this run is therefore counted as existing the second time, for example
        // when the rule does not use the building and buildings run 1..2.
        QSet<QString> taken = store.roomNumbers();
        int done = 0;
        for (int building = b.from; building <= b.to; ++building) {
            for (int floor = f.from; floor <= f.to; ++floor) {
                for (int index = r.from; index <= r.to; ++index) {
                    // done grows for every position, including those skipped below, so it reaches
                    // positions at the end.
                    if (++done % kProgressStep == 0)
                        report(done);
                    const QString number = request.rule.compose(building, floor, index);
                    // A rule that uses no level composes no number: there is no room to make.
                    if (building == 0 || floor == 0 || number.isEmpty() ||
                        skipped(request.skip, floor, index)) {
                        ++result.skipped;
                        continue;
                    }
                    Room room;
                    room.number = number;
                    // Refusal has limited every non-empty range to 0..kMaxPosition, so these
                    // narrowing casts keep the value.
                    room.building = static_cast<quint8>(building);
                    room.floor = static_cast<quint8>(floor);
                    room.index = static_cast<quint8>(index);
                    room.status = vacant;
                    room.typeCode = typeCode;
                    // An insertRoom that returns false is counted like a taken number, not as an
                    // error.
                    if (taken.contains(number) || !store.insertRoom(room, created)) {
                        ++result.existing;
                        continue;
                    }
                    taken.insert(number);
                    result.created.append(room);
                }
            }
        }
        // The audit text gives the count, then the first and last number, so three rooms 101..103
        // give "3 (101 … 103)". It is written before commit.
        if (!result.created.isEmpty())
            Audit::SetupChanged(store.connection(), LogText::RoomAdded,
                                QStringLiteral("%1 (%2 … %3)")
                                    .arg(result.created.size())
                                    .arg(result.created.front().number, result.created.back().number));
        transaction.commit();
        // This final report has done equal to total even when positions is not a multiple of
        // kProgressStep.
        report(result.positions);
    } catch (const std::exception& e) {
        // created is cleared so that a result never lists rooms from a run that did not reach
        // commit.
        result.created.clear();
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

// --- one room ---------------------------------------------------------------------------------------

QString RenameResult::refusal() const
{
    // Each refusal outcome maps to its text, and Renamed gives an empty string. The too-long text
    // takes the column width as its argument.
    switch (outcome) {
    case RenameOutcome::NumberEmpty:
        return cfg::texts().except(Except::RoomNumberEmpty);
    case RenameOutcome::NumberExists:
        return cfg::texts().except(Except::RoomNumberExists);
    case RenameOutcome::NumberTooLong:
        return cfg::texts().except(Except::RoomNameTooLong).arg(ColumnWidth::kRoomNo);
    case RenameOutcome::Renamed:
        break;
    }
    return QString();
}

RenameResult Rename(RoomStore& store, const RenameRequest& request)
{
    // The checks run in this order, so an empty number is reported as empty rather than taken.
    // roomExists also matches the room itself, so renaming a room to its own number is refused.
    if (request.newNumber.isEmpty())
        return {RenameOutcome::NumberEmpty};
    if (request.newNumber.size() > ColumnWidth::kRoomNo)
        return {RenameOutcome::NumberTooLong};
    if (store.roomExists(request.newNumber))
        return {RenameOutcome::NumberExists};
    // The optional type code is passed on as it is, so an unknown or empty name reaches the store
    // as no value.
    store.renameRoom(request.oldNumber, request.newNumber, TypeCode(store, request.typeName),
                     cfg::codes().GC_AVAILABLE);
    Audit::SetupChanged(store.connection(), LogText::RoomChanged,
                        Audit::Change(request.oldNumber, request.newNumber) + QStringLiteral(", ") +
                            request.typeName,
                        request.newNumber);
    return {RenameOutcome::Renamed};
}

void Retype(RoomStore& store, const QString& roomNumber, const QString& typeName)
{
    // Unlike Rename, an unknown name becomes an empty code here.
    store.setRoomType(roomNumber, TypeCode(store, typeName).value_or(QString()));
    Audit::SetupChanged(store.connection(), LogText::RoomChanged,
                        roomNumber + QStringLiteral(": ") + typeName, roomNumber);
}

void DeleteRoom(RoomStore& store, const QString& roomNumber)
{
    store.deleteRoom(roomNumber);
    Audit::SetupChanged(store.connection(), LogText::RoomDeleted, roomNumber, roomNumber);
}

void DeleteAllRooms(RoomStore& store)
{
    // The rooms are counted before the delete because the audit text records how many were
    // removed, for example "12 (*)".
    const int rooms = store.roomNumbers().size();
    store.deleteAllRooms();
    Audit::SetupChanged(store.connection(), LogText::RoomDeleted, QStringLiteral("%1 (*)").arg(rooms));
}

// --- room types and work areas ----------------------------------------------------------------------

QString NextTypeCode(const QList<RoomType>& types)
{
    // Only the last entry's code is read, so "0007" gives "0008". A code that is not a number
    // reads as 0 through QString::toInt and gives "0001".
    if (types.isEmpty())
        return QStringLiteral("0001");
    return TCard::ZeroPad(4, types.back().code.toInt() + 1);
}

AddTypeResult AddRoomType(RoomStore& store, const QString& typedName)
{
    // Blanks are trimmed before both the length check and the name check. An empty name returns
    // except 0 with added false, so callers must test added, not except.
    const QString name = typedName.trimmed();
    AddTypeResult result;
    if (name.isEmpty())
        return result;
    if (name.size() > kDescriptionWidth) {
        result.except = Except::TextTooLong;
        return result;
    }
    const QList<RoomType> types = store.roomTypes();
    if (Names::taken(types, name, [](const RoomType& t) { return t.name; })) {
        result.except = Except::RoomTypeNameTaken;
        return result;
    }
    result.code = NextTypeCode(types);
    store.addRoomType(result.code, name);
    Audit::SetupChanged(store.connection(), LogText::RoomTypeAdded, result.code + u' ' + name);
    result.added = true;
    return result;
}

int DeleteRoomType(RoomStore& store, const RoomType& type)
{
    // The in-use check goes by code, while the deletion goes by id.
    if (store.roomTypeInUse(type.code))
        return Except::RoomTypeInUse;
    store.deleteRoomType(type.id);
    Audit::SetupChanged(store.connection(), LogText::RoomTypeDeleted, type.code + u' ' + type.name);
    return 0;
}

int AddWorkArea(RoomStore& store, const QString& typedCode, const QString& description)
{
    // Only the code is trimmed. The description is checked and stored as typed.
    const QString code = typedCode.trimmed();
    if (code.isEmpty())
        return Except::WorkAreaCodeMissing;
    if (description.isEmpty())
        return Except::WorkAreaDescriptionMissing;
    if (code.size() > kWorkAreaCodeDigits || description.size() > kDescriptionWidth)
        return Except::TextTooLong;
    if (Names::taken(store.workAreas(), code, [](const WorkArea& a) { return a.code; }))
        return Except::WorkAreaCodeTaken;
    store.addWorkArea(code, description);
    Audit::SetupChanged(store.connection(), LogText::WorkAreaAdded, code + u' ' + description);
    return 0;
}

void DeleteWorkArea(RoomStore& store, const WorkArea& area)
{
    store.deleteWorkArea(area.id);
    Audit::SetupChanged(store.connection(), LogText::WorkAreaDeleted, area.code + u' ' + area.description);
}

} // namespace RoomSetup
