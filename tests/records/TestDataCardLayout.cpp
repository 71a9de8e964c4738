// The data-card layout as the collection reads it: series by screen, record areas, the header reads
// of series 3 and 6, the lock clock, the record bytes, and the pick among issue rows.

#include "DataCardWriter.h"
#include "encoder/MifareLayout.h"
#include "platform/WallClock.h"
#include "records/DataCardLayout.h"
#include "records/RecordMatching.h"

#include <QTest>

using namespace DataCards;

// Each helper below builds inputs only: bytes() turns a hex literal into raw card bytes, and at()
// builds a wall-clock time with seconds defaulting to 0, so expected times read as plain dates.
Q_DECLARE_METATYPE(DataCards::Screen)

namespace {

QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return WallClock::at(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestDataCardLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void seriesOfTheFirstCard_data();
    void seriesOfTheFirstCard();
    void recordAreas_data();
    void recordAreas();
    void headerReadsOfSeries3And6();
    void lockClock_data();
    void lockClock();
    void records_data();
    void records();
    void addressBlock();
    void pickAmongIssueRows();
};

// Rows pin the series chosen for the first card. Sequence byte 0 gives series 0 on every screen.
// Any other byte gives series 3 on the lock screen and series 6 on the access screen. The patrol
// screen takes only byte 3, as series 3; its other non-zero bytes collect nothing.
void TestDataCardLayout::seriesOfTheFirstCard_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("sequenceByte");
    QTest::addColumn<int>("series"); // -1: not collected
    const Screen lock = Screen::LockOpening, access = Screen::AccessControl, patrol = Screen::Patrol;
    QTest::newRow("lock 0") << lock << 0 << 0;
    QTest::newRow("lock 3") << lock << 3 << 3;
    QTest::newRow("lock 6") << lock << 6 << 3;
    QTest::newRow("lock 1") << lock << 1 << 3;
    QTest::newRow("access 0") << access << 0 << 0;
    QTest::newRow("access 3") << access << 3 << 6;
    QTest::newRow("access 255") << access << 255 << 6;
    QTest::newRow("patrol 0") << patrol << 0 << 0;
    QTest::newRow("patrol 3") << patrol << 3 << 3;
    QTest::newRow("patrol 6") << patrol << 6 << -1;
    QTest::newRow("patrol 1") << patrol << 1 << -1;
}

void TestDataCardLayout::seriesOfTheFirstCard()
{
    QFETCH(Screen, screen);
    QFETCH(int, sequenceByte);
    QFETCH(int, series);
    const Series* s = seriesFor(screen, quint8(sequenceByte));
    // seriesFor returns null when the screen does not collect that sequence byte, so -1 stands for
    // "no series" in the expected column.
    QCOMPARE(s ? s->number : -1, series);
}

void TestDataCardLayout::recordAreas_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("firstBlock");
    QTest::addColumn<int>("lastBlock");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("sector11");
    // 4-block sectors give 3 blocks each, 16-block sectors 15; the last card ends with one block.
    QTest::newRow("0 first") << 0 << 1 << 24 << 254 << 25 * 3 + 8 * 15 << false;
    QTest::newRow("0 middle") << 0 << 2 << 4 << 254 << 30 * 3 + 8 * 15 << false;
    QTest::newRow("0 last") << 0 << 3 << 4 << 112 << 26 * 3 + 1 << false;
    QTest::newRow("3 first") << 3 << 1 << 48 << 254 << 20 * 3 + 8 * 15 << false;
    // Series 3 and 6 keep sector 11 on their last card. Blocks 4 to 100 cover sectors 1 to 24, 24
    // × 3 + 1 = 73 blocks, ending on block 0 of sector 25.
    QTest::newRow("3 last") << 3 << 3 << 4 << 100 << 24 * 3 + 1 << true;
    QTest::newRow("6 first") << 6 << 1 << 24 << 254 << 25 * 3 + 8 * 15 << false;
    QTest::newRow("6 fifth") << 6 << 5 << 4 << 254 << 30 * 3 + 8 * 15 << false;
    QTest::newRow("6 last") << 6 << 6 << 4 << 100 << 24 * 3 + 1 << true;
}

void TestDataCardLayout::recordAreas()
{
    QFETCH(int, series);
    QFETCH(int, card);
    QFETCH(int, firstBlock);
    QFETCH(int, lastBlock);
    QFETCH(int, blocks);
    QFETCH(bool, sector11);
    // seriesNumbered is dereferenced without a check, so every series number used in these rows
    // must exist.
    const QList<int> list = LockDataCard::recordBlocks(*seriesNumbered(series), card);
    QCOMPARE(list.first(), firstBlock);
    QCOMPARE(list.last(), lastBlock);
    QCOMPARE(int(list.size()), blocks);
    QCOMPARE(list.contains(MifareLayout::block(11, 0)), sector11);
    for (int block : list) {
        QVERIFY(block > 3); // never sector 0
        // The sector is worked out from the block the same way the card splits it: below block
        // 128, four blocks per sector; from block 128 on, 16 per sector starting at sector 32. For
        // example, block 254 is in sector 32 + 126 / 16 = 39, whose trailer must not be in the
        // list.
        QVERIFY(block != MifareLayout::trailerBlock(block < 128 ? block / 4 : 32 + (block - 128) / 16));
    }
}

