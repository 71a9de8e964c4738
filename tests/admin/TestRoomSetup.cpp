// Room setup's operations on both engines: the room-number rule, generation with its skips,
// refusals and all-or-nothing transaction, rename with the valid guest records following, retype,
// delete, room types and work areas.
#include "SetupDb.h"
#include "admin/RoomSetup.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/RoomStore.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTest>

using RoomSetup::NumberRule;
using RoomSetup::Range;
using RoomSetup::Skips;

// Registering these three types lets QTest::addColumn and QFETCH carry them as columns in the data
// rows below.
Q_DECLARE_METATYPE(NumberRule)
Q_DECLARE_METATYPE(Range)
Q_DECLARE_METATYPE(Skips)

namespace {

// Floor and index used, floor as plain decimal, index two digits: floor 3, index 5 is "305".
constexpr NumberRule kFloorIndex{false, 0, true, 0, true, 2};

// Builds a generation request from the three position ranges, defaulting to the floor-and-index
// rule with no skips; typeName keeps its default, so rooms get a type only when a caller sets it
// afterwards.
RoomSetup::GenerateRequest request(Range buildings, Range floors, Range indexes,
                                   NumberRule rule = kFloorIndex, Skips skip = {})
{
    RoomSetup::GenerateRequest r;
    r.rule = rule;
    r.buildings = buildings;
    r.floors = floors;
    r.indexes = indexes;
    r.skip = skip;
    return r;
}

// Inserts one card-log row for a room, binding :p0 to :p4 in the order given. The serial is both
// card_hard_no and a 64-digit zero-padded card_date_hex, so serial 7 gives "7" and sixty-three
// zeros followed by 7, keeping every record distinct and easy to pick out by card_hard_no.
void addRecord(SetupDb& s, const QString& room, int cardType, const QString& status, int serial)
{
    s.exec(QStringLiteral(
               "insert into issue_card_log(card_hard_no,card_status_code,card_type,room_no,card_date_hex) "
               "values(:p0,:p1,:p2,:p3,:p4)"),
           {QString::number(serial), status, cardType, room,
            QStringLiteral("%1").arg(serial, 64, 10, QLatin1Char('0'))});
}

} // namespace

// Every database slot builds its own SetupDb and RoomStore, so no rows carry over between slots or
// rows; ruleFile uses a TestInstallation instead.
class TestRoomSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void composesRoomNumbers_data();
    void composesRoomNumbers();
    void generates_data();
    void generates();
    void takenNumbersAreNeverDuplicated();
    void refusedBeforeAnythingIsWritten_data();
    void refusedBeforeAnythingIsWritten();
    void failureLeavesNoRoom();
    void progressReachesTheEnd();
    void quotesPercentAndChineseAreLiteral();
    void renameMovesValidGuestRecordsOnly();
    void renameRefusals_data();
    void renameRefusals();
    void renameKeepsTheTypeWithoutOne();
    void retypeAndDelete();
    void roomTypeCodes();
    void workAreas_data();
    void workAreas();
    void ruleFile();
};

void TestRoomSetup::initTestCase()
{
    // The engine check runs once before any slot, so a missing engine is handled up front rather
    // than failing every test.
    if (engineMissing())
        POSTGRES_MISSING();
}

void TestRoomSetup::composesRoomNumbers_data()
{
    QTest::addColumn<NumberRule>("rule");
    QTest::addColumn<int>("building");
    QTest::addColumn<int>("floor");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("number");
    // NumberRule's fields read as building used and width, floor used and width, index used and
    // width; here 1, 3, 5 become "1" (width 0), "03" and "05", giving "10305".
    QTest::newRow("all levels, widths 0 2 2")
        << NumberRule{true, 0, true, 2, true, 2} << 1 << 3 << 5 << "10305";
    QTest::newRow("no building, widths 0") << NumberRule{false, 0, true, 0, true, 0} << 1 << 12 << 7 << "127";
    // Width 2 on index 123 keeps the leading two digits, "12", so the index is cut rather than
    // refused.
    QTest::newRow("width 2 cuts 123") << NumberRule{false, 0, false, 0, true, 2} << 1 << 1 << 123 << "12";
    // Width 1 behaves like width 0: building 12 stays "12" and index 34 stays "34", nothing is
    // cut.
    QTest::newRow("width 1 is plain decimal")
        << NumberRule{true, 1, false, 0, true, 1} << 12 << 1 << 34 << "1234";
    // Width 3 pads building 2 to "002", width 2 pads floor 1 to "01", width 3 pads index 9 to
    // "009": "00201009".
    QTest::newRow("width 3 pads") << NumberRule{true, 3, true, 2, true, 3} << 2 << 1 << 9 << "00201009";
    // A default rule uses no level, so every position composes to the empty string.
    QTest::newRow("nothing used") << NumberRule{} << 1 << 2 << 3 << "";
}

