// Room setup, room types and work areas driven by keyboard on a database without rooms: the
// rule's level logic, generation over the ranges with the skips, rename, retype and delete, the
// refusals, and the console rebuilt when room setup closes.
#include "SetupDesk.h"
#include "config/TextIds.h"
#include "datastore/Records.h"
#include "gui/admin/TForm_room_type.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_workarea.h"
#include "gui/platform/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

namespace {

// Returns the shared text tables, so each expected message and state string is the same one the
// screens themselves show.
const TextTables& T()
{
    return cfg::texts();
}

// The ranges and options of one generation, as typed.
struct Generation
{
    // Off by default, so the building range is left disabled and the ranges below give numbers
    // such as 101 to 808.
    bool useBuilding = false;
    bool fixedFloor = false;
    // With the defaults, floors 1-8 times indexes 1-8, one generation gives 64 rooms, the count
    // deleteAllAsksFirst relies on.
    bool fixedIndex = true;
    QString buildings = QStringLiteral("1-1");
    QString floors = QStringLiteral("1-8");
    QString indexes = QStringLiteral("1-8");
    QStringList skip; // "X4", "4X", "X7", "7X"
};

// Presses only when the state differs: a press toggles the box, and each level-box click puts the
// floor and index ranges back to 1-8.
void setBox(QCheckBox* box, bool checked)
{
    if (box->isChecked() != checked)
        SetupDesk::press(box);
}

// Skips a range whose "from" field is disabled because its level is not in the number. Otherwise
// "1-15" splits at the dash into "1" and "15". The "from" is typed first, so the "to" is mended
// against the new "from".
void typeRange(QLineEdit* from, QLineEdit* to, const QString& range)
{
    if (!from->isEnabled())
        return;
    SetupDesk::type(from, range.section(u'-', 0, 0));
    SetupDesk::type(to, range.section(u'-', 1, 1));
}

void generate(TForm_set_room& screen, const Generation& g)
{
    // The level boxes first: each click puts the floor and index ranges back to 1-8.
    setBox(screen.CheckBox1, g.useBuilding);
    setBox(screen.CheckBox4, g.fixedFloor);
    setBox(screen.CheckBox6, g.fixedIndex);
    // The ranges are typed only after all the level boxes are set, so no later click resets them.
    typeRange(screen.Edit5, screen.Edit6, g.buildings);
    typeRange(screen.Edit7, screen.Edit8, g.floors);
    typeRange(screen.Edit9, screen.Edit10, g.indexes);
    // Each skip box is set to whether its name is listed in Generation::skip, so boxes left from
    // an earlier generation are cleared again.
    const std::pair<QCheckBox*, const char*> skips[] = {{screen.CheckBox7, "X4"},
                                                        {screen.CheckBox8, "4X"},
                                                        {screen.CheckBox9, "X7"},
                                                        {screen.CheckBox10, "7X"}};
    for (const auto& [box, name] : skips)
        setBox(box, g.skip.contains(QLatin1String(name)));
    // The add button runs the whole generation with what was typed above.
    SetupDesk::press(screen.B_add);
}

// Inserts one card record for a room, with the serial as card_hard_no and card type 0. Bound
// parameters carry room numbers with quotes or percent signs unchanged.
void addGuestRecord(SetupDesk& s, const QString& room, const QString& status, int serial)
{
    DataSet q;
    q.setConnection(&DataM().Conn);
    q.setSql(QStringLiteral("insert into issue_card_log(card_hard_no,card_status_code,card_type,room_no) "
                            "values(:serial,:status,0,:room)"));
    q.bindValue(QStringLiteral("serial"), QString::number(serial));
    q.bindValue(QStringLiteral("status"), status);
    q.bindValue(QStringLiteral("room"), room);
    q.execSql();
    Q_UNUSED(s);
}

// Moves the grid's current row by the arrow keys until it shows the room.
bool selectRoom(TForm_set_room& screen, const QString& room)
{
    // Ctrl+Home goes to the first row, then Down moves one row at a time. The loop stops as soon
    // as Edit4, which shows the current row's number, matches the room.
    screen.DBGrid_room->setFocus();
    QTest::keyClick(screen.DBGrid_room, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < screen.DBGrid_room->model()->rowCount(); ++i) {
        if (screen.Edit4->text() == room)
            return true;
        QTest::keyClick(screen.DBGrid_room, Qt::Key_Down);
    }
    // Checks the row reached by the last Down, which the loop itself never tested.
    return screen.Edit4->text() == room;
}

} // namespace

