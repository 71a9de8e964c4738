// The links' requests served in turn, with a bound per link.

#include "keyservice/LinkTurns.h"

#include <QTest>

namespace {

KeyRequest forRoom(const QString& room)
{
    KeyRequest r;
    r.room = room;
    return r;
}

// Runs every waiting request to its end, one at a time, and says whose each was.
QString serveAll(LinkTurns& turns)
{
    QString order;
    while (const auto turn = turns.next()) {
        order += turn->request.room;
        turns.done(turn->link);
    }
    return order;
}

} // namespace

class TestLinkTurns : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void floodingLinkTakesItsTurn()
    {
        // Link 1 floods; links 2 and 3 send one request each, after it. Each waits for at most one
        // request of the flooding link.
        LinkTurns turns(100);
        for (int i = 0; i < 5; ++i)
            QVERIFY(turns.add(1, forRoom(QStringLiteral("f"))));
        QVERIFY(turns.add(2, forRoom(QStringLiteral("A"))));
        QVERIFY(turns.add(3, forRoom(QStringLiteral("B"))));
        QCOMPARE(serveAll(turns), QStringLiteral("fABffff"));
    }

    void newRequestsJoinTheRound()
    {
        LinkTurns turns(100);
        QVERIFY(turns.add(1, forRoom(QStringLiteral("f"))));
        QVERIFY(turns.add(1, forRoom(QStringLiteral("f"))));
        auto turn = turns.next();
        QCOMPARE(turn->link, 1u);
        // While link 1's request runs, link 2 asks: it goes next, before link 1's second.
        QVERIFY(turns.add(2, forRoom(QStringLiteral("A"))));
        turns.done(1);
        QCOMPARE(serveAll(turns), QStringLiteral("Af"));
    }

    void boundPerLink()
    {
        LinkTurns turns(2);
        QVERIFY(turns.add(1, forRoom(QStringLiteral("1"))));
        QVERIFY(turns.add(1, forRoom(QStringLiteral("2"))));
        QVERIFY(!turns.add(1, forRoom(QStringLiteral("3"))));
        // Another link is not held back by the first one's bound.
        QVERIFY(turns.add(2, forRoom(QStringLiteral("A"))));
        // The running request counts until it ends.
        const auto turn = turns.next();
        QCOMPARE(turn->link, 1u);
        QVERIFY(!turns.add(1, forRoom(QStringLiteral("3"))));
        turns.done(1);
        QVERIFY(turns.add(1, forRoom(QStringLiteral("3"))));
        QCOMPARE(turns.outstanding(1), 2);
    }

    void droppedLinkLeavesNothingWaiting()
    {
        LinkTurns turns(8);
        QVERIFY(turns.add(1, forRoom(QStringLiteral("x"))));
        QVERIFY(turns.add(1, forRoom(QStringLiteral("y"))));
        QVERIFY(turns.add(2, forRoom(QStringLiteral("A"))));
        const auto running = turns.next();
        QCOMPARE(running->link, 1u);
        turns.drop(1);
        QCOMPARE(turns.outstanding(1), 1); // the running one, until it ends
        turns.done(1);
        QCOMPARE(turns.outstanding(1), 0);
        QCOMPARE(serveAll(turns), QStringLiteral("A"));
    }
};

QTEST_GUILESS_MAIN(TestLinkTurns)
#include "TestLinkTurns.moc"
