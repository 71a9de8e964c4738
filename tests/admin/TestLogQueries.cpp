// Looking back and tidying up, on both engines: the system log of a day, the card-history search and
// its page-by-page reading, and the data tidy's bounds.
#include "AdminDb.h"
#include "admin/DataTidy.h"
#include "admin/LogQueries.h"
#include "config/TextIds.h"
#include "datastore/PagedQuery.h"
#include "specialcards/PowerCards.h"

#include <QTest>

// Checks, on a database prepared by AdminDb, the queries that look back over the system log and
// the card history, and the tidy that deletes card records. Each test builds its own AdminDb,
// inserts rows whose remark names the case it stands for, runs one query and compares the remarks
// it returns in row order. An expected list therefore fixes both which rows are found and their
// order. initTestCase runs before any test and stops the class when no engine is there.
// cardHistoryFilters runs once per row of cardHistoryFilters_data, each row being a set of list
// texts and the remarks they must find.
class TestLogQueries : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void systemLogListsTheDayToItsLastWholeSecond();
    void cardHistoryFilters_data();
    void cardHistoryFilters();
    void cardHistoryIsReadAPageAtATime();
    void dataTidyDeletesTheCancelledRecordsBetweenItsBounds();
    void cardHistoryFieldTexts();
};

void TestLogQueries::initTestCase()
{
    // initTestCase runs before every test function, so reaching POSTGRES_MISSING here acts for the
    // whole class.
    if (AdminDb::skipWithoutEngine())
        POSTGRES_MISSING();
}

void TestLogQueries::systemLogListsTheDayToItsLastWholeSecond()
{
    AdminDb desk;
    // The table is emptied first so that only the six rows below can be listed.
    desk.exec(QStringLiteral("delete from log"));
    // Half a second before midnight still belongs to 9 March and must be left out.
    desk.insertLog(at(2024, 3, 9, 23, 59, 59, 500), QStringLiteral("the day before"));
    desk.insertLog(at(2024, 3, 10, 0, 0, 0), QStringLiteral("midnight"));
    desk.insertLog(at(2024, 3, 10, 12, 0, 0), QStringLiteral("noon"));
    // 23:59:59 is listed but 23:59:59.500 is not, so the day's upper bound is its last whole
    // second rather than the instant before midnight.
    desk.insertLog(at(2024, 3, 10, 23, 59, 59), QStringLiteral("last whole second"));
    desk.insertLog(at(2024, 3, 10, 23, 59, 59, 500), QStringLiteral("half a second later"));
    desk.insertLog(at(2024, 3, 11, 0, 0, 0), QStringLiteral("the day after"));

    // OpenDay fills desk.dm.Q_log, which is then read row by row.
    SystemLog::OpenDay(desk.dm, QDate(2024, 3, 10));
    QStringList listed;
    for (int row = 0; row < desk.dm.Q_log.recordCount(); ++row)
        listed.append(desk.dm.Q_log.value(row, QStringLiteral("remark")).toString());
    QCOMPARE(listed, (QStringList{"midnight", "noon", "last whole second"}));
}

void TestLogQueries::cardHistoryFilters_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("kindEntry");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("expected");
    // The All label in a list stands for no filter on that list.
    const QString all = cfg::texts().label(Label::All);
    const QString active = cfg::codes().GC_AVAILABLE;
    const QString guest = cfg::cardTypes()[0].card_name;
    // Every row inside the period: midnight on the first day and 14:30:01 on the last day fall
    // outside it, so the period starts at 00:00:01 and ends at the time shown, inclusive.
    const QStringList period{"00:00:01 on the first day", "cancelled", "staff", "data card",
                             "at the time shown"};
    QTest::newRow("no filter in any list") << all << 7 << all << all << period;
    // Empty texts with entry -1 filter nothing, just as the All label does.
    QTest::newRow("empty lists") << "" << -1 << ""
                                 << "" << period;
    // Kind entry 0 is card kind 0; the staff row of room 10101 drops out by its kind and the
    // cancelled row by its room and status.
    QTest::newRow("guest cards of a room, active")
        << guest << 0 << "10101" << active << QStringList{"00:00:01 on the first day", "at the time shown"};
    QTest::newRow("second kind entry is card kind 6")
        << cfg::cardTypes()[6].card_name << 1 << "" << all << QStringList{"staff"};
    QTest::newRow("third kind entry is card kind 4")
        << cfg::cardTypes()[4].card_name << 2 << "" << all << QStringList{"data card"};
    // The data card's GC_NOCARDCANCEL is not matched, so the status filter takes only the exact
    // code chosen.
    QTest::newRow("cancelled in any room")
        << all << 7 << all << cfg::codes().GC_ISCANCEL << QStringList{"cancelled"};
    // A kind text that names no entry removes every row, unlike an empty text, which removes none.
    QTest::newRow("kind text naming no entry finds nothing") << "no such kind" << -1 << ""
                                                             << "" << QStringList{};
}

