/*
 * Turns the bytes of one link into key requests and answers. receive feeds the framer and passes
 * each complete record to handle. handle answers the link records LS, LA and LE itself, ignores
 * the other side's description, and turns KR and KD through requestOf into a KeyRequest or a
 * refusal. The caller gets back a Steps value: records to send, requests to queue, refused records
 * with their outcomes, and whether the link closes with a farewell. answer builds the KA record
 * for any outcome, with answerStatus giving its status and clearText its text; m_started records
 * whether LS has been seen.
 */
#include "keyservice/KeySession.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeyLink, "tolvane.keyservice.link", QtInfoMsg)

namespace KeyFields {

// Reads yymmdd as a date in the 2000s. "250131" gives 31 January 2025; "250230", or any length
// other than six, gives nothing.
std::optional<QDate> date(const QString& text)
{
    if (text.size() != 6)
        return std::nullopt;
    // isDigit also accepts non-ASCII digits, which all lie above '9'. The second test keeps only 0
    // to 9, so toInt reads exactly what was checked.
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    const QDate d(2000 + text.left(2).toInt(), text.mid(2, 2).toInt(), text.mid(4, 2).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Reads hhmm or hhmmss: "1430" gives 14:30:00, while "2460" fails QTime's validity check.
std::optional<QTime> time(const QString& text)
{
    if (text.size() != 4 && text.size() != 6)
        return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    const QTime t(text.left(2).toInt(), text.mid(2, 2).toInt(),
                  text.size() == 6 ? text.mid(4, 2).toInt() : 0);
    return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
}

QString dateText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyMMdd"));
}

QString timeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("HHmmss"));
}

// Each digit from 0 to 7 sets that bit and commas are skipped, so "1,3" gives 0x0A. A repeated
// digit sets the same bit again, an empty text gives 0, and any other character refuses the whole
// field.
std::optional<quint8> doorByte(const QString& text)
{
    quint8 byte = 0;
    for (QChar c : text) {
        if (c == u',')
            continue;
        if (c < u'0' || c > u'7')
            return std::nullopt;
        byte |= quint8(1u << (c.unicode() - '0'));
    }
    return byte;
}

} // namespace KeyFields

namespace {

using KeyRecord::Record;

// A request's refusal before any card work: the entry and the field it names.
struct Refusal
{
    int except;
    QString detail;
};

// The record of the given ID carries the current date as DA and the current time as TI.
Record stamped(const char* id)
{
    const QDateTime now = Clock::instance().now();
    Record r;
    r.id = id;
    r.add("DA", KeyFields::dateText(now)).add("TI", KeyFields::timeText(now));
    return r;
}

// The records the interface describes itself with after LS: each record ID with the field IDs
// it carries, as FL (field list).
QList<Record> linkDescription()
{
    QList<Record> records;
    Record ld = stamped("LD");
    ld.add("V#", QStringLiteral("1.0")).add("IF", QStringLiteral("KS"));
    records.append(ld);
    // Each field list is its field IDs written back to back, two characters each.
    const std::pair<const char*, const char*> lists[] = {
        {"KR", "K#KCKTRNWSG#GNGAGDDTKODATI"},
        {"KD", "RNKCWSG#DATI"},
        {"KA", "ASCTERKCWSG#RNK#T2KTGNGAGDDTDATI"},
    };
    for (const auto& [id, fields] : lists) {
        Record lr;
        lr.id = "LR";
        lr.add("RI", QString::fromLatin1(id)).add("FL", QString::fromLatin1(fields));
        records.append(lr);
    }
    return records;
}

QString detailOf(const char* field)
{
    return QString::fromLatin1(field);
}

// An outcome with only an exception and detail, used for answers refused before any card work.
KeyOutcome refusalOf(int except, const QString& detail = {})
{
    KeyOutcome outcome;
    outcome.except = except;
    outcome.detail = detail;
    return outcome;
}

} // namespace

// The refusal is answered with an empty request, so the answer carries no room, workstation or
// reservation from the refused record.
void KeySession::refuse(Steps& steps, int except, const QString& detail)
{
    steps.send.append(KeyRecord::format(answer(KeyRequest{}, refusalOf(except, detail))));
}

