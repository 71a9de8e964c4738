/*
 * Composes and issues setting cards. Both issuers check the operator's right and the chosen item,
 * then probe the card with the setting table, and only then look up the room or work area.
 * cardCommons gives a zeroed image with the setting kind byte and the two-hour validity. Each
 * issuer then sets its own bytes, calls EncodeTimes, stores the card in the result and passes it
 * to writeAndRecord, which records it under kind 8.
 */
#include "specialcards/SettingCards.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"
#include "specialcards/SpecialExceptTables.h"

#include <stdexcept>
#include <tuple>

namespace SettingCards {
namespace {

constexpr int kSettingCard = 8;
constexpr quint8 kSettingKindByte = 0x80;
// This is byte 2 of a room setting card; for a lost card the mark is added, so 0x08 | 0x80 = 0x88.
constexpr quint8 kRoomSettingFlags = 0x08;
constexpr quint8 kLostMark = 0x80;

// Kind, name, operator, validity: what both setting cards carry before their own bytes.
TCard cardCommons(TDataM& data, const QString& name)
{
    const QDateTime now = Clock::instance().now();
    TCard card;
    card.kind = kSettingCard;
    card.kindName = name;
    card.publishTime = now;
    card.operatorName = data.currentOperatorTrueName();
    std::tie(card.start, card.end) = ValidityAt(now);
    // Zeroed first, so every byte the issuers do not set stays 0.
    card.image.fill(0);
    card.D(1) = kSettingKindByte;
    return card;
}

void writeAndRecord(CardOps& cards, TDataM& data, Result& result, const QString& roomNo)
{
    SpecialIssue::Write write;
    write.record = [&](const TCard& card) {
        // The record keeps no holder and no loss flag: a setting card belongs to no one.
        IssueRecord record = SpecialIssue::recordOf(card, kSettingCard, card.kindName);
        record.lostCard = false;
        record.roomNo = roomNo;
        return record;
    };
    // Reads result.card, so each issuer stores its card there before calling.
    write.logText = SpecialIssue::logTextFor(result.card.kindName);
    SpecialIssue::writeAndRecord(cards, data, result.card, write, result);
}

void issueRoomCard(CardOps& cards, TDataM& data, const RoomRequest& r, Result& result)
{
    SpecialIssue::requireRight(data, SpecialRight::RoomSettingCard);
    if (r.roomNo.isEmpty())
        throw Eic(Except::ListEmpty);
    // The range 0..10 matches AddressOf, where items 3..10 shift in a single door bit. An
    // out-of-range item throws std::invalid_argument, which runInto does not catch.
    if (r.addressItem < 0 || r.addressItem >= kAddressItems)
        throw std::invalid_argument("address item out of range");
    SpecialIssue::probe(cards, SpecialExceptTables::kSettingProbe, result);
    const auto room = data.FindRoom(r.roomNo);
    if (!room)
        throw Eic(Except::RoomNotFound);
    const AddressItem item = AddressOf(r.addressItem);
    TCard card = cardCommons(data, cfg::texts().label(SpecialLabel::RoomSettingCard));
    card.building = room->building;
    // Item 1 (floor) keeps the floor but zeroes the index and leaves the room number empty; item 2
    // (building) zeroes both.
    card.floor = item.floor ? room->floor : 0;
    card.roomIndex = item.index ? room->index : 0;
    card.roomNo = item.roomNo ? room->number : QString();
    card.doorByte = item.door;
    card.D(2) = r.lostCard ? kRoomSettingFlags | kLostMark : kRoomSettingFlags;
    // Bytes 13 to 16 repeat the address fields in the image.
    card.D(13) = card.building;
    card.D(14) = card.floor;
    card.D(15) = card.roomIndex;
    card.D(16) = card.doorByte;
    card.EncodeTimes();
    result.card = card;
    writeAndRecord(cards, data, result, card.roomNo);
}

void issueWorkAreaCard(CardOps& cards, TDataM& data, const WorkAreaRequest& r, Result& result)
{
    SpecialIssue::requireRight(data, SpecialRight::WorkAreaSettingCard);
    if (!r.workArea)
        throw Eic(Except::ListEmpty);
    SpecialIssue::probe(cards, SpecialExceptTables::kSettingProbe, result);
    // An unknown work area is refused before its byte range is checked.
    if (!SpecialCardStore::FindWorkArea(data, *r.workArea))
        throw Eic(Except::NoWorkArea);
    if (*r.workArea < 0 || *r.workArea > 255)
        throw Eic(SpecialExcept::NumberTooLargeForCard);
    TCard card = cardCommons(data, cfg::texts().label(SpecialLabel::WorkAreaSettingCard));
    card.workArea = static_cast<quint8>(*r.workArea);
    card.D(17) = card.workArea;
    card.EncodeTimes();
    result.card = card;
    writeAndRecord(cards, data, result, QString());
}

} // namespace

// Item 3 gives door byte 0x01 and item 10 gives 0x80 (1 << 7).
AddressItem AddressOf(int item)
{
    switch (item) {
    case 0:
        return {true, true, true, 0};
    case 1:
        return {true, false, false, 0};
    case 2:
        return {false, false, false, 0};
    default:
        // Extra door 1..8: the room with one bit of the door byte.
        return {true, true, true, static_cast<quint8>(1u << (item - 3))};
    }
}

std::pair<QDateTime, QDateTime> ValidityAt(const QDateTime& now)
{
    // A card issued at 14:00 runs from 12:00 to 14:00.
    return {now.addSecs(-2 * 3600), now};
}

Result IssueRoomCard(CardOps& cards, TDataM& data, const RoomRequest& request)
{
    Result result;
    SpecialIssue::runInto(result, [&] { issueRoomCard(cards, data, request, result); });
    return result;
}

Result IssueWorkAreaCard(CardOps& cards, TDataM& data, const WorkAreaRequest& request)
{
    Result result;
    SpecialIssue::runInto(result, [&] { issueWorkAreaCard(cards, data, request, result); });
    return result;
}

} // namespace SettingCards
