#pragma once

#include "datastore/Records.h"
#include "datastore/RoomStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Room setup: the room-number rule, rooms generated over building × floor × index, renamed,
// retyped and deleted; room types and work areas. The screens and the command line run these.
namespace RoomSetup {

// The room-number rule, kept in section "room" of SETCARD.INI (the card-type file).
struct NumberRule
{
    bool useBuilding = false;
    int buildingWidth = 0;
    bool useFloor = false;
    int floorWidth = 0;
    bool useIndex = false;
    int indexWidth = 0;

    // The used levels one after the other, each as plain decimal when its width is below 2,
    // otherwise zero-padded to the width (and cut to its first width digits when longer):
    // floor 3, index 5 with widths 0 and 2 give "305"; index 123 with width 2 gives "12".
    QString compose(int building, int floor, int index) const;
    bool operator==(const NumberRule&) const = default;
};

// Keys dis_building, len_building, dis_floor, len_floor, dis_room, len_room (0 when missing).
NumberRule LoadRule(const QString& iniPath);
// Writes the six keys, the whole file at once; throws std::runtime_error when it cannot be
// written (read-only, missing folder), leaving the file as it was.
void SaveRule(const QString& iniPath, const NumberRule& rule);

struct Range
{
    int from = 1;
    int to = 1;
    // A range whose end is below its start holds nothing.
    int count() const { return to < from ? 0 : to - from + 1; }
};

// The four skip options: floors ending in 4 ("4X") or 7 ("7X"), indexes ending in 4 ("X4") or
// 7 ("X7").
struct Skips
{
    bool floors4 = false;
    bool floors7 = false;
    bool indexes4 = false;
    bool indexes7 = false;
};

// At most this many positions (building × floor × index) in one generation: a press makes one
// transaction, and the desk waits for it.
constexpr int kMaxPositions = 50000;
// Buildings, floors and indexes are one byte each on a card.
constexpr int kMaxPosition = 255;

struct GenerateRequest
{
    NumberRule rule;
    Range buildings;
    Range floors;
    Range indexes;
    Skips skip;
    QString typeName; // the type's descript; a name no type has gives rooms without a type
};

struct GenerateResult
{
    int except = 0; // refused before anything was written (105, 106), or 0
    QList<Room> created;
    int positions = 0; // building × floor × index combinations
    int skipped = 0;   // by a skip option, on building or floor 0, or without a number
    int existing = 0;  // numbers a room has already (or an earlier position of this generation)
    // A database failure: the transaction was rolled back, no room was created.
    QString error;
    bool failed() const { return !error.isEmpty(); }
};

// The refusal of a generation before anything is written: 105 more than kMaxPositions positions,
// 106 a building, floor or index above 255; 0 when it may go ahead.
int Refusal(const GenerateRequest& request);

// Called as positions are worked through (done of total), about every hundred positions.
using Progress = std::function<void(int done, int total)>;

// Every position from the ranges, each level ascending: its number composed by the rule; a room
// inserted (vacant, no cards, created now) unless skipped, on building or floor 0, its number
// empty (the rule uses no level) or taken. One transaction: all of the rooms or, on a failure, none.
GenerateResult Generate(RoomStore& store, const GenerateRequest& request, const Progress& progress = {});

// The code of the first room type of that name; none when no type has it.
std::optional<QString> TypeCode(RoomStore& store, const QString& typeName);

// --- one room -------------------------------------------------------------------------------------

struct RenameRequest
{
    QString oldNumber;
    QString newNumber;
    QString typeName; // the room's type after the rename (empty or unknown: the room keeps its own)
};
enum class RenameOutcome { Renamed, NumberEmpty, NumberExists, NumberTooLong };
struct RenameResult
{
    RenameOutcome outcome = RenameOutcome::Renamed;
    QString refusal() const;
};
// The room gets the new number and type; its valid guest-card records follow it. A number that
// any room has already, its own included, or one longer than a room number holds, is refused
// (never cut). Throws DatabaseError.
RenameResult Rename(RoomStore& store, const RenameRequest& request);

// The room's type by name (empty or unknown: none). Throws DatabaseError.
void Retype(RoomStore& store, const QString& roomNumber, const QString& typeName);
// Card records are not touched. Throws DatabaseError.
void DeleteRoom(RoomStore& store, const QString& roomNumber);
void DeleteAllRooms(RoomStore& store);

// --- room types and work areas --------------------------------------------------------------------

// The code after the last type (by id, then code): its code as a number plus one, four digits;
// "0001" for the first.
QString NextTypeCode(const QList<RoomType>& types);

struct AddTypeResult
{
    int except = 0; // 114 when the name is too long, 245 when a type has the same name
    bool added = false;
    QString code;
};
// The name is taken without surrounding blanks; an empty name adds nothing. Names are compared
// without regard to case. Throws DatabaseError.
AddTypeResult AddRoomType(RoomStore& store, const QString& name);
// 9 when rooms still use the type (it is kept), otherwise 0. Throws DatabaseError.
int DeleteRoomType(RoomStore& store, const RoomType& type);

// The widths of the work-area fields.
constexpr int kWorkAreaCodeDigits = 4;
constexpr int kDescriptionWidth = 50;

// 32 without a code, 31 without a description, 114 when one is too long, 246 when an area has the
// same code (in any case, blanks around it left out); otherwise the area is added and 0 returned.
// Throws DatabaseError.
int AddWorkArea(RoomStore& store, const QString& code, const QString& description);
void DeleteWorkArea(RoomStore& store, const WorkArea& area);

} // namespace RoomSetup