void TestDataCardLayout::headerReadsOfSeries3And6()
{
    // Flattens the header read groups into one block list in read order, and collects the sectors
    // that a group opens explicitly, so order and opening can be compared separately.
    auto blocksOf = [](Screen screen, const Series& series) {
        QList<int> blocks;
        QList<int> opened;
        for (const HeaderGroup& g : firstCardHeaderReads(screen, series)) {
            if (g.openSector)
                opened.append(*g.openSector);
            blocks += g.blocks;
        }
        return std::pair(blocks, opened);
    };
    // Series 0 on the lock screen reads no header blocks at all.
    QVERIFY(firstCardHeaderReads(Screen::LockOpening, series0()).isEmpty());
    // Blocks 6, then 8-10, 12-14, 16-18 and 20-22: the data blocks of sectors 1 to 5, with only
    // block 6 taken from sector 1.
    const QList<int> common{6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22};
    const auto [access, accessOpened] = blocksOf(Screen::AccessControl, series6());
    QCOMPARE(access, common);
    // Sector 1 is not in the opened list, while sectors 2 to 5 each open with their group.
    QCOMPARE(accessOpened, (QList<int>{2, 3, 4, 5}));
    const auto [lock, lockOpened] = blocksOf(Screen::LockOpening, series3());
    // On the lock screen series 3 adds the three data blocks of each sector 6 to 11 after the
    // common ones, so the read ends on block 2 of sector 11.
    QCOMPARE(lock.size(), common.size() + 6 * 3); // sectors 6-11
    QCOMPARE(lock.last(), MifareLayout::block(11, 2));
    const auto [patrol, patrolOpened] = blocksOf(Screen::Patrol, series3());
    // The patrol screen reads two sectors further than the lock screen for the same series, and
    // the last sector it opens is 13.
    QCOMPARE(patrol.size(), common.size() + 8 * 3); // sectors 6-13
    QCOMPARE(patrolOpened.last(), 13);
}

void TestDataCardLayout::lockClock_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("series");
    QTest::addColumn<QByteArray>("block1");
    QTest::addColumn<QDateTime>("clock"); // invalid: the collection fails
    // The rows give only the first 8 bytes of header block 1; lockClock pads them with zeros. Each
    // row's last column is the time it must decode to, or an invalid time when decoding must fail.
    QTest::newRow("series 0") << Screen::LockOpening << 0 << bytes("0024050006143000")
                              << at(2024, 5, 6, 14, 30);
    QTest::newRow("series 3") << Screen::LockOpening << 3 << bytes("0300301406000524")
                              << at(2024, 5, 6, 14, 30);
    QTest::newRow("series 6") << Screen::AccessControl << 6 << bytes("0600592331001224")
                              << at(2024, 12, 31, 23, 59);
    QTest::newRow("month 0 is January")
        << Screen::LockOpening << 0 << bytes("0024000015080000") << at(2024, 1, 15, 8, 0);
    // A nibble above 9, an hour of 24 and an all-FF blank block must each fail.
    QTest::newRow("not BCD") << Screen::LockOpening << 0 << bytes("00240A0015080000") << QDateTime();
    QTest::newRow("hour 24") << Screen::LockOpening << 0 << bytes("0024050015240000") << QDateTime();
    QTest::newRow("blank") << Screen::LockOpening << 0 << QByteArray(16, char(0xFF)) << QDateTime();
}

void TestDataCardLayout::lockClock()
{
    QFETCH(Screen, screen);
    QFETCH(int, series);
    QFETCH(QByteArray, block1);
    QFETCH(QDateTime, clock);
    const Series& s = *seriesNumbered(series);
    // Pads the short row bytes to the 16-byte block that decodeLockClock reads.
    const auto decoded = decodeLockClock(screen, s, block1.leftJustified(16, '\0'));
    // A failed decode yields no value; value_or maps it to an invalid QDateTime so that it
    // compares equal to the invalid expected time.
    QCOMPARE(decoded.value_or(QDateTime()), clock);
    // For valid rows, writing the time into block 1 with encodeHeaderBlock and decoding it again
    // must return the same time for that series and screen.
    if (clock.isValid()) // the lock stand-in writes what the desk reads
        QCOMPARE(decodeLockClock(screen, s, encodeHeaderBlock(s, 1, clock)).value_or(QDateTime()), clock);
}

