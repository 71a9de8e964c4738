// Collections of whole data-card sets written by the lock stand-in, on the emulated encoder: what is
// stored, matched and counted on each screen, the edge cases of the record scan and the date builder,
// wrong cards and faults, and clearing a card.

#include "RecordsDesk.h"
#include "config/TextIds.h"
#include "encoder/MifareLayout.h"
#include "records/RecordMatching.h"

#include <QTest>

using namespace DataCards;

Q_DECLARE_METATYPE(DataCards::Screen)
Q_DECLARE_METATYPE(DataCards::Code)
Q_DECLARE_METATYPE(LockDataCard::Opening)

namespace {

const QDateTime kLockTime = RecordsDesk::at(2024, 5, 6, 14, 30);

QList<Opening> someRecords(int count, quint32 seed = 7)
{
    return LockDataCard::randomRecords(count, seed, RecordsDesk::at(2024, 4, 20, 8, 0));
}

// Records of plain kinds only (no patrol cards), for the lock and access screens' full sets.
QList<StoredRow> expectedRows(const QList<Opening>& records, int lastIndex = -1)
{
    QList<StoredRow> rows;
    for (int i = 0; i < records.size() && (lastIndex < 0 || i <= lastIndex); ++i)
        rows.append(RecordsDesk::expectedRow(records[i], kLockTime));
    return rows;
}

// The rows stored for the records but those at the indexes missing.
QList<StoredRow> expectedRowsWithout(const QList<Opening>& records, const QList<int>& missing)
{
    QList<StoredRow> rows;
    for (int i = 0; i < records.size(); ++i)
        if (!missing.contains(i))
            rows.append(RecordsDesk::expectedRow(records[i], kLockTime));
    return rows;
}

// The index (from 1, as faults are armed) of the occurrence-th frame that matches, in the frame log.
int frameNumber(const QList<EncoderEngine::FrameRecord>& log, const QByteArray& frame, int occurrence = 1)
{
    for (int i = 0; i < log.size(); ++i)
        if (log[i].frame == frame && --occurrence == 0)
            return i + 1;
    return -1;
}

QByteArray readFrame(int block)
{
    return QByteArray::fromHex("0208") + char(block);
}

} // namespace

class TestCollection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeSets_data();
    void wholeSets();
    void patrolKeepsPatrolRecordsOverTwoRuns();
    void readsNoTrailerAndEveryRecordBlock();
    void recordScanEdges_data();
    void recordScanEdges();
    void datesOfRecords_data();
    void datesOfRecords();
    void hourTwentyFourEndsWithTheGeneralError();
    void guestRecordsMatchByTheRoomBox();
    void roomBoxIsMatchedAsText();
    void twoIssueRowsMatchByStrictStay_data();
    void twoIssueRowsMatchByStrictStay();
    void unknownLockAddress();
    void noBeforeTheSecondCardKeepsTheFirst();
    void wrongCardsAtTheWait_data();
    void wrongCardsAtTheWait();
    void wrongFirstCards_data();
    void wrongFirstCards();
    void faultsAtTheHeader_data();
    void faultsAtTheHeader();
    void refusedFirstCards_data();
    void refusedFirstCards();
    void cardTakenOffMidScan_data();
    void cardTakenOffMidScan();
    void faultWalk_data();
    void faultWalk();
    void secondPatrolCollectionStoresNothingTwice();
    void clearCardKeepsTheHeaderAndSector11();
    void clearCardCountsUnconfirmedWrites();
    void clearCardWhileWaitingForTheNextCard();
};

void TestCollection::wholeSets_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("records");
    QTest::addColumn<Code>("ending");
    QTest::addColumn<int>("cards");
    // A set that is not full ends at its empty final block (12); a full one normally (0).
    QTest::newRow("lock, series 0, 3 cards") << Screen::LockOpening << 0 << 420 << Code::FinalBlockEmpty << 3;
    QTest::newRow("lock, series 0, full") << Screen::LockOpening << 0 << 484 << Code::Completed << 3;
    QTest::newRow("lock, series 3") << Screen::LockOpening << 3 << 300 << Code::FinalBlockEmpty << 3;
    QTest::newRow("access, series 0") << Screen::AccessControl << 0 << 50 << Code::FinalBlockEmpty << 3;
    QTest::newRow("access, series 6, 6 cards")
        << Screen::AccessControl << 6 << 1050 << Code::FinalBlockEmpty << 6;
}

void TestCollection::wholeSets()
{
    QFETCH(Screen, screen);
    QFETCH(int, series);
    QFETCH(int, records);
    QFETCH(Code, ending);
    QFETCH(int, cards);
    RecordsDesk desk;
    const QList<Opening> written = someRecords(records);
    const auto set = desk.write(RecordsDesk::lockContents(series, written));
    QCOMPARE(int(set.cards.size()), cards);
    // Each guest card of the lock's room has its one issue record.
    QMap<qint64, int> issueRecords;
    for (const Opening& r : written)
        if (r.kindByte == 0 && r.cardNo != 0 && !issueRecords.contains(r.cardNo))
            issueRecords[r.cardNo] =
                desk.issueRecord(r.cardNo, 0, QStringLiteral("10105"), RecordsDesk::at(2024, 1, 1, 0, 0),
                                 RecordsDesk::at(2024, 1, 2, 0, 0));
    QVERIFY(issueRecords.size() > 5);
    QList<StoredRow> expected = expectedRows(written);
    for (StoredRow& row : expected)
        if (row.cardTypeId == 0)
            row.issueLogId = issueRecords.value(row.cardNo);
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);

    const Result result = desk.collect(screen, operatorSide);

    QCOMPARE(result.code, ending);
    QCOMPARE(result.series, series);
    QCOMPARE(result.cardsRead, cards);
    QCOMPARE(result.counted, records);
    QCOMPARE(operatorSide.questions.size(), cards - 1);
    QCOMPARE(operatorSide.lock, kLockTime);
    QCOMPARE(operatorSide.room, QStringLiteral("10105"));
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expected);
    QCOMPARE(result.stored, expected);
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 0);
    QCOMPARE(result.text, endingText(screen, ending, records));
    QVERIFY(result.signatureMatches);
}

