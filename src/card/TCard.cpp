/*
 * Converts between the card record and its two 32-byte images. Encode fills the card image from
 * the kind, room and times. EncodeAux fills the auxiliary image with its own kind numbering, a
 * room-number text and BCD times. Decode reverses only the card image, correcting out-of-range
 * date fields before the calendar checks them. Kind and status bytes come from the configured
 * card-type table, so that table must be loaded before either direction runs.
 */
#include "card/TCard.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/WallClock.h"

#include <stdexcept>

namespace {

quint8 low8(int v)
{
    return static_cast<quint8>(v & 0xFF);
}

// The moment that marks a power-switch card in the start field.
QDateTime powerCardMoment()
{
    return WallClock::at(QDate(2040, 1, 1), QTime(1, 0));
}

int daysInMonthRule(int month)
{
    switch (month) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
        return 31;
    default:
        return 30;
    }
}

// Builds a date-time from card bytes after the layout's corrections; the calendar may still
// refuse it (30 February), which is a conversion error, never a silent fix.
QDateTime cardDateTime(quint8 year, quint8 month, quint8 day, quint8 hour, quint8 minute)
{
    // Each out-of-range field becomes 1: month 13 becomes January, hour 24 becomes 1, and a day
    // beyond the table's month length becomes 1 (31 April becomes 1 April). The table gives
    // February 30 days, so day 30, or 29 in a non-leap year, reaches QDate and throws.
    int m = month;
    int d = day;
    int h = hour;
    int mi = minute;
    if (m == 0 || m > 12)
        m = 1;
    if (d == 0)
        d = 1;
    if (d > daysInMonthRule(m))
        d = 1;
    if (h >= 24)
        h = 1;
    if (mi >= 60)
        mi = 1;
    const QDate date(2000 + year, m, d);
    if (!date.isValid())
        throw ConversionError(QStringLiteral("'%1-%2-%3' is not a valid date")
                                  .arg(2000 + year)
                                  .arg(m, 2, 10, QLatin1Char('0'))
                                  .arg(d, 2, 10, QLatin1Char('0'))
                                  .toStdString());
    return WallClock::at(date, QTime(h, mi, 0));
}

} // namespace

// Leaves the times, time windows, serialText, the hex texts, holder, remark, publishTime and
// roomCardCount as they were.
void TCard::Clear()
{
    roomNo.clear();
    building = floor = roomIndex = doorByte = workArea = flags = 0;
    kind = 0;
    subCode = 0;
    loss = 0;
    serial = 0;
    kindName.clear();
    operatorName.clear();
    image.fill(0);
    aux.fill(0);
}

void TCard::Encode()
{
    EncodeKind();
    EncodeRoom();
    EncodeTimes();
}

void TCard::EncodeKind()
{
    if (kind < 0 || kind >= cfg::kCardTypeCount)
        throw std::invalid_argument("card kind out of range");
    const Rcards& type = cfg::cardTypes()[static_cast<size_t>(kind)];
    // Kinds 18 to 21 get fixed bytes with high nibble 15 and the low nibble that Decode maps back
    // (0xF5 to 18, 0xF4 to 19, 0xF6 to 20, 0xFC to 21). Other kinds put the kind in the high
    // nibble and, for a card_type below 16, the type in the low nibble: kind 3 with card_type 2
    // gives 0x32.
    switch (kind) {
    case 18:
        D(1) = 0xF5;
        break;
    case 19:
        D(1) = 0xF4;
        break;
    case 20:
        D(1) = 0xF6;
        break;
    case 21:
        D(1) = 0xFC;
        break;
    default:
        D(1) = low8(16 * kind + low8(type.card_type));
    }
    // Status plus flags, wrapping at 256; a lost card adds 0x80 more.
    D(2) = low8(low8(type.card_status) + flags);
    if (loss == 1)
        D(2) = low8(D(2) + 0x80);
    kindName = type.card_name;
    // Kind 12 carries the site key bytes twice: D(18)..D(23) = s1 s2 s3 s1 s2 s3.
    if (kind == 12) {
        const auto site = cfg::sys().siteCode();
        for (int i = 0; i < 6; ++i)
            D(18 + i) = site[static_cast<size_t>(i % 3)];
    }
}