// Registers Generation as a metatype, which QTest::addColumn<Generation> and QFETCH in the
// data-driven test need.
Q_DECLARE_METATYPE(Generation)

class TestRoomScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void generatesRooms_data();
    void generatesRooms();
    void secondGenerationCreatesNothing();
    void openingForcesWidthsAndClicksResetRanges();
    void numberFieldsTakeDigitsAndMendRanges();
    void hugeRangeIsRefusedBeforeWriting();
    void readOnlyRuleFileRefusesGeneration();
    void missingRuleFileIsWrittenAtClosing();
    void renameRetypeAndDelete();
    void deleteAllAsksFirst();
    void closingRebuildsTheConsole();
    void roomTypes();
    void workAreas();
};

void TestRoomScreens::initTestCase()
{
    // Runs once before all tests: with PostgreSQL as the engine under test but no server
    // reachable, the whole suite goes through POSTGRES_MISSING.
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

// Each row gives the expected count, first and last room, plus numbers that must not exist. For
// example, floors 1-3 times indexes 1-8 gives 24 rooms from 101 to 308, so neither 109 nor 401 can
// appear.
void TestRoomScreens::generatesRooms_data()
{
    QTest::addColumn<Generation>("generation");
    QTest::addColumn<QStringList>("expected"); // count, first, last
    QTest::addColumn<QStringList>("absent");
    Generation threeFloors;
    threeFloors.floors = QStringLiteral("1-3");
    QTest::newRow("building not used, floor width 0, index width 2")
        << threeFloors << QStringList{"24", "101", "308"} << QStringList{"109", "401"};
    Generation x4;
    x4.floors = QStringLiteral("1-1");
    x4.indexes = QStringLiteral("1-15");
    x4.skip = {QStringLiteral("X4")};
    // Indexes 1-15 without 4 and 14 leave 13 rooms, 101 to 115.
    QTest::newRow("X4") << x4 << QStringList{"13", "101", "115"} << QStringList{"104", "114"};
    Generation fourX;
    fourX.floors = QStringLiteral("1-15");
    fourX.indexes = QStringLiteral("1-1");
    fourX.skip = {QStringLiteral("4X")};
    // The same skip applied to floors: floors 1-15 without 4 and 14 leave 13 floors of one room
    // each, 101 to 1501.
    QTest::newRow("4X") << fourX << QStringList{"13", "101", "1501"} << QStringList{"401", "1401"};
    Generation floor0;
    floor0.floors = QStringLiteral("0-2");
    floor0.indexes = QStringLiteral("1-2");
    // Floors 0-2 with indexes 1-2 would give six numbers, but floor 0 gives none: 4 rooms, and no
    // "001".
    QTest::newRow("floor 0") << floor0 << QStringList{"4", "101", "202"} << QStringList{"001"};
    Generation building0;
    building0.useBuilding = true;
    building0.buildings = QStringLiteral("0-0");
    // Building range 0-0 is expected to give no room at all. Only the count is listed, since
    // generatesRooms skips first and last on an empty result.
    QTest::newRow("building 0") << building0 << QStringList{"0"} << QStringList{};
    Generation cut;
    cut.floors = QStringLiteral("1-1");
    cut.indexes = QStringLiteral("120-129");
    // Under index width 2, the ten indexes 120-129 are expected to give one room, 112.
    QTest::newRow("index width 2 with 120-129") << cut << QStringList{"1", "112", "112"} << QStringList{};
    Generation twoBuildings;
    twoBuildings.useBuilding = true;
    twoBuildings.fixedFloor = true;
    twoBuildings.buildings = QStringLiteral("1-2");
    twoBuildings.floors = QStringLiteral("1-2");
    twoBuildings.indexes = QStringLiteral("1-3");
    // Building width is forced to 2 and floor width fixed at 2: 2 buildings times 2 floors times 3
    // indexes gives 12 rooms, from 10101 to 20203.
    QTest::newRow("buildings 1-2, floor width 2")
        << twoBuildings << QStringList{"12", "10101", "20203"} << QStringList{};
}

void TestRoomScreens::generatesRooms()
{
    QFETCH(Generation, generation);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    SetupDesk s;
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    // Opening room setup disables the console behind it.
    QVERIFY(!s.console.isEnabled());
    generate(screen, generation);
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::Completed));
    QVERIFY(screen.ProgressBar1->isHidden());
    const QStringList rooms = s.rooms();
    QCOMPARE(rooms.size(), expected[0].toInt());
    // The grid must show exactly the rooms in the database, with no row left over or missing after
    // the refresh.
    QCOMPARE(screen.DBGrid_room->model()->rowCount(), rooms.size());
    if (!rooms.isEmpty()) {
        QCOMPARE(rooms.first(), expected[1]);
        QCOMPARE(rooms.last(), expected[2]);
    }
    for (const QString& number : absent)
        QVERIFY2(!rooms.contains(number), qPrintable(number));
    // A correct generation shows no message box at all.
    QCOMPARE(MessageBox::shownCount(), 0);
}