void TestLogQueries::cardHistoryFilters()
{
    QFETCH(QString, kind);
    QFETCH(int, kindEntry);
    QFETCH(QString, room);
    QFETCH(QString, status);
    QFETCH(QStringList, expected);
    AdminDb desk;
    const QString active = cfg::codes().GC_AVAILABLE;
    // This row and the 14:30:01 row mark the two edges of the period and are expected in no case.
    desk.insertCard(at(2024, 3, 1, 0, 0, 0), 0, QStringLiteral("10101"), active,
                    QStringLiteral("midnight on the first day"));
    desk.insertCard(at(2024, 3, 1, 0, 0, 1), 0, QStringLiteral("10101"), active,
                    QStringLiteral("00:00:01 on the first day"));
    desk.insertCard(at(2024, 3, 5, 10), 0, QStringLiteral("10102"), cfg::codes().GC_ISCANCEL,
                    QStringLiteral("cancelled"));
    desk.insertCard(at(2024, 3, 6, 10), 6, QStringLiteral("10101"), active, QStringLiteral("staff"));
    desk.insertCard(at(2024, 3, 7, 10), 4, QString(), cfg::codes().GC_NOCARDCANCEL,
                    QStringLiteral("data card"));
    desk.insertCard(at(2024, 3, 10, 14, 30, 0), 0, QStringLiteral("10101"), active,
                    QStringLiteral("at the time shown"));
    desk.insertCard(at(2024, 3, 10, 14, 30, 1), 0, QStringLiteral("10101"), active,
                    QStringLiteral("a second later"));

    CardHistory::Request request;
    request.firstDay = QDate(2024, 3, 1);
    request.lastDay = QDate(2024, 3, 10);
    // shownAt bounds the last day only; the first day starts from its own fixed time, 00:00:01.
    request.shownAt = QTime(14, 30, 0);
    request.kindText = kind;
    request.kindEntry = kindEntry;
    request.roomText = room;
    request.statusText = status;
    const CardHistory::Result found = CardHistory::Search(desk.dm, request);
    QVERIFY2(found.ok(), qPrintable(found.error));
    QStringList listed;
    // loadedRows counts only the rows fetched so far, and the seven rows here fit in the first
    // page.
    for (int row = 0; row < found.rows->loadedRows(); ++row)
        listed.append(found.rows->value(row, QStringLiteral("remark")).toString());
    QCOMPARE(listed, expected);
}

void TestLogQueries::cardHistoryIsReadAPageAtATime()
{
    AdminDb desk;
    // Three records to a second, so that the order within a second rests on the key.
    for (int i = 0; i < 450; ++i)
        desk.insertCard(at(2024, 3, 2).addSecs(i / 3), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                        QStringLiteral("card %1").arg(i, 3, 10, QLatin1Char('0')));
    // Rows lie on 2 March at up to 149 seconds past midnight, all inside this filter.
    LogStore::CardFilter filter;
    filter.from = at(2024, 3, 1);
    filter.to = at(2024, 3, 3);
    const std::unique_ptr<PagedQuery> rows = LogStore::CardHistory(desk.dm.Conn, filter);
    // The first page holds 200 rows, so 250 more must be fetched before all 450 are in.
    QCOMPARE(rows->loadedRows(), 200);
    QVERIFY(rows->canFetchMore({}));
    while (rows->canFetchMore({}))
        rows->fetchMore({});
    QCOMPARE(rows->loadedRows(), 450);
    // Row i has remark card i: rows are ordered by time and, within a second, by key, as the
    // zero-padded remarks show.
    for (int i = 0; i < 450; ++i)
        QCOMPARE(rows->value(i, QStringLiteral("remark")).toString(),
                 QStringLiteral("card %1").arg(i, 3, 10, QLatin1Char('0')));

    // A report's pages: any run of rows, in any order, the same rows as the list.
    const int remark = rows->fieldIndex(QStringLiteral("remark"));
    // totalRows gives the full count whether or not all rows are loaded.
    QCOMPARE(rows->totalRows(), 450);
    // Pages are read out of order to show each read stands alone; the page at 440 is short,
    // min(37, 450 - 440) = 10 rows.
    for (int first : {400, 0, 37, 74, 111, 440}) {
        const QList<QVariantList> page = rows->readRows(first, 37);
        QCOMPARE(page.size(), std::min<qsizetype>(37, 450 - first));
        for (int i = 0; i < page.size(); ++i)
            QCOMPARE(page[i].at(remark).toString(),
                     QStringLiteral("card %1").arg(first + i, 3, 10, QLatin1Char('0')));
    }
}

