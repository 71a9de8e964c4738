/*
 * Checks how TCard lays out its card image and reads it back. It covers the kind and status bytes,
 * start and end times, room and auxiliary bytes, the date corrections applied on decoding, the
 * special and power kinds, and the bit and digit helpers. init runs before each test and resets
 * the shared system settings and card-type table, so values one test writes into cfg::sys() or
 * cfg::cardTypes() never reach the next. Bytes are set and checked through D and E and compared
 * against literal lists.
 */
#include "TestDir.h"
#include "card/TCard.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "platform/WallClock.h"

#include <QTest>

class TestCardLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void guestCardExample();
    void kindBytes_data();
    void kindBytes();
    void lossFlagAndAuthorizationKey();
    void wallClockTimes();
    void decodeKinds_data();
    void decodeKinds();
    void decodeCorrectionsAndPowerCards();
    void decodeRefusesImpossibleDates();
    void timeWindowSettingCard();
    void helpers();
};

void TestCardLayout::init()
{
    cfg::sys() = SysSettings{};
    // These three site-code bytes come back twice in D(18)..D(23) for kind 12 in
    // lossFlagAndAuthorizationKey.
    cfg::sys().sys_sqcode = {0x12, 0x34, 0x56, 0};
    // An empty type table means kind names and status bytes come only from what a test puts there.
    cfg::cardTypes() = {};
}

void TestCardLayout::guestCardExample()
{
    TCard card;
    card.Clear();
    card.kind = 0;
    card.PlaceInRoom("203", RoomAddress{1, 2, 3, 4});
    card.doorByte = 0x05;
    card.start = WallClock::at(QDate(2024, 5, 6), QTime(14, 30));
    card.end = WallClock::at(QDate(2024, 5, 8), QTime(12, 0));
    card.Encode();
    card.EncodeAux();
    // Expected D(3)..D(16): start as 24, 5, 6, 14, 30 (year within the century, month, day, hour,
    // minute), the end in the same order, then the first three RoomAddress values and the door
    // byte 5.
    const QList<int> d{24, 5, 6, 14, 30, 24, 5, 8, 12, 0, 1, 2, 3, 5};
    for (int i = 0; i < d.size(); ++i)
        QCOMPARE(int(card.D(3 + i)), d[i]);
    // The fourth RoomAddress value, 4, is not in the byte list above; it ends up in roomCardCount.
    QCOMPARE(card.roomCardCount, 4);
    QCOMPARE(card.E(1), quint8(1));
    QCOMPARE(card.E(4), quint8(1));
    QCOMPARE(card.E(5), quint8(2));
    // aux[5..9] hold the room number zero-padded to five ASCII digits, so "203" becomes "00203".
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&card.aux[5]), 5), QByteArray("00203"));
    // aux keeps the end time in BCD (24 becomes 0x24, 12 becomes 0x12), unlike the plain binary
    // values in D.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&card.aux[11]), 5), QByteArray::fromHex("2405081200"));
    // Encode and EncodeAux leave D(18)..D(32) at zero for this guest card.
    for (int i = 18; i <= 32; ++i)
        QCOMPARE(card.D(i), quint8(0));
}

void TestCardLayout::kindBytes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("cardType");
    QTest::addColumn<int>("cardStatus");
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("byte2");
    for (int k = 0; k <= 14; ++k)
        QTest::addRow("kind %d", k) << k << 3 << 0x20 + k << ((16 * k + 3) & 0xFF) << 0x20 + k;
    // Both values overflow a byte and are truncated: (16 * 15 + 0x1FF) & 0xFF = 751 & 0xFF = 0xEF,
    // and 0x120 becomes 0x20.
    QTest::newRow("card_type wraps") << 15 << 0x1FF << 0x120 << 0xEF << 0x20;
    // Kinds 18 to 21 get fixed byte1 values whatever card_type holds, with byte2 left at 0.
    QTest::newRow("18 patrol") << 18 << 7 << 0 << 0xF5 << 0;
    QTest::newRow("19") << 19 << 7 << 0 << 0xF4 << 0;
    QTest::newRow("20") << 20 << 7 << 0 << 0xF6 << 0;
    QTest::newRow("21") << 21 << 7 << 0 << 0xFC << 0;
}

