// The key service in-process, on the emulated encoder under virtual time: the desk's own operator
// survives a request's, requests wait for the console's card work and keep their order, and a
// request nobody waits for any more is dropped.

#include "DeskFixture.h"
#include "config/TextIds.h"
#include "frontdesk/CardWork.h"
#include "keyservice/KeyService.h"

#include <QTest>

namespace {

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
};

void TestKeyService::refusedOperatorLeavesTheDeskOperator()
{
    DeskFixture desk;
    desk.placeBlankCard(0x01020304);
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
    QVERIFY((DataM().CheckRight(QLatin1String(Right::IssueGuestCard)) & 0xFF) != 0);
}

void TestKeyService::requestsWaitForTheConsoleAndKeepTheirOrder()
{
    DeskFixture desk;
    desk.placeBlankCard(0x01020304);
    KeyService service(desk.cards, DataM(), {});
    QStringList answered;
    bool thirdWanted = true;
    {
        const CardWork console;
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
        thirdWanted = false; // its link goes away while it waits
    }
    QTRY_COMPARE(answered, (QStringList{"first", "second", "fourth"}));
    QCOMPARE(service.queued(), 0);
}

void TestKeyService::directRunWhileTheConsoleHoldsTheEncoder()
{
    DeskFixture desk;
    KeyService service(desk.cards, DataM(), {});
    const CardWork console;
    QList<KeyOutcome> outcomes;
    service.run(readRequest(), [&](const KeyOutcome& o) { outcomes.append(o); });
    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes[0].except, int(Except::EncoderBusy));
}

QTEST_MAIN(TestKeyService)
#include "TestKeyService.moc"