void TestCollection::patrolKeepsPatrolRecordsOverTwoRuns()
{
    RecordsDesk desk;
    QList<StoredRow> expected;
    for (quint32 seed : {3u, 4u}) {
        const QList<Opening> written = someRecords(120, seed);
        const auto set = desk.write(RecordsDesk::lockContents(seed == 3 ? 0 : 3, written));
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        const Result result = desk.collect(Screen::Patrol, operatorSide);
        QCOMPARE(result.code, Code::FinalBlockEmpty);
        QCOMPARE(result.counted, 120); // every record is counted
        for (const Opening& r : written) {
            if (r.kindByte != kPatrolKindByte)
                continue;
            StoredRow row = RecordsDesk::expectedRow(r, kLockTime);
            row.cardTypeId = kPatrolCardType;
            row.cardType = cfg::cardTypes()[kPatrolCardType].card_name;
            expected.append(row);
        }
        const auto patrolRecords = std::count_if(
            written.begin(), written.end(), [](const Opening& r) { return r.kindByte == kPatrolKindByte; });
        QCOMPARE(result.stored.size(), qsizetype(patrolRecords));
    }
    QVERIFY(expected.size() > 5);
    QCOMPARE(desk.rows(QStringLiteral("unlock_log")), expected); // both runs, patrol cards only
    QCOMPARE(desk.count(QStringLiteral("tmp_unlock_log")), 0);
    EmptyCollectedTable(DataM(), Screen::Patrol);
    QCOMPARE(desk.count(QStringLiteral("unlock_log")), 0);
}

void TestCollection::readsNoTrailerAndEveryRecordBlock()
{
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(10)));
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);
    operatorSide.answers = {false}; // the first card only
    desk.engine.resetFrameLog();
    QCOMPARE(desk.collect(Screen::LockOpening, operatorSide).code, Code::Stopped);

    QSet<int> read;
    for (const auto& f : desk.engine.frameLog())
        if (f.frame.size() == 3 && quint8(f.frame[1]) == 0x08)
            read.insert(quint8(f.frame[2]));
    for (int sector = 0; sector < 40; ++sector)
        QVERIFY2(!read.contains(MifareLayout::trailerBlock(sector)), qPrintable(QString::number(sector)));
    // The 16-block sectors are read in full: sector 32 from block 128, sector 39 up to block 254.
    for (int block : {128, 142, 144, 240, 254})
        QVERIFY2(read.contains(block), qPrintable(QString::number(block)));
    // The first card of series 0 takes records from sector 6 on (after the address in sector 1).
    QVERIFY(!read.contains(MifareLayout::block(2, 0)));
    QVERIFY(read.contains(MifareLayout::block(6, 0)));
    QVERIFY(!read.contains(MifareLayout::block(11, 0)));
}

void TestCollection::recordScanEdges_data()
{
    QTest::addColumn<int>("card");
    QTest::addColumn<int>("emptiedBlock");
    QTest::addColumn<QList<int>>("missing"); // indexes of the records not stored
    // First card: an empty block ends its 4-block sector; the next sector is read.
    QTest::newRow("first card, sector 6 block 0 empty")
        << 1 << MifareLayout::block(6, 0) << QList<int>{0, 1, 2};
    QTest::newRow("first card, sector 7 block 1 empty") << 1 << MifareLayout::block(7, 1) << QList<int>{4, 5};
    // Later cards: an empty block is passed over and the sector goes on.
    QTest::newRow("second card, sector 1 block 1 empty") << 2 << MifareLayout::block(1, 1) << QList<int>{196};
    // A 16-block sector of the first card is passed over the same way.
    QTest::newRow("first card, sector 32 block 3 empty") << 1 << MifareLayout::block(32, 3) << QList<int>{78};
}

void TestCollection::recordScanEdges()
{
    QFETCH(int, card);
    QFETCH(int, emptiedBlock);
    QFETCH(QList<int>, missing);
    RecordsDesk desk;
    const QList<Opening> written = someRecords(260);
    auto set = desk.write(RecordsDesk::lockContents(0, written));
    set.cards[size_t(card - 1)].setRawBlock(emptiedBlock, QByteArray(16, char(0xFF)));
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);

    const Result result = desk.collect(Screen::LockOpening, operatorSide);

    QCOMPARE(result.code, Code::FinalBlockEmpty);
    const QList<StoredRow> expected = expectedRowsWithout(written, missing);
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expected);
    QCOMPARE(result.counted, int(expected.size()));
}

