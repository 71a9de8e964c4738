#include "frontdesk/CardReading.h"

#include "card/CardKeys.h"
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
#include <algorithm>

Q_LOGGING_CATEGORY(lcReading, "tolvane.cardreading", QtInfoMsg)

namespace CardReading {

namespace {

const TextTables& T()
{
    return cfg::texts();
}

QDateTime now()
{
    return Clock::instance().now();
}

void requireRight(TDataM& data, const char* code)
{
    if ((data.CheckRight(QLatin1String(code)) & 0xFF) == 0)
        throw Eic(Except::RightRefused);
}

// The failure of a card operation by its table, as an application error.
void require(const ExceptTable& table, CardResult result)
{
    if (const int failure = table(result))
        throw Eic(failure);
}

// Whether an open entry of the issue journal names the card: a write to it stopped half way.
bool journalNamesCard(TDataM& data, qint64 serial)
{
    try {
        const QList<IssueJournal::Entry> open = IssueJournal(data.Conn).pending();
        return std::any_of(open.begin(), open.end(),
                           [serial](const IssueJournal::Entry& e) { return e.record.serial == serial; });
    } catch (const DatabaseError&) {
        return false; // the plain text then: the card is damaged all the same
    }
}

// A read's failure by its table; a damaged card that an open journal entry names says so.
void requireRead(TDataM& data, const ExceptTable& table, CardResult result, qint64 serial)
{
    int failure = table(result);
    if (failure == Except::DamagedCardImage && journalNamesCard(data, serial))
        failure = Except::DamagedCardWithJournalEntry;
    if (failure)
        throw Eic(failure);
}

// Record keeping after a card was written: a log row that cannot be written must not say the
// card failed.
void writeLog(TDataM& data, int text, int type, const TCard& card)
{
    try {
        data.WriteLog(T().log(text), type, card.roomNo, card.holderName);
    } catch (const DatabaseError& e) {
        qCWarning(lcReading) << "The system log could not be written:" << e.what();
    }
}

// A byte of the room address that means something: 0 and 255 are "none".
QString addressByte(quint8 b)
{
    return b == 0 || b == 255 ? QString() : QString::number(b);
}

QString twoHex(quint8 b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// Runs an operation whose refusals are application errors, into its result.
template <typename Result, typename Work> Result run(Work&& work)
{
    Result result;
    try {
        work(result);
    } catch (const Eic& e) {
        result.except = e.code();
    }
    return result;
}

// Fills reading as far as it gets, so that a refusal still shows what was read (the kind of a card
// that is not a guest card).
void readGuest(CardOps& cards, TDataM& data, const ReadRequest& request, GuestReading& reading)
{
    reading = GuestReading{};
    reading.result =
        request.port == Port::OwnPort ? cards.ReadCardOwnPort(reading.card) : cards.ReadCard(reading.card);
    requireRead(data, request.table ? *request.table : ExceptTables::kGuestRead, reading.result,
                reading.card.serial);
    reading.card.Decode();
    if (reading.card.kind != 0)
        throw Eic(Except::NotAGuestCard);
    reading.record = data.FindActiveRecord(reading.card.contentHex, reading.card.serial);
    if (reading.record) {
        reading.card.roomNo = reading.record->roomNo;
        reading.card.holderName = reading.record->holderName;
    } else if (request.requireRecord) {
        // A card of this hotel that no record knows at all (not even cancelled) is suspect.
        throw Eic(reading.result == CardResult::Done &&
                          !data.KnowsCard(reading.card.serial, reading.card.contentHex)
                      ? Except::CardWithoutRecordOfOurs
                      : Except::NoActiveRecord);
    } else if (const auto room =
                   data.FindRoomAt(reading.card.building, reading.card.floor, reading.card.roomIndex)) {
        reading.card.roomNo = room->number; // the card's own address names its room
    }
}

// The guest reading of the card lying on the encoder now, or its refusal as an application error.
const GuestReading& readGuestOrThrow(CardOps& cards, TDataM& data, const ReadRequest& request,
                                     CardChange& change)
{
    readGuest(cards, data, request, change.before);
    return change.before;
}

// The journal's picture of a card no active record knows: what the card itself says.
IssueRecord recordOfUnrecordedCard(const TCard& card)
{
    IssueRecord r;
    r.serial = card.serial;
    r.imageHex = card.contentHex;
    r.cardType = card.kind;
    r.cardTypeName = card.kindName;
    r.roomNo = card.roomNo;
    r.checkin = card.start;
    r.checkout = card.end;
    return r;
}

TCard decodedIfRead(TCard card, bool imageRead)
{
    if (imageRead)
        card.Decode();
    return card;
}

// Writes the card inside a journal entry; once the card holds what was meant, recordTheCard makes
// the records follow it and says whether they do, which closes the entry. Returns the write's
// result, settled from the card.
CardResult journaled(CardOps& cards, TDataM& data, const JournaledWrite::Target& target, TCard& card,
                     const std::function<CardResult()>& write, const std::function<bool()>& recordTheCard)
{
    JournaledWrite journaledWrite(cards, data, cfg::sys().workstationId);
    const CardResult result = journaledWrite.run(target, card, write);
    if (result == CardResult::Done && recordTheCard())
        journaledWrite.close();
    return result;
}

// Erases the card inside a journal entry and cancels its record: the entry is closed once no
// active record of the erased image is left.
CardResult journaledErase(CardOps& cards, TDataM& data, const IssueRecord& erased, const QString& imageBefore,
                          TCard& card, int trailerMode, const std::function<CardResult()>& erase)
{
    const JournaledWrite::Target target{IssueJournal::Operation::Erase, erased, erased.serial, imageBefore,
                                        trailerMode};
    return journaled(cards, data, target, card, erase, [&] {
        data.CancelCardRecord(erased.imageHex, erased.serial);
        return erased.imageHex.isEmpty() || !data.FindActiveRecord(erased.imageHex, erased.serial);
    });
}

// The record of a rewritten card as it is to become: the record it has (or what the card says),
// with the new image, room and stay.
IssueRecord rewrittenRecord(const std::optional<IssueRecord>& before, const TCard& card)
{
    IssueRecord r = before ? *before : recordOfUnrecordedCard(card);
    r.serial = card.serial;
    r.imageHex = card.contentHex;
    if (!card.roomNo.isEmpty())
        r.roomNo = card.roomNo;
    r.checkout = card.end;
    return r;
}

// Rewrites a guest card (room or stay change) inside a journal entry; moveRecord makes its record
// follow, and the entry closes once the record holds the new image.
CardResult journaledRewrite(CardOps& cards, TDataM& data, const GuestReading& onEncoder, TCard& card,
                            const std::function<void()>& moveRecord)
{
    card.serial = onEncoder.card.serial;
    cards.PrepareImage(card);
    const JournaledWrite::Target target{IssueJournal::Operation::Rewrite,
                                        rewrittenRecord(onEncoder.record, card), onEncoder.card.serial,
                                        onEncoder.card.contentHex, 1};
    return journaled(
        cards, data, target, card, [&] { return cards.WriteCard(card, 1); },
        [&] {
            moveRecord();
            return data.FindActiveRecord(card.contentHex, card.serial).has_value();
        });
}

} // namespace

QString dateTimeText(const QDateTime& when)
{
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString doorOptionText(quint8 doorByte)
{
    for (int k = 0; k < 8; ++k) {
        if (doorByte == (1 << k))
            return T().label(Label::DoorOption1 + k);
    }
    return {};
}

// --- guest cards ----------------------------------------------------------------------------------

Mode modeForCaption(const QString& caption)
{
    if (caption == T().label(Label::ChangeRoom))
        return Mode::RoomChange;
    if (caption == T().label(Label::ChangeCheckout))
        return Mode::StayChange;
    if (caption == T().form(Form::CancelGuestCard))
        return Mode::Cancel;
    return Mode::Read;
}

QString GuestReading::kindText() const
{
    return card.roomNo.isEmpty() ? T().state(State::NoCardOnEncoder) : cfg::cardTypes()[0].card_name;
}

QString GuestReading::serialText() const
{
    return T().label(Label::CardNumber) + QStringLiteral(" : ") + QString::number(card.serial);
}

GuestReading ReadGuestCard(CardOps& cards, TDataM& data, const ReadRequest& request)
{
    GuestReading reading;
    try {
        readGuest(cards, data, request, reading);
    } catch (const Eic& e) {
        reading.except = e.code();
    }
    return reading;
}

CardChange CancelGuestCard(CardOps& cards, TDataM& data, const CancelRequest& request)
{
    return run<CardChange>([&](CardChange& change) {
        requireRight(data, Right::CancelGuestCard);
        const GuestReading onEncoder =
            readGuestOrThrow(cards, data, {request.port, request.readTable, request.requireRecord}, change);
        Delay(300);
        const TCard& before = onEncoder.card;
        const IssueRecord erased = onEncoder.record ? *onEncoder.record : recordOfUnrecordedCard(before);
        change.result = journaledErase(cards, data, erased, before.contentHex, change.card, 1, [&] {
            return request.verifiedErase ? cards.EraseCardVerified(change.card)
                                         : cards.EraseCard(change.card);
        });
        require(request.verifiedErase ? ExceptTables::kVerifiedErase : ExceptTables::kCardWrite,
                change.result);
        writeLog(data, LogText::GuestCardCancelled, LogType::GuestCancel, onEncoder.card);
    });
}

CardChange ChangeRoom(CardOps& cards, TDataM& data, const QString& newRoomNo)
{
    return run<CardChange>([&](CardChange& change) {
        requireRight(data, Right::ChangeRoom);
        // The card lying on the encoder and its own record decide the old room, so a card swapped
        // after it was shown cannot move another guest's record.
        const GuestReading onEncoder = readGuestOrThrow(cards, data, {}, change);
        Delay(300);
        change.card = onEncoder.card;
        placeInGuestRoom(data, change.card, newRoomNo);
        change.card.EncodeRoom(); // start, end, door byte and the rest of the image stay as read
        if (change.card.roomCardCount >= cfg::sys().max_card)
            throw Eic(Except::RoomFull);
        change.card.roomNo = newRoomNo;
        change.result = journaledRewrite(cards, data, onEncoder, change.card, [&] {
            data.MoveCardRecord(onEncoder.card.contentHex, onEncoder.card.serial, onEncoder.card.roomNo,
                                newRoomNo, change.card.contentHex);
        });
        require(ExceptTables::kCardWrite, change.result);
        writeLog(data, LogText::GuestCardChanged, LogType::GuestChange, change.card);
        // The moves above are the quick picture; the recount is the truth.
        data.RecountRoomCards();
        data.RefreshRoomStatus();
    });
}

CardChange ChangeStay(CardOps& cards, TDataM& data, const QDateTime& newEnd)
{
    return run<CardChange>([&](CardChange& change) {
        requireRight(data, Right::ChangeStay);
        const GuestReading onEncoder = readGuestOrThrow(cards, data, {}, change);
        Delay(300);
        change.card = onEncoder.card;
        change.card.start = TCard::asHeld(now().addSecs(-5 * 60));
        change.card.end = TCard::asHeld(newEnd);
        if (TCard::outOfRange(change.card.end))
            throw Eic(Except::DateCardCannotHold);
        change.card.EncodeTimes(); // the room address and the rest of the image stay as read
        change.result = journaledRewrite(cards, data, onEncoder, change.card, [&] {
            data.ChangeCardStay(onEncoder.card.contentHex, onEncoder.card.serial, change.card.end,
                                change.card.contentHex);
        });
        require(ExceptTables::kCardWrite, change.result);
        writeLog(data, LogText::GuestCardChanged, LogType::GuestChange, change.card);
    });
}

// --- cancellation without the card ----------------------------------------------------------------

void CancelWithoutCard(TDataM& data, const QString& roomNo, const std::optional<IssuedCard>& selected)
{
    if (selected)
        data.CancelCardRecordNoCard(selected->imageHex, selected->serial);
    data.WriteLog(T().log(LogText::GuestCardCancelled), LogType::GuestCancel, roomNo);
    data.RecountRoomFromActiveCards(roomNo);
}

// --- cards of any kind ----------------------------------------------------------------------------

Lookups databaseLookups(TDataM& data)
{
    return {
        [&data](quint8 building, quint8 floor, quint8 roomIndex) {
            const auto room = data.FindRoomAt(building, floor, roomIndex);
            return room ? room->number : QString();
        },
        [&data](const QString& imageHex, qint64 serial) { return data.FindActiveRecord(imageHex, serial); },
        [&data](quint8 workArea) { return data.WorkAreaName(workArea); }};
}

CardView describeCard(const TCard& card, const Lookups& lookups)
{
    CardView v;
    const int kind = card.kind;
    const bool bit3 = (card.flags & 0x08) != 0;
    const bool bit4 = (card.flags & 0x10) != 0;
    const bool timeWindowSetting = kind == 8 && card.flags == 16;
    const QString kindName = kind < 112 ? cfg::cardTypes()[static_cast<size_t>(kind)].card_name : QString();

    v.cardType = kindName;
    if (!timeWindowSetting) {
        v.building = addressByte(card.building);
        v.floor = addressByte(card.floor);
        v.area = addressByte(card.workArea);
    }
    const QString roomNo = lookups.roomAt(card.building, card.floor, card.roomIndex);
    if (const auto record = lookups.activeRecord(card.imageHex(), card.serial)) {
        v.holderName = record->holderName;
        v.ownId = record->holderId;
        v.remark = record->remark;
        v.publishTime = dateTimeText(record->publishTime);
        v.publishOperator = record->publishOperator;
        v.loss = record->lostCard;
    }
    v.cardNo = QString::number(card.serial);
    v.room = roomNo;
    v.inTime = dateTimeText(card.start);
    v.outTime = dateTimeText(card.end);

    switch (kind) {
    case 0:
        v.label1 = doorOptionText(card.doorByte);
        if (v.loss)
            v.cardType = T().label(Label::ReplacementGuestCard);
        break;
    case 4:
        v.room.clear();
        v.area = lookups.workAreaName(card.workArea);
        break;
    case 8:
        if (bit3) {
            // The last that applies wins.
            if (card.roomIndex == 0)
                v.label1 = T().label(Label::WholeFloor);
            if (card.floor == 0)
                v.label1 = T().label(Label::WholeBuilding);
            if (card.doorByte != 0 && !doorOptionText(card.doorByte).isEmpty())
                v.label1 = doorOptionText(card.doorByte);
        }
        if (!bit3 && !bit4)
            v.area = lookups.workAreaName(card.workArea);
        if (bit4)
            v.label1.clear();
        v.inTime.clear();
        v.outTime.clear();
        break;
    case 10:
        v.outTime.clear();
        break;
    case 12:
        v.inTime.clear();
        v.outTime.clear();
        break;
    case 14:
        // A gate card carries a range of floors: first in the floor byte, last in the room byte.
        v.room.clear();
        v.floor = v.floor + QStringLiteral("~") + QString::number(card.roomIndex);
        break;
    case 21:
        v.room.clear();
        if (card.D(3) != 0) {
            v.inTime.clear();
            v.outTime.clear();
            v.cardType = T().label(Label::TimePeriodCardWithoutPeriod);
        } else {
            v.inTime = twoHex(card.D(4)) + QStringLiteral(":") + twoHex(card.D(5));
            v.outTime = twoHex(card.D(6)) + QStringLiteral(":") + twoHex(card.D(7));
            v.cardType = T().label(Label::TimePeriodCard);
        }
        break;
    case 113:
        v.inTime.clear();
        v.outTime.clear();
        v.cardType = T().label(Label::RoomPowerCard);
        break;
    case 114:
    case 115:
        v.inTime.clear();
        v.outTime.clear();
        v.room.clear();
        v.cardType = T().label(kind == 114 ? Label::FloorPowerCard : Label::BuildingPowerCard);
        break;
    default:
        break;
    }
    return v;
}

AnyCardReading ReadAnyCard(CardOps& cards, TDataM& data, const Lookups& lookups)
{
    return run<AnyCardReading>([&](AnyCardReading& reading) {
        reading.result = cards.ReadCard(reading.card);
        requireRead(data, ExceptTables::kStaffRead, reading.result, reading.card.serial);
        if (reading.result != CardResult::Done) {
            // Results 3 and 6: a card is there, but its image is not read or not ours to decode.
            reading.view.cardNo = QString::number(reading.card.serial);
            return;
        }
        reading.card.Decode();
        reading.view = describeCard(reading.card, lookups);
        // The service tools' cards carry their marker in place of the site bytes and have no record.
        const bool serviceCard = reading.card.D(30) == CardKeys::kServiceMarker[0] &&
                                 reading.card.D(31) == CardKeys::kServiceMarker[1];
        reading.unrecorded = !serviceCard && !data.KnowsCard(reading.card.serial, reading.card.contentHex);
    });
}

CardChange ResetAnyCard(CardOps& cards, TDataM& data)
{
    return run<CardChange>([&](CardChange& change) {
        // Whatever lies on the encoder now is what gets reset, so its record is the one cancelled.
        TCard onEncoder;
        const CardResult read = cards.ReadCard(onEncoder);
        // A card of this installation whose image is damaged is reset like any other.
        if (read != CardResult::DamagedImage)
            require(ExceptTables::kStaffRead, read);
        change.before.result = read;
        change.before.card = onEncoder;
        // Results 0, 6 and 8 read the card's own image (6: only its site byte differs, 8: it fails
        // its checks); after 3 there is no image, so no record can match.
        const bool imageRead =
            read == CardResult::Done || read == CardResult::SiteByte31 || read == CardResult::DamagedImage;
        const IssuedCard issued{imageRead ? onEncoder.contentHex : QString(), onEncoder.serial};
        const auto record = imageRead ? data.FindActiveRecord(issued.imageHex, issued.serial) : std::nullopt;
        IssueRecord erased = record ? *record : recordOfUnrecordedCard(decodedIfRead(onEncoder, imageRead));
        erased.imageHex = issued.imageHex;
        change.result = journaledErase(cards, data, erased, issued.imageHex, change.card, 2,
                                       [&] { return cards.ResetCard(change.card); });
        require(ExceptTables::kCardWrite, change.result);
        data.RefreshRoomStatus();
    });
}

// --- clock card -----------------------------------------------------------------------------------

QDateTime clockCardEnd(const QDateTime& start)
{
    return WallClock::at(QDate(2000 + start.date().dayOfWeek(), 1, 1));
}

ClockCardReading ReadClockCard(CardOps& cards)
{
    return run<ClockCardReading>([&](ClockCardReading& reading) {
        require(ExceptTables::kClockRead, cards.ReadCard(reading.card));
        reading.card.Decode();
        reading.isClockCard = reading.card.kind == 10;
    });
}

CardChange UpdateClockCard(CardOps& cards, TDataM& data, const QDateTime& newTime)
{
    return run<CardChange>([&](CardChange& change) {
        Delay(1000);
        // A card laid on the encoder since the last poll is only written when it is a clock card.
        if (TCard::outOfRange(newTime))
            throw Eic(Except::DateCardCannotHold);
        const ClockCardReading reading = ReadClockCard(cards);
        change.before.card = reading.card;
        if (reading.except)
            throw Eic(reading.except);
        if (!reading.isClockCard)
            throw Eic(Except::NotAGuestCard);
        change.card = reading.card;
        change.card.start = newTime;
        change.card.end = clockCardEnd(newTime);
        change.card.kind = 10;
        // Byte 2 as a fresh encode gives it: the decoded byte already holds the kind's status.
        change.card.flags = 0;
        change.card.loss = 0;
        change.card.EncodeKind();
        change.card.EncodeTimes(); // the rest of the image is the card's own
        Delay(100);
        change.card.serial = reading.card.serial;
        cards.PrepareImage(change.card);
        // A clock card has no record: the entry only covers the card while it is written.
        const JournaledWrite::Target target{IssueJournal::Operation::Rewrite,
                                            recordOfUnrecordedCard(change.card), reading.card.serial,
                                            reading.card.contentHex, 1};
        change.result = journaled(
            cards, data, target, change.card, [&] { return cards.WriteCard(change.card, 1); },
            [] { return true; });
        require(ExceptTables::kClockWrite, change.result);
    });
}

} // namespace CardReading