void TestCardLayout::kindBytes()
{
    QFETCH(int, kind);
    QFETCH(int, cardType);
    QFETCH(int, cardStatus);
    QFETCH(int, byte1);
    QFETCH(int, byte2);
    cfg::cardTypes()[size_t(kind)].card_type = cardType;
    cfg::cardTypes()[size_t(kind)].card_status = cardStatus;
    cfg::cardTypes()[size_t(kind)].card_name = "kind name";
    TCard card;
    card.Clear();
    card.kind = kind;
    card.EncodeKind();
    QCOMPARE(int(card.D(1)), byte1);
    QCOMPARE(int(card.D(2)), byte2);
    QCOMPARE(card.kindName, QStringLiteral("kind name"));
}

void TestCardLayout::lossFlagAndAuthorizationKey()
{
    cfg::cardTypes()[0].card_status = 0x21;
    TCard card;
    card.Clear();
    card.loss = 1;
    card.EncodeKind();
    // The loss flag sets the top bit over the kind-0 status: 0x21 becomes 0xA1.
    QCOMPARE(card.D(2), quint8(0xA1));
    card.Clear();
    card.kind = 12;
    card.EncodeKind();
    // Kind 12 writes the three site-code bytes twice into D(18)..D(23).
    const QList<int> key{0x12, 0x34, 0x56, 0x12, 0x34, 0x56};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(card.D(18 + i)), key[i]);
    card.Clear();
    card.kind = 11;
    card.EncodeKind();
    // Kind 11 writes no such key, so those six bytes stay zero.
    for (int i = 18; i <= 23; ++i)
        QCOMPARE(card.D(i), quint8(0));
}

void TestCardLayout::wallClockTimes()
{
    // 2024-03-10 02:30 does not exist where clocks go forward that night (America/New_York), and
    // 2024-11-03 01:30 happens twice there: the card holds the reading, whatever the desk's zone.
    TCard card;
    card.image.fill(0);
    // D(1) and D(2) are kind 0 with status 0x20. They are followed by start 24-3-10 02:30 and end
    // 24-11-3 01:30.
    const QList<int> bytes{0x00, 0x20, 24, 3, 10, 2, 30, 24, 11, 3, 1, 30};
    for (int i = 0; i < bytes.size(); ++i)
        card.D(1 + i) = quint8(bytes[i]);
    card.Decode();
    QCOMPARE(card.start.date(), QDate(2024, 3, 10));
    QCOMPARE(card.start.time(), QTime(2, 30));
    QCOMPARE(card.end.time(), QTime(1, 30));
    // Arithmetic on readings never skips or repeats an hour.
    QCOMPARE(card.start.addSecs(-2 * 3600).time(), QTime(0, 30));
    QCOMPARE(card.start.addDays(1).time(), QTime(2, 30));
    // 10 March to 3 November is 238 days, and 02:30 to 01:30 takes one hour off. No
    // daylight-saving hour is added or removed.
    QCOMPARE(card.start.secsTo(card.end), qint64(238) * 86400 - 3600);
    // Encoding writes the reading back unchanged.
    TCard again;
    again.start = card.start;
    again.end = card.end;
    again.EncodeTimes();
    // bytes[i - 1] is the value written to D(i), so D(3)..D(12) are compared with the ten time
    // bytes.
    for (int i = 3; i <= 12; ++i)
        QCOMPARE(int(again.D(i)), bytes[i - 1]);
}

void TestCardLayout::decodeKinds_data()
{
    QTest::addColumn<int>("byte1");
    QTest::addColumn<int>("kind");
    QTest::newRow("F4") << 0xF4 << 19;
    QTest::newRow("F5") << 0xF5 << 18;
    QTest::newRow("F6") << 0xF6 << 20;
    QTest::newRow("F7") << 0xF7 << 15;
    QTest::newRow("FC") << 0xFC << 21;
    QTest::newRow("guest") << 0x03 << 0;
    QTest::newRow("gate") << 0xE0 << 14;
}

void TestCardLayout::decodeKinds()
{
    QFETCH(int, byte1);
    QFETCH(int, kind);
    TCard card;
    card.Clear();
    card.D(1) = quint8(byte1);
    card.D(3) = 24;
    card.D(4) = 5;
    card.D(5) = 6;
    card.Decode();
    QCOMPARE(card.kind, kind);
    // subCode keeps the low nibble of byte1; the kind comes from the whole byte, for example 0xE0
    // gives 14 and 0x03 gives 0.
    QCOMPARE(int(card.subCode), byte1 & 0x0F);
}

