/*
 * Maps a data-card set onto the cards and converts the blocks both ways. For each series it gives
 * the sectors that hold records on each card and the lock clock's byte positions. It also lists
 * the header blocks the first card reads beyond block 1, and the byte layouts of the address,
 * header and record blocks. Each series is built once and picked by screen and first sequence
 * byte. Bytes past a block's end read as 0. Dates go through buildDate, which sets some
 * out-of-range fields to 1 before the calendar decides.
 */
#include "records/DataCardLayout.h"

#include "encoder/MifareLayout.h"
#include "platform/WallClock.h"

namespace DataCards {

namespace {

// Bytes past the end read as 0, so a short or empty block decodes without indexing past it.
quint8 byteAt(const QByteArray& block, int i)
{
    return i < block.size() ? static_cast<quint8>(block[i]) : 0;
}

// Shared by the middle cards of every series: sectors 1-10, 12-31 and 32-39, with no final block.
const RecordArea kMiddleCard{{{1, 10}, {12, 31}, {32, 39}}, std::nullopt, 0};

} // namespace

// Series 0's first card starts at sector 6, and its last card stops at sector 27 with block 0 of
// sector 28 as its final block. Series 3 and 6 end their last card with sectors 1-11 and 12-24,
// then block 0 of sector 25. Series 3's first card starts only at sector 12.
RecordArea Series::area(int card) const
{
    const Place where = place(card);
    if (where == Place::Middle)
        return kMiddleCard;
    if (number == 0) {
        if (where == Place::First)
            return {{{6, 10}, {12, 31}, {32, 39}}, std::nullopt, 0};
        return {{{1, 10}, {12, 27}}, MifareLayout::block(28, 0), 28};
    }
    if (where == Place::First) {
        if (number == 3)
            return {{{12, 31}, {32, 39}}, std::nullopt, 0};
        return {{{6, 10}, {12, 31}, {32, 39}}, std::nullopt, 0};
    }
    return {{{1, 11}, {12, 24}}, MifareLayout::block(25, 0), 25};
}

const Series& series0()
{
    // Function-local statics are built on the first call, so callers may keep the returned
    // reference or pointer.
    static const Series s{0, 3, ClockLayout{1, 2, 4, 5, 6}};
    return s;
}

const Series& series3()
{
    static const Series s{3, 3, ClockLayout{7, 6, 4, 3, 2}};
    return s;
}

const Series& series6()
{
    static const Series s{6, 6, ClockLayout{7, 6, 4, 3, 2}};
    return s;
}

// A first sequence byte of 0 always means series 0. Otherwise the screen decides, and only the
// patrol screen checks the byte, giving null for anything but 3.
const Series* seriesFor(Screen screen, quint8 firstSequenceByte)
{
    if (firstSequenceByte == 0)
        return &series0();
    switch (screen) {
    case Screen::LockOpening:
        return &series3();
    case Screen::AccessControl:
        return &series6();
    case Screen::Patrol:
        return firstSequenceByte == 3 ? &series3() : nullptr;
    }
    return nullptr;
}

const Series* seriesNumbered(int number)
{
    switch (number) {
    case 0:
        return &series0();
    case 3:
        return &series3();
    case 6:
        return &series6();
    default:
        return nullptr;
    }
}

// Series 0 reads nothing more. Series 3 on the patrol screen reads one group for block 2 of the
// header sector plus groups for sectors 2-13, which is 13 groups. Elsewhere it reads sectors 2-11,
// which is 11 groups.
QList<HeaderGroup> firstCardHeaderReads(Screen screen, const Series& series)
{
    if (series.number == 0)
        return {};
    // Block 6 follows the address block within sector 1; sectors 2-5 each after their own
    // authentication.
    QList<HeaderGroup> groups{{std::nullopt, {MifareLayout::block(kHeaderSector, 2)}}};
    for (int sector = 2; sector <= 5; ++sector)
        groups.append({sector,
                       {MifareLayout::block(sector, 0), MifareLayout::block(sector, 1),
                        MifareLayout::block(sector, 2)}});
    if (series.number == 3) {
        const int lastSkipped = screen == Screen::Patrol ? 13 : 11;
        for (int sector = 6; sector <= lastSkipped; ++sector)
            groups.append({sector,
                           {MifareLayout::block(sector, 0), MifareLayout::block(sector, 1),
                            MifareLayout::block(sector, 2)}});
    }
    return groups;
}

// Flag i is true when byte 5+i is 0. The record pointer uses 255 as its base, not 256: bytes 0x01
// and 0x02 give 257.
LockAddress decodeAddress(const QByteArray& block16)
{
    LockAddress a;
    a.building = byteAt(block16, 0);
    a.floor = byteAt(block16, 1);
    a.roomIndex = byteAt(block16, 2);
    for (int i = 0; i < 5; ++i)
        a.flags[static_cast<size_t>(i)] = byteAt(block16, 5 + i) == 0;
    a.marker = byteAt(block16, 10);
    a.recordPointer = byteAt(block16, 11) * 255 + byteAt(block16, 12);
    return a;
}

// Does the inverse of decodeAddress: a set flag writes 0 and a clear one writes 1, and pointer 257
// splits into bytes 1 and 2. Bytes 3-4 and 13-15 stay 0.
QByteArray encodeAddress(const LockAddress& address)
{
    QByteArray block(16, '\0');
    block[0] = static_cast<char>(address.building);
    block[1] = static_cast<char>(address.floor);
    block[2] = static_cast<char>(address.roomIndex);
    for (int i = 0; i < 5; ++i)
        block[5 + i] = address.flags[static_cast<size_t>(i)] ? 0 : 1;
    block[10] = static_cast<char>(address.marker);
    block[11] = static_cast<char>(address.recordPointer / 255);
    block[12] = static_cast<char>(address.recordPointer % 255);
    return block;
}

// 0x25 gives 25, and any nibble above 9, as in 0x3A, gives nullopt.
std::optional<int> bcdValue(quint8 byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9)
        return std::nullopt;
    return high * 10 + low;
}