void TestCollection::datesOfRecords_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<Opening>("record");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<QDateTime>("stored");
    const QDateTime midnight = RecordsDesk::at(2024, 5, 1, 0, 0, 0);
    QTest::newRow("midnight kept") << Screen::LockOpening << Opening{0x10, 77, 24, 5, 1, 0, 0, 0} << 1
                                   << midnight;
    QTest::newRow("month 0 is January") << Screen::LockOpening << Opening{0x10, 77, 24, 0, 9, 8, 7, 6} << 1
                                        << RecordsDesk::at(2024, 1, 9, 8, 7, 6);
    QTest::newRow("month 13 and day 40 are 1")
        << Screen::LockOpening << Opening{0x10, 77, 24, 13, 40, 8, 7, 6} << 1
        << RecordsDesk::at(2024, 1, 1, 8, 7, 6);
    QTest::newRow("hour 25, minute 61 are 1") << Screen::LockOpening << Opening{0x10, 77, 24, 5, 2, 25, 61, 6}
                                              << 1 << RecordsDesk::at(2024, 5, 2, 1, 1, 6);
    QTest::newRow("lock screen: second 61 is 1")
        << Screen::LockOpening << Opening{0x10, 77, 24, 5, 2, 3, 4, 61} << 1
        << RecordsDesk::at(2024, 5, 2, 3, 4, 1);
    QTest::newRow("card number 0, kind byte 0: index 15")
        << Screen::LockOpening << Opening{0x00, 0, 24, 5, 2, 3, 4, 5} << 15
        << RecordsDesk::at(2024, 5, 2, 3, 4, 5);
    QTest::newRow("card number 0, kind byte 30: index 3")
        << Screen::AccessControl << Opening{0x30, 0, 24, 5, 2, 3, 4, 5} << 3
        << RecordsDesk::at(2024, 5, 2, 3, 4, 5);
}

void TestCollection::datesOfRecords()
{
    QFETCH(Screen, screen);
    QFETCH(Opening, record);
    QFETCH(int, typeId);
    QFETCH(QDateTime, stored);
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, {record}));
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);

    QCOMPARE(desk.collect(screen, operatorSide).code, Code::FinalBlockEmpty);

    const QList<StoredRow> rows = desk.rows(QStringLiteral("tmp_unlock_log"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].unlockTime, stored);
    QCOMPARE(rows[0].cardTypeId, typeId);
    QCOMPARE(rows[0].cardType, cfg::cardTypes()[size_t(typeId)].card_name);
}

void TestCollection::hourTwentyFourEndsWithTheGeneralError()
{
    struct Case
    {
        Screen screen;
        Opening bad;
    };
    const Case cases[] = {
        {Screen::LockOpening, {0x10, 5, 24, 5, 2, 24, 0, 0}},
        {Screen::LockOpening, {0x10, 5, 24, 2, 31, 8, 0, 0}},   // 31 February
        {Screen::AccessControl, {0x10, 5, 24, 5, 2, 8, 0, 61}}, // seconds left as they are
        {Screen::Patrol, {0xF5, 5, 24, 5, 2, 8, 60, 0}},
    };
    for (const Case& c : cases) {
        RecordsDesk desk;
        const QList<Opening> written{Opening::at(0xF5, 1, RecordsDesk::at(2024, 5, 1, 9, 0)),
                                     Opening::at(0xF5, 2, RecordsDesk::at(2024, 5, 1, 9, 5)), c.bad,
                                     Opening::at(0xF5, 3, RecordsDesk::at(2024, 5, 1, 9, 9))};
        const auto set = desk.write(RecordsDesk::lockContents(0, written));
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        const Result result = desk.collect(c.screen, operatorSide);
        QCOMPARE(result.code, Code::Failed);
        QCOMPARE(result.text, cfg::texts().state(RecordText::GetDataError));
        QVERIFY(result.inMessageBox);
        QVERIFY(!result.detail.isEmpty());
        const QString table =
            c.screen == Screen::Patrol ? QStringLiteral("unlock_log") : QStringLiteral("tmp_unlock_log");
        QCOMPARE(desk.rows(table).size(), 2); // the records before stay
        QCOMPARE(operatorSide.questions.size(), 0);
    }
}

void TestCollection::guestRecordsMatchByTheRoomBox()
{
    RecordsDesk desk;
    const quint32 serial = 0x0A0B0C0D;
    const int inRoomA =
        desk.issueRecord(serial, 0, QStringLiteral("10105"), RecordsDesk::at(2024, 5, 1, 12, 0),
                         RecordsDesk::at(2024, 5, 3, 12, 0));
    const int inRoomB =
        desk.issueRecord(serial, 0, QStringLiteral("10106"), RecordsDesk::at(2024, 5, 1, 12, 0),
                         RecordsDesk::at(2024, 5, 3, 12, 0));
    const int staff = desk.issueRecord(serial, 1, QStringLiteral("10106"), RecordsDesk::at(2024, 4, 1, 12, 0),
                                       RecordsDesk::at(2024, 6, 1, 12, 0));
    const QList<Opening> written{Opening::at(0x00, serial, RecordsDesk::at(2024, 5, 2, 9, 0)),
                                 Opening::at(0x10, serial, RecordsDesk::at(2024, 5, 2, 9, 5))};
    const auto set = desk.write(RecordsDesk::lockContents(0, written));

    // The lock's address puts 10105 in the room box.
    {
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        desk.collect(Screen::LockOpening, operatorSide);
        const auto rows = desk.rows(QStringLiteral("tmp_unlock_log"));
        QCOMPARE(rows.value(0).issueLogId, inRoomA);
        QCOMPARE(rows.value(1).issueLogId, staff); // other kinds match whatever the room
    }
    // A refused read of the address block is read again: the lock's address still names the room,
    // whatever the operator typed before Get Data.
    {
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        operatorSide.room = QStringLiteral("10106");
        desk.engine.resetFrameLog();
        ScriptedDesk dry(desk.engine);
        dry.answers = {false};
        desk.collect(Screen::LockOpening, dry);
        const int addressRead = frameNumber(desk.engine.frameLog(), readFrame(DataCards::kAddressBlock));
        QVERIFY(addressRead > 0);
        desk.engine.placeCard(set.cards.front());
        desk.engine.armFault({EncoderEngine::Fault::Kind::Status, 1}, addressRead);
        const Result result = desk.collect(Screen::LockOpening, operatorSide);
        QVERIFY(result.addressRead);
        const auto rows = desk.rows(QStringLiteral("tmp_unlock_log"));
        QCOMPARE(rows.value(0).roomNo, QStringLiteral("10105"));
        QCOMPARE(rows.value(0).issueLogId, inRoomA);
        QCOMPARE(rows.value(1).issueLogId, staff);
    }
    // The room box edited between the cards: the later records match by the new text.
    {
        QList<Opening> spread = someRecords(195); // fills the first card
        spread.append(Opening::at(0x00, serial, RecordsDesk::at(2024, 5, 2, 10, 0)));
        const auto twoCards = desk.write(RecordsDesk::lockContents(0, spread));
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(twoCards, operatorSide);
        operatorSide.afterStore = [&](int stored) {
            if (stored == 195)
                operatorSide.room = QStringLiteral("10106");
        };
        desk.collect(Screen::LockOpening, operatorSide);
        const auto rows = desk.rows(QStringLiteral("tmp_unlock_log"));
        QCOMPARE(rows.size(), 196);
        QCOMPARE(rows.last().roomNo, QStringLiteral("10106"));
        QCOMPARE(rows.last().issueLogId, inRoomB);
    }
}

