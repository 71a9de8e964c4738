#include "frontdesk/CardReading.h"

#include "card/CardOps.h"
#include "config/Eic.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "frontdesk/ExceptTables.h"
#include "frontdesk/GuestRoom.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QLoggingCategory>
#include <QMutexLocker>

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
    require(request.table ? *request.table : ExceptTables::kGuestRead, reading.result);
    reading.card.Decode();
    if (reading.card.kind != 0)
        throw Eic(Except::NotAGuestCard);
    reading.record = data.FindActiveRecord(reading.card.contentHex, reading.card.serial);
    if (reading.record) {
        reading.card.roomNo = reading.record->roomNo;
        reading.card.holderName = reading.record->holderName;
    } else if (request.requireRecord) {
        throw Eic(Except::NoActiveRecord);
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
    return card.roomNo.isEmpty() ? QStringLiteral("No Card ") : QStringLiteral("Guest Card");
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
        change.result =
            request.verifiedErase ? cards.EraseCardVerified(change.card) : cards.EraseCard(change.card);
        require(request.verifiedErase ? ExceptTables::kVerifiedErase : ExceptTables::kCardWrite,
                change.result);
        data.CancelCardRecord(onEncoder.card.contentHex, onEncoder.card.serial);
        writeLog(data, LogText::GuestCardCancelled, LogType::GuestCancel, onEncoder.card);
    });
}

CardChange ChangeRoom(CardOps& cards, TDataM& data, const QString& newRoomNo)
{
    const QMutexLocker<QRecursiveMutex> section(&cfg::criticalSection());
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
        change.result = cards.WriteCard(change.card, 1);
        require(ExceptTables::kCardWrite, change.result);
        data.MoveCardRecord(onEncoder.card.contentHex, onEncoder.card.serial, onEncoder.card.roomNo,
                            newRoomNo, change.card.contentHex);
        writeLog(data, LogText::GuestCardChanged, LogType::GuestChange, change.card);
        // The moves above are the quick picture; the recount is the truth.
        data.RecountRoomCards();
        data.RefreshRoomStatus();
    });
}

CardChange ChangeStay(CardOps& cards, TDataM& data, const QDateTime& newEnd)
{
    const QMutexLocker<QRecursiveMutex> section(&cfg::criticalSection());
    return run<CardChange>([&](CardChange& change) {
        requireRight(data, Right::ChangeStay);
        const GuestReading onEncoder = readGuestOrThrow(cards, data, {}, change);
        Delay(300);
        change.card = onEncoder.card;
        change.card.start = now().addSecs(-5 * 60);
        change.card.end = newEnd;
        change.card.EncodeTimes(); // the room address and the rest of the image stay as read
        change.result = cards.WriteCard(change.card, 1);
        require(ExceptTables::kCardWrite, change.result);
        data.ChangeCardStay(onEncoder.card.contentHex, onEncoder.card.serial, newEnd, change.card.contentHex);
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
        v.cardType = QStringLiteral("Guest Power ");
        break;
    case 114:
    case 115:
        v.inTime.clear();
        v.outTime.clear();
        v.room.clear();
        v.cardType = kind == 114 ? QStringLiteral("Floor Power") : QStringLiteral("Build Power");
        break;
    default:
        break;
    }
    return v;
}

AnyCardReading ReadAnyCard(CardOps& cards, const Lookups& lookups)
{
    return run<AnyCardReading>([&](AnyCardReading& reading) {
        reading.result = cards.ReadCard(reading.card);
        require(ExceptTables::kStaffRead, reading.result);
        if (reading.result != CardResult::Done) {
            // Results 3 and 6: a card is there, but its image is not read or not ours to decode.
            reading.view.cardNo = QString::number(reading.card.serial);
            return;
        }
        reading.card.Decode();
        reading.view = describeCard(reading.card, lookups);
    });
}

CardChange ResetAnyCard(CardOps& cards, TDataM& data)
{
    return run<CardChange>([&](CardChange& change) {
        // Whatever lies on the encoder now is what gets reset, so its record is the one cancelled.
        TCard onEncoder;
        const CardResult read = cards.ReadCard(onEncoder);
        require(ExceptTables::kStaffRead, read);
        change.before.result = read;
        change.before.card = onEncoder;
        // Results 0 and 6 read the card's own image (6: only its site byte differs); after 3 there
        // is no image, so no record can match.
        const bool imageRead = read == CardResult::Done || read == CardResult::SiteByte31;
        const IssuedCard issued{imageRead ? onEncoder.contentHex : QString(), onEncoder.serial};
        change.result = cards.ResetCard(change.card);
        require(ExceptTables::kCardWrite, change.result);
        data.CancelCardRecord(issued.imageHex, issued.serial);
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

CardChange UpdateClockCard(CardOps& cards, const QDateTime& newTime)
{
    return run<CardChange>([&](CardChange& change) {
        Delay(1000);
        // A card laid on the encoder since the last poll is only written when it is a clock card.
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
        change.result = cards.WriteCard(change.card, 1);
        require(ExceptTables::kClockWrite, change.result);
    });
}

} // namespace CardReading