void TestRoomSetup::composesRoomNumbers()
{
    QFETCH(NumberRule, rule);
    QFETCH(int, building);
    QFETCH(int, floor);
    QFETCH(int, index);
    QFETCH(QString, number);
    // compose is checked alone, with no database, so these rows pin the number rule apart from
    // generation.
    QCOMPARE(rule.compose(building, floor, index), number);
}

void TestRoomSetup::generates_data()
{
    QTest::addColumn<NumberRule>("rule");
    QTest::addColumn<Range>("buildings");
    QTest::addColumn<Range>("floors");
    QTest::addColumn<Range>("indexes");
    QTest::addColumn<Skips>("skip");
    // expected holds the stored room count, then the first and last numbers as roomNumbers()
    // returns them; first and last are compared only when some room was stored.
    QTest::addColumn<QStringList>("expected"); // count, first, last
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<int>("skipped");
    QTest::newRow("floors 1-3, indexes 1-8")
        << kFloorIndex << Range{1, 1} << Range{1, 3} << Range{1, 8} << Skips{}
        << QStringList{"24", "101", "308"} << QStringList{"100", "309"} << 0;
    // Skips fields read as 4X on floors, 7X on floors, X4 on indexes, X7 on indexes; X4 removes
    // indexes 4 and 14 from 1 to 15, leaving 13 rooms and 2 skipped.
    QTest::newRow("X4 skips indexes 4 and 14")
        << kFloorIndex << Range{1, 1} << Range{1, 1} << Range{1, 15} << Skips{false, false, true, false}
        << QStringList{"13", "101", "115"} << QStringList{"104", "114"} << 2;
    QTest::newRow("4X skips floors 4 and 14")
        << kFloorIndex << Range{1, 1} << Range{1, 15} << Range{1, 1} << Skips{true, false, false, false}
        << QStringList{"13", "101", "1501"} << QStringList{"401", "1401"} << 2;
    // Floors 1-8 by indexes 1-8 give 64 positions; 7X drops all 8 on floor 7 and X7 drops index 7
    // on the other 7 floors, 15 skipped, 49 rooms.
    QTest::newRow("X7 and 7X") << kFloorIndex << Range{1, 1} << Range{1, 8} << Range{1, 8}
                               << Skips{false, true, false, true} << QStringList{"49", "101", "808"}
                               << QStringList{"107", "701", "707"} << 15;
    // Floors 0-2 by indexes 1-2 are 6 positions; floor 0's two count as skipped and no "001" or
    // "01" is stored, leaving 4.
    QTest::newRow("floor 0 gets no room")
        << kFloorIndex << Range{1, 1} << Range{0, 2} << Range{1, 2} << Skips{}
        << QStringList{"4", "101", "202"} << QStringList{"001", "01"} << 2;
    // With the building shown in the number, building 0 makes every one of the 4 positions a skip.
    QTest::newRow("building 0 gets nothing")
        << NumberRule{true, 0, true, 0, true, 2} << Range{0, 0} << Range{1, 2} << Range{1, 2} << Skips{}
        << QStringList{"0"} << QStringList{} << 4;
    // Width 2 cuts all ten indexes 120-129 to "12", so only one room "112" is stored; the repeats
    // are not counted as skips.
    QTest::newRow("index width 2 with 120-129: one number")
        << kFloorIndex << Range{1, 1} << Range{1, 1} << Range{120, 129} << Skips{}
        << QStringList{"1", "112", "112"} << QStringList{} << 0;
    // Index 0 is not a skip, unlike floor 0 and building 0: it gives room "100".
    QTest::newRow("index 0 is a room") << kFloorIndex << Range{1, 1} << Range{1, 1} << Range{0, 1} << Skips{}
                                       << QStringList{"2", "100", "101"} << QStringList{} << 0;
    // A rule with no level composes "" for all 4 positions; each counts as skipped and no empty
    // number is stored.
    QTest::newRow("a rule without levels makes no number")
        << NumberRule{} << Range{1, 1} << Range{1, 2} << Range{1, 2} << Skips{} << QStringList{"0"}
        << QStringList{""} << 4;
    // A range ending below its start yields no positions: nothing stored, nothing skipped and no
    // refusal.
    QTest::newRow("floor range ending below its start")
        << kFloorIndex << Range{1, 1} << Range{3, 1} << Range{1, 8} << Skips{} << QStringList{"0"}
        << QStringList{} << 0;
}