void TestCollection::roomBoxIsMatchedAsText()
{
    RecordsDesk desk;
    const quint32 serial = 0x0A0B0C0E;
    const QString odd = QStringLiteral("10105' or '1'='1");
    const QDateTime in = RecordsDesk::at(2024, 5, 1, 12, 0);
    const QDateTime out = RecordsDesk::at(2024, 5, 3, 12, 0);
    const int oddRoom = desk.issueRecord(serial, 0, odd, in, out);
    desk.issueRecord(serial, 0, QStringLiteral("10105"), in, out);
    const QDateTime opened = RecordsDesk::at(2024, 5, 2, 9, 0);
    // Whatever the box holds is a room number, never part of the statement.
    QCOMPARE(matchIssueRecord(DataM(), 0, serial, odd, opened), oddRoom);
    QCOMPARE(matchIssueRecord(DataM(), 0, serial, QStringLiteral("x' or 1=1 --"), opened), 0);
}

void TestCollection::twoIssueRowsMatchByStrictStay_data()
{
    QTest::addColumn<QDateTime>("opened");
    QTest::addColumn<int>("row"); // 1 the first stay, 2 the second, 0 neither
    QTest::newRow("inside the first stay") << RecordsDesk::at(2024, 5, 1, 18, 0) << 1;
    QTest::newRow("inside the second stay") << RecordsDesk::at(2024, 5, 4, 18, 0) << 2;
    QTest::newRow("at a check-in") << RecordsDesk::at(2024, 5, 3, 14, 0) << 0;
    QTest::newRow("at a check-out") << RecordsDesk::at(2024, 5, 2, 12, 0) << 0;
    QTest::newRow("between the stays") << RecordsDesk::at(2024, 5, 2, 20, 0) << 0;
}

void TestCollection::twoIssueRowsMatchByStrictStay()
{
    QFETCH(QDateTime, opened);
    QFETCH(int, row);
    RecordsDesk desk;
    const quint32 serial = 0x0C000001;
    const int first = desk.issueRecord(serial, 4, QString(), RecordsDesk::at(2024, 5, 1, 14, 0),
                                       RecordsDesk::at(2024, 5, 2, 12, 0));
    const int second = desk.issueRecord(serial, 4, QString(), RecordsDesk::at(2024, 5, 3, 14, 0),
                                        RecordsDesk::at(2024, 5, 5, 12, 0));
    desk.issueRecord(serial + 1, 4, QString(), RecordsDesk::at(2024, 4, 1, 0, 0),
                     RecordsDesk::at(2024, 6, 1, 0, 0));
    const auto set = desk.write(RecordsDesk::lockContents(0, {Opening::at(0x40, serial, opened)}));
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);
    desk.collect(Screen::AccessControl, operatorSide);
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")).value(0).issueLogId, row == 1   ? first
                                                                              : row == 2 ? second
                                                                                         : 0);
}

void TestCollection::unknownLockAddress()
{
    RecordsDesk desk;
    LockDataCard::SetContents contents = RecordsDesk::lockContents(0, someRecords(5));
    contents.address.building = 9;
    const auto set = desk.write(contents);
    ScriptedDesk operatorSide(desk.engine);
    operatorSide.room = QStringLiteral("typed");
    desk.layOut(set, operatorSide);
    desk.collect(Screen::LockOpening, operatorSide);
    const auto rows = desk.rows(QStringLiteral("tmp_unlock_log"));
    QCOMPARE(rows.size(), 5);
    for (const StoredRow& r : rows) {
        QCOMPARE(r.roomId, 1);
        QCOMPARE(r.roomNo, QString());
    }
}

void TestCollection::noBeforeTheSecondCardKeepsTheFirst()
{
    for (Screen screen : {Screen::LockOpening, Screen::AccessControl}) {
        RecordsDesk desk;
        const QList<Opening> written = someRecords(230);
        const auto set = desk.write(RecordsDesk::lockContents(0, written));
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        operatorSide.answers = {false};
        const Result result = desk.collect(screen, operatorSide);
        QCOMPARE(result.code, Code::Stopped);
        QVERIFY(!result.inMessageBox);
        QCOMPARE(result.text, cfg::texts().state(RecordText::StoppedByOperator));
        QCOMPARE(operatorSide.questions.value(0),
                 cfg::texts().label(RecordText::QuestionTitle) + u'|' +
                     (screen == Screen::LockOpening
                          ? cfg::texts().state(RecordText::AskSecondCard)
                          : cfg::texts().state(RecordText::AskNextCard).arg(1).arg(2)));
        QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expectedRows(written, 194));
    }
}

