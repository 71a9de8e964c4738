// The times a card can hold: a year is one byte from 2000, so a card holds 2000 to 2255, and it
// keeps minutes, not seconds. A time outside is refused before anything is written; the records
// carry the times the card holds.

#include "DeskFixture.h"
#include "config/TextIds.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/Checkin.h"
#include "specialcards/StaffCards.h"

#include <QTest>

namespace {

const QString kRoom = QStringLiteral("10105");

// The four operations that put a time on a card; run() maps each to its call, and prepare() lays
// down the card each one needs.
enum class Operation { CheckIn, FloorCard, StayChange, ClockUpdate };

// Fixture shared by every test here: it sets two system options once, then builds requests against
// the fixture clock, so each row starts from the same desk state.
struct DatesDesk : DeskFixture
{
    DatesDesk()
    {
        // With isfgfk 1, a card that still holds valid guest data is not refused first, as
        // TestCheckin's reissue test shows.
        cfg::sys().isfgfk = 1;
        cfg::sys().drts = 0;
    }

    // Check-in starts at the clock's now and only the check-out varies, so a refusal can only come
    // from the time under test.
    Checkin::Request checkin(const QDateTime& checkout) const
    {
        Checkin::Request r;
        r.room = kRoom;
        r.checkin = clock.now();
        r.checkout = checkout;
        return r;
    }

    // The kind is passed through: run() asks for 3 in the floor-card row and prepare() for 10 in
    // the clock-card row. timeToSet is the fixture's now, so only the check-out time varies.
    StaffCards::Request staff(int kind, const QDateTime& checkout) const
    {
        StaffCards::Request r;
        r.kind = kind;
        r.building = QStringLiteral("1");
        r.floor = QStringLiteral("1");
        r.checkin = clock.now();
        r.checkout = checkout;
        r.timeToSet = clock.now();
        return r;
    }

    // Lays down the card the operation works on.
    void prepare(Operation op)
    {
        // Every operation starts from the same blank serial; the stay-change and clock-update rows
        // then need a written card to act on.
        placeBlankCard(0x10203040);
        // Two days ahead at noon lies well inside 2000 to 2255, so the card the tested operation
        // needs is always written.
        const QDateTime soon = WallClock::at(clock.now().date().addDays(2), QTime(12, 0));
        // qFatal ends the run if the setup issue fails, so a later DateCardCannotHold can't be
        // mistaken for a failed setup.
        if (op == Operation::StayChange && Checkin::CheckIn(cards, DataM(), checkin(soon)).except != 0)
            qFatal("the guest card was not issued");
        if (op == Operation::ClockUpdate && StaffCards::Issue(cards, DataM(), staff(10, soon)).except != 0)
            qFatal("the clock card was not issued");
    }

    // Returns the operation's except code (0 on success); -1 is reached only for a value outside
    // the enum.
    int run(Operation op, const QDateTime& when)
    {
        switch (op) {
        case Operation::CheckIn:
            return Checkin::CheckIn(cards, DataM(), checkin(when)).except;
        case Operation::FloorCard:
            return StaffCards::Issue(cards, DataM(), staff(3, when)).except;
        case Operation::StayChange:
        case Operation::ClockUpdate: {
            // The two reading-screen operations run with TForm_Com opened before and closed after,
            // so the port is closed again when the next row starts.
            TForm_Com::instance().open();
            const int except = op == Operation::StayChange
                                   ? CardReading::ChangeStay(cards, DataM(), when).except
                                   : CardReading::UpdateClockCard(cards, DataM(), when).except;
            TForm_Com::instance().close();
            return except;
        }
        }
        return -1;
    }
};

} // namespace

// Lets QTest::addColumn<Operation> and QFETCH carry the enum through the data table.
Q_DECLARE_METATYPE(Operation)

