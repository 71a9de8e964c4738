/*
 * Issues a power-switch card from one of three pages. Issue runs the work through
 * SpecialIssue::runInto, so a refusal ends up in the result rather than escaping. The work checks
 * the page's typed input and probes the encoder's card with the new-card table. It then builds a
 * card whose written kind comes from CardKindOf and whose start and end are both Mark(), places
 * it, and passes it to SpecialIssue::writeAndRecord. The record and the returned card carry
 * RecordedKindOf and RecordedNameOf instead of the written kind.
 */
#include "specialcards/PowerCards.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"
#include "specialcards/SpecialExceptTables.h"
#include "specialcards/StaffCards.h"

namespace PowerCards {
namespace {

// Building and floor numbers go into one byte each, so 255 is the largest a card can hold.
constexpr int kLargestCardByte = 255;

// A page's input that must be there before the card is looked at.
void requireInputs(const Request& r)
{
    switch (r.page) {
    case Page::Building:
        if (r.building.isEmpty())
            throw Eic(Except::EnterBuildingNumber);
        break;
    case Page::Floor:
        if (r.building.isEmpty())
            throw Eic(Except::EnterBuildingNumber);
        if (r.floor.isEmpty())
            throw Eic(Except::EnterFloorNumber);
        break;
    case Page::Room:
        if (r.roomNo.isEmpty())
            throw Eic(Except::EnterRoomNumber);
        break;
    }
}

// The room check comes before the size check. "300" with rooms is refused as too large, "300"
// without rooms gets the page's refusal, and "abc" always gets the page's refusal.
quint8 checkedNumber(TDataM& data, const QString& text, bool (*hasRooms)(TDataM&, int), int refusal)
{
    const auto number = StaffCards::TypedNumber(text);
    if (!number || !hasRooms(data, *number))
        throw Eic(refusal);
    if (*number > kLargestCardByte)
        throw Eic(SpecialExcept::NumberTooLargeForCard);
    return static_cast<quint8>(*number);
}

void placeCard(TDataM& data, const Request& r, TCard& card)
{
    switch (r.page) {
    case Page::Building:
        card.building =
            checkedNumber(data, r.building, SpecialCardStore::BuildingHasRooms, Except::BuildingWithoutRooms);
        break;
    case Page::Floor:
        card.building =
            checkedNumber(data, r.building, SpecialCardStore::BuildingHasRooms, Except::BuildingWithoutRooms);
        card.floor = checkedNumber(data, r.floor, SpecialCardStore::FloorHasRooms, Except::FloorWithoutRooms);
        break;
    case Page::Room: {
        // Exactly as typed: "0101" is not room "101".
        const auto room = data.FindRoom(r.roomNo);
        if (!room)
            throw Eic(Except::RoomNumberMissing);
        card.PlaceInRoom(r.roomNo, room->address());
        break;
    }
    }
}

void issue(CardOps& cards, TDataM& data, const Request& r, Result& result)
{
    requireInputs(r);
    SpecialIssue::probe(cards, SpecialExceptTables::kNewCardProbe, result);
    TCard card;
    card.kind = CardKindOf(r.page);
    card.holderName = r.holderName;
    card.remark = r.remark;
    card.publishTime = Clock::instance().now();
    card.operatorName = data.currentOperatorTrueName();
    // Start and end are both the mark; Encode below puts them into the image.
    card.start = card.end = Mark();
    placeCard(data, r, card);
    // Encoding follows placeCard so that the image holds the building, floor or room.
    card.Encode();
    result.card = card;
    SpecialIssue::Write write;
    // Called by writeAndRecord once the probed serial and the image are in the card, so the record
    // matches what is written.
    write.record = [&](const TCard& written) {
        IssueRecord record = SpecialIssue::recordOf(written, RecordedKindOf(r.page), RecordedNameOf(r.page));
        record.holderId = r.holderId;
        record.roomNo = LoggedRoomNo(r);
        return record;
    };
    write.logText = SpecialIssue::logTextFor(RecordedNameOf(r.page));
    SpecialIssue::writeAndRecord(cards, data, result.card, write, result);
    // After the write, the returned card reports the recorded kind and name; for example, a
    // building card written as kind 5 reads back as 115.
    result.card.kind = RecordedKindOf(r.page);
    result.card.kindName = RecordedNameOf(r.page);
}

} // namespace

QDateTime Mark()
{
    return WallClock::at(QDate(2040, 1, 1), QTime(1, 0));
}

int CardKindOf(Page page)
{
    switch (page) {
    case Page::Building:
        return 5;
    case Page::Floor:
        return 3;
    case Page::Room:
        break;
    }
    return 0;
}

int RecordedKindOf(Page page)
{
    switch (page) {
    case Page::Building:
        return 115;
    case Page::Floor:
        return 114;
    case Page::Room:
        break;
    }
    return 113;
}

QString PageCaption(Page page)
{
    return TCard::PowerCardName(RecordedKindOf(page));
}

QString RecordedNameOf(Page page)
{
    return PageCaption(page);
}

// Building "2" and floor "3" on the floor page give "2-3".
QString LoggedRoomNo(const Request& r)
{
    switch (r.page) {
    case Page::Building:
        return r.building;
    case Page::Floor:
        return r.building + u'-' + r.floor;
    case Page::Room:
        break;
    }
    return r.roomNo;
}

Result Issue(CardOps& cards, TDataM& data, const Request& request)
{
    Result result;
    SpecialIssue::runInto(result, [&] { issue(cards, data, request, result); });
    return result;
}

} // namespace PowerCards
