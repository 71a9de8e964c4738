// A new installation set up end to end, on both engines: the database made by tolvane-db create
// without a sample, then rooms, a room type, a work area, a group with few rights and an operator
// in it, once from the screens and once with the command-line tools alone. Both reach the same
// end state, in which the new operator logs in, is refused a gated command, and issues a guest
// card to a generated room on the emulated encoder.
#include "ScreenDesk.h"
#include "SetupTool.h"
#include "config/TextIds.h"
#include "gui/admin/AdminScreens.h"
#include "gui/admin/TForm_group_right.h"
#include "gui/admin/TForm_operator.h"
#include "gui/admin/TForm_room_type.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_shift.h"
#include "gui/admin/TForm_workarea.h"
#include "gui/frontdesk/Tform_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Shorthand for the text tables, so expected messages come from the same tables the screens use.
const TextTables& T()
{
    return cfg::texts();
}

// Clears the field by selecting all and deleting, so a value the screen filled in cannot remain,
// then types the text and ends with Return, as a user at the desk would.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Activates the button with Space, so the press goes through keyboard handling rather than a
// direct click() call.
void press(QAbstractButton* button)
{
    QTest::keyClick(button, Qt::Key_Space);
}

// The set-up a hotel's installer does at the desk, from the screens, logged in as admin.
void setUpFromTheScreens(Tform_main& console)
{
    // Opens the room screen and first adds the room type through its type window. The values 1, 2,
    // 1 and 4 match the tools' --floors 1-2 and --rooms 1-4, so both paths build the same 2 × 4 =
    // 8 rooms.
    console.RunCommand(QStringLiteral("M_room_setting"));
    auto& setRoom = *console.findChild<TForm_set_room*>();
    press(setRoom.BitBtn1);
    type(setRoom.roomTypes()->T_room_type, QStringLiteral("Standard"));
    setRoom.roomTypes()->close();
    // Down picks an entry in the room-type list from the keyboard; the room rows read later carry
    // that type's description, "Standard".
    QTest::keyClick(setRoom.ComboBox1, Qt::Key_Down);
    type(setRoom.Edit7, QStringLiteral("1"));
    type(setRoom.Edit8, QStringLiteral("2"));
    type(setRoom.Edit9, QStringLiteral("1"));
    type(setRoom.Edit10, QStringLiteral("4"));
    press(setRoom.B_add);
    setRoom.close();

    // Adds work area "01" "Lobby", the same pair that the tools pass to "workarea add".
    console.RunCommand(QStringLiteral("M_clear_area"));
    auto& areas = *console.findChild<TForm_workarea*>();
    type(areas.T_code, QStringLiteral("01"));
    type(areas.T_descript, QStringLiteral("Lobby"));
    areas.close();

    // Names a group in row 1 of the groups grid and grants it right 010101, which the tools pass
    // as "--rights 010101".
    console.RunCommand(QStringLiteral("N8"));
    auto& rights = *console.findChild<TForm_group_right*>();
    rights.G_groups->setCurrentCell(1, 0);
    // F2 opens the cell editor. The loop types into the visible line editor the grid placed in its
    // viewport and skips any hidden one.
    QTest::keyClick(rights.G_groups, Qt::Key_F2);
    for (QLineEdit* editor : rights.G_groups->viewport()->findChildren<QLineEdit*>()) {
        if (!editor->isVisible())
            continue;
        QTest::keyClicks(editor, QStringLiteral("Night desk"));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Lets the grid commit the typed name before the row is selected again.
    QCoreApplication::processEvents();
    // Selecting the row again brings up the rights of the new group before column 1 of right
    // 010101 is checked.
    rights.G_groups->setCurrentCell(1, 0);
    rights.rightItem(QStringLiteral("010101"))->setCheckState(1, Qt::Checked);
    rights.close();

    console.RunCommand(QStringLiteral("M_manage_operator"));
    auto& operators = *console.findChild<TForm_operator*>();
    type(operators.T_username, QStringLiteral("night"));
    type(operators.T_truename, QStringLiteral("Night Porter"));
    type(operators.T_password, QStringLiteral("pw"));
    // findText returns -1 when no group has that name, and setCurrentIndex(-1) leaves the lookup
    // empty, so the group added above must already be listed.
    operators.DBLookupComboBox1->setCurrentIndex(
        operators.DBLookupComboBox1->findText(QStringLiteral("Night desk")));
    press(operators.B_add);
    operators.close();
}

// Runs each subcommand with its arguments on the new database, in order, since rooms need their
// type and the operator needs its group. The rule builds numbers such as "203" for floor 2, room
// 3. A step with a nonzero status fails the test with the subcommand and its error output and
// stops the remaining steps.
void setUpWithTheTools(const ToolInstallation& inst)
{
    const QList<std::pair<QStringList, QStringList>> steps{
        {{"room-type", "add"}, {"Standard"}},
        {{"rooms", "generate"},
         {"--buildings", "1-1", "--floors", "1-2", "--rooms", "1-4", "--type", "Standard", "--rule",
          "dis_building=0,dis_floor=1,len_floor=0,dis_room=1,len_room=2"}},
        {{"workarea", "add"}, {"01", "Lobby"}},
        {{"group", "add"}, {"Night desk", "--rights", "010101"}},
        {{"operator", "add"},
         {"night", "--true-name", "Night Porter", "--password", "pw", "--group", "Night desk"}},
    };
    for (const auto& [words, args] : steps) {
        const ToolRun r = inst.run(words, args);
        QVERIFY2(r.status == 0, qPrintable(words.join(u' ') + QStringLiteral(": ") + r.err));
    }
}

// What the set-up left in the database, comparable between two databases.
QStringList endState(const QString& connectionString)
{
    // Uses its own connection from the connection string, independent of the desk's.
    DbConnection c;
    c.open(connectionString);
    QStringList state;
    auto rows = [&](const QString& what, const QString& sql) {
        DataSet q;
        q.setConnection(&c);
        q.setSql(sql);
        // The boolean is bound as a parameter when the query asks for it, so no engine-specific
        // true literal appears in the SQL text.
        if (sql.contains(QLatin1String(":yes")))
            q.bindValue(QStringLiteral("yes"), true);
        q.open();
        for (int row = 0; row < q.recordCount(); ++row) {
            QStringList fields;
            for (int col = 0; col < q.fieldCount(); ++col)
                fields.append(q.value(row, col).toString());
            // For example, a room row becomes "room 203|1|2|3|Standard|room_empty|0".
            state.append(what + u' ' + fields.join(u'|'));
        }
    };
    rows(QStringLiteral("room"),
         QStringLiteral(
             "select A.room_no,A.building_id,A.floor,A.room_no_id,B.descript,A.room_status_code,A.card_num "
             "from room A left join room_type B on A.room_type_code = B.code "
             "order by A.building_id,A.floor,A.room_no_id"));
    // Room types are listed in id order.
    rows(QStringLiteral("type"), QStringLiteral("select code,descript from room_type order by id"));
    // Work areas are listed in workarea_id order.
    rows(QStringLiteral("area"), QStringLiteral("select code,descript from workarea order by workarea_id"));
    // Only rights stored as true appear, so a group that has just the one right yields a single
    // line.
    rows(
        QStringLiteral("granted"),
        QStringLiteral("select B.g_name,A.code from group_right A join operator_group B on A.group_id = B.ID "
                       "where A.the_right = :yes order by B.g_name,A.code"));
    // Passwords are salted hashes, different on every write; the night operator's login checks
    // them.
    rows(QStringLiteral("operator"),
         QStringLiteral("select A.name,A.true_name,B.g_name from operator A left join operator_group B "
                        "on A.power = B.ID order by A.name"));
    return state;
}

// The new operator takes over the desk, is refused room setup, and issues a guest card.
void nightOperatorWorks(ScreenDesk& desk, Tform_main& console)
{
    // Hands the desk over to the new operator through the shift screen.
    TForm_shift shift(&console);
    shift.show();
    type(shift.T_name, QStringLiteral("night"));
    type(shift.T_pwd, QStringLiteral("pw"));
    press(shift.B_ok);
    QCOMPARE(DataM().currentOperatorTrueName(), QStringLiteral("Night Porter"));

    // Clears the message record, so lastText holds only the reply to the command that follows.
    MessageBox::resetRecord();
    console.RunCommand(QStringLiteral("M_room_setting"));
    QCOMPARE(MessageBox::lastText(), T().except(Except::RightRefused));
    // The refused command leaves the room screen hidden.
    QVERIFY(!console.findChild<TForm_set_room*>()->isVisible());

    // Puts a blank card on the emulated encoder before the issue is made from the console.
    desk.placeBlankCard(0x5A5A0203);
    cfg::sys().drts = 0;
    console.T_room_no->setText(QStringLiteral("203"));
    // Issuing for room 203 should write one card and set the room to used. The issue log should
    // show the operator's true name, not the login "night".
    console.B_okClick();
    QCOMPARE(desk.roomCards(QStringLiteral("203")), 1);
    QCOMPARE(desk.roomStatus(QStringLiteral("203")), cfg::codes().room_used);
    QCOMPARE(desk.scalar(QStringLiteral("select publish_operator from issue_card_log where room_no = '203'"))
                 .toString(),
             QStringLiteral("Night Porter"));
}

} // namespace