void TestRoomScreens::secondGenerationCreatesNothing()
{
    SetupDesk s;
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    Generation g;
    g.floors = QStringLiteral("1-2");
    generate(screen, g);
    // Two floors of the default 8 indexes give 16 rooms.
    QCOMPARE(s.rooms().size(), 16);
    // The same ranges again: the existing numbers are neither duplicated nor refused, and the
    // status still reads Completed.
    SetupDesk::press(screen.B_add);
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::Completed));
    QCOMPARE(s.rooms().size(), 16);
}

void TestRoomScreens::openingForcesWidthsAndClicksResetRanges()
{
    SetupDesk s;
    IniFile rule(s.desk.path(QStringLiteral("SetCard.ini")));
    // The rule file is written before opening with widths the screen must not keep: building width
    // 5, floor width 0, index width 3.
    rule.setInteger(QStringLiteral("room"), QStringLiteral("dis_building"), 1);
    rule.setInteger(QStringLiteral("room"), QStringLiteral("len_building"), 5);
    rule.setInteger(QStringLiteral("room"), QStringLiteral("len_floor"), 0);
    rule.setInteger(QStringLiteral("room"), QStringLiteral("len_room"), 3);
    rule.commit();
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    QVERIFY(screen.CheckBox1->isChecked());
    // Opening shows building width 2, floor width 0 with its field disabled, and index width 2.
    QCOMPARE(screen.Edit1->text(), QStringLiteral("2"));
    QCOMPARE(screen.Edit2->text(), QStringLiteral("0"));
    QVERIFY(!screen.Edit2->isEnabled());
    QCOMPARE(screen.Edit3->text(), QStringLiteral("2"));
    QCOMPARE(screen.Edit7->text() + u'-' + screen.Edit8->text(), QStringLiteral("1-8"));

    SetupDesk::type(screen.Edit7, QStringLiteral("3"));
    SetupDesk::type(screen.Edit8, QStringLiteral("5"));
    SetupDesk::type(screen.Edit10, QStringLiteral("20"));
    // Unfixing the index width also sets its width field to 0 (asserted below).
    SetupDesk::press(screen.CheckBox6); // any level box puts the ranges back
    QCOMPARE(screen.Edit7->text() + u'-' + screen.Edit8->text(), QStringLiteral("1-8"));
    QCOMPARE(screen.Edit9->text() + u'-' + screen.Edit10->text(), QStringLiteral("1-8"));
    QCOMPARE(screen.Edit3->text(), QStringLiteral("0"));

    SetupDesk::press(screen.CheckBox3); // the floor leaves the number
    QCOMPARE(screen.Edit7->text() + u'-' + screen.Edit8->text(), QStringLiteral("1-1"));
    QVERIFY(!screen.Edit7->isEnabled());
    QVERIFY(!screen.CheckBox4->isEnabled());
    QVERIFY(!screen.CheckBox4->isChecked());

    screen.close();
    // Closing writes the widths back to SetCard.ini as shown: building width 2, floor not in the
    // number, index width 0.
    QCOMPARE(s.setCard("room", "dis_building"), QStringLiteral("1"));
    QCOMPARE(s.setCard("room", "len_building"), QStringLiteral("2"));
    QCOMPARE(s.setCard("room", "dis_floor"), QStringLiteral("0"));
    QCOMPARE(s.setCard("room", "len_room"), QStringLiteral("0"));
    QVERIFY(s.console.isEnabled());
    // Section "0" still holds the configured first card type's status, so writing the room section
    // does not touch the card types.
    QCOMPARE(s.setCard("0", "card_status"),
             QString::number(cfg::cardTypes()[0].card_status)); // the card types stay
}