void TestRoomSetup::generates()
{
    QFETCH(NumberRule, rule);
    QFETCH(Range, buildings);
    QFETCH(Range, floors);
    QFETCH(Range, indexes);
    QFETCH(Skips, skip);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    QFETCH(int, skipped);
    SetupDb s;
    RoomStore store(s.connection);
    const auto result = RoomSetup::Generate(store, request(buildings, floors, indexes, rule, skip));
    // Every row, even the empty ones, must pass without a refusal code and without a database
    // failure.
    QCOMPARE(result.except, 0);
    QVERIFY2(!result.failed(), qPrintable(result.error));
    const QStringList rooms = s.roomNumbers();
    QCOMPARE(rooms.size(), expected[0].toInt());
    // The created list must match what is stored, so every reported room was really written.
    QCOMPARE(result.created.size(), rooms.size());
    QCOMPARE(result.skipped, skipped);
    if (!rooms.isEmpty()) {
        QCOMPARE(rooms.first(), expected[1]);
        QCOMPARE(rooms.last(), expected[2]);
    }
    for (const QString& number : absent)
        QVERIFY2(!rooms.contains(number), qPrintable(number));
    // Every stored room must start empty with no cards: the count of such rooms equals the count
    // of all rooms.
    QCOMPARE(s.count(QStringLiteral("room where card_num = 0 and room_status_code = :p0"),
                     {cfg::codes().room_empty}),
             rooms.size());
}

void TestRoomSetup::takenNumbersAreNeverDuplicated()
{
    SetupDb s;
    RoomStore store(s.connection);
    const auto first = RoomSetup::Generate(store, request({1, 1}, {1, 3}, {1, 8}));
    QCOMPARE(first.created.size(), 24);
    // Repeating the same request creates nothing and reports all 24 numbers as existing instead of
    // failing.
    const auto again = RoomSetup::Generate(store, request({1, 1}, {1, 3}, {1, 8}));
    QCOMPARE(again.created.size(), 0);
    QCOMPARE(again.existing, 24);
    // Building 2 without the building in the number gives the same numbers from other positions.
    const auto otherBuilding = RoomSetup::Generate(store, request({2, 2}, {1, 3}, {1, 8}));
    QCOMPARE(otherBuilding.created.size(), 0);
    QCOMPARE(s.count(QStringLiteral("room")), 24);
    // No row belongs to building 2, so an existing number is neither duplicated nor overwritten
    // with the new position.
    QCOMPARE(s.count(QStringLiteral("room where building_id = 2")), 0);
}

void TestRoomSetup::refusedBeforeAnythingIsWritten_data()
{
    QTest::addColumn<Range>("buildings");
    QTest::addColumn<Range>("floors");
    QTest::addColumn<Range>("indexes");
    QTest::addColumn<int>("except");
    // 99 by 99 by 999 positions is far over the limit, so the request is refused by count alone.
    QTest::newRow("99 x 99 x 999") << Range{1, 99} << Range{1, 99} << Range{1, 999}
                                   << int(Except::TooManyRooms);
    // By its row name, 197 by 254 is 50,038 positions, one above the most allowed.
    QTest::newRow("one more than the most")
        << Range{1, 1} << Range{1, 197} << Range{1, 254} << int(Except::TooManyRooms);
    // Any floor or index above 255 is refused with its own code, checked separately from the room
    // count.
    QTest::newRow("index 300") << Range{1, 1} << Range{1, 1} << Range{290, 300}
                               << int(Except::PositionAbove255);
    QTest::newRow("floor 256") << Range{1, 1} << Range{256, 256} << Range{1, 1}
                               << int(Except::PositionAbove255);
}