class TestCardDates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void timeCardCannotHoldIsRefusedBeforeWriting_data();
    void timeCardCannotHoldIsRefusedBeforeWriting();
    void lastYearTheCardHoldsIsWritten();
    void recordCarriesTheMinuteTheCardHolds();
    void staysLongerThanAYearAreNamed_data();
    void staysLongerThanAYearAreNamed();
    void defaultStayFollowsTheDayBoundary_data();
    void defaultStayFollowsTheDayBoundary();
    void occupiedRoomIsAskedAboutOnlyWhenWanted();
};

void TestCardDates::timeCardCannotHoldIsRefusedBeforeWriting_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QDateTime>("when");
    // 2256 is the first year past 2000 + 255, the last a one-byte year can hold; 9999 checks a
    // time far outside that range.
    const QDateTime year2256 = WallClock::at(QDate(2256, 1, 1), QTime(12, 0));
    const QDateTime year9999 = WallClock::at(QDate(9999, 12, 31), QTime(12, 0));
    QTest::newRow("check-in to 2256") << Operation::CheckIn << year2256;
    QTest::newRow("check-in to 9999") << Operation::CheckIn << year9999;
    QTest::newRow("floor card to 2256") << Operation::FloorCard << year2256;
    QTest::newRow("stay change to 2256") << Operation::StayChange << year2256;
    QTest::newRow("clock card set to 2256") << Operation::ClockUpdate << year2256;
    // 1999 lies below the lowest year, 2000; only the clock update is given a time in the past.
    QTest::newRow("clock card set to 1999") << Operation::ClockUpdate << WallClock::at(QDate(1999, 12, 31));
}

void TestCardDates::timeCardCannotHoldIsRefusedBeforeWriting()
{
    QFETCH(Operation, operation);
    QFETCH(QDateTime, when);
    DatesDesk desk;
    desk.prepare(operation);
    // The card image and both table counts are taken before the run, so the comparisons below
    // prove that nothing was written.
    const QString cardBefore = desk.cardImageHex();
    const int recordsBefore = desk.count(QStringLiteral("issue_card_log"));
    const int entriesBefore = desk.count(QStringLiteral("issue_journal"));

    QCOMPARE(desk.run(operation, when), int(Except::DateCardCannotHold));
    QCOMPARE(desk.cardImageHex(), cardBefore);
    QCOMPARE(desk.count(QStringLiteral("issue_card_log")), recordsBefore);
    QCOMPARE(desk.count(QStringLiteral("issue_journal")), entriesBefore);
    // The refusal must also have a text that the operator can read.
    QVERIFY(!cfg::texts().except(Except::DateCardCannotHold).isEmpty());
}

void TestCardDates::lastYearTheCardHoldsIsWritten()
{
    DatesDesk desk;
    desk.prepare(Operation::CheckIn);
    // 2255-12-31 23:59 is the last minute the card holds: the year byte is 255 and there are no
    // seconds to lose.
    const QDateTime last = WallClock::at(QDate(2255, 12, 31), QTime(23, 59));
    const Checkin::Result result = Checkin::CheckIn(desk.cards, DataM(), desk.checkin(last));
    QCOMPARE(result.except, 0);
    TCard onCard;
    QVERIFY(TCard::imageFromHex(desk.cardImageHex(), onCard.image));
    onCard.Decode();
    // Both the decoded card and the stored record must carry exactly this time, with no clamping
    // or rounding.
    QCOMPARE(onCard.end, last);
    QCOMPARE(result.record.checkout, last);
}

