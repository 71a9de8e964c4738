// The audit trail on both engines: the setup changes an operator makes leave log rows naming the
// operator, the desk and what changed; every row is chained to the one before it by its hash, so
// tolvane-db check finds a row deleted or altered afterwards, also when several desks write the
// log at the same moment.
#include "SetupDb.h"
#include "admin/Operators.h"
#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/LogStore.h"
#include "datastore/RoomStore.h"
#include "platform/Clock.h"

#include <QTest>
#include <thread>

namespace {

using Kind = LogStore::ChainBreak::Kind;

// Every entry has the same operator, time (with 250 ms), type, room and guest, so rows differ only
// in remark and id.
void append(DbConnection& connection, const QString& remark)
{
    LogStore::LogEntry entry;
    entry.remark = remark;
    entry.operatorName = QStringLiteral("Night Porter");
    entry.when = QDateTime(QDate(2026, 12, 12), QTime(21, 30, 0, 250), Qt::UTC);
    entry.type = LogType::GuestIssue;
    entry.roomNo = QStringLiteral("10102");
    entry.guestName = QStringLiteral("Anna Berg");
    LogStore::Append(connection, entry);
}

// Formats each break as "id:kind", with the kind as its number, joined by spaces, for the failure
// messages.
QString breaks(const LogStore::ChainReport& report)
{
    QStringList out;
    for (const LogStore::ChainBreak& b : report.breaks)
        out.append(QStringLiteral("%1:%2").arg(b.id).arg(int(b.kind)));
    return out.join(u' ');
}

} // namespace

// Declared as a metatype so that addColumn and QFETCH can carry a Kind.
Q_DECLARE_METATYPE(LogStore::ChainBreak::Kind)

class TestAuditTrail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void checkFindsTampering_data();
    void checkFindsTampering();
    void rowsBeforeTheChainAreNotBreaks();
    void desksWritingAtOnceKeepOneChain();
    void setupChangesAreLogged();
};

void TestAuditTrail::initTestCase()
{
    // engineMissing() decides whether the run stops here through POSTGRES_MISSING().
    if (engineMissing())
        POSTGRES_MISSING();
}

void TestAuditTrail::checkFindsTampering_data()
{
    QTest::addColumn<QString>("tampering"); // on the third of five rows; %1 its id
    QTest::addColumn<int>("brokenRow");     // 0 none; else the ordinal (1-5) of the row reported
    QTest::addColumn<Kind>("kind");
    // With brokenRow 0 the kind is not read.
    QTest::newRow("untouched") << QString() << 0 << Kind::Altered;
    // Deleting the third row is reported at the fourth, the row after the gap; an altered row is
    // reported at itself.
    QTest::newRow("row deleted") << "delete from log where id = %1" << 4 << Kind::RowsMissing;
    QTest::newRow("remark altered") << "update log set remark = 'Guest card cancelled' where id = %1" << 3
                                    << Kind::Altered;
    QTest::newRow("operator altered")
        << "update log set operator = 'admin' where id = %1" << 3 << Kind::Altered;
    QTest::newRow("room altered") << "update log set room_no = '10103' where id = %1" << 3 << Kind::Altered;
    QTest::newRow("type altered") << "update log set type = 3 where id = %1" << 3 << Kind::Altered;
    QTest::newRow("time altered") << "update log set the_time = the_time - interval '1 hour' where id = %1"
                                  << 3 << Kind::Altered;
    // Clearing both hashes of the third row is reported at that row as Unchained.
    QTest::newRow("hashes removed") << "update log set prev_hash = null, row_hash = null where id = %1" << 3
                                    << Kind::Unchained;
    // This row's SQL deletes the row whose id is two less than the third row's; the break is then
    // reported at the second row.
    QTest::newRow("first row deleted") << "delete from log where id = %1 - 2" << 2 << Kind::RowsMissing;
}