void TestRoomSetup::refusedBeforeAnythingIsWritten()
{
    QFETCH(Range, buildings);
    QFETCH(Range, floors);
    QFETCH(Range, indexes);
    QFETCH(int, except);
    SetupDb s;
    RoomStore store(s.connection);
    const auto r = request(buildings, floors, indexes);
    // Refusal judges the request alone, without the store, and Generate must report the same code.
    QCOMPARE(RoomSetup::Refusal(r), except);
    QCOMPARE(RoomSetup::Generate(store, r).except, except);
    // A refused request writes no room at all.
    QCOMPARE(s.count(QStringLiteral("room")), 0);
}

void TestRoomSetup::failureLeavesNoRoom()
{
    SetupDb s;
    // The database refuses one room in the middle of the generation.
    if (s.connection.engine() == Engine::SQLite) {
        s.exec(QStringLiteral("create trigger refuse_305 before insert on room when new.room_no = '305' "
                              "begin select raise(abort, 'room 305 refused'); end"));
    } else {
        // PostgreSQL triggers need a plpgsql function; returning new lets every other row through.
        s.exec(QStringLiteral("create function refuse_305() returns trigger language plpgsql as $$ begin "
                              "if new.room_no = '305' then raise exception 'room 305 refused'; end if; "
                              "return new; end $$"));
        s.exec(QStringLiteral("create trigger refuse_305 before insert on room for each row execute function "
                              "refuse_305()"));
    }
    RoomStore store(s.connection);
    const auto result = RoomSetup::Generate(store, request({1, 1}, {1, 3}, {1, 8}));
    QVERIFY(result.failed());
    // The database's own error text, naming room 305, must reach result.error.
    QVERIFY2(result.error.contains(QStringLiteral("305")), qPrintable(result.error));
    QVERIFY(result.created.isEmpty());
    // The rooms inserted before 305 are gone as well, so generation runs as one all-or-nothing
    // transaction.
    QCOMPARE(s.count(QStringLiteral("room")), 0);
    // The connection is usable again afterwards.
    const auto later = RoomSetup::Generate(store, request({1, 1}, {1, 2}, {1, 8}));
    QCOMPARE(later.created.size(), 16);
}

void TestRoomSetup::progressReachesTheEnd()
{
    SetupDb s;
    RoomStore store(s.connection);
    QList<int> seen;
    // 2 buildings by 5 floors by 30 indexes give a total of 300 in every callback.
    RoomSetup::Generate(store, request({1, 2}, {1, 5}, {1, 30}), [&](int done, int total) {
        QCOMPARE(total, 300);
        seen.append(done);
    });
    // At least three reports, never going down, the last equal to the total.
    QVERIFY(seen.size() >= 3);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), 300);
}

