#pragma once

// What a lock writes on its data cards when it hands over its opening records: a set of Mifare
// Classic 4K cards, the header in sectors 0 and 1, the records in the record areas of the series
// (records/DataCardLayout.h; README.md in this folder lists the layout). Used by the stand-in
// program tolvane-lock-datacard and by the tests.

#include "MifareClassic.h"
#include "records/DataCardLayout.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace LockDataCard {

// One opening record as the lock keeps it: the card-kind byte of the card that opened (its image
// byte 1), its serial, and the time fields as raw numbers (year - 2000), so that a record can
// carry what no calendar has (month 0, hour 24).
struct Opening
{
    quint8 kindByte = 0;
    quint32 cardNo = 0;
    int year = 24;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    static Opening at(quint8 kindByte, quint32 cardNo, const QDateTime& when);
    // Valid only when the fields make a date and time.
    QDateTime when() const;
};

struct SetContents
{
    int series = 0;                 // 0, 3 or 6
    DataCards::LockAddress address; // the lock's building, floor, room index
    QDateTime clock;                // the lock's clock when it wrote the set
    QList<Opening> records;
    quint32 firstUid = 0xDA7A0001; // card k gets firstUid + k - 1
};

// Where a record landed.
struct Placement
{
    int card = 1; // 1..cards of the series
    int block = 0;
};

struct WrittenSet
{
    std::vector<MifareClassic> cards;
    QList<Placement> placements; // one per record, in the order given
};

// The records a set of the series holds at most.
int capacity(const DataCards::Series& series);
// Every record block of card `card`, in the order the lock fills them.
QList<int> recordBlocks(const DataCards::Series& series, int card);

// The set; none with the reason when the series is unknown or the records do not fit.
std::optional<WrittenSet> writeSet(const SetContents& contents, QString* error);

// Records as CSV lines, one per record, "#" comments and blank lines skipped, a first line
// naming the columns allowed:
//   KIND,CARD_NO,yyyy-MM-dd HH:mm:ss                          e.g. 00,168496141,2024-05-06 14:30:00
//   KIND,CARD_NO,YEAR,MONTH,DAY,HOUR,MINUTE,SECOND            raw fields, year - 2000
// KIND is the card-kind byte as two hexadecimal digits, CARD_NO a decimal serial.
std::optional<QList<Opening>> parseCsv(const QString& text, QString* error);

// count records from the seed, in time order from `from` on: guest cards (kind byte 00) of a few
// serials, staff cards (10-E0), patrol cards (F5) and now and then a card number 0.
QList<Opening> randomRecords(int count, quint32 seed, const QDateTime& from);

// A placement and its record as one CSV line: card,block,kind,card_no,yyyy-MM-dd HH:mm:ss.
QString placementLine(const Placement& placement, const Opening& record);

} // namespace LockDataCard
