/*
 * Checks, for each card operation's exception table, the entry returned for every result code, so
 * any change to a mapping fails the row named after that operation. Each row pairs a table with
 * twelve expected entries, indexed by code, that entries() walks.
 */
#include "frontdesk/ExceptTables.h"

#include <QTest>

// What the operator reads for every result code of every card operation of the desk.
class TestExceptTables : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entries_data();
    void entries();
};

void TestExceptTables::entries_data()
{
    QTest::addColumn<const ExceptTable*>("table");
    QTest::addColumn<QList<int>>("byCode"); // the entry for result codes 0..11
    using namespace ExceptTables;
    // Code:                                    0   1   2   3   4   5   6   7   8   9  10  11
    QTest::newRow("check-in probe") << &kCheckinProbe
                                    << QList<int>{0, 49, 50, 57, 63, 57, 61, 0, 0, 61, 61, 61};
    // Differs from the plain check-in probe only at code 4, which yields 49 instead of 63.
    QTest::newRow("check-in probe, issue screen")
        << &kCheckinProbeOnScreen << QList<int>{0, 49, 50, 57, 49, 57, 61, 0, 0, 61, 61, 61};
    QTest::newRow("check-in write") << &kCheckinWrite
                                    << QList<int>{0, 49, 50, 53, 63, 57, 65, 65, 65, 65, 65, 59};
    QTest::newRow("guest read") << &kGuestRead << QList<int>{0, 49, 50, 57, 63, 57, 0, 54, 350, 61, 61, 61};
    QTest::newRow("console cancel read")
        << &kConsoleCancelRead << QList<int>{0, 49, 50, 57, 63, 57, 61, 54, 350, 61, 61, 61};
    // Matches the check-in write row exactly; card write differs from both only at code 11 (65
    // rather than 59).
    QTest::newRow("verified erase") << &kVerifiedErase
                                    << QList<int>{0, 49, 50, 53, 63, 57, 65, 65, 65, 65, 65, 59};
    QTest::newRow("card write") << &kCardWrite << QList<int>{0, 49, 50, 53, 63, 57, 65, 65, 65, 65, 65, 65};
    // Unlike clock read, code 3 yields 0 here and code 4 yields 60.
    QTest::newRow("staff read") << &kStaffRead << QList<int>{0, 49, 50, 0, 60, 57, 0, 54, 350, 61, 61, 61};
    QTest::newRow("clock read") << &kClockRead << QList<int>{0, 49, 50, 57, 63, 57, 0, 54, 350, 61, 61, 61};
    QTest::newRow("clock write") << &kClockWrite << QList<int>{0, 49, 50, 53, 63, 57, 65, 65, 65, 65, 65, 65};
}

void TestExceptTables::entries()
{
    QFETCH(const ExceptTable*, table);
    QFETCH(QList<int>, byCode);
    // The bound comes from the row's list, so a shorter row checks only its own codes; the message
    // names the failing code.
    for (int c = 0; c < byCode.size(); ++c)
        QVERIFY2((*table)(static_cast<CardResult>(c)) == byCode[c],
                 qPrintable(QStringLiteral("result %1").arg(c)));
    // A code outside the table is never taken for success.
    QVERIFY((*table)(static_cast<CardResult>(12)) != 0);
}

// Builds a main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestExceptTables)
#include "TestExceptTables.moc"