void TestRoomSetup::quotesPercentAndChineseAreLiteral()
{
    SetupDb s;
    RoomStore store(s.connection);
    const QString typeName = QStringLiteral("O'Brien 100%_套房");
    // Adding "100 Standard" first gives the odd name a code other than the first one.
    QVERIFY(RoomSetup::AddRoomType(store, QStringLiteral("100 Standard")).added);
    const auto type = RoomSetup::AddRoomType(store, typeName);
    QVERIFY(type.added);
    auto r = request({1, 1}, {1, 1}, {1, 3});
    r.typeName = typeName;
    RoomSetup::Generate(store, r);
    QCOMPARE(s.count(QStringLiteral("room where room_type_code = :p0"), {type.code}), 3);

    // The pairs hold UTF-8 byte literals, hence fromUtf8; the new numbers carry an apostrophe, a
    // percent sign and an underscore.
    for (const auto& [from, to] :
         {std::pair{"101", "1'01"}, std::pair{"102", "1%"}, std::pair{"103", "1_楼"}}) {
        const auto result =
            RoomSetup::Rename(store, {QString::fromUtf8(from), QString::fromUtf8(to), typeName});
        QCOMPARE(result.outcome, RoomSetup::RenameOutcome::Renamed);
    }
    QCOMPARE(s.roomNumbers(), (QStringList{"1'01", "1%", "1_楼"}));
    QVERIFY(store.roomExists(QStringLiteral("1%")));
    // "1" and "1x" are not found while "1%" is, so roomExists matches the number exactly and does
    // not treat % or _ as wildcards.
    QVERIFY(!store.roomExists(QStringLiteral("1")));
    QVERIFY(!store.roomExists(QStringLiteral("1x")));
    // Renaming onto a taken number is refused even with no type given.
    QCOMPARE(RoomSetup::Rename(store, {QStringLiteral("1_楼"), QStringLiteral("1'01"), QString()}).outcome,
             RoomSetup::RenameOutcome::NumberExists);
    // Deleting "1%" removes only that room, not the others that start with "1".
    RoomSetup::DeleteRoom(store, QStringLiteral("1%"));
    QCOMPARE(s.roomNumbers(), (QStringList{"1'01", "1_楼"}));
}

void TestRoomSetup::renameMovesValidGuestRecordsOnly()
{
    SetupDb s;
    RoomStore store(s.connection);
    RoomSetup::Generate(store, request({1, 1}, {1, 1}, {1, 2}));
    const StatusCodes& codes = cfg::codes();
    // Records 1 and 2 are valid guest cards (type 0, available) and must follow the rename.
    addRecord(s, QStringLiteral("101"), 0, codes.GC_AVAILABLE, 1);
    addRecord(s, QStringLiteral("101"), 0, codes.GC_AVAILABLE, 2);
    // Cancelled, loss-cancelled and a card of type 6 stay on "101" even though the room itself is
    // renamed.
    addRecord(s, QStringLiteral("101"), 0, codes.GC_ISCANCEL, 3);
    addRecord(s, QStringLiteral("101"), 0, codes.GC_LOSSCANCEL, 4);
    addRecord(s, QStringLiteral("101"), 6, codes.GC_AVAILABLE, 5); // a control card of the room
    addRecord(s, QStringLiteral("102"), 0, codes.GC_AVAILABLE, 6);

    const auto result = RoomSetup::Rename(store, {QStringLiteral("101"), QStringLiteral("A-101"), QString()});
    QCOMPARE(result.outcome, RoomSetup::RenameOutcome::Renamed);
    // Ordering by id returns the records in insertion order.
    QCOMPARE(s.column(QStringLiteral(
                 "select card_hard_no from issue_card_log where room_no = 'A-101' order by id")),
             (QStringList{"1", "2"}));
    QCOMPARE(
        s.column(QStringLiteral("select card_hard_no from issue_card_log where room_no = '101' order by id")),
        (QStringList{"3", "4", "5"}));
    // The other room's record is untouched.
    QCOMPARE(s.count(QStringLiteral("issue_card_log where room_no = '102'")), 1);
    QCOMPARE(s.roomNumbers(), (QStringList{"A-101", "102"}));
}

void TestRoomSetup::renameRefusals_data()
{
    QTest::addColumn<QString>("newNumber");
    QTest::addColumn<int>("refusal"); // "except" entry
    // An empty new number is refused before anything else is checked.
    QTest::newRow("empty") << "" << int(Except::RoomNumberEmpty);
    // Renaming to its own number counts as an existing number, not as a no-op rename.
    QTest::newRow("its own number") << "101" << int(Except::RoomNumberExists);
    QTest::newRow("another room's number") << "102" << int(Except::RoomNumberExists);
    // Longer than a room number holds: refused whole, never cut to fit.
    QTest::newRow("a name too long") << QStringLiteral("1101 ").append(QString(ColumnWidth::kRoomNo, u'x'))
                                     << int(Except::RoomNameTooLong);
}