void TCard::PlaceInRoom(const QString& number, const RoomAddress& address)
{
    roomNo = number;
    building = address.building;
    floor = address.floor;
    roomIndex = address.index;
    roomCardCount = address.cardCount;
}

void TCard::EncodeRoom()
{
    switch (kind) {
    case 0:
        D(13) = building;
        D(14) = floor;
        D(15) = roomIndex;
        D(16) = doorByte;
        break;
    case 5:
        D(13) = building;
        break;
    case 3:
        D(13) = building;
        D(14) = floor;
        break;
    case 14:
        D(13) = building;
        D(14) = floor;
        D(15) = roomIndex;
        D(16) = workArea;
        break;
    case 4:
        D(17) = workArea;
        break;
    default:
        break;
    }
}

void TCard::EncodeTimes()
{
    // Each time takes five bytes from `at`: year minus 2000, month, day, hour, minute. start fills
    // D(3)..D(7) and end fills D(8)..D(12).
    auto put = [this](int at, const QDateTime& t) {
        D(at) = low8(t.date().year() - 2000);
        D(at + 1) = low8(t.date().month());
        D(at + 2) = low8(t.date().day());
        D(at + 3) = low8(t.time().hour());
        D(at + 4) = low8(t.time().minute());
    };
    put(3, start);
    put(8, end);
}

void TCard::EncodeAux()
{
    EncodeAuxKind();
    EncodeAuxRoom();
    EncodeAuxTimes();
}

void TCard::EncodeAuxKind()
{
    // The auxiliary image numbers kinds its own way (kind 7 writes 8, kind 14 writes 6); unlisted
    // kinds write 0.
    quint8 code = 0;
    switch (kind) {
    case 0:
        code = 1;
        break;
    case 5:
        code = 2;
        break;
    case 3:
        code = 3;
        break;
    case 4:
        code = 4;
        break;
    case 6:
        code = 5;
        break;
    case 14:
        code = 6;
        break;
    case 7:
        code = 8;
        break;
    default:
        break;
    }
    E(1) = code;
    E(2) = E(3) = 0;
}

void TCard::EncodeAuxRoom()
{
    for (int i = 4; i <= 10; ++i)
        E(i) = 0;
    switch (kind) {
    case 0: {
        E(4) = building;
        E(5) = floor;
        // The room number is left-padded with zeros to five characters, and its UTF-8 bytes go
        // from E(6) on: "812" becomes "00812" in E(6)..E(10). A longer number runs past E(10), up
        // to E(32).
        QString number = roomNo.trimmed();
        if (number.size() < 5)
            number = QString(5 - number.size(), u'0') + number;
        const QByteArray chars = number.toUtf8();
        for (int i = 0; i < chars.size() && 6 + i <= 32; ++i)
            E(6 + i) = static_cast<quint8>(chars[i]);
        break;
    }
    case 5:
        E(4) = building;
        break;
    case 3:
        E(4) = building;
        E(5) = floor;
        E(6) = floor;
        break;
    case 14:
        E(4) = building;
        E(5) = floor;
        E(6) = roomIndex;
        break;
    default:
        break;
    }
}

void TCard::EncodeAuxTimes()
{
    if (kind == 3 || kind == 4) {
        E(8) = 0x00;
        E(9) = 0x00;
        E(10) = 0x23;
        E(11) = 0x59;
    }
    // The end time is stored in BCD, one value per byte: 2031 gives the year byte ToBcd(31) =
    // 0x31.
    E(12) = ToBcd(low8(end.date().year() - 2000));
    E(13) = ToBcd(low8(end.date().month()));
    E(14) = ToBcd(low8(end.date().day()));
    E(15) = ToBcd(low8(end.time().hour()));
    E(16) = ToBcd(low8(end.time().minute()));
}