void TestDataCardLayout::records_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<quint32>("cardNo");
    QTest::addColumn<QDateTime>("opened"); // lock screen's date builder
    // Each row gives the record's start; records pads it with zeros to 16 bytes. The expected type
    // index and card number are what decodeRecord must return, and the opening time is built by
    // the lock screen's date builder.
    QTest::newRow("guest") << bytes("000A0B0C0D18050612223300000000") << false << 0 << 0x0A0B0C0Du
                           << at(2024, 5, 6, 18, 34, 51);
    QTest::newRow("patrol") << bytes("F50000000118050612223300000000") << false << 15 << 1u
                            << at(2024, 5, 6, 18, 34, 51);
    QTest::newRow("low nibble ignored")
        << bytes("3700000001180506000000") << false << 3 << 1u << at(2024, 5, 6, 0, 0, 0);
    // With card number 0 this row expects type index 15 even though its first byte does not start
    // with F.
    QTest::newRow("card number 0, index 0")
        << bytes("0900000000180506010203") << false << 15 << 0u << at(2024, 5, 6, 1, 2, 3);
    // A record is empty when byte 0 is FF or all four card-number bytes are FF; three FF bytes out
    // of four still make a real record.
    QTest::newRow("byte 0 FF") << bytes("FF0A0B0C0D180506010203") << true << 15 << 0x0A0B0C0Du << QDateTime();
    QTest::newRow("card number FFFFFFFF")
        << bytes("10FFFFFFFF180506010203") << true << 1 << 0xFFFFFFFFu << QDateTime();
    QTest::newRow("three of four FF")
        << bytes("10FFFFFF00180506010203") << false << 1 << 0xFFFFFF00u << at(2024, 5, 6, 1, 2, 3);
}

void TestDataCardLayout::records()
{
    QFETCH(QByteArray, block);
    QFETCH(bool, empty);
    QFETCH(int, typeIndex);
    QFETCH(quint32, cardNo);
    QFETCH(QDateTime, opened);
    const QByteArray full = block.leftJustified(16, '\0');
    QCOMPARE(isEmptyRecord(full), empty);
    if (empty)
        return;
    const RecordBytes r = decodeRecord(full);
    QCOMPARE(int(r.typeIndex), typeIndex);
    QCOMPARE(r.cardNo, cardNo);
    QCOMPARE(buildDate(Screen::LockOpening, r.year, r.month, r.day, r.hour, r.minute, r.second)
                 .value_or(QDateTime()),
             opened);
    // Encoding the decoded fields must give back the exact 16 padded bytes, including the low
    // nibble that decoding ignores.
    QCOMPARE(encodeRecord(r), full);
}

void TestDataCardLayout::addressBlock()
{
    LockAddress a;
    a.building = 2;
    a.floor = 10;
    a.roomIndex = 7;
    a.flags = {true, false, false, true, false};
    a.marker = 0xAA;
    // Per the formula in the trailing comment, 300 = 1 × 255 + 45, so bytes 11 and 12 hold 01 and
    // 2d.
    a.recordPointer = 300; // byte 11 x 255 + byte 12
    const QByteArray block = encodeAddress(a);
    // Building, floor and room index fill bytes 0 to 2 (02 0a 07). The five flags fill bytes 5 to
    // 9; in the expected hex, true is stored as 00 and false as 01. The marker fills byte 10.
    QCOMPARE(block.toHex(), QByteArray("020a0700000001010001aa012d000000"));
    // The round trip checks building, room index, flags and pointer; floor and marker are checked
    // only through the hex above.
    const LockAddress back = decodeAddress(block);
    QCOMPARE(back.building, a.building);
    QCOMPARE(back.roomIndex, a.roomIndex);
    QCOMPARE(back.flags, a.flags);
    QCOMPARE(back.recordPointer, 300);
}

void TestDataCardLayout::pickAmongIssueRows()
{
    using Stay = OpeningRecordStore::IssueStay;
    const QDateTime t = at(2024, 5, 2, 12, 0);
    // One row is taken whatever its stay.
    QCOMPARE(pickIssueRow({Stay{7, at(2023, 1, 1, 0, 0), at(2023, 1, 2, 0, 0)}}, t), 7);
    // No rows gives 0.
    QCOMPARE(pickIssueRow({}, t), 0);
    // Of several, the last whose stay strictly contains the time.
    const QList<Stay> three{Stay{1, at(2024, 5, 1, 0, 0), at(2024, 5, 3, 0, 0)},
                            Stay{2, at(2024, 5, 2, 12, 0), at(2024, 5, 4, 0, 0)},
                            Stay{3, at(2024, 5, 2, 0, 0), at(2024, 5, 2, 13, 0)}};
    // Stay 1 (1 May to 3 May) and stay 3 (2 May 00:00 to 13:00) both contain 12:00 on 2 May. Stay
    // 2 only starts at that moment, so it does not count, and the later match, 3, wins.
    QCOMPARE(pickIssueRow(three, t), 3);
    // Without stay 3 only stay 1 contains the time.
    QCOMPARE(pickIssueRow(three.mid(0, 2), t), 1);
    // Two rows whose stay begins exactly at the time: none strictly contains it, so the result is
    // 0 rather than either row.
    QCOMPARE(pickIssueRow(three.mid(1, 1) + three.mid(1, 1), t), 0); // at a check-in
}

QTEST_MAIN(TestDataCardLayout)
#include "TestDataCardLayout.moc"
