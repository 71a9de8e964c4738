#pragma once

#include "specialcards/SpecialIssue.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

class CardOps;
class TDataM;

// Issuing a setting card (kind 8): a room setting card teaches a lock its address (a room, a
// floor, a building, or a room with one of eight extra doors), a work-area setting card its
// work area. The image is composed here byte by byte; the card is valid from two hours ago
// until now.
namespace SettingCards {

constexpr int kAddressItems = 11;

// What address item 0..10 of the room setting card carries besides the building.
struct AddressItem
{
    bool floor;  // the room's floor (else 0)
    bool index;  // the room's index (else 0)
    bool roomNo; // the room number in the record (else empty)
    quint8 door; // the door byte
};
AddressItem AddressOf(int item);

struct RoomRequest
{
    QString roomNo;      // the room chosen in the list; empty when the list is empty
    int addressItem = 0; // 0 room, 1 floor, 2 building, 3..10 extra door 1..8
    bool lostCard = false;
};

struct WorkAreaRequest
{
    std::optional<int> workArea; // workarea_id of the chosen work area; none when the list is empty
};

using Result = SpecialIssue::Result;

Result IssueRoomCard(CardOps& cards, TDataM& data, const RoomRequest& request);
Result IssueWorkAreaCard(CardOps& cards, TDataM& data, const WorkAreaRequest& request);

// The validity of a setting card issued at `now`: from now minus two hours until now.
std::pair<QDateTime, QDateTime> ValidityAt(const QDateTime& now);

} // namespace SettingCards
