#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <array>
#include <optional>

// What the locks write on their data cards, and which of it each collection screen reads.
//
// A data card is a Mifare Classic 4K card. Sector 0 carries the header: block 1 the card's place
// in its set (the sequence byte, byte 0) and the lock's clock in BCD (bytes 1-7), block 2 a
// signature. The first card of a set also carries the lock's address in block 5 (sector 1,
// block 1): building, floor, room index. Everything else that the lock fills is one opening
// record per 16-byte block, in record areas that depend on the series and on the card's place
// in the set. Block numbers are taken through MifareLayout only.
namespace DataCards {

// The three collection screens: lock opening records, access-control records, patrol records.
enum class Screen { LockOpening, AccessControl, Patrol };

// A card's place in its set: the first, one of the middle ones, the last.
enum class Place { First, Middle, Last };

// Sectors first..last (inclusive), all of one size: 4-block sectors 0-31 or 16-block 32-39.
struct SectorRange
{
    int first = 0;
    int last = 0;
};

// The blocks a card's records are read from: data blocks of whole sectors in ascending order
// (blocks 0-2 of a 4-block sector, 0-14 of a 16-block one), and on the last card one final
// block, reached after an authentication given its sector's number.
struct RecordArea
{
    QList<SectorRange> sectors;
    std::optional<int> finalBlock;
    int finalBlockSector = 0;
};

// The lock clock in block 1: the byte of each field (seconds are not kept).
struct ClockLayout
{
    int year = 0; // year - 2000
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// A series: the sequence bytes its cards carry (first, first + 1, ...), how many cards make a
// set, the clock layout and the record areas.
struct Series
{
    int number = 0; // the first card's sequence byte: 0, 3 or 6
    int cards = 3;
    ClockLayout clock;

    quint8 sequenceByte(int card) const { return static_cast<quint8>(number + card - 1); }
    Place place(int card) const
    {
        return card == 1 ? Place::First : card == cards ? Place::Last : Place::Middle;
    }
    RecordArea area(int card) const;
};

const Series& series0();
const Series& series3();
const Series& series6();
// The series a screen collects for the first card's sequence byte: 0 gives series 0; the lock
// screen takes anything else as series 3 and the access-control screen as series 6; the patrol
// screen takes 3 as series 3 and refuses anything else (none).
const Series* seriesFor(Screen screen, quint8 firstSequenceByte);
// The series a lock writes for a sequence byte of its first card (0, 3, 6), or none.
const Series* seriesNumbered(int number);

// Blocks of the first card read after the header and before the records, their contents not
// used: in series 3 and 6 blocks 6, 8-10, 12-14, 16-18 and 20-22, each group of three after an
// authentication with its sector's number; in series 3 the lock screen also reads sectors 6-11
// and the patrol screen sectors 6-13.
struct HeaderGroup
{
    std::optional<int> openSector; // the authentication before the group, if any
    QList<int> blocks;
};
QList<HeaderGroup> firstCardHeaderReads(Screen screen, const Series& series);

// --- header blocks ---------------------------------------------------------------------------

constexpr int kSequenceBlock = 1;  // sector 0, block 1
constexpr int kSignatureBlock = 2; // sector 0, block 2
constexpr int kLockInfoBlock = 4;  // sector 1, block 0
constexpr int kAddressBlock = 5;   // sector 1, block 1
constexpr int kHeaderSector = 1;

// The lock's address and state in block 5: building, floor, room index; state flags in bytes
// 5-9 (0 = set: termination, seal, frequently open, do not disturb, alert); a marker in byte 10
// and a record pointer (byte 11 x 255 + byte 12) that the collection reads but does not use.
struct LockAddress
{
    quint8 building = 0;
    quint8 floor = 0;
    quint8 roomIndex = 0;
    std::array<bool, 5> flags{}; // true = set
    quint8 marker = 0;
    int recordPointer = 0;
};
LockAddress decodeAddress(const QByteArray& block16);
QByteArray encodeAddress(const LockAddress& address);

// The lock clock of block 1 through the screen's date builder (seconds 0); none when a byte is
// not BCD or the date builder refuses the values.
std::optional<QDateTime> decodeLockClock(Screen screen, const Series& series, const QByteArray& block16);
// Block 1 as a lock writes it: the sequence byte and the clock in the series' layout.
QByteArray encodeHeaderBlock(const Series& series, int card, const QDateTime& clock);

// A byte of two BCD digits, read as its two hexadecimal digits taken as a decimal number
// (0x24 is 24); none when a digit is not decimal.
std::optional<int> bcdValue(quint8 byte);

// --- records ---------------------------------------------------------------------------------

// One opening record as the lock wrote it (plain numbers, not BCD).
struct RecordBytes
{
    quint8 kindByte = 0;  // byte 0
    quint8 typeIndex = 0; // its high four bits; 15 for card number 0 with index 0
    quint32 cardNo = 0;   // bytes 1-4, most significant first
    int year = 0;         // bytes 5-10: year - 2000, month, day, hour, minute, second
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

constexpr quint8 kPatrolKindByte = 0xF5;
constexpr int kPatrolCardType = 18;
constexpr int kIndexOfCardNumberZero = 15;

// Empty: byte 0 is 0xFF, or bytes 1-4 are all 0xFF.
bool isEmptyRecord(const QByteArray& block16);
RecordBytes decodeRecord(const QByteArray& block16);
// The 16 bytes a lock writes for a record (the inverse of decodeRecord; typeIndex is not written,
// bytes 11-15 are zero).
QByteArray encodeRecord(const RecordBytes& record);

// The date builder of a screen: year + 2000; a month outside 1-12 and a day outside 1-31
// become 1; an hour above 24 and a minute above 60 become 1; on the lock screen a second above
// 60 becomes 1 (the other screens leave it). What still makes no date or time (hour 24, minute
// 60, second 60 and up where not replaced, 31 February) is none: the collection fails there.
std::optional<QDateTime> buildDate(Screen screen, int year, int month, int day, int hour, int minute,
                                   int second);

} // namespace DataCards