void TestRoomSetup::renameRefusals()
{
    QFETCH(QString, newNumber);
    QFETCH(int, refusal);
    SetupDb s;
    RoomStore store(s.connection);
    RoomSetup::Generate(store, request({1, 1}, {1, 1}, {1, 2}));
    // Added after the rooms exist, "Suite" gets code 0001, which the last check looks for.
    RoomSetup::AddRoomType(store, QStringLiteral("Suite"));
    const auto result = RoomSetup::Rename(store, {QStringLiteral("101"), newNumber, QStringLiteral("Suite")});
    QVERIFY(result.outcome != RoomSetup::RenameOutcome::Renamed);
    QString expected = cfg::texts().except(refusal);
    // The too-long text takes the column width as its %1 argument; the other texts are used as
    // they stand.
    if (refusal == Except::RoomNameTooLong)
        expected = expected.arg(ColumnWidth::kRoomNo);
    QCOMPARE(result.refusal(), expected);
    QCOMPARE(s.roomNumbers(), (QStringList{"101", "102"}));
    // A refused rename must not apply its type either: no room ends up with Suite's code.
    QCOMPARE(s.count(QStringLiteral("room where room_type_code = '0001'")), 0); // not retyped either
}

void TestRoomSetup::renameKeepsTheTypeWithoutOne()
{
    SetupDb s;
    RoomStore store(s.connection);
    // Suite is the first type added, so its code is 0001.
    RoomSetup::AddRoomType(store, QStringLiteral("Suite"));
    RoomSetup::Generate(store, request({1, 1}, {1, 1}, {1, 2}));
    RoomSetup::Retype(store, QStringLiteral("101"), QStringLiteral("Suite"));
    // No type chosen on the screen (or one that is gone): the room keeps its own.
    const std::pair<QString, QString> renames[] = {{QString(), QStringLiteral("1101 Sea View")},
                                                   {QStringLiteral("no such type"), QStringLiteral("1101")}};
    QString before = QStringLiteral("101");
    // The renames chain, 101 to "1101 Sea View" to "1101"; the first has no type and the second an
    // unknown one, and both must keep 0001.
    for (const auto& [typeName, number] : renames) {
        QCOMPARE(RoomSetup::Rename(store, {before, number, typeName}).outcome,
                 RoomSetup::RenameOutcome::Renamed);
        before = number;
        QCOMPARE(s.scalar(QStringLiteral("select room_type_code from room where room_no = '%1'").arg(number))
                     .toString(),
                 QStringLiteral("0001"));
    }
}

void TestRoomSetup::retypeAndDelete()
{
    SetupDb s;
    RoomStore store(s.connection);
    RoomSetup::AddRoomType(store, QStringLiteral("Suite"));
    RoomSetup::Generate(store, request({1, 1}, {1, 1}, {1, 3}));
    addRecord(s, QStringLiteral("102"), 0, cfg::codes().GC_AVAILABLE, 7);

    RoomSetup::Retype(store, QStringLiteral("101"), QStringLiteral("Suite"));
    QCOMPARE(s.scalar(QStringLiteral("select room_type_code from room where room_no = '101'")).toString(),
             QStringLiteral("0001"));
    // Unlike Rename, Retype with an unknown name clears the type code rather than keeping the old
    // one.
    RoomSetup::Retype(store, QStringLiteral("101"), QStringLiteral("no such type"));
    QCOMPARE(s.scalar(QStringLiteral("select room_type_code from room where room_no = '101'")).toString(),
             QString());

    RoomSetup::DeleteRoom(store, QStringLiteral("102"));
    QCOMPARE(s.roomNumbers(), (QStringList{"101", "103"}));
    // Deleting a room leaves its card records in the log.
    QCOMPARE(s.count(QStringLiteral("issue_card_log where room_no = '102'")), 1); // records stay
    RoomSetup::DeleteAllRooms(store);
    QCOMPARE(s.count(QStringLiteral("room")), 0);
}