void TCard::Decode()
{
    // The high nibble is the kind and the low nibble the subcode; kind 15 is refined by subcode
    // into 16 or 18 to 21, the reverse of EncodeKind.
    kind = D(1) >> 4;
    subCode = D(1) & 0x0F;
    if (kind == 15) {
        switch (subCode) {
        case 2: // the guide card
            kind = 16;
            break;
        case 5:
            kind = 18;
            break;
        case 6:
            kind = 20;
            break;
        case 4:
            kind = 19;
            break;
        case 12:
            kind = 21;
            break;
        default:
            break;
        }
    }
    kindName = cfg::cardTypes()[static_cast<size_t>(kind)].card_name;
    flags = D(2);
    // A kind 8 card with D(2) = 16 holds time windows instead of dates: eight hour/minute pairs
    // from D(8) and four bit strings from D(24). An invalid pair becomes 00:00. start, end and the
    // room fields keep their previous values.
    if (D(2) == 16 && kind == 8) {
        // Time-window setting card: windows are times of day on 1 January 2000.
        for (int k = 1; k <= 8; ++k) {
            const int h = D(6 + 2 * k);
            const int m = D(7 + 2 * k);
            const QTime t(h, m);
            timeWindows[static_cast<size_t>(k - 1)] =
                WallClock::at(QDate(2000, 1, 1), t.isValid() ? t : QTime(0, 0));
        }
        for (int j = 1; j <= 4; ++j)
            timeTables[static_cast<size_t>(j - 1)] = ByteToBits(D(23 + j));
    } else {
        start = cardDateTime(D(3), D(4), D(5), D(6), D(7));
        end = cardDateTime(D(8), D(9), D(10), D(11), D(12));
        building = D(13);
        floor = D(14);
        roomIndex = D(15);
        doorByte = D(16);
        workArea = D(17);
    }
    // A start equal to the marker moment turns kinds 0, 3 and 5 into 113, 114 and 115. The kind is
    // at most 21 before this, so only those three get a power-card name.
    if (start == powerCardMoment()) {
        if (kind == 0)
            kind = 113;
        else if (kind == 3)
            kind = 114;
        else if (kind == 5)
            kind = 115;
        if (kind >= 113)
            kindName = PowerCardName(kind);
    }
}

QString TCard::PowerCardName(int recordedKind)
{
    switch (recordedKind) {
    case 115:
        return cfg::texts().label(Label::BuildingPowerCard);
    case 114:
        return cfg::texts().label(Label::FloorPowerCard);
    default:
        break;
    }
    return cfg::texts().label(Label::RoomPowerCard);
}

quint8 TCard::ToBcd(quint8 b)
{
    // Packs two decimal digits into one byte: 45 becomes 0x45. Meaningful for 0 to 99.
    return static_cast<quint8>((b / 10) * 16 + (b % 10));
}

QString TCard::ZeroPad(int width, qint64 n)
{
    const QString text = QString::number(n);
    if (text.size() < width)
        return QString(width - text.size(), u'0') + text;
    // A longer number is cut to its leftmost digits: ZeroPad(4, 123456) gives "1234".
    return text.left(width);
}

QString TCard::ByteToBits(quint8 b)
{
    QString bits;
    for (int bit = 7; bit >= 0; --bit)
        bits += (b >> bit) & 1 ? u'1' : u'0';
    return bits;
}

quint8 TCard::BitsToByte(const QString& text)
{
    int value = 0;
    // The first character is bit 7. Any digit other than 1 counts as 0, characters past the eighth
    // are ignored, and a shorter text fills only the high bits: "1" gives 128.
    for (int p = 1; p <= 8 && p <= text.size(); ++p) {
        const QChar c = text[p - 1];
        if (!c.isDigit() || c.unicode() > 0x7F)
            throw ConversionError(
                QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
        if (c == u'1')
            value += 1 << (8 - p);
    }
    return static_cast<quint8>(value);
}

QString TCard::hexOf(const quint8* bytes, int n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), n).toHex().toUpper());
}

bool TCard::imageFromHex(const QString& hex, std::array<quint8, 32>& into)
{
    if (hex.size() != 64)
        return false;
    for (const QChar c : hex) {
        if (!c.isDigit() && !(c.toUpper() >= u'A' && c.toUpper() <= u'F'))
            return false;
    }
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    for (size_t i = 0; i < 32; ++i)
        into[i] = static_cast<quint8>(bytes[static_cast<qsizetype>(i)]);
    return true;
}