void TestCollection::wrongCardsAtTheWait_data()
{
    QTest::addColumn<int>("cardAtWait"); // index into the cards laid out: 0 first card, ...
    QTest::addColumn<int>("atQuestion"); // the question it is laid at (2: before the second card)
    QTest::addColumn<Code>("ending");
    QTest::addColumn<int>("recordsKept");
    QTest::newRow("the first card again as the second") << 0 << 2 << Code::NotSecondCard << 195;
    QTest::newRow("the second card placed twice") << 1 << 3 << Code::NotThirdCard << 405;
    QTest::newRow("a card of series 3 as the second") << 10 << 2 << Code::NotSecondCard << 195;
}

void TestCollection::wrongCardsAtTheWait()
{
    QFETCH(int, cardAtWait);
    QFETCH(int, atQuestion);
    QFETCH(Code, ending);
    QFETCH(int, recordsKept);
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(420)));
    const auto other = desk.write(RecordsDesk::lockContents(3, someRecords(5)));
    ScriptedDesk operatorSide(desk.engine);
    desk.engine.placeCard(set.cards[0]);
    for (int card = 2; card <= 3; ++card) {
        const bool wrong = card == atQuestion;
        const int index = wrong ? cardAtWait : card - 1;
        operatorSide.nextCards.push_back(index == 10 ? other.cards[1] : set.cards[size_t(index)]);
        if (wrong)
            break;
    }
    // The wait goes on while the wrong card lies there, until the operator quits it.
    operatorSide.atWait = [](int ask) { return ask < 25 ? WaitRequest::KeepWaiting : WaitRequest::Quit; };

    const Result result = desk.collect(Screen::LockOpening, operatorSide);

    QCOMPARE(operatorSide.waitAsks, 25);
    QCOMPARE(result.code, ending);
    QVERIFY(result.inMessageBox);
    QCOMPARE(result.text, cfg::texts().state(ending == Code::NotSecondCard ? 53 : 54));
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")).size(), recordsKept);
}

void TestCollection::wrongFirstCards_data()
{
    QTest::addColumn<Screen>("screen");
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("card");
    QTest::addColumn<Code>("ending");
    QTest::newRow("lock: second card first") << Screen::LockOpening << 0 << 2 << Code::NotFirstCard;
    QTest::newRow("lock: series 6 is taken as series 3")
        << Screen::LockOpening << 6 << 1 << Code::NotFirstCard;
    QTest::newRow("access: series 3 is taken as series 6")
        << Screen::AccessControl << 3 << 1 << Code::NotFirstCard;
    QTest::newRow("patrol: series 6 is not collected")
        << Screen::Patrol << 6 << 1 << Code::SeriesNotCollected;
    QTest::newRow("patrol: series 3 second card") << Screen::Patrol << 3 << 2 << Code::SeriesNotCollected;
}

void TestCollection::wrongFirstCards()
{
    QFETCH(Screen, screen);
    QFETCH(int, series);
    QFETCH(int, card);
    QFETCH(Code, ending);
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(series, someRecords(5)));
    desk.engine.placeCard(set.cards[size_t(card - 1)]);
    ScriptedDesk operatorSide(desk.engine);
    const Result result = desk.collect(screen, operatorSide);
    QCOMPARE(result.code, ending);
    QCOMPARE(result.text.isEmpty(), ending == Code::SeriesNotCollected);
    QCOMPARE(result.counted, 0);
    QCOMPARE(operatorSide.room, QString()); // the header was never read
}

// A lost, garbled or refused reply anywhere in the header is read again: the set is read whole.
void TestCollection::faultsAtTheHeader_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("occurrence");
    const QByteArray request = QByteArray::fromHex("020252");
    const QByteArray authenticate = QByteArray::fromHex("0405600104");
    QTest::newRow("first select not answered") << QStringLiteral("drop") << request << 1;
    QTest::newRow("authentication refused") << QStringLiteral("status 1") << authenticate << 3;
    QTest::newRow("block 1 refused") << QStringLiteral("status 1") << readFrame(1) << 1;
    QTest::newRow("signature garbled") << QStringLiteral("garbage") << readFrame(2) << 1;
    QTest::newRow("lock address lost") << QStringLiteral("drop") << readFrame(5) << 1;
}

void TestCollection::faultsAtTheHeader()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, frame);
    QFETCH(int, occurrence);
    RecordsDesk desk;
    const QList<Opening> written = someRecords(30);
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    // A run without the fault names the frame; the second run strikes it.
    desk.engine.placeCard(set.cards[0]);
    desk.engine.resetFrameLog();
    ScriptedDesk dry(desk.engine);
    dry.answers = {false};
    desk.collect(Screen::LockOpening, dry);
    const int n = frameNumber(desk.engine.frameLog(), frame, occurrence);
    QVERIFY(n > 0);
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);
    QVERIFY(desk.control(QStringLiteral("fault %1 at %2").arg(fault).arg(n)).startsWith(QLatin1String("ok")));
    const Result result = desk.collect(Screen::LockOpening, operatorSide);
    QCOMPARE(result.code, Code::FinalBlockEmpty);
    QCOMPARE(operatorSide.room, QStringLiteral("10105"));
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expectedRows(written));
}

// Without a card, or with a card that carries no data-card header, nothing is read or stored.
void TestCollection::refusedFirstCards_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<Code>("ending");
    QTest::newRow("no card") << QString() << Code::HeaderUnreadable;
    QTest::newRow("factory card") << QStringLiteral("place factory4k uid=0A0B0C0D") << Code::NotADataCard;
    QTest::newRow("blank card of this installation")
        << QStringLiteral("place blank uid=0A0B0C0E") << Code::NotADataCard;
    // Another installation's blank card: its site byte differs, its sector 0 is as the factory left it.
    QTest::newRow("blank card of another installation")
        << QStringLiteral("ident 1200|place blank uid=0A0B0C0F|ident 4D00") << Code::NotADataCard;
}