void TestCardLayout::decodeCorrectionsAndPowerCards()
{
    TCard card;
    card.Clear();
    // month 0 -> January, day 0 -> 1, hour 24 -> 1, minute 60 -> 1; day 31 in April -> 1
    const QList<int> bytes{0x00, 0x05, 24, 0, 0, 24, 60, 24, 4, 31, 23, 59, 9, 8, 7, 6, 5};
    for (int i = 0; i < bytes.size(); ++i)
        card.D(1 + i) = quint8(bytes[i]);
    card.Decode();
    QCOMPARE(card.start, WallClock::at(QDate(2024, 1, 1), QTime(1, 1)));
    QCOMPARE(card.end, WallClock::at(QDate(2024, 4, 1), QTime(23, 59)));
    // flags takes D(2), building takes D(13) and workArea takes D(17). D(14)..D(16) are not
    // checked here.
    QCOMPARE(card.flags, quint8(5));
    QCOMPARE(card.building, quint8(9));
    QCOMPARE(card.workArea, quint8(5));

    // With year byte 40 and the date 1 January at 01:00, byte1 values 0x00, 0x30 and 0x50 decode
    // as kinds 113 to 115. The value 0x40 still decodes as ordinary kind 4.
    const QList<std::pair<int, int>> power{{0x00, 113}, {0x30, 114}, {0x50, 115}, {0x40, 4}};
    for (const auto& [b1, kind] : power) {
        card.Clear();
        card.D(1) = quint8(b1);
        card.D(3) = 40;
        card.D(4) = 1;
        card.D(5) = 1;
        card.D(6) = 1;
        card.D(7) = 0;
        card.Decode();
        QCOMPARE(card.kind, kind);
    }
    card.Clear();
    card.D(3) = 40;
    card.D(4) = card.D(5) = card.D(6) = 1;
    card.Decode();
    // With D(1) at zero and the same date, kindName is the room power card label from the text
    // table.
    QCOMPARE(card.kindName, cfg::texts().label(Label::RoomPowerCard));
}

void TestCardLayout::decodeRefusesImpossibleDates()
{
    TCard card;
    card.Clear();
    card.D(3) = 24;
    card.D(4) = 2;
    card.D(5) = 30; // 30 February survives the corrections and the calendar refuses it
    QVERIFY_THROWS_EXCEPTION(ConversionError, card.Decode());
    card.D(5) = 29; // 2024 is a leap year
    card.Decode();
    QCOMPARE(card.start.date(), QDate(2024, 2, 29));
}

void TestCardLayout::timeWindowSettingCard()
{
    TCard card;
    card.Clear();
    // This byte1 and D(2) = 16 make Decode read time windows and tables instead of start and end
    // times.
    card.D(1) = 0x80;
    card.D(2) = 16;
    card.D(8) = 7;
    card.D(9) = 30;
    card.D(24) = 0xA5;
    // start is preset so that the last check can show Decode left it alone.
    card.start = WallClock::at(QDate(2020, 1, 1), QTime(0, 0));
    card.Decode();
    // D(8) and D(9), hour 7 and minute 30, become the first window on the fixed date 1 January
    // 2000.
    QCOMPARE(card.timeWindows[0], WallClock::at(QDate(2000, 1, 1), QTime(7, 30)));
    // D(24) is written out as bits with the most significant first: 0xA5 becomes "10100101".
    QCOMPARE(card.timeTables[0], QStringLiteral("10100101"));
    QCOMPARE(card.start, WallClock::at(QDate(2020, 1, 1), QTime(0, 0))); // times are not decoded
}

void TestCardLayout::helpers()
{
    QCOMPARE(TCard::ZeroPad(3, 7), QStringLiteral("007"));
    // A value longer than the width keeps its leading digits: 123 at width 2 gives "12".
    QCOMPARE(TCard::ZeroPad(2, 123), QStringLiteral("12"));
    QCOMPARE(TCard::ByteToBits(0xA5), QStringLiteral("10100101"));
    QCOMPARE(TCard::BitsToByte("10100101"), quint8(0xA5));
    // Bits fill from bit 7 down, and a digit other than 1 leaves its bit clear, so "1020" gives
    // 0x80. A non-digit such as x throws.
    QCOMPARE(TCard::BitsToByte("1020"), quint8(0x80));
    QVERIFY_THROWS_EXCEPTION(ConversionError, TCard::BitsToByte("1x"));
    // ToBcd puts each decimal digit in its own nibble: 59 becomes 0x59.
    QCOMPARE(TCard::ToBcd(59), quint8(0x59));
}

QTEST_GUILESS_MAIN(TestCardLayout)
#include "TestCardLayout.moc"