class TestFreshInstallation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void screensAndToolsReachTheSameHotel();
};

// When the engine under test is PostgreSQL and no server is available, POSTGRES_MISSING handles it
// before the test runs.
void TestFreshInstallation::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

// Sets up one installation from the screens and one with the tools, then compares their end
// states. The first one's objects are all in an inner scope, so they are destroyed before the
// second is made. Each state is read before the night operator issues a card, because the issue
// changes room 203.
void TestFreshInstallation::screensAndToolsReachTheSameHotel()
{
    QStringList fromScreens;
    {
        ToolInstallation inst;
        const ToolRun created = inst.create();
        QVERIFY2(created.status == 0, qPrintable(created.err));
        ScreenDesk desk(QStringLiteral("en"), inst.connectionString(), QStringLiteral("admin"));
        Tform_main console;
        installAdminScreens(console);
        console.show();
        console.Timer1.stop();
        // A database created without a sample starts with no rooms.
        QCOMPARE(desk.count(QStringLiteral("room")), 0);
        setUpFromTheScreens(console);
        console.Timer3.stop();
        fromScreens = endState(inst.connectionString());
        nightOperatorWorks(desk, console);
    }
    // 1 building × 2 floors × 4 rooms gives 8 room lines.
    QCOMPARE(fromScreens.filter(QStringLiteral("room ")).size(), 8);
    // Room 203 is in building 1, on floor 2, room 3, of type Standard, empty, with 0 cards.
    QVERIFY(fromScreens.contains(QStringLiteral("room 203|1|2|3|Standard|room_empty|0")));
    QVERIFY(fromScreens.contains(QStringLiteral("granted Night desk|010101")));
    QCOMPARE(fromScreens.filter(QStringLiteral("granted Night desk")).size(), 1);

    // The tools installation must reach exactly the same lines, in order, as the screens did.
    ToolInstallation inst;
    QCOMPARE(inst.create().status, 0);
    setUpWithTheTools(inst);
    QCOMPARE(endState(inst.connectionString()), fromScreens);
    ScreenDesk desk(QStringLiteral("en"), inst.connectionString(), QStringLiteral("admin"));
    Tform_main console;
    installAdminScreens(console);
    console.show();
    console.Timer1.stop();
    console.Timer3.stop();
    nightOperatorWorks(desk, console);
}

QTEST_MAIN(TestFreshInstallation)
#include "TestFreshInstallation.moc"