void TestRoomScreens::numberFieldsTakeDigitsAndMendRanges()
{
    SetupDesk s;
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    SetupDesk::type(screen.Edit7, QStringLiteral("1a2"));
    // Non-digits are dropped as they are typed.
    QCOMPARE(screen.Edit7->text(), QStringLiteral("12"));
    SetupDesk::type(screen.Edit9, QStringLiteral("x"));
    QCOMPARE(screen.Edit9->text(), QStringLiteral("1")); // an empty "from" becomes 1
    SetupDesk::type(screen.Edit8, QStringLiteral("5"));
    QCOMPARE(screen.Edit8->text(), QStringLiteral("12")); // a "to" below its "from" becomes the "from"
    SetupDesk::type(screen.Edit10, QStringLiteral("9999"));
    // A "to" of 9999 comes back as 999.
    QCOMPARE(screen.Edit10->text(), QStringLiteral("999"));
}

void TestRoomScreens::hugeRangeIsRefusedBeforeWriting()
{
    SetupDesk s;
    // Takes the rule file's bytes before opening, so the refusal can be shown to happen before
    // anything is written.
    const QByteArray ruleBefore = [&] {
        QFile f(s.desk.path(QStringLiteral("SetCard.ini")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    Generation huge;
    huge.useBuilding = true;
    huge.buildings = QStringLiteral("1-99");
    huge.floors = QStringLiteral("1-99");
    // 99 buildings times 99 floors times 999 indexes, 9,791,199 rooms, which the screen refuses as
    // too many.
    huge.indexes = QStringLiteral("1-999");
    generate(screen, huge);
    QCOMPARE(MessageBox::lastText(), T().except(Except::TooManyRooms));
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::OperationFailed));
    QVERIFY(screen.ProgressBar1->isHidden());
    QCOMPARE(s.rooms().size(), 0);
    QFile f(s.desk.path(QStringLiteral("SetCard.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The rule file is byte for byte as before: the refusal came before the settings were written.
    QCOMPARE(f.readAll(), ruleBefore);

    Generation above255;
    above255.floors = QStringLiteral("1-1");
    // Index positions above 255 are refused separately. The building box is cleared here because
    // this Generation leaves useBuilding false.
    above255.indexes = QStringLiteral("250-260");
    generate(screen, above255);
    QCOMPARE(MessageBox::lastText(), T().except(Except::PositionAbove255));
    QCOMPARE(s.rooms().size(), 0);
}

void TestRoomScreens::readOnlyRuleFileRefusesGeneration()
{
    SetupDesk s;
    const QString file = s.desk.path(QStringLiteral("SetCard.ini"));
    // Read permission only, for owner and group, so the screen cannot save the rule file.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    generate(screen, Generation{});
    QVERIFY2(MessageBox::lastText().startsWith(T().except(Except::SettingsNotWritten)),
             qPrintable(MessageBox::lastText()));
    // The message carries the reason after the standard text, here naming the file as read-only.
    QVERIFY(MessageBox::lastText().contains(QStringLiteral("read-only")));
    QCOMPARE(s.rooms().size(), 0);
    // Closing tells the same and still gives the console back.
    const int shown = MessageBox::shownCount();
    screen.close();
    QCOMPARE(MessageBox::shownCount(), shown + 1);
    QVERIFY(s.console.isEnabled());
    // Gives the owner write access back, taken away at the start of this test.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestRoomScreens::missingRuleFileIsWrittenAtClosing()
{
    SetupDesk s;
    const QString file = s.desk.path(QStringLiteral("SetCard.ini"));
    // The desk must have had a rule file to remove. Without it, no level is in the number.
    QVERIFY(QFile::remove(file));
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    for (QCheckBox* level : {screen.CheckBox1, screen.CheckBox3, screen.CheckBox5})
        QVERIFY(!level->isChecked());
    for (QLineEdit* range : {screen.Edit5, screen.Edit7, screen.Edit9})
        QVERIFY(!range->isEnabled());
    SetupDesk::press(screen.B_add); // no level: no number, no room
    QCOMPARE(s.rooms().size(), 0);
    // The index level and then a fixed index width are chosen. Closing must then create the rule
    // file with index in the number at width 2.
    SetupDesk::press(screen.CheckBox5);
    SetupDesk::press(screen.CheckBox6);
    screen.close();
    QCOMPARE(s.setCard("room", "dis_room"), QStringLiteral("1"));
    QCOMPARE(s.setCard("room", "len_room"), QStringLiteral("2"));
    QCOMPARE(s.setCard("room", "dis_floor"), QStringLiteral("0"));
}

void TestRoomScreens::renameRetypeAndDelete()
{
    SetupDesk s;
    RoomStore store(DataM().Conn);
    // Types are added in order, so "Standard" gets code 0001 and "Suite 'A' 100%" gets 0002. The
    // quote and percent test escaping.
    RoomSetup::AddRoomType(store, QStringLiteral("Standard"));
    RoomSetup::AddRoomType(store, QStringLiteral("Suite 'A' 100%"));
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    Generation g;
    g.floors = QStringLiteral("1-1");
    generate(screen, g);
    const StatusCodes& codes = cfg::codes();
    // Room 103 gets two card records, one available and one cancelled. A rename moves one of them
    // and leaves the other on the old number.
    addGuestRecord(s, QStringLiteral("103"), codes.GC_AVAILABLE, 1);
    addGuestRecord(s, QStringLiteral("103"), codes.GC_ISCANCEL, 2);

    QVERIFY(selectRoom(screen, QStringLiteral("103")));
    QCOMPARE(screen.ComboBox1->currentText(), QString());
    // The new number holds a quote and a percent sign, so the SQL checks below double the quote.
    SetupDesk::type(screen.Edit4, QStringLiteral("A'103%"));
    SetupDesk::press(screen.B_save);
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::Completed));
    QCOMPARE(screen.Edit4->text(), QStringLiteral("A'103%"));
    QCOMPARE(s.desk.count(QStringLiteral("issue_card_log where room_no = 'A''103%'")), 1);
    QCOMPARE(s.desk.count(QStringLiteral("issue_card_log where room_no = '103'")), 1);

    // Its own number again: refused (the type is changed by the list alone).
    SetupDesk::press(screen.B_save);
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(Except::RoomNumberExists));
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::OperationFailed));
    SetupDesk::type(screen.Edit4, QString());
    SetupDesk::press(screen.B_save);
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(Except::RoomNumberEmpty));

    // Retyped by choosing from the list.
    QTest::keyClick(screen.ComboBox1, Qt::Key_Down);
    QTest::keyClick(screen.ComboBox1, Qt::Key_Down);
    QCOMPARE(screen.StatusBar1->panelText(0), T().state(State::Completed));
    QCOMPARE(
        s.desk.scalar(QStringLiteral("select room_type_code from room where room_no = 'A''103%'")).toString(),
        QStringLiteral("0002"));
    QCOMPARE(screen.ComboBox1->currentText(), QStringLiteral("Suite 'A' 100%"));
    // Looks up the type code stored for a room number, used only with numbers that need no
    // quoting.
    auto roomType = [&](const QString& room) {
        return s.desk.scalar(QStringLiteral("select room_type_code from room where room_no = '%1'").arg(room))
            .toString();
    };

    // A new number keeps the room's type; a name longer than a room number holds is refused
    // whole, with the room as it was.
    SetupDesk::type(screen.Edit4, QStringLiteral("A103"));
    SetupDesk::press(screen.B_save);
    QCOMPARE(roomType(QStringLiteral("A103")), QStringLiteral("0002"));
    QCOMPARE(screen.ComboBox1->currentText(), QStringLiteral("Suite 'A' 100%"));
    const QString tooLong = QStringLiteral("1101 'Sea view, the north wing, second staircase, left'");
    // The name is longer than the room number column; its leading "1101" checks that no cut-off
    // part was saved.
    QVERIFY(tooLong.size() > ColumnWidth::kRoomNo);
    SetupDesk::type(screen.Edit4, tooLong);
    SetupDesk::press(screen.B_save);
    QCOMPARE(MessageBox::lastText(), T().except(Except::RoomNameTooLong).arg(ColumnWidth::kRoomNo));
    QVERIFY(s.rooms().contains(QStringLiteral("A103")));
    QVERIFY(!s.rooms().contains(QStringLiteral("1101")));
    QCOMPARE(roomType(QStringLiteral("A103")), QStringLiteral("0002"));
    // The refused save may have moved the current row, so A103 is selected again before deletion.
    QVERIFY(selectRoom(screen, QStringLiteral("A103")));

    // Deleted without a question; its records stay.
    const int shown = MessageBox::shownCount();
    SetupDesk::press(screen.B_del);
    QCOMPARE(MessageBox::shownCount(), shown);
    QVERIFY(!s.rooms().contains(QStringLiteral("A103")));
    // Eight generated rooms less the deleted one. Both card records stay, so deletion does not
    // cascade to issue_card_log.
    QCOMPARE(s.rooms().size(), 7);
    QCOMPARE(s.desk.count(QStringLiteral("issue_card_log")), 2);
    QCOMPARE(screen.Edit4->text(), s.rooms().at(2)); // the row that took its place
}

