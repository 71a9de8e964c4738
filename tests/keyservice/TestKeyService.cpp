// The key service in-process, on the emulated encoder under virtual time: the desk's own operator
// survives a request's, requests wait for the console's card work and keep their order, and a
// request nobody waits for any more is dropped.

#include "DeskFixture.h"
#include "config/TextIds.h"
#include "frontdesk/CardWork.h"
#include "keyservice/KeyService.h"

#include <QTest>

namespace {

// The default password matches the operator "admin"; passing any other password makes the request
// fail with WrongPassword.
KeyRequest readRequest(const QString& password = QStringLiteral("admin"))
{
    KeyRequest r;
    r.action = KeyAction::Read;
    r.operatorName = QStringLiteral("admin");
    r.password = password;
    return r;
}

} // namespace

class TestKeyService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusedOperatorLeavesTheDeskOperator();
    void requestsWaitForTheConsoleAndKeepTheirOrder();
    void directRunWhileTheConsoleHoldsTheEncoder();
    void duplicateCarriesTheStayOfTheFirstCard_data();
    void duplicateCarriesTheStayOfTheFirstCard();
};

void TestKeyService::refusedOperatorLeavesTheDeskOperator()
{
    DeskFixture desk;
    desk.placeBlankCard(0x01020304);
    // run delivers its outcome before it returns: outcomes is checked right after the calls, with
    // no event processing in between.
    KeyService service(desk.cards, DataM(), {});
    QList<KeyOutcome> outcomes;
    service.run(readRequest(QStringLiteral("wrong")), [&](const KeyOutcome& o) { outcomes.append(o); });
    service.run(readRequest(), [&](const KeyOutcome& o) { outcomes.append(o); });
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes[0].except, int(Except::WrongPassword));
    QVERIFY(outcomes[1].except != int(Except::WrongPassword));
    // The console's operator is the current one again, with the group's rights.
    QCOMPARE(DataM().CurrentOperatorName, QStringLiteral("admin"));
    QCOMPARE(DataM().Q_operator.field(QStringLiteral("name")).toString(), QStringLiteral("admin"));
    // A refused request must not leave its own operator, or no operator, in place. After a refusal
    // followed by a success, the desk's operator name, its operator row and the low byte of its
    // issue right must all still be the console's.
    QVERIFY((DataM().CheckRight(QLatin1String(Right::IssueGuestCard)) & 0xFF) != 0);
}

// Requests are queued while a CardWork object holds the encoder. They start in submit order once
// it is released. The second lambda is asked whether the request is still wanted, and one that is
// no longer wanted is dropped without an answer.
void TestKeyService::requestsWaitForTheConsoleAndKeepTheirOrder()
{
    DeskFixture desk;
    desk.placeBlankCard(0x01020304);
    KeyService service(desk.cards, DataM(), {});
    QStringList answered;
    bool thirdWanted = true;
    {
        // console lives until the end of this block. Leaving the block releases the encoder and
        // lets the queue run.
        const CardWork console(desk.cards);
        for (const char* link : {"first", "second", "third", "fourth"}) {
            const QString name = QString::fromLatin1(link);
            service.submit(
                readRequest(), [name, &thirdWanted] { return name != u"third" || thirdWanted; },
                [name, &answered](const KeyOutcome&) { answered.append(name); });
        }
        // Nothing runs while the console holds the encoder, however long it takes.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        QVERIFY(answered.isEmpty());
        QCOMPARE(service.queued(), 4);
        // The lambda holds thirdWanted by reference, so it reads false when the third request's
        // turn comes, even though it was submitted while the flag was true.
        thirdWanted = false; // its link goes away while it waits
    }
    // QTRY_COMPARE keeps processing events until the queue has answered or the timeout runs out.
    QTRY_COMPARE(answered, (QStringList{"first", "second", "fourth"}));
    QCOMPARE(service.queued(), 0);
}

void TestKeyService::directRunWhileTheConsoleHoldsTheEncoder()
{
    DeskFixture desk;
    KeyService service(desk.cards, DataM(), {});
    // Unlike submit, run does not wait for the console: it answers at once with EncoderBusy.
    const CardWork console(desk.cards);
    QList<KeyOutcome> outcomes;
    service.run(readRequest(), [&](const KeyOutcome& o) { outcomes.append(o); });
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].except, int(Except::EncoderBusy));
}

void TestKeyService::duplicateCarriesTheStayOfTheFirstCard_data()
{
    QTest::addColumn<int>("daysAhead");
    QTest::newRow("stay under way") << 0;
    QTest::newRow("stay that starts in three days") << 3;
}

// The duplicate has no stay of its own. It must carry the check-in and check-out of the first
// card, both when that stay has begun and when it starts in three days, and the room then counts
// two cards.
void TestKeyService::duplicateCarriesTheStayOfTheFirstCard()
{
    QFETCH(int, daysAhead);
    DeskFixture desk;
    const QString room = QStringLiteral("10104");
    KeyService service(desk.cards, DataM(), {});
    QList<KeyOutcome> outcomes;
    const auto answer = [&](const KeyOutcome& o) { outcomes.append(o); };

    KeyRequest first;
    first.action = KeyAction::New;
    first.operatorName = QStringLiteral("admin");
    first.password = QStringLiteral("admin");
    first.room = room;
    first.checkin = desk.clock.now().addDays(daysAhead);
    first.checkout = desk.clock.now().addDays(daysAhead + 2);
    desk.placeBlankCard(0x31000001);
    service.run(first, answer);

    KeyRequest duplicate = first;
    duplicate.action = KeyAction::Duplicate;
    // checkin is cleared with reset() and checkout is default-constructed, so any stay in the
    // second outcome can only come from the first card.
    duplicate.checkin.reset();
    duplicate.checkout = {};
    desk.placeBlankCard(0x31000002);
    // 3600 * 1000 ms is one hour. Because the clock has moved on, a check-in taken from the
    // current time would differ from the first card's, and the comparison below would catch it.
    desk.clock.advance(3600 * 1000); // an hour later, as a guest asks for a second key
    service.run(duplicate, answer);

    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes[0].except, 0);
    QCOMPARE(outcomes[1].except, 0);
    QVERIFY(outcomes[0].record && outcomes[1].record);
    QCOMPARE(outcomes[1].record->checkin, outcomes[0].record->checkin);
    QCOMPARE(outcomes[1].record->checkout, outcomes[0].record->checkout);
    QCOMPARE(outcomes[1].roomCards, 2);
}

QTEST_MAIN(TestKeyService)
#include "TestKeyService.moc"