namespace {

// Keeps only the last two decimal digits: 24 becomes 0x24, and 123 becomes 0x23.
quint8 toBcd(int value)
{
    return static_cast<quint8>(((value / 10) % 10) << 4 | (value % 10));
}

} // namespace

// A single non-BCD byte among the five yields no clock at all. The seconds are always 0.
std::optional<QDateTime> decodeLockClock(Screen screen, const Series& series, const QByteArray& block16)
{
    const ClockLayout& c = series.clock;
    const auto year = bcdValue(byteAt(block16, c.year));
    const auto month = bcdValue(byteAt(block16, c.month));
    const auto day = bcdValue(byteAt(block16, c.day));
    const auto hour = bcdValue(byteAt(block16, c.hour));
    const auto minute = bcdValue(byteAt(block16, c.minute));
    if (!year || !month || !day || !hour || !minute)
        return std::nullopt;
    return buildDate(screen, *year, *month, *day, *hour, *minute, 0);
}

// Byte 0 holds this card's sequence byte. The year is stored in BCD as its offset from 2000.
QByteArray encodeHeaderBlock(const Series& series, int card, const QDateTime& clock)
{
    QByteArray block(16, '\0');
    block[0] = static_cast<char>(series.sequenceByte(card));
    const ClockLayout& c = series.clock;
    const QDate d = clock.date();
    const QTime t = clock.time();
    block[c.year] = static_cast<char>(toBcd(d.year() - 2000));
    block[c.month] = static_cast<char>(toBcd(d.month()));
    block[c.day] = static_cast<char>(toBcd(d.day()));
    block[c.hour] = static_cast<char>(toBcd(t.hour()));
    block[c.minute] = static_cast<char>(toBcd(t.minute()));
    return block;
}

// An empty block reads 0 at byte 0 and at byte 1, so it counts as a non-empty record.
bool isEmptyRecord(const QByteArray& block16)
{
    if (byteAt(block16, 0) == 0xFF)
        return true;
    for (int i = 1; i <= 4; ++i)
        if (byteAt(block16, i) != 0xFF)
            return false;
    return true;
}

// The card number is big-endian in bytes 1-4, and the type index is the kind byte's upper nibble.
// Date bytes are copied raw, without any BCD decoding.
RecordBytes decodeRecord(const QByteArray& block16)
{
    RecordBytes r;
    r.kindByte = byteAt(block16, 0);
    r.cardNo = quint32(byteAt(block16, 1)) << 24 | quint32(byteAt(block16, 2)) << 16 |
               quint32(byteAt(block16, 3)) << 8 | quint32(byteAt(block16, 4));
    r.typeIndex = r.kindByte >> 4;
    if (r.cardNo == 0 && r.typeIndex == 0)
        r.typeIndex = kIndexOfCardNumberZero;
    r.year = byteAt(block16, 5);
    r.month = byteAt(block16, 6);
    r.day = byteAt(block16, 7);
    r.hour = byteAt(block16, 8);
    r.minute = byteAt(block16, 9);
    r.second = byteAt(block16, 10);
    return r;
}

// Only kindByte is written, so a typeIndex remapped by decodeRecord does not come back out.
QByteArray encodeRecord(const RecordBytes& record)
{
    QByteArray block(16, '\0');
    block[0] = static_cast<char>(record.kindByte);
    block[1] = static_cast<char>(record.cardNo >> 24);
    block[2] = static_cast<char>(record.cardNo >> 16);
    block[3] = static_cast<char>(record.cardNo >> 8);
    block[4] = static_cast<char>(record.cardNo);
    const int fields[] = {record.year, record.month, record.day, record.hour, record.minute, record.second};
    for (int i = 0; i < 6; ++i)
        block[5 + i] = static_cast<char>(fields[i]);
    return block;
}

// A month or day out of range becomes 1, and so does an hour above 24 or a minute above 60. A
// second above 60 becomes 1 only on the lock-opening screen. Hour 24, minute 60 or 31 April pass
// those checks but fail QDate or QTime validity and return nullopt.
std::optional<QDateTime> buildDate(Screen screen, int year, int month, int day, int hour, int minute,
                                   int second)
{
    if (month < 1 || month > 12)
        month = 1;
    if (day < 1 || day > 31)
        day = 1;
    if (hour > 24)
        hour = 1;
    if (minute > 60)
        minute = 1;
    if (screen == Screen::LockOpening && second > 60)
        second = 1;
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return WallClock::at(date, time);
}

} // namespace DataCards