void TestAuditTrail::checkFindsTampering()
{
    QFETCH(QString, tampering);
    QFETCH(int, brokenRow);
    QFETCH(Kind, kind);
    SetupDb s;
    s.exec(QStringLiteral("delete from log"));
    // Five rows are appended and the chain must check clean before any tampering.
    for (int i = 1; i <= 5; ++i)
        append(s.connection, QStringLiteral("Guest card issued %1").arg(i));
    const QStringList ids = s.column(QStringLiteral("select id from log order by id"));
    QCOMPARE(ids.size(), 5);
    QVERIFY2(LogStore::Check(s.connection).breaks.isEmpty(),
             qPrintable(breaks(LogStore::Check(s.connection))));

    if (!tampering.isEmpty()) {
        QString sql = tampering.arg(ids[2]);
        // SQLite has no interval arithmetic, so the hour is taken off with strftime on the stored
        // text instead.
        if (s.connection.engine() == Engine::SQLite)
            sql.replace(QStringLiteral("the_time - interval '1 hour'"),
                        QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', the_time, '-1 hour')"));
        if (sql.contains(QLatin1String("%1 - 2")))
            sql = QStringLiteral("delete from log where id = ") + ids[0];
        s.exec(sql);
    }
    const LogStore::ChainReport report = LogStore::Check(s.connection);
    // Untouched, the check reports no breaks over all five rows.
    if (brokenRow == 0) {
        QVERIFY2(report.breaks.isEmpty(), qPrintable(breaks(report)));
        QCOMPARE(report.rows, 5);
        return;
    }
    // After tampering there must be exactly one break, at the row of the given ordinal (1 to 5)
    // and of the given kind.
    QCOMPARE(report.breaks.size(), 1);
    QCOMPARE(report.breaks[0].id, ids[brokenRow - 1].toInt());
    QCOMPARE(report.breaks[0].kind, kind);
}

void TestAuditTrail::rowsBeforeTheChainAreNotBreaks()
{
    SetupDb s;
    s.exec(QStringLiteral("delete from log"));
    // Rows of a database from before the chain: no hashes.
    for (int i = 0; i < 3; ++i)
        s.exec(QStringLiteral("insert into log(remark,operator,type) values('old row','admin',4)"));
    // Three old rows without hashes come first; they are counted as unchained but are not breaks,
    // since the chain has not begun yet.
    append(s.connection, QStringLiteral("first chained"));
    append(s.connection, QStringLiteral("second chained"));
    LogStore::ChainReport report = LogStore::Check(s.connection);
    QCOMPARE(report.rows, 5);
    QCOMPARE(report.unchained, 3);
    QVERIFY2(report.breaks.isEmpty(), qPrintable(breaks(report)));

    // A row slipped in past the log writer after the chain began is reported.
    s.exec(QStringLiteral("insert into log(remark,operator,type) values('slipped in','admin',4)"));
    report = LogStore::Check(s.connection);
    QCOMPARE(report.breaks.size(), 1);
    QCOMPARE(report.breaks[0].kind, Kind::Unchained);
}

void TestAuditTrail::desksWritingAtOnceKeepOneChain()
{
    SetupDb s;
    s.exec(QStringLiteral("delete from log"));
    const QString connectionString = s.db.connectionString();
    // Three desks of 25 rows each give 75 rows; every desk has its own connection opened from the
    // same connection string.
    constexpr int kDesks = 3;
    constexpr int kRows = 25;
    std::vector<std::thread> desks;
    std::atomic<int> failures{0};
    for (int d = 0; d < kDesks; ++d) {
        desks.emplace_back([&, d] {
            try {
                DbConnection desk;
                desk.open(connectionString);
                desk.setWorkstation(QStringLiteral("DESK-%1").arg(d));
                for (int i = 0; i < kRows; ++i) {
                    // Some rows inside a longer transaction of the desk, as a card record is.
                    if (i % 5 == 0) {
                        Transaction transaction(desk);
                        append(desk, QStringLiteral("desk %1 row %2").arg(d).arg(i));
                        transaction.commit();
                    } else {
                        append(desk, QStringLiteral("desk %1 row %2").arg(d).arg(i));
                    }
                }
            } catch (const std::exception& e) {
                qWarning() << "desk" << d << e.what();
                ++failures;
            }
        });
    }
    for (std::thread& t : desks)
        t.join();
    QCOMPARE(failures.load(), 0);
    const LogStore::ChainReport report = LogStore::Check(s.connection);
    QCOMPARE(report.rows, kDesks * kRows);
    QVERIFY2(report.breaks.isEmpty(), qPrintable(breaks(report)));
    // DESK-1's 25 rows show that the workstation set on each connection reaches its rows.
    QCOMPARE(s.count(QStringLiteral("log where workstation = 'DESK-1'")), kRows);
}

void TestAuditTrail::setupChangesAreLogged()
{
    SetupDb s;
    s.exec(QStringLiteral("delete from log"));
    // The workstation and operator are set on the connection, so every log row written through it
    // carries them.
    s.connection.setWorkstation(QStringLiteral("FRONT-1"));
    s.connection.setOperatorName(QStringLiteral("Night Porter"));
    RoomStore rooms(s.connection);
    OperatorStore operators(s.connection);
    const TextTables& t = cfg::texts();

    QVERIFY(RoomSetup::AddRoomType(rooms, QStringLiteral("Suite")).added);
    QCOMPARE(RoomSetup::AddWorkArea(rooms, QStringLiteral("0007"), QStringLiteral("Lobby")), 0);
    const auto group = GroupRights::AddGroup(operators, QStringLiteral("Night desk"), {});
    QCOMPARE(group.except, 0);
    GroupRights::SetRight(operators, group.group.id, QStringLiteral("010101"), true);
    QCOMPARE(GroupRights::RenameGroup(operators, group.group.id, QStringLiteral("Late desk")), 0);
    RoomSetup::GenerateRequest generate;
    generate.buildings = {1, 1};
    generate.floors = {1, 1};
    generate.indexes = {1, 3};
    generate.rule = {true, 1, true, 2, true, 2};
    QCOMPARE(RoomSetup::Generate(rooms, generate).created.size(), 3);
    RoomSetup::DeleteRoom(rooms, QStringLiteral("10102"));

    // One remark for each change, in order: the first room type gets code 0001, the three
    // generated rooms show as a count with their first and last numbers, and a deleted room is
    // named by its number.
    const QStringList expected{
        t.log(LogText::RoomTypeAdded) + QStringLiteral("0001 Suite"),
        t.log(LogText::WorkAreaAdded) + QStringLiteral("0007 Lobby"),
        t.log(LogText::GroupAdded) + QStringLiteral("Night desk"),
        t.log(LogText::RightGranted) + QStringLiteral("Night desk: 010101"),
        t.log(LogText::GroupRenamed) + QStringLiteral("Night desk → Late desk"),
        t.log(LogText::RoomAdded) + QStringLiteral("3 (10101 … 10103)"),
        t.log(LogText::RoomDeleted) + QStringLiteral("10102"),
    };
    QCOMPARE(s.column(QStringLiteral("select remark from log order by id")), expected);
    // All seven rows are of type SetupChange and name Night Porter and FRONT-1.
    QCOMPARE(s.count(QStringLiteral(
                         "log where operator = 'Night Porter' and workstation = 'FRONT-1' and type = :p0"),
                     {int(LogType::SetupChange)}),
             expected.size());
    // The room deletion's row also stores the room number in room_no.
    QCOMPARE(
        s.scalar(QStringLiteral("select room_no from log where remark = :p0"), {expected.last()}).toString(),
        QStringLiteral("10102"));
    QVERIFY(LogStore::Check(s.connection).breaks.isEmpty());
}

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "TestAuditTrail.moc"