void TestRoomScreens::deleteAllAsksFirst()
{
    SetupDesk s;
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    generate(screen, Generation{});
    // Answering No to the question keeps all 64 rooms.
    MessageBox::setNextAnswer(QMessageBox::No);
    SetupDesk::press(screen.BitBtn2);
    QCOMPARE(MessageBox::lastText(), cfg::texts().state(State::DeleteAllRoomsQuestion));
    QCOMPARE(s.rooms().size(), 64);
    // Pressed again, the delete-all goes through, and the grid empties with it.
    SetupDesk::press(screen.BitBtn2);
    QCOMPARE(s.rooms().size(), 0);
    QCOMPARE(screen.DBGrid_room->model()->rowCount(), 0);
    QCOMPARE(screen.StatusBar1->panelText(0), cfg::texts().state(State::Completed));
}

void TestRoomScreens::closingRebuildsTheConsole()
{
    SetupDesk s;
    QCOMPARE(s.console.SetBuild->count(), 1); // only "all": no room yet
    auto& screen = s.open<TForm_set_room>("M_room_setting");
    Generation g;
    g.useBuilding = true;
    g.fixedFloor = true;
    g.buildings = QStringLiteral("1-2");
    g.floors = QStringLiteral("1-2");
    // Floor width fixed at 2 gives 16 rooms, 10101 to 20204, 8 per building.
    g.indexes = QStringLiteral("1-4");
    generate(screen, g);
    // A guest record already there is counted in its room when the screen closes.
    addGuestRecord(s, QStringLiteral("20102"), cfg::codes().GC_AVAILABLE, 9);
    // Closing rebuilds the console: re-enabled, its timer running, one building entry per building
    // followed by the "all" label.
    screen.close();
    QVERIFY(s.console.isEnabled());
    QVERIFY(s.console.Timer3.isActive());
    QCOMPARE(s.console.SetBuild->count(), 3);
    QCOMPARE(s.console.SetBuild->itemText(0), QStringLiteral("1"));
    QCOMPARE(s.console.SetBuild->itemText(1), QStringLiteral("2"));
    QCOMPARE(s.console.SetBuild->itemText(2), T().label(196));
    // Building 1 is chosen first, so the map shows only its 8 rooms, while the status panel shows
    // the total of 16.
    QCOMPARE(s.console.SetBuild->currentIndex(), 0);
    QCOMPARE(static_cast<int>(s.console.DrawGrid1->rooms().size()), 8); // building 1 on the map
    QCOMPARE(s.console.StatusBar1->panelText(1), T().state(37) + QStringLiteral("16"));
    // The record added before closing is counted in room 20102, which is then marked used.
    QCOMPARE(s.desk.roomCards(QStringLiteral("20102")), 1);
    QCOMPARE(s.desk.roomStatus(QStringLiteral("20102")), cfg::codes().room_used);
    // Stops the timer the close started.
    s.console.Timer3.stop();
}

