/*
 * Issues a guest card. ProbeCard reads the card on the encoder and judges it for the caller.
 * prepareCard makes every refusal and builds the card before anything is changed. issue() writes
 * the card through the issue journal and then stores the records. CheckIn turns an Eic thrown at
 * any step into the result's except code. The remaining functions compute the defaults and
 * questions that check-in forms show around the operation.
 */
#include "frontdesk/Checkin.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "frontdesk/ExceptTables.h"
#include "frontdesk/GuestRoom.h"
#include "frontdesk/JournaledWrite.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCheckin, "tolvane.checkin", QtInfoMsg)

namespace Checkin {

Probe ProbeCard(CardOps& cards, Caller caller)
{
    Probe p;
    p.result = cards.ReadCardOwnPort(p.card);
    const ExceptTable& table =
        caller == Caller::Screen ? ExceptTables::kCheckinProbeOnScreen : ExceptTables::kCheckinProbe;
    p.except = table(p.result);
    // Done means the card already holds this installation's data: the panel and the screen refuse
    // it unless isfgfk is nonzero, while the batch never applies this check.
    if (p.result == CardResult::Done && caller != Caller::Batch && cfg::sys().isfgfk == 0)
        p.except = Except::CardHoldsValidData;
    if (p.except != 0)
        return p;
    // A blank or damaged card is not decoded; state 7 lets it be written whole.
    if (p.result == CardResult::Blank || p.result == CardResult::DamagedImage) {
        p.state = 7;
        return p;
    }
    p.card.Decode();
    // Only kind 0 passes; any other decoded kind gets state 8 and is refused.
    if (p.card.kind != 0) {
        p.state = 8;
        p.except = Except::NotAGuestCard;
        return p;
    }
    p.state = 9;
    return p;
}

QDateTime StartTime(TDataM& data, const QString& room, const QDateTime& checkin, bool lostCard, int tqsjHours,
                    const QDateTime& now)
{
    // Example with tqsj 2 and now 13:00. A check-in at 14:00 is within 15:00, so early is 12:00,
    // raised to 12:30 if the room's latest guest check-in was then. A check-in at 20:00 counts as
    // a reservation: it starts at 18:00 unless it falls inside the latest future stay.
    if (lostCard)
        return std::max(now, checkin);
    const QDateTime early = checkin.addSecs(-3600LL * tqsjHours);
    if (checkin <= now.addSecs(3600LL * tqsjHours)) {
        const auto previous = data.LatestGuestCheckin(room, now);
        return previous && early < *previous ? *previous : early;
    }
    if (const auto stay = data.LatestFutureStay(room, now);
        stay && checkin >= stay->checkin && checkin <= stay->checkout)
        throw Eic(Except::ReservationOverlaps);
    return early;
}

quint8 DoorByte(const std::array<bool, 8>& options)
{
    // Option 0 is the last character of the bit text, option 7 the first.
    QString bits(8, u'0');
    // Example: options 0 and 2 set give the text 00000101.
    for (int k = 0; k < 8; ++k)
        if (options[static_cast<size_t>(k)])
            bits[7 - k] = u'1';
    return TCard::BitsToByte(bits);
}

namespace {

void requireRight(TDataM& data, const char* code)
{
    // Only the low byte of the right check decides; zero there refuses.
    if ((data.CheckRight(QLatin1String(code)) & 0xFF) == 0)
        throw Eic(Except::RightRefused);
}

QDateTime effectiveCheckout(const Request& request, const Probe& probe, const QDateTime& now)
{
    // The check-out moves only for a guest card already on the encoder (state 9) with nights given
    // and a check-out already past. Example: now is day D at 11:00, check-out was D-1 at 12:00,
    // nights 2, giving D+2 at 12:00.
    if (probe.state == 9 && request.nightsWhenCheckoutPassed && now > request.checkout)
        return WallClock::at(now.date().addDays(*request.nightsWhenCheckoutPassed), request.checkout.time());
    return request.checkout;
}

// Every refusal, before anything is changed: the card record as it will be written.
TCard prepareCard(TDataM& data, const Request& request, const Probe& probe, const QDateTime& now)
{
    TCard card;
    card.loss = request.lostCard ? 1 : 0;
    card.kind = 0;
    // A further card of an issued stay keeps the requested check-in, so it skips both the early
    // start and the reservation-overlap refusal.
    card.start =
        TCard::asHeld(request.furtherCardOfIssuedStay ? request.checkin
                                                      : StartTime(data, request.room, request.checkin,
                                                                  request.lostCard, cfg::sys().tqsj, now));
    card.end = TCard::asHeld(effectiveCheckout(request, probe, now));
    // Checked on the held form, before encoding, so no date the card cannot carry is written.
    if (TCard::outOfRange(card.start) || TCard::outOfRange(card.end))
        throw Eic(Except::DateCardCannotHold);
    card.operatorName = data.currentOperatorTrueName();
    card.holderName = request.holderName;
    card.remark = request.remark;
    card.doorByte = request.doorByte;
    placeInGuestRoom(data, card, request.room);
    card.Encode();
    // The auxiliary image is also encoded when the installation sets ishdxk to 1, whatever the
    // request says.
    if (request.withAuxiliary || cfg::sys().ishdxk == 1)
        card.EncodeAux();
    // A lost-card issue first cancels every card of the room, so the room is never full for it.
    if (!request.lostCard && card.roomCardCount >= cfg::sys().max_card)
        throw Eic(Except::RoomFull);
    // A card that has expired before it is issued opens nothing.
    if (!card.end.isValid() || card.end < card.start)
        throw Eic(Except::CheckoutBeforeStart);
    return card;
}

IssueRecord recordOf(const TCard& card, const Request& request, const Probe& probe)
{
    IssueRecord r;
    // The serial is the one the probe read: the card the operator laid down.
    r.serial = probe.card.serial;
    r.imageHex = card.contentHex;
    r.publishOperator = card.operatorName;
    r.checkin = card.start;
    r.checkout = card.end;
    r.holderName = request.holderName;
    r.holderId = request.holderId;
    r.remark = request.remark;
    r.cardType = 0;
    r.cardTypeName = card.kindName;
    r.roomNo = request.room;
    r.lostCard = request.lostCard;
    return r;
}

void record(TDataM& data, Result& result, const Request& request)
{
    // The card is written and works from here on: record keeping never reports it as failed.
    try {
        data.WriteLog(cfg::texts().log(LogText::GuestCardIssued), LogType::GuestIssue, request.room,
                      request.holderName);
    } catch (const DatabaseError& e) {
        qCWarning(lcCheckin) << "The system log of an issued card could not be written:" << e.what();
    }
    // Cancels the record of the image and serial the card carried before this write, so an
    // overwritten card does not keep an active record.
    data.CancelCardRecord(result.probe.card.contentHex, result.probe.card.serial);
    // A lost-card replacement cancels every card of the room once the new card exists: a failed
    // replacement leaves the room's cards as they were.
    if (request.lostCard)
        data.CancelRoomCards(request.room);
    result.record = recordOf(result.card, request, result.probe);
    // A failed insert does not throw: the flag and the error text carry it to the caller.
    result.recordStored = data.InsertIssueLog(result.record, &result.recordError);
    if (!result.recordStored)
        qCCritical(lcCheckin).noquote() << "Card" << result.record.serial << "was written for room"
                                        << result.record.roomNo << "but has no record:" << result.recordError;
}

void issue(CardOps& cards, TDataM& data, const Request& request, Result& result)
{
    requireRight(data, Right::IssueGuestCard);
    // A probe supplied by the batch is reused as it stands, without reading the card again.
    result.probe = request.probed ? *request.probed : ProbeCard(cards, request.caller);
    if (result.probe.except != 0)
        throw Eic(result.probe.except);
    const QDateTime now = Clock::instance().now();
    result.card = prepareCard(data, request, result.probe, now);
    // The intended record goes into the journal before the card is written, so that a desk
    // stopped between the write and the record leaves a trace the next start resolves.
    cards.PrepareImage(result.card);
    JournaledWrite write(cards, data, cfg::sys().workstationId);
    const JournaledWrite::Target target{IssueJournal::Operation::Issue,
                                        recordOf(result.card, request, result.probe),
                                        result.probe.card.serial, result.probe.card.contentHex, 1};
    result.writeResult =
        write.run(target, result.card, [&] { return cards.WriteCardVerified(result.card, 1); });
    // A nonzero entry throws before `written` is set, so no record is made for a failed write.
    if (const int failure = ExceptTables::kCheckinWrite(result.writeResult))
        throw Eic(failure);
    result.written = true;
    record(data, result, request);
    // The journal is closed only once the record exists; otherwise its entry remains for the next
    // start.
    if (result.recordStored)
        write.close();
}

} // namespace

Result CheckIn(CardOps& cards, TDataM& data, const Request& request)
{
    Result result;
    // Only Eic becomes an except code; any other exception passes to the caller.
    try {
        issue(cards, data, request, result);
    } catch (const Eic& e) {
        result.except = e.code();
    }
    return result;
}

std::optional<qint64> NightsWhenLongerThanAYear(const QDateTime& checkin, const QDateTime& checkout)
{
    // A check-out exactly one year after check-in gives nothing; one day later gives the night
    // count, 366 or 367.
    if (!checkin.isValid() || !checkout.isValid() || checkout <= checkin.addYears(1))
        return std::nullopt;
    return checkin.date().daysTo(checkout.date());
}

int ActiveGuestCards(TDataM& data, const QString& room)
{
    return data.CountActiveGuestCards(room);
}

DefaultStay DefaultStayAt(const QDateTime& now, const QTime& dayBoundary, const QTime& checkoutTime)
{
    // Strictly after: at the boundary itself the stay has 0 nights and ends at today's check-out
    // time.
    const bool afterDayBoundary = now.time() > dayBoundary;
    const int nights = afterDayBoundary ? 1 : 0;
    return {now, WallClock::at(now.date().addDays(nights), checkoutTime), nights};
}

QString OccupiedRoomQuestion(TDataM& data, const TextTables& texts, bool warnOccupied, const QString& room)
{
    if (!warnOccupied)
        return {};
    const int cards = ActiveGuestCards(data, room);
    // A count of zero or less asks nothing.
    if (cards <= 0)
        return {};
    return texts.state(State::ActiveCardsQuestion).arg(room, QString::number(cards));
}

QString CardWithoutRecordText(const TextTables& texts, const Result& result)
{
    // Three lines: the except text, then card number and room, then the database's reason.
    return QStringLiteral("%1\n%2 %3, %4 %5\n%6")
        .arg(texts.except(Except::CardWithoutRecord), texts.label(Label::CardNumber),
             QString::number(result.record.serial), texts.label(Label::RoomNumber), result.record.roomNo,
             result.recordError);
}

} // namespace Checkin