void TestLogQueries::dataTidyDeletesTheCancelledRecordsBetweenItsBounds()
{
    AdminDb desk;
    // Emptied so that the order-by-id check at the end sees only these fourteen rows.
    desk.exec(QStringLiteral("delete from issue_card_log"));
    const StatusCodes& codes = cfg::codes();
    const QString cancelled = codes.GC_ISCANCEL;
    desk.insertCard(at(2024, 2, 29, 12), 0, "10101", cancelled, "February");
    desk.insertCard(at(2024, 3, 1, 0, 0, 0), 0, "10101", cancelled, "1 March 00:00:00");
    desk.insertCard(at(2024, 3, 1, 0, 0, 1), 0, "10101", cancelled, "1 March 00:00:01");
    desk.insertCard(at(2024, 3, 1, 0, 0, 2), 0, "10101", cancelled, "1 March 00:00:02 (deleted)");
    desk.insertCard(at(2024, 3, 15), 0, "10101", codes.GC_NOCARDCANCEL, "cancelled without card (deleted)");
    desk.insertCard(at(2024, 3, 15), 0, "10101", codes.GC_LOSSCANCEL, "lost card (deleted)");
    desk.insertCard(at(2024, 3, 15), 6, "10101", codes.GC_AUTOCANCEL, "staff card (deleted)");
    desk.insertCard(at(2024, 3, 15), 0, "10102", codes.GC_AVAILABLE, "active guest card");
    desk.insertCard(at(2024, 3, 15), 6, "10102", codes.GC_AVAILABLE, "active staff card");
    desk.insertCard(at(2024, 3, 15), 0, "10102", QVariant(), "without a status");
    desk.insertCard(at(2024, 3, 31, 23, 59, 5), 0, "10101", cancelled, "31 March 23:59:05 (deleted)");
    desk.insertCard(at(2024, 3, 31, 23, 59, 5, 500), 0, "10101", cancelled, "31 March 23:59:05.5");
    desk.insertCard(at(2024, 3, 31, 23, 59, 6), 0, "10101", cancelled, "31 March 23:59:06");
    desk.insertCard(at(2024, 4, 1), 0, "10101", cancelled, "April");

    // The bounds the rows below show: on the first day 00:00:00 and 00:00:01 stay and 00:00:02
    // goes, on the last day 23:59:05 goes and 23:59:05.5 stays.
    const DataTidy::Request march = DataTidy::ForDays(QDate(2024, 3, 1), QDate(2024, 3, 31));
    // The question before the tidy names the number it then deletes.
    const DataTidy::Result counted = DataTidy::CountRecords(desk.dm, march);
    QVERIFY2(counted.done, qPrintable(counted.error));
    // The five are 1 March 00:00:02, 31 March 23:59:05 and the three other cancel codes, staff
    // card included; available and null statuses stay.
    QCOMPARE(counted.deleted, 5);
    const DataTidy::Result result = DataTidy::DeleteRecords(desk.dm, march);
    QVERIFY2(result.done, qPrintable(result.error));
    QCOMPARE(result.deleted, 5);
    // Ordered by id, which here is the insertion order of the kept rows.
    QCOMPARE(desk.remarks(QStringLiteral("select remark from issue_card_log order by id")),
             (QStringList{"February", "1 March 00:00:00", "1 March 00:00:01", "active guest card",
                          "active staff card", "without a status", "31 March 23:59:05.5", "31 March 23:59:06",
                          "April"}));
}

void TestLogQueries::cardHistoryFieldTexts()
{
    AdminDb db; // the installation's texts and codes
    const StatusCodes& codes = cfg::codes();
    using CardHistory::FieldText;
    // Status codes by their names; each its own.
    QStringList names;
    for (const QString& code : {codes.GC_AVAILABLE, codes.GC_ISCANCEL, codes.GC_NOCARDCANCEL,
                                codes.GC_AUTOCANCEL, codes.GC_LOSSCANCEL}) {
        // Each code gets a name that differs from the code itself and from the other codes' names.
        const QString name = FieldText(QStringLiteral("card_status_code"), code);
        QVERIFY(!name.isEmpty() && name != code);
        QVERIFY(!names.contains(name));
        names.append(name);
    }
    // A power card's period is a mark, shown as no end, both as a value and as a list's text.
    const QString noEnd = cfg::texts().label(Label::NoEnd);
    QCOMPARE(FieldText(QStringLiteral("checkout_datetime"), PowerCards::Mark()), noEnd);
    // The field name matches without regard to case, and the mark is recognised as text in this
    // format as well as as a date-time.
    QCOMPARE(FieldText(QStringLiteral("CHECKIN_DATETIME"),
                       PowerCards::Mark().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
             noEnd);
    // Other values stay as they are.
    QCOMPARE(FieldText(QStringLiteral("checkout_datetime"), PowerCards::Mark().addDays(1)), QString());
    // An empty result means the value is shown as it stands; remark has no mapping even for a
    // status code value.
    QCOMPARE(FieldText(QStringLiteral("remark"), codes.GC_AVAILABLE), QString());
    // The power cards are named in the list as their cards read back.
    const QStringList kinds = CardHistory::KindEntries();
    // KindEntries holds one more entry than kKinds.
    QCOMPARE(kinds.size(), int(CardHistory::kKinds.size()) + 1);
    QVERIFY(kinds.contains(cfg::texts().label(Label::RoomPowerCard)));
    QVERIFY(kinds.contains(cfg::texts().label(Label::BuildingPowerCard)));
}

QTEST_GUILESS_MAIN(TestLogQueries)
#include "TestLogQueries.moc"