void TestRoomScreens::roomTypes()
{
    SetupDesk s;
    auto& setRoom = s.open<TForm_set_room>("M_room_setting");
    // Opens the room-type screen. It is placed just right of room setup, 103 pixels below its top.
    SetupDesk::press(setRoom.BitBtn1);
    TForm_room_type& types = *setRoom.roomTypes();
    QVERIFY(types.isVisible());
    QCOMPARE(types.frameGeometry().left(), setRoom.frameGeometry().right() + 1);
    QCOMPARE(types.frameGeometry().top(), setRoom.frameGeometry().top() + 103);
    for (const char* name : {"Standard", "Twin", "Suite 套房"})
        SetupDesk::type(types.T_room_type, QString::fromUtf8(name)); // Enter adds
    SetupDesk::press(types.B_add);                                   // an empty name adds nothing
    QCOMPARE(s.desk.count(QStringLiteral("room_type")), 3);
    // Codes follow the order of adding, so the third type gets 0003, and the non-ASCII name is
    // stored as typed.
    QCOMPARE(
        s.desk.scalar(QStringLiteral("select code from room_type where descript = 'Suite 套房'")).toString(),
        QStringLiteral("0003"));
    QVERIFY(types.T_room_type->text().isEmpty());

    // A type in use stays.
    setRoom.fillRoomTypes();
    setRoom.ComboBox1->setCurrentIndex(1);
    Generation g;
    g.floors = QStringLiteral("1-1");
    g.indexes = QStringLiteral("1-1");
    generate(setRoom, g);
    types.DBGrid1->selectRow(1);
    SetupDesk::press(types.B_del);
    // A type still held by a room is refused with a message; the count stays 3, while row 2's
    // type, in use by no room, is removed.
    QCOMPARE(MessageBox::lastText(), T().except(Except::RoomTypeInUse));
    QCOMPARE(s.desk.count(QStringLiteral("room_type")), 3);
    types.DBGrid1->selectRow(2);
    SetupDesk::press(types.B_del);
    QCOMPARE(s.desk.count(QStringLiteral("room_type")), 2);

    setRoom.Edit4->setText(QStringLiteral("101"));
    // Closing the type screen refills room setup's list with the two types left, clears its choice
    // and empties the number field set just above.
    types.close();
    QCOMPARE(setRoom.ComboBox1->count(), 2);
    QCOMPARE(setRoom.ComboBox1->currentText(), QString());
    QVERIFY(setRoom.Edit4->text().isEmpty());
}