void TestCollection::refusedFirstCards()
{
    QFETCH(QString, card);
    QFETCH(Code, ending);
    for (Screen screen : {Screen::LockOpening, Screen::AccessControl, Screen::Patrol}) {
        RecordsDesk desk;
        desk.engine.removeCard();
        for (const QString& line : card.split(u'|', Qt::SkipEmptyParts))
            QVERIFY2(desk.control(line).startsWith(QLatin1String("ok")), qPrintable(line));
        ScriptedDesk operatorSide(desk.engine);
        const Result result = desk.collect(screen, operatorSide);
        QCOMPARE(result.code, ending);
        QVERIFY(result.inMessageBox);
        if (screen == Screen::LockOpening)
            QCOMPARE(result.text, cfg::texts().state(RecordText::CardUnreadable));
        QCOMPARE(result.counted, 0);
        QVERIFY(operatorSide.questions.isEmpty());
        QCOMPARE(desk.count(QStringLiteral("tmp_unlock_log")), 0);
        QCOMPARE(desk.count(QStringLiteral("unlock_log")), 0);
    }
}

// A card taken off in the middle of its reading is awaited; put back, it is read on from the first
// block not read, and nothing is stored twice. Not put back, the collection ends naming what it did
// not read and keeps what it read.
void TestCollection::cardTakenOffMidScan_data()
{
    QTest::addColumn<int>("afterStored");  // the card leaves after this many records were stored
    QTest::addColumn<int>("putBackAtAsk"); // 0: never
    QTest::addColumn<bool>("otherCardMeanwhile");
    QTest::newRow("card 2, put back at once") << 300 << 1 << false;
    QTest::newRow("card 2, put back after 2 s") << 300 << 20 << false;
    QTest::newRow("card 2, another card laid first") << 300 << 15 << true;
    QTest::newRow("card 1, put back") << 40 << 5 << false;
    QTest::newRow("card 3, put back") << 410 << 5 << false;
    QTest::newRow("card 2, not put back") << 300 << 0 << false;
    QTest::newRow("card 1, not put back") << 40 << 0 << true;
}

void TestCollection::cardTakenOffMidScan()
{
    QFETCH(int, afterStored);
    QFETCH(int, putBackAtAsk);
    QFETCH(bool, otherCardMeanwhile);
    RecordsDesk desk;
    const QList<Opening> written = someRecords(420);
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    auto otherContents = RecordsDesk::lockContents(3, someRecords(5));
    otherContents.firstUid = 0x0BE70001;
    const auto other = desk.write(otherContents);
    ScriptedDesk operatorSide(desk.engine);
    desk.layOut(set, operatorSide);
    operatorSide.putBackAtAsk = putBackAtAsk;
    operatorSide.afterStore = [&](int stored) {
        if (stored != afterStored)
            return;
        desk.engine.removeCard();
        if (otherCardMeanwhile) {
            // Laid on the encoder instead, then taken off again; the card that left stays "last removed".
            const MifareClassic gone = *desk.engine.lastRemovedCard();
            desk.engine.placeCard(other.cards[0]);
            desk.clock.callLater(1000, [&desk, gone] {
                desk.engine.placeCard(gone);
                desk.engine.removeCard();
            });
        }
    };
    const int leaving = set.placements[afterStored - 1].card;

    const Result result = desk.collect(Screen::LockOpening, operatorSide, 5);

    QCOMPARE(operatorSide.awayCards, QList<int>{leaving});
    QCOMPARE(operatorSide.otherCards.size(), otherCardMeanwhile ? 1 : 0);
    const QList<StoredRow> rows = desk.rows(QStringLiteral("tmp_unlock_log"));
    if (putBackAtAsk > 0) {
        QCOMPARE(result.code, Code::FinalBlockEmpty);
        QCOMPARE(rows, expectedRows(written));
        QVERIFY(result.notRead.isEmpty());
        return;
    }
    QCOMPARE(result.code, Code::RecordsNotRead);
    QVERIFY(result.inMessageBox);
    QCOMPARE(rows, expectedRows(written, afterStored - 1));
    // The card that left: the blocks from the one after its last record read; the later cards whole.
    QVERIFY(!result.notRead.isEmpty());
    const UnreadBlocks& gone = result.notRead.first();
    QCOMPARE(gone.card, leaving);
    QCOMPARE(gone.uid, QByteArray::fromHex(QByteArray::number(0xDA7A0001 + leaving - 1, 16)));
    const QList<int> blocks = LockDataCard::recordBlocks(series0(), leaving);
    const int lastRead = set.placements[afterStored - 1].block;
    QCOMPARE(gone.blocks.first(), blocks[blocks.indexOf(lastRead) + 1]);
    for (qsizetype i = afterStored; i < written.size(); ++i)
        if (set.placements[i].card == leaving)
            QVERIFY(gone.blocks.contains(set.placements[i].block));
    QCOMPARE(result.notRead.size(), 1 + 3 - leaving);
    for (qsizetype k = 1; k < result.notRead.size(); ++k) {
        QCOMPARE(result.notRead[k].card, leaving + int(k));
        QVERIFY(result.notRead[k].wholeCard);
    }
    QVERIFY(result.text.contains(blockRanges(gone.blocks)));
    // The text names the card first: what the entry says before the serial, in either language.
    const QString namingTheCard =
        cfg::texts().state(RecordText::BlocksNotRead).arg(leaving).section(u'%', 0, 0);
    QVERIFY2(result.text.startsWith(namingTheCard), qPrintable(result.text));
}