KeySession::Steps KeySession::receive(QByteArrayView bytes)
{
    Steps steps;
    for (const KeyRecord::Framer::Item& item : m_framer.feed(bytes)) {
        // Once a step closes the link, items still left in the same batch are not handled.
        if (steps.close)
            break;
        switch (item.kind) {
        case KeyRecord::Framer::Kind::Record: {
            QString why;
            const auto record = KeyRecord::parse(item.body, &why);
            if (!record) {
                qCWarning(lcKeyLink) << "Malformed record refused:" << why;
                // A record that will not parse is answered with RecordBroken, and the link stays
                // open.
                refuse(steps, Except::RecordBroken, QString());
            } else {
                handle(*record, steps);
            }
            break;
        }
        case KeyRecord::Framer::Kind::Noise:
            qCWarning(lcKeyLink) << "Bytes outside a record refused:" << item.body.toHex(' ');
            refuse(steps, Except::RecordBroken, QString());
            break;
        case KeyRecord::Framer::Kind::Oversize:
            qCWarning(lcKeyLink) << "A record longer than" << KeyRecord::kMaxRecordBytes
                                 << "bytes: the link is closed";
            // A record that is too long ends the link: its refusal goes out as the farewell, not
            // as a normal send.
            steps.farewell = KeyRecord::format(answer(KeyRequest{}, refusalOf(Except::RecordBroken)));
            steps.close = true;
            break;
        }
    }
    return steps;
}

void KeySession::handle(const Record& record, Steps& steps)
{
    const QByteArray& id = record.id;
    // Every record that parsed counts as heard, whatever its ID.
    steps.heard = true;
    if (id == "LS") {
        // LS is answered with LS, then the description records, then LA, in that order.
        m_started = true;
        steps.send.append(KeyRecord::format(stamped("LS")));
        for (const Record& r : linkDescription())
            steps.send.append(KeyRecord::format(r));
        steps.send.append(KeyRecord::format(stamped("LA")));
    } else if (id == "LA") {
        steps.send.append(KeyRecord::format(stamped("LA")));
    } else if (id == "LE") {
        // LE is answered with LE as the farewell, and the link closes.
        steps.farewell = KeyRecord::format(stamped("LE"));
        steps.close = true;
    } else if (id == "LD" || id == "LR") {
        // The hotel system's description of itself: nothing in it changes what is answered.
    } else if (id == "KR" || id == "KD") {
        // With requireLinkStart set, key records that arrive before any LS are answered and listed
        // as refused rather than queued.
        if (m_settings.requireLinkStart && !m_started) {
            const KeyOutcome refusal = refusalOf(Except::LinkNotStarted);
            steps.send.append(KeyRecord::format(answer(KeyRequest{}, refusal)));
            steps.refused.append({describe(record), refusal});
            return;
        }
        const auto request = requestOf(record);
        if (const auto* refusal = std::get_if<KeyOutcome>(&request)) {
            steps.send.append(KeyRecord::format(answer(KeyRequest{}, *refusal)));
            steps.refused.append({describe(record), *refusal});
        } else {
            steps.requests.append(std::get<KeyRequest>(request));
        }
    } else {
        qCWarning(lcKeyLink) << "Unknown record refused:" << id;
        refuse(steps, Except::UnknownRecord, QString::fromLatin1(id));
    }
}