void TestRoomScreens::workAreas()
{
    SetupDesk s;
    auto& screen = s.open<TForm_workarea>("M_clear_area");
    // Work areas, like room setup, disable the console while open.
    QVERIFY(!s.console.isEnabled());
    SetupDesk::press(screen.B_add);
    QCOMPARE(MessageBox::lastText(), T().except(Except::WorkAreaCodeMissing));
    // Each refused add puts the focus on the field that is missing.
    QCOMPARE(QApplication::focusWidget(), screen.T_code);
    SetupDesk::type(screen.T_code, QStringLiteral("12x34"));
    QCOMPARE(screen.T_code->text(), QStringLiteral("1234"));
    SetupDesk::press(screen.B_add);
    QCOMPARE(MessageBox::lastText(), T().except(Except::WorkAreaDescriptionMissing));
    QCOMPARE(QApplication::focusWidget(), screen.T_descript);
    SetupDesk::type(screen.T_descript, QStringLiteral("Lobby 'east' 100%")); // Enter adds
    QCOMPARE(
        s.desk.count(QStringLiteral("workarea where code = '1234' and descript = 'Lobby ''east'' 100%'")), 1);
    QCOMPARE(screen.DBGrid1->model()->rowCount(), 1);
    const int shown = MessageBox::shownCount();
    screen.DBGrid1->selectRow(0);
    SetupDesk::press(screen.B_del);
    // A work area is deleted without a question, and closing gives the console back.
    QCOMPARE(MessageBox::shownCount(), shown);
    QCOMPARE(s.desk.count(QStringLiteral("workarea")), 0);
    screen.close();
    QVERIFY(s.console.isEnabled());
}

QTEST_MAIN(TestRoomScreens)
#include "TestRoomScreens.moc"