// Every frame of a three-card collection struck in turn, one fault at a time. The rule: every record
// on the cards is stored exactly once, or the collection does not end normally; once the first
// card's serial is known, a card gone for good ends with RecordsNotRead, and every record outside
// the blocks it names is stored. Nothing is ever stored twice.
void TestCollection::faultWalk_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("putBack");
    QTest::addColumn<bool>("transient"); // the set is always read whole
    QTest::addColumn<int>("suiteStride");
    QTest::newRow("lost reply") << QStringLiteral("drop") << false << true << 41;
    QTest::newRow("garbled reply") << QStringLiteral("garbage") << false << true << 41;
    QTest::newRow("refused") << QStringLiteral("status 1") << false << true << 41;
    QTest::newRow("pulled and put back") << QStringLiteral("pull-after") << true << true << 41;
    QTest::newRow("pulled, not put back") << QStringLiteral("pull-after") << false << false << 41;
    // The card leaving in the middle of a command: mostly the cases above again, walked more sparsely.
    QTest::newRow("pulled with the reply lost, put back")
        << QStringLiteral("drop-pull") << true << true << 123;
    QTest::newRow("pulled with the reply lost, not put back")
        << QStringLiteral("drop-pull") << false << false << 123;
}

void TestCollection::faultWalk()
{
    QFETCH(QString, fault);
    QFETCH(bool, putBack);
    QFETCH(bool, transient);
    QFETCH(int, suiteStride);
    RecordsDesk desk;
    const QList<Opening> written = someRecords(420);
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    const QList<StoredRow> expected = expectedRows(written);
    TForm_Com& com = TForm_Com::instance();
    // A thousand collections: the test's database need not reach the disk at each commit.
    desk.exec(QStringLiteral("PRAGMA synchronous=OFF"));

    auto collect = [&](int faultAt, ScriptedDesk& operatorSide) -> Result {
        desk.layOut(set, operatorSide);
        operatorSide.putBackAtAsk = putBack ? 3 : 0;
        operatorSide.atWait = [&](int ask) {
            if (putBack && !desk.engine.card() && desk.engine.lastRemovedCard())
                desk.engine.placeCard(*desk.engine.lastRemovedCard());
            return ask > 40 ? WaitRequest::Quit : WaitRequest::KeepWaiting;
        };
        com.open();
        PrepareEncoder(com);
        desk.engine.resetFrameLog();
        if (faultAt > 0 && !desk.control(QStringLiteral("fault %1 at %2").arg(fault).arg(faultAt))
                                .startsWith(QLatin1String("ok")))
            qFatal("the fault is not armed");
        const Result result = Collect(com, DataM(), operatorSide, Request{Screen::LockOpening, 2});
        com.close();
        return result;
    };

    ScriptedDesk dry(desk.engine);
    QCOMPARE(collect(0, dry).code, Code::FinalBlockEmpty);
    const QList<EncoderEngine::FrameRecord> log = desk.engine.frameLog();
    const int frames = desk.engine.frameCount();
    QVERIFY(frames > 500 && frames <= log.size());
    // Before the first card's serial is known (its select answered) there is no card to wait for.
    const int serialKnown = frameNumber(log, QByteArray::fromHex("0104"));

    // Every frame takes minutes per fault: the suite strikes every suiteStride-th frame, each
    // fault from its own offset; TOLVANE_FAULT_WALK_STRIDE=1 walks them all.
    const int stride = std::max(1, qEnvironmentVariableIntValue("TOLVANE_FAULT_WALK_STRIDE"));
    const int step = qEnvironmentVariableIsSet("TOLVANE_FAULT_WALK_STRIDE") ? stride : suiteStride;
    for (int k = 1 + int(qHash(QString::fromLatin1(QTest::currentDataTag())) % uint(step)); k <= frames;
         k += step) {
        ScriptedDesk operatorSide(desk.engine);
        const Result result = collect(k, operatorSide);
        const QList<StoredRow> rows = desk.rows(QStringLiteral("tmp_unlock_log"));
        const QString where = QStringLiteral("%1 at frame %2 (%3): code %4")
                                  .arg(fault)
                                  .arg(k)
                                  .arg(QString::fromLatin1(log[k - 1].frame.toHex(' ')))
                                  .arg(int(result.code));
        const bool normal = result.code == Code::FinalBlockEmpty || result.code == Code::Completed;
        if (normal || (transient && k > serialKnown)) {
            QVERIFY2(normal, qPrintable(where));
            QVERIFY2(rows == expected, qPrintable(where));
            continue;
        }
        // A card of the set gone for good ends with the status that names what was not read.
        if (k > serialKnown)
            QVERIFY2(result.code == Code::RecordsNotRead, qPrintable(where));
        QSet<int> unread; // record indexes in the blocks named; all when not even the series was read
        for (qsizetype i = 0; i < written.size() && result.series < 0; ++i)
            unread.insert(int(i));
        for (qsizetype i = 0; i < written.size(); ++i)
            for (const UnreadBlocks& u : result.notRead)
                if (u.card == set.placements[i].card &&
                    (u.wholeCard || u.blocks.contains(set.placements[i].block)))
                    unread.insert(int(i));
        qsizetype next = 0; // rows are a prefix-ordered subset of the records, none twice
        for (qsizetype i = 0; i < written.size(); ++i) {
            const bool stored = next < rows.size() && rows[next] == expected[i];
            if (stored)
                ++next;
            if (result.code == Code::RecordsNotRead && !unread.contains(int(i)))
                QVERIFY2(stored, qPrintable(where + QStringLiteral(", record %1 missing").arg(i)));
        }
        QVERIFY2(next == rows.size(), qPrintable(where + QStringLiteral(": a row stored twice or unknown")));
    }
}