void TestRoomSetup::roomTypeCodes()
{
    SetupDb s;
    RoomStore store(s.connection);
    // An empty name is not added.
    QCOMPARE(RoomSetup::AddRoomType(store, QString()).added, false);
    // Codes are four digits, handed out from 0001 in the order types are added.
    QCOMPARE(RoomSetup::AddRoomType(store, QStringLiteral("Standard")).code, QStringLiteral("0001"));
    QCOMPARE(RoomSetup::AddRoomType(store, QStringLiteral("Twin")).code, QStringLiteral("0002"));
    QCOMPARE(RoomSetup::AddRoomType(store, QStringLiteral("Suite")).code, QStringLiteral("0003"));
    // 51 characters is over the name limit and is refused as too long.
    QCOMPARE(RoomSetup::AddRoomType(store, QString(51, u'x')).except, int(Except::TextTooLong));

    auto r = request({1, 1}, {1, 1}, {1, 1});
    r.typeName = QStringLiteral("Twin");
    RoomSetup::Generate(store, r);
    const QList<RoomType> types = store.roomTypes();
    QCOMPARE(types.size(), 3);
    // types[1] is Twin, which the generated room uses, so deleting it is refused; types[2], Suite,
    // is unused and goes.
    QCOMPARE(RoomSetup::DeleteRoomType(store, types[1]), int(Except::RoomTypeInUse));
    QCOMPARE(RoomSetup::DeleteRoomType(store, types[2]), 0);
    QCOMPARE(s.column(QStringLiteral("select descript from room_type order by id")),
             (QStringList{"Standard", "Twin"}));
    // With 0001 and 0002 left, the next code is 0003 again, so a code freed at the top is reused.
    QCOMPARE(RoomSetup::NextTypeCode(store.roomTypes()), QStringLiteral("0003"));
}

void TestRoomSetup::workAreas_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("except");
    QTest::newRow("no code") << ""
                             << "Lobby" << int(Except::WorkAreaCodeMissing);
    // With both fields empty, the missing code is reported, so the code is checked before the
    // description.
    QTest::newRow("neither") << ""
                             << "" << int(Except::WorkAreaCodeMissing);
    QTest::newRow("no description") << "12"
                                    << "" << int(Except::WorkAreaDescriptionMissing);
    // A code of five digits is refused as too long.
    QTest::newRow("code of five digits") << "12345"
                                         << "Lobby" << int(Except::TextTooLong);
    // A four-digit code with a description holding quotes and a percent sign is accepted and must
    // come back unchanged.
    QTest::newRow("added") << "0012"
                           << "Lobby 'east' 100%" << 0;
}

void TestRoomSetup::workAreas()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(int, except);
    SetupDb s;
    RoomStore store(s.connection);
    // AddWorkArea returns the refusal code, 0 when the area is added.
    QCOMPARE(RoomSetup::AddWorkArea(store, code, description), except);
    const QList<WorkArea> areas = store.workAreas();
    // A refused area adds nothing; an added one is checked field by field and then deleted.
    QCOMPARE(areas.size(), except == 0 ? 1 : 0);
    if (except != 0)
        return;
    QCOMPARE(areas[0].code, code);
    QCOMPARE(areas[0].description, description);
    RoomSetup::DeleteWorkArea(store, areas[0]);
    QCOMPARE(s.count(QStringLiteral("workarea")), 0);
}

void TestRoomSetup::ruleFile()
{
    TestInstallation inst;
    const QString file = inst.path(QStringLiteral("SetCard.ini"));
    // With no file, the rule loads as all levels unused with width 0.
    QCOMPARE(RoomSetup::LoadRule(file), NumberRule{}); // missing: all 0
    inst.write(QStringLiteral("SetCard.ini"), QByteArray("[0]\r\ncard_name=Guest Card\r\n"));
    const NumberRule rule{true, 1, true, 2, false, 3};
    // SaveRule runs on a file that already holds a card section, so it must keep that section as
    // it was, CRLF line ends included.
    RoomSetup::SaveRule(file, rule);
    QCOMPARE(RoomSetup::LoadRule(file), rule);
    QVERIFY(inst.read(QStringLiteral("SetCard.ini")).startsWith("[0]\r\ncard_name=Guest Card\r\n"));

    const QByteArray before = inst.read(QStringLiteral("SetCard.ini"));
    // With the file read-only, SaveRule must throw and leave every byte as it was.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, RoomSetup::SaveRule(file, NumberRule{}));
    QCOMPARE(inst.read(QStringLiteral("SetCard.ini")), before);
    // Owner write is given back once the check is done.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRoomSetup)
#include "TestRoomSetup.moc"