void TestCardDates::recordCarriesTheMinuteTheCardHolds()
{
    DatesDesk desk;
    desk.clock.advance(27'500); // 14:30:27.500
    desk.prepare(Operation::CheckIn);
    // The check-out carries 42 seconds, which the card can't hold, so both card and record must
    // come back as 11:59.
    const QDateTime checkout = WallClock::at(desk.clock.now().date().addDays(1), QTime(11, 59, 42));
    const Checkin::Result result = Checkin::CheckIn(desk.cards, DataM(), desk.checkin(checkout));
    QCOMPARE(result.except, 0);
    TCard onCard;
    QVERIFY(TCard::imageFromHex(desk.cardImageHex(), onCard.image));
    onCard.Decode();
    // The record's check-in must equal the card's start, whatever start time CheckIn chose, not
    // the time in the request.
    QCOMPARE(result.record.checkin, onCard.start);
    QCOMPARE(result.record.checkout, onCard.end);
    QCOMPARE(result.record.checkout.time(), QTime(11, 59));
}

void TestCardDates::staysLongerThanAYearAreNamed_data()
{
    QTest::addColumn<QDate>("checkout");
    QTest::addColumn<qint64>("nights"); // 0: no question
    // From 2024-05-06 14:00, the stay to 2025-05-06 is 365 nights and asks nothing; one day more
    // makes 366, which is named.
    QTest::newRow("a year to the day") << QDate(2025, 5, 6) << qint64(0);
    QTest::newRow("a year and a day") << QDate(2025, 5, 7) << qint64(366);
    QTest::newRow("9999 nights") << QDate(2024, 5, 6).addDays(9999) << qint64(9999);
    // A one-night stay gives no value either; only stays longer than a year return their night
    // count.
    QTest::newRow("one night") << QDate(2024, 5, 7) << qint64(0);
}

void TestCardDates::staysLongerThanAYearAreNamed()
{
    QFETCH(QDate, checkout);
    QFETCH(qint64, nights);
    const auto asked = Checkin::NightsWhenLongerThanAYear(WallClock::at(QDate(2024, 5, 6), QTime(14, 0)),
                                                          WallClock::at(checkout, QTime(12, 0)));
    // An empty optional counts as 0, the column's "no question".
    QCOMPARE(asked.value_or(0), nights);
}

void TestCardDates::defaultStayFollowsTheDayBoundary_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QDate>("checkoutDate");
    QTest::addColumn<int>("nights");
    // Day boundary 06:00, check-out 12:00; the reading is 2024-05-06.
    QTest::newRow("night before the boundary") << QTime(3, 0) << QDate(2024, 5, 6) << 0;
    QTest::newRow("at the boundary") << QTime(6, 0) << QDate(2024, 5, 6) << 0;
    QTest::newRow("just after it") << QTime(6, 0, 1) << QDate(2024, 5, 7) << 1;
    QTest::newRow("evening") << QTime(23, 59) << QDate(2024, 5, 7) << 1;
}

void TestCardDates::defaultStayFollowsTheDayBoundary()
{
    QFETCH(QTime, now);
    QFETCH(QDate, checkoutDate);
    QFETCH(int, nights);
    const QDateTime at = WallClock::at(QDate(2024, 5, 6), now);
    // The check-in is the given moment itself; only the check-out and the nights depend on the
    // boundary.
    const Checkin::DefaultStay stay = Checkin::DefaultStayAt(at, QTime(6, 0), QTime(12, 0));
    QCOMPARE(stay.checkin, at);
    QCOMPARE(stay.checkout, WallClock::at(checkoutDate, QTime(12, 0)));
    QCOMPARE(stay.nights, nights);
}

void TestCardDates::occupiedRoomIsAskedAboutOnlyWhenWanted()
{
    DatesDesk desk;
    const TextTables& texts = cfg::texts();
    // Before any card exists for the room, there is nothing to ask.
    QVERIFY(Checkin::OccupiedRoomQuestion(DataM(), texts, true, kRoom).isEmpty()); // no card yet
    desk.placeBlankCard(0x10203041);
    const QDateTime soon = WallClock::at(desk.clock.now().date().addDays(2), QTime(12, 0));
    QCOMPARE(Checkin::CheckIn(desk.cards, DataM(), desk.checkin(soon)).except, 0);
    // After one check-in the question names the room and the count of active cards, here "1".
    QCOMPARE(Checkin::OccupiedRoomQuestion(DataM(), texts, true, kRoom),
             texts.state(State::ActiveCardsQuestion).arg(kRoom, QStringLiteral("1")));
    // With the flag false, no question is returned even though the room holds a card.
    QVERIFY(Checkin::OccupiedRoomQuestion(DataM(), texts, false, kRoom).isEmpty());
}

QTEST_MAIN(TestCardDates)
#include "TestCardDates.moc"