// A second collection of the same patrol set stores nothing again; the records are still counted.
void TestCollection::secondPatrolCollectionStoresNothingTwice()
{
    RecordsDesk desk;
    const QList<Opening> written = someRecords(120, 3);
    const auto set = desk.write(RecordsDesk::lockContents(0, written));
    const auto patrol = std::count_if(written.begin(), written.end(),
                                      [](const Opening& r) { return r.kindByte == kPatrolKindByte; });
    QVERIFY(patrol > 5);
    for (int run = 1; run <= 2; ++run) {
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        const Result result = desk.collect(Screen::Patrol, operatorSide);
        QCOMPARE(result.code, Code::FinalBlockEmpty);
        QCOMPARE(result.counted, 120);
        QCOMPARE(result.stored.size(), run == 1 ? patrol : 0);
        QCOMPARE(result.alreadyStored, run == 1 ? 0 : int(patrol));
        QCOMPARE(desk.count(QStringLiteral("unlock_log")), int(patrol));
    }
    // The lock screen empties its table first: a second run lists the set once.
    for (int run = 1; run <= 2; ++run) {
        ScriptedDesk operatorSide(desk.engine);
        desk.layOut(set, operatorSide);
        QCOMPARE(desk.collect(Screen::LockOpening, operatorSide).code, Code::FinalBlockEmpty);
        QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expectedRows(written));
    }
}

void TestCollection::clearCardKeepsTheHeaderAndSector11()
{
    RecordsDesk desk;
    const auto set =
        desk.write(RecordsDesk::lockContents(3, someRecords(463))); // full: sector 11 of the last card too
    const MifareClassic before = set.cards[2];
    desk.engine.placeCard(before);
    TForm_Com& com = TForm_Com::instance();
    com.open();
    PrepareEncoder(com);
    desk.engine.resetFrameLog();
    const ClearResult result = ClearCard(com);
    com.close();

    QCOMPARE(result.notCleared, 0);
    QCOMPARE(result.blocks, 30 * 3 + 8 * 15);
    const MifareClassic& after = *desk.engine.card();
    const QByteArray cleared(16, char(0xFF));
    for (int sector = 0; sector < 40; ++sector) {
        for (int index = 0; index < MifareLayout::blocksInSector(sector); ++index) {
            const int block = MifareLayout::block(sector, index);
            const bool kept = sector == 0 || sector == 11 || block == MifareLayout::trailerBlock(sector);
            QVERIFY2(after.rawBlock(block) == (kept ? before.rawBlock(block) : cleared),
                     qPrintable(QStringLiteral("block %1").arg(block)));
        }
    }
    QVERIFY(before.rawBlock(MifareLayout::block(11, 0)) != cleared); // sector 11 held records
    for (const auto& f : desk.engine.frameLog())
        if (f.frame.size() > 2 && quint8(f.frame[1]) == 0x09)
            QVERIFY(!MifareClassic::isTrailer(quint8(f.frame[2])));
}

void TestCollection::clearCardCountsUnconfirmedWrites()
{
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(20)));
    TForm_Com& com = TForm_Com::instance();
    struct Case
    {
        const char* fault;
        int atFrame; // the frame from the start of the clear
        int notCleared;
    };
    // Frames: select (3), then per sector the factory keys and the authentication (3) and its writes.
    const Case cases[] = {
        {"status 1", 3 + 3 + 2, 1},     // the second write of sector 1 refused
        {"drop", 3 + 3 + 1, 1},         // the first write of sector 1 unanswered
        {"pull-after", 3 + 3 + 3, 207}, // the card gone after the third write: 210 - 3 blocks left
    };
    for (const Case& c : cases) {
        desk.engine.placeCard(set.cards[1]);
        com.open();
        PrepareEncoder(com);
        QVERIFY(desk.control(QStringLiteral("fault %1 at %2").arg(QLatin1String(c.fault)).arg(c.atFrame))
                    .startsWith(QLatin1String("ok")));
        const ClearResult result = ClearCard(com);
        com.close();
        QCOMPARE(result.notCleared, c.notCleared);
        QCOMPARE(clearedText(result),
                 cfg::texts().state(RecordText::BlocksNotCleared) + QString::number(c.notCleared));
    }
    QCOMPARE(clearedText(ClearResult{210, 0}), cfg::texts().state(RecordText::CardCleared));
}

void TestCollection::clearCardWhileWaitingForTheNextCard()
{
    RecordsDesk desk;
    const auto set = desk.write(RecordsDesk::lockContents(0, someRecords(30)));
    ScriptedDesk operatorSide(desk.engine);
    desk.engine.placeCard(set.cards[0]);
    // At the wait for card 2 the operator clears card 1, which still lies there, then lays card 2.
    std::optional<MifareClassic> cleared;
    operatorSide.atWait = [&](int ask) {
        if (ask == 1)
            return WaitRequest::ClearCard;
        if (ask == 3) {
            cleared = *desk.engine.card();
            desk.engine.placeCard(set.cards[1]);
        }
        if (ask == 6)
            desk.engine.placeCard(set.cards[2]);
        return WaitRequest::KeepWaiting;
    };
    const Result result = desk.collect(Screen::LockOpening, operatorSide);
    QCOMPARE(result.code, Code::FinalBlockEmpty);
    QCOMPARE(result.counted, 30);
    QCOMPARE(operatorSide.clearResults.size(), 1);
    QCOMPARE(operatorSide.clearResults[0].notCleared, 0);
    QVERIFY(cleared);
    QCOMPARE(cleared->rawBlock(MifareLayout::block(6, 0)), QByteArray(16, char(0xFF)));
    QCOMPARE(cleared->rawBlock(DataCards::kSequenceBlock), set.cards[0].rawBlock(DataCards::kSequenceBlock));
    QCOMPARE(desk.rows(QStringLiteral("tmp_unlock_log")), expectedRows(someRecords(30)));
}

QTEST_MAIN(TestCollection)
#include "TestCollection.moc"
