/*
 * Issues staff and function cards. The work checks the typed place numbers into a scratch card,
 * then checks the kind and the rights, then probes the encoder's card with the new-card table. An
 * Update authorization replaces the site code before the card is built. buildCard copies the
 * place, sets the validity by the kind's rules, encodes, and patches kind-specific bytes.
 * writeAndRecord then writes the card with trailer mode 2 when the authorization is cleared, and 1
 * otherwise.
 */
#include "specialcards/StaffCards.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/SpecialCardStore.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"
#include "specialcards/SpecialExceptTables.h"

#include <stdexcept>

namespace StaffCards {
namespace {

constexpr int kTimeCard = 10;
constexpr int kAuthorizationCard = 12;
constexpr int kAlarmCard = 13;
constexpr int kLargestCardByte = 255;

// One typed number with the entry that refuses it when it is missing or names no room.
struct TypedInput
{
    // A reference into the request: a TypedInput must not outlive the string it was built from.
    const QString& text;
    bool (*hasRooms)(TDataM&, int);
    int refusal;
};

// A number a card can carry and that some room has; throws Eic otherwise.
quint8 checkedNumber(TDataM& data, const TypedInput& input)
{
    const auto number = TypedNumber(input.text);
    if (!number || !input.hasRooms(data, *number))
        throw Eic(input.refusal);
    if (*number > kLargestCardByte)
        throw Eic(SpecialExcept::NumberTooLargeForCard);
    return static_cast<quint8>(*number);
}

TypedInput buildingInput(const Request& r)
{
    return {r.building, SpecialCardStore::BuildingHasRooms, Except::BuildingWithoutRooms};
}
TypedInput floorInput(const QString& text)
{
    return {text, SpecialCardStore::FloorHasRooms, Except::FloorWithoutRooms};
}

// The card's place: building, floors or work area as the kind carries them. Missing or unknown
// numbers are refused before the card is touched.
void checkPlace(TDataM& data, const Request& r, TCard& card)
{
    // Only building (5), floor (3), gate (14) and cleaning (4) cards carry a place; every other
    // kind keeps the empty one.
    switch (r.kind) {
    case 5:
        card.building = checkedNumber(data, buildingInput(r));
        break;
    case 3:
        card.building = checkedNumber(data, buildingInput(r));
        card.floor = checkedNumber(data, floorInput(r.floor));
        break;
    case 14:
        card.building = checkedNumber(data, buildingInput(r));
        card.floor = checkedNumber(data, floorInput(r.floor));
        card.roomIndex = checkedNumber(data, floorInput(r.lastFloor)); // the gate card's last floor
        break;
    case 4: {
        // A missing or unknown work area is refused before its range is checked.
        if (!r.workArea || !SpecialCardStore::FindWorkArea(data, *r.workArea))
            throw Eic(Except::NoWorkArea);
        if (*r.workArea > kLargestCardByte || *r.workArea < 0)
            throw Eic(SpecialExcept::NumberTooLargeForCard);
        card.workArea = static_cast<quint8>(*r.workArea);
        break;
    }
    default:
        break;
    }
}

void checkKindAndRights(TDataM& data, const Request& r)
{
    const char* right = RightOf(r.kind);
    // Kind 0, kind 8 and any other kind without a right are refused here.
    if (!right)
        throw Eic(Except::NoCardTypeChosen);
    SpecialIssue::requireRight(data, right);
    // Authorize needs a second right on top of the authorization card's own; Clear and Update do
    // not.
    if (r.kind == kAuthorizationCard && r.authorization == Authorization::Authorize)
        SpecialIssue::requireRight(data, SpecialRight::AuthorizeOption);
}

// Every card of a kind carries the latest check-in recorded for the kind; only a replacement
// for a lost card (starting now) moves it forward.
QDateTime startOf(TDataM& data, const Request& r, const QDateTime& now)
{
    if (r.lostCard)
        return now;
    return SpecialCardStore::LatestCheckinOfKind(data, r.kind).value_or(r.checkin);
}

void establishNewSiteCode(CardOps& cards, const Request& r, Result& result)
{
    try {
        // An empty randomByte falls back to the system's random source, and a failed update is
        // reported as the site code not recorded. This runs after the probe but before the card is
        // built, so a later refusal leaves the new code in place.
        result.newSiteCode = SiteCode::establishNew(cfg::sysIni(), cards.com(),
                                                    r.randomByte ? r.randomByte : SiteCode::systemRandom());
    } catch (const std::runtime_error&) {
        throw Eic(SpecialExcept::SiteCodeNotRecorded);
    }
    result.siteCodeChanged = true;
}

TCard buildCard(TDataM& data, const Request& r, const TCard& place, const QDateTime& now)
{
    TCard card = place;
    card.kind = r.kind;
    card.loss = r.lostCard ? 1 : 0;
    card.holderName = r.holderName;
    card.remark = r.remark;
    card.publishTime = now;
    card.operatorName = data.currentOperatorTrueName();
    card.start = startOf(data, r, now);
    card.end = r.checkout;
    // The time card ignores both the typed validity and the kind's latest check-in.
    if (r.kind == kTimeCard) {
        card.start = r.timeToSet;
        card.end = TimeCardCheckout(r.timeToSet);
    }
    // Both times are converted to what the card can hold before the range checks.
    card.start = TCard::asHeld(card.start);
    card.end = TCard::asHeld(card.end);
    // An authorization card's end is not range-checked.
    if (TCard::outOfRange(card.start) || (r.kind != kAuthorizationCard && TCard::outOfRange(card.end)))
        throw Eic(Except::DateCardCannotHold);
    // Time and authorization cards skip the order check.
    if (r.kind != kTimeCard && r.kind != kAuthorizationCard &&
        (!card.end.isValid() || card.end < card.start)) {
        // A card that has expired before it is issued opens nothing.
        throw Eic(Except::CheckoutBeforeStart);
    }
    // The byte patches below come after both encodes, so they are what ends up in the image.
    card.Encode();
    card.EncodeAux();
    if (r.kind == kTimeCard)
        card.D(28) = 1;
    if (r.kind == kAlarmCard) // the variant is the kind's sub-code: 1 foreman, 0 do not disturb
        card.D(1) = static_cast<quint8>(16 * kAlarmCard + (r.alarm == AlarmVariant::Foreman ? 1 : 0));
    if (r.kind == kAuthorizationCard && r.authorization == Authorization::Clear) {
        // Clearing sets bytes 18 to 23 to 0xFF.
        for (int i = 18; i <= 23; ++i)
            card.D(i) = 0xFF;
    }
    return card;
}

void issue(CardOps& cards, TDataM& data, const Request& r, Result& result)
{
    // The place is checked before the kind and the rights, so a bad building number is reported
    // even when no kind is chosen.
    TCard place;
    checkPlace(data, r, place);
    checkKindAndRights(data, r);
    SpecialIssue::probe(cards, SpecialExceptTables::kNewCardProbe, result);
    if (r.kind == kAuthorizationCard && r.authorization == Authorization::Update)
        establishNewSiteCode(cards, r, result);
    const QDateTime now = Clock::instance().now();
    result.card = buildCard(data, r, place, now);
    // Clearing is the only case written with trailer mode 2.
    const bool clearing = r.kind == kAuthorizationCard && r.authorization == Authorization::Clear;
    SpecialIssue::Write write;
    write.trailerMode = clearing ? 2 : 1;
    write.record = [&](const TCard& card) {
        IssueRecord record = SpecialIssue::recordOf(card, r.kind, RecordedKindName(r.kind, r.alarm));
        record.holderId = r.holderId;
        record.roomNo = LoggedRoomNo(r);
        if (r.kind == kTimeCard)
            record.checkout = record.checkin; // the record shows the time set
        return record;
    };
    // The log text uses the built card's kindName, while the record uses RecordedKindName.
    write.logText = SpecialIssue::logTextFor(result.card.kindName);
    SpecialIssue::writeAndRecord(cards, data, result.card, write, result);
}

} // namespace

std::optional<int> TypedNumber(const QString& text)
{
    // The text is trimmed first, then allowed at most nine digits so that toInt fits an int. " 12
    // " and "0012" both give 12; "-3" and "1e3" give none.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return t.toInt();
}

const char* RightOf(int kind)
{
    using namespace SpecialRight;
    // Kind 8 has no case, so setting cards are not issued here.
    switch (kind) {
    case 1:
        return StopCard;
    case 2:
        return CheckoutCard;
    case 3:
        return FloorCard;
    case 4:
        return CleaningCard;
    case 5:
        return BuildingCard;
    case 6:
        return ControlCard;
    case 7:
        return EmergencyCard;
    case 9:
        return ClosedCard;
    case 10:
        return TimeCard;
    case 11:
        return LongOpeningCard;
    case 12:
        return AuthorizationCard;
    case 13:
        return AlarmCard;
    case 14:
        return GateCard;
    default:
        return nullptr;
    }
}

QDateTime TimeCardCheckout(const QDateTime& timeToSet)
{
    // dayOfWeek runs from 1 to 7, so a Sunday time gives the year 2007 at 00:00 of its first day.
    return WallClock::at(QDate(2000 + timeToSet.date().dayOfWeek(), 1, 1), QTime(0, 0));
}

QString LoggedRoomNo(const Request& r)
{
    switch (r.kind) {
    case 5:
        return r.building;
    case 3:
        return r.building + u'-' + r.floor;
    case 14:
        // Building "1" with floors "2" and "5" gives "1--2-5".
        return r.building + QStringLiteral("--") + r.floor + u'-' + r.lastFloor;
    default:
        return {};
    }
}

QString RecordedKindName(int kind, AlarmVariant alarm)
{
    if (kind == kAlarmCard)
        return alarm == AlarmVariant::Foreman ? QStringLiteral("Foreman ") : QStringLiteral("No Disturb ");
    // A kind outside the card-type table gives an empty name.
    if (kind < 0 || kind >= cfg::kCardTypeCount)
        return {};
    return cfg::cardTypes()[static_cast<size_t>(kind)].card_name;
}

Result Issue(CardOps& cards, TDataM& data, const Request& request)
{
    Result result;
    SpecialIssue::runInto(result, [&] { issue(cards, data, request, result); });
    return result;
}

} // namespace StaffCards