std::variant<KeyRequest, KeyOutcome> KeySession::requestOf(const Record& record) const
{
    KeyRequest request;
    // Every request runs as the interface's configured operator, whatever the record holds.
    request.operatorName = m_settings.operatorName;
    request.password = m_settings.password;
    request.workstation = record.value("WS");
    request.reservation = record.value("G#");
    request.room = record.value("RN").trimmed();
    auto refusal = [](int except, const QString& detail) { return refusalOf(except, detail); };
    // An absent field gives fallback. A present field must parse as an integer within low to high,
    // so K# 12 or K# x is refused as FieldUnreadable with detail K#.
    auto number = [&record](const char* field, int fallback, int low, int high) -> std::optional<int> {
        if (!record.has(field))
            return fallback;
        bool ok = false;
        const int n = record.value(field).toInt(&ok);
        return ok && n >= low && n <= high ? std::optional<int>(n) : std::nullopt;
    };
    const auto encoder = number("KC", 1, 0, 99);
    if (!encoder)
        return refusal(Except::FieldUnreadable, detailOf("KC"));
    request.encoder = *encoder;

    if (record.id == "KD") {
        request.action = KeyAction::Delete;
        // With a room, every guest card of the room without the cards; without, the card on the
        // encoder.
        request.withoutCard = record.has("RN");
        // An RN field that is blank after trimming counts as a missing room, not as a request for
        // the card on the encoder.
        if (request.withoutCard && request.room.isEmpty())
            return refusal(Except::FieldMissing, detailOf("RN"));
        return request;
    }

    // A record without KT asks for a new key.
    const QString type = record.has("KT") ? record.value("KT") : QStringLiteral("N");
    if (type == u"N")
        request.action = KeyAction::New;
    else if (type == u"D")
        request.action = KeyAction::Duplicate;
    else if (type == u"R")
        request.action = KeyAction::Read;
    else if (type == u"M")
        request.action = KeyAction::ModifyStay;
    else
        return refusal(Except::UnknownKeyType, type);
    // A read needs nothing more; count, room and dates are not checked.
    if (request.action == KeyAction::Read)
        return request;

    const auto keys = number("K#", 1, 1, 9);
    if (!keys)
        return refusal(Except::FieldUnreadable, detailOf("K#"));
    // A stay change always handles one card, whatever K# says. It needs no room because it takes
    // the room from the card it reads.
    request.keys = request.action == KeyAction::ModifyStay ? 1 : *keys;
    if (request.action != KeyAction::ModifyStay && request.room.isEmpty())
        return refusal(Except::FieldMissing, detailOf("RN"));

    // A duplicate takes its dates from the stay it copies, so only for a duplicate is GD optional;
    // when given, it is still checked.
    const bool needsDeparture = request.action != KeyAction::Duplicate;
    if (needsDeparture && !record.has("GD"))
        return refusal(Except::FieldMissing, detailOf("GD"));
    if (record.has("GD")) {
        const auto day = KeyFields::date(record.value("GD"));
        if (!day)
            return refusal(Except::FieldUnreadable, detailOf("GD"));
        // Without DT the departure uses the configured checkout time.
        QTime at = m_settings.defaultCheckoutTime;
        if (record.has("DT")) {
            const auto t = KeyFields::time(record.value("DT"));
            if (!t)
                return refusal(Except::FieldUnreadable, detailOf("DT"));
            at = *t;
        }
        request.checkout = WallClock::at(*day, at);
    }
    if (record.has("GA")) {
        const auto day = KeyFields::date(record.value("GA"));
        if (!day)
            return refusal(Except::FieldUnreadable, detailOf("GA"));
        // Arriving today (or earlier) starts now; a later arrival starts at the beginning of its day.
        const QDateTime now = Clock::instance().now();
        if (*day > now.date())
            request.checkin = WallClock::at(*day, QTime(0, 0));
    }
    if (record.has("KO")) {
        const auto doors = KeyFields::doorByte(record.value("KO"));
        if (!doors)
            return refusal(Except::FieldUnreadable, detailOf("KO"));
        request.doorByte = *doors;
    }
    // keepName sets nameCut, which is logged here and reported again by clearText on success.
    request.guestName = request.keepName(record.value("GN"));
    if (request.nameCut)
        qCInfo(lcKeyLink) << "Guest name of a request for room" << request.room << "cut to"
                          << ColumnWidth::kHolderName << "characters";
    return request;
}

QString KeySession::answerStatus(const KeyOutcome& outcome)
{
    // Outcomes that are not ok map onto the link's status codes, and any code not listed below
    // falls back to RF.
    if (outcome.ok())
        return QStringLiteral("OK");
    switch (outcome.except) {
    case Except::UnknownRecord:
    case Except::FieldMissing:
    case Except::FieldUnreadable:
    case Except::RecordBroken:
    case Except::UnknownKeyType:
        return QStringLiteral("UR"); // the request is not understood
    case Except::RoomNumberMissing:
    case Except::RoomNotFound:
    case Except::NoActiveRecord:
    case Except::UnknownEncoder:
    case Except::NoStayToDuplicate:
        return QStringLiteral("NF"); // what it names does not exist
    case Except::UnknownUserName:
    case Except::WrongPassword:
    case Except::RightRefused:
    case Except::LinkNotStarted:
        return QStringLiteral("NA"); // the interface's operator (or this link) may not do it
    case Except::LinkBusy:
        return QStringLiteral("BY"); // not taken: the link's earlier requests are still waiting
    case Except::PortCannotOpen:
    case Except::NoCard:
    case Except::KeyRefused:
    case Except::ReadBackDiffers:
    case Except::GuideCardWriteFailed:
    case Except::CardWriteFailed:
    case Except::EncoderNotAnswering:
    case Except::EncoderBusy:
        return QStringLiteral("CE"); // the encoder or the card failed
    case Except::CardWithoutRecord:
        // The card works: a retry would make a second one. Its record waits in the issue journal.
        return QStringLiteral("WP");
    case Except::CardWithoutRecordOfOurs:
        return QStringLiteral("UC"); // a card of this hotel that no record knows
    default:
        return QStringLiteral("RF"); // the desk's rules refuse it
    }
}

QString KeySession::describe(const KeyRequest& request)
{
    QString text;
    switch (request.action) {
    case KeyAction::New:
        text = QStringLiteral("KR KTN");
        break;
    case KeyAction::Duplicate:
        text = QStringLiteral("KR KTD");
        break;
    case KeyAction::Read:
        text = QStringLiteral("KR KTR");
        break;
    case KeyAction::ModifyStay:
        text = QStringLiteral("KR KTM");
        break;
    case KeyAction::Delete:
        text = QStringLiteral("KD");
        break;
    case KeyAction::Issue:
        text = QStringLiteral("issue");
        break;
    }
    if (!request.room.isEmpty())
        text += QStringLiteral(" RN") + request.room;
    if (request.keys > 1)
        text += QStringLiteral(" K#") + QString::number(request.keys);
    return text;
}

QString KeySession::clearText(const KeyRequest& request, const KeyOutcome& outcome)
{
    // Failures and uncut names get the outcome's text unchanged. A cut name on success adds the
    // NameCut text with the column width and the name as kept, which is taken from the staff
    // request for a staff issue.
    if (!outcome.ok() || !request.nameCut)
        return outcome.text();
    const QString kept = request.action == KeyAction::Issue ? request.staff.holderName : request.guestName;
    return outcome.text() + u' ' + cfg::texts().state(State::NameCut).arg(ColumnWidth::kHolderName).arg(kept);
}

QString KeySession::describe(const Record& record)
{
    QString text = QString::fromLatin1(record.id);
    // Only KT, RN and K# are quoted, each cut to 20 characters. A KR with KT N and RN 105 gives
    // "KR KTN RN105".
    for (const char* field : {"KT", "RN", "K#"})
        if (record.has(field))
            text += u' ' + QLatin1String(field) + record.value(field).left(20);
    return text;
}

Record KeySession::answer(const KeyRequest& request, const KeyOutcome& outcome)
{
    Record ka;
    ka.id = "KA";
    ka.add("AS", answerStatus(outcome)).add("CT", clearText(request, outcome));
    // ER is added only on failure with a nonzero code.
    if (!outcome.ok() && outcome.except != 0)
        ka.add("ER", QString::number(outcome.except));
    ka.add("KC", QString::number(request.encoder));
    if (!request.workstation.isEmpty())
        ka.add("WS", request.workstation);
    if (!request.reservation.isEmpty())
        ka.add("G#", request.reservation);
    // The reported room prefers the issue record's, then the request's, then the one read from the
    // card.
    const QString room = outcome.record            ? outcome.record->roomNo
                         : !request.room.isEmpty() ? request.room
                                                   : outcome.onCard.roomNo;
    if (!room.isEmpty())
        ka.add("RN", room);
    // K# carries the card's number within the request, and only when more than one key was asked
    // for.
    if (request.keys > 1)
        ka.add("K#", QString::number(outcome.card));
    // T2 gives the serial of a card that was written or read; a zero serial is left out.
    if (outcome.onCard.serial != 0 && (outcome.written || request.action == KeyAction::Read))
        ka.add("T2", QString::number(outcome.onCard.serial));
    // Guest name and stay come from the record, and only on success.
    if (outcome.ok() && outcome.record) {
        ka.add("GN", outcome.record->holderName);
        ka.add("GA", KeyFields::dateText(outcome.record->checkin));
        ka.add("GD", KeyFields::dateText(outcome.record->checkout));
        ka.add("DT", KeyFields::timeText(outcome.record->checkout));
    }
    // KT reports the kind of card read, and only for a successful read.
    if (request.action == KeyAction::Read && outcome.ok())
        ka.add("KT", outcome.kindName);
    const QDateTime now = Clock::instance().now();
    ka.add("DA", KeyFields::dateText(now)).add("TI", KeyFields::timeText(now));
    return ka;
}
