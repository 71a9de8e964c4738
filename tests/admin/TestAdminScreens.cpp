// System setup, operators and group rights driven by keyboard on both engines: the settings'
// round trip with the console refreshed at once, the two layouts, the refusals; adding and
// deleting operators; groups and rights that the console applies at the next command.
#include "SetupDesk.h"
#include "admin/Operators.h"
#include "config/TextIds.h"
#include "datastore/OperatorStore.h"
#include "gui/admin/TForm_group_right.h"
#include "gui/admin/TForm_operator.h"
#include "gui/admin/TForm_set_room.h"
#include "gui/admin/TForm_set_system.h"
#include "gui/platform/StatusPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// Shorthand for the configured text tables, so the checks compare against the same texts the
// screens show rather than against literal strings.
const TextTables& T()
{
    return cfg::texts();
}

// Reads a whole file as raw bytes; comparing the bytes before and after a save shows whether
// sys.ini changed at all.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// How far the map's room pictures reach: a cell drawn over a marked background shows the
// picture's own size.
bool pictureCoversCell(RoomMapGrid& map, int size)
{
    // Filling the cell with magenta first means any pixel the map paints differs from it. The
    // bottom-right pixel, (size-1, size-1), is then checked, so for a size of 64 the pixel at (63,
    // 63) must have been painted over.
    QImage cell(size, size, QImage::Format_ARGB32);
    cell.fill(Qt::magenta);
    {
        // The painter lives in its own block so that painting ends before the image's pixels are
        // read.
        QPainter painter(&cell);
        map.drawCell(painter, QPoint(0, 0), 0, 0);
    }
    return cell.pixelColor(size - 1, size - 1) != QColor(Qt::magenta);
}

// Adds a group through GroupRights on the desk's open connection and returns the new group's id.
// The listed right codes are the ones switched on, as the rights screen later shows them checked.
int addGroup(const QString& name, const QList<QString>& rights)
{
    OperatorStore store(DataM().Conn);
    return GroupRights::AddGroup(store, name, rights).group.id;
}

void addOperator(const QString& name, const QString& trueName, int group)
{
    // Every operator made here gets the password "pw" and is added in the name of "admin"; the
    // test fails unless Add reports an exception code of 0.
    OperatorStore store(DataM().Conn);
    Operators::AddRequest r;
    r.name = name;
    r.trueName = trueName;
    r.password = QStringLiteral("pw");
    r.group = group;
    QCOMPARE(Operators::Add(store, r, QStringLiteral("admin")).except, 0);
}

// The operator becomes the current one, as a login does.
void logInAs(const QString& name)
{
    // Both the current name and the reopened Q_operator query are set, so the next console command
    // is judged by this operator's group rights.
    DataM().CurrentOperatorName = name;
    DataM().OpenOperator(DataM().Q_operator, name);
}

// A group's name typed in the list: F2 opens the cell's editor, Enter stores it.
void editGroupName(QTableWidget* groups, int row, const QString& name)
{
    // The cell is made current first so that F2 opens the editor on the chosen row and not on
    // whatever row was current.
    groups->setCurrentCell(row, 0);
    QTest::keyClick(groups, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    for (QLineEdit* open : groups->viewport()->findChildren<QLineEdit*>())
        if (open->isVisible())
            editor = open; // an editor closed before waits hidden for its deletion
    QVERIFY(editor);
    // Selecting all first makes the typed name replace the old one instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the list stores the editor's text on its next turn
}

void selectOperator(TForm_operator& screen, const QString& name)
{
    // Rows are matched through DataM().Q_czy's name column, and its row index is used as the
    // grid's row, so the grid must show the query's rows in the same order. When no row matches,
    // the selection stays as it was.
    for (int row = 0; row < screen.DBGrid1->model()->rowCount(); ++row)
        if (DataM().Q_czy.value(row, QStringLiteral("name")).toString() == name)
            screen.DBGrid1->selectRow(row);
}

} // namespace

// Every test builds its own SetupDesk, so none depends on what another left behind; each _data
// slot feeds rows to the test slot of the same name.
class TestAdminScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void systemSetupRoundTrip();
    void systemSetupDeadboltBox();
    void systemSetupLayouts();
    void systemSetupRefusesAnEmptyNumber();
    void operatorRefusals_data();
    void operatorRefusals();
    void operatorAdded();
    void operatorNameCutIsSaid_data();
    void operatorNameCutIsSaid();
    void operatorDeleteRules();
    void groupsAddedAndRenamedInPlace();
    void rightSwitchedOffIsRefusedAtOnce();
    void rebuildSwitchesTheGroupsRightsOff();
    void groupRightsFromTheOperatorScreen();
};

void TestAdminScreens::initTestCase()
{
    // On PostgreSQL an unreachable server stops the run here through POSTGRES_MISSING(); on SQLite
    // nothing is checked.
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

// --- system setup -----------------------------------------------------------------------------

void TestAdminScreens::systemSetupRoundTrip()
{
    SetupDesk s;
    RoomStore store(DataM().Conn);
    // A small room map is generated and built before the screen opens, so the console's map has
    // cells on which the new picture size and column count can be seen.
    RoomSetup::Generate(store, {{false, 0, true, 0, true, 2}, {1, 1}, {1, 1}, {1, 3}, {}, QString()});
    s.console.BuildRoomMap();
    auto& screen = s.open<TForm_set_system>("M_sys_parameter");
    // While the setup screen is open the console is disabled and Timer3 is stopped; both are
    // checked again after the screen closes.
    QVERIFY(!s.console.isEnabled());
    QVERIFY(!s.console.Timer3.isActive());
    QCOMPARE(screen.T_max_card->text(), QStringLiteral("10"));
    // "4a4b" typed leaves "44": the field keeps only the digits.
    SetupDesk::type(screen.T_max_card, QStringLiteral("4a4b"));
    QCOMPARE(screen.T_max_card->text(), QStringLiteral("44"));
    SetupDesk::type(screen.Edit2, QStringLiteral("64"));
    SetupDesk::type(screen.T_cols, QStringLiteral("2"));
    SetupDesk::type(screen.Edit3, QStringLiteral("5"));
    SetupDesk::press(screen.CheckBox3); // guests no longer start early
    SetupDesk::press(screen.CheckBox2);
    screen.T_time->setTime(QTime(11, 0));
    // The count of type 7 log rows is taken before OK, so the check after it proves that one save
    // writes exactly one such row.
    const int logs = s.desk.count(QStringLiteral("log where type = 7"));
    SetupDesk::press(screen.B_ok);

    QCOMPARE(screen.StatusBar1->panelText(0), T().state(State::SettingsSaved));
    QCOMPARE(s.sysIni("max_card"), QStringLiteral("44"));
    QCOMPARE(screen.T_max_card->text(), QStringLiteral("44"));
    // Edit3 was typed as "5", yet with CheckBox3 switched off both tqsj in sys.ini and the field
    // itself end up "0".
    QCOMPARE(s.sysIni("tqsj"), QStringLiteral("0"));
    QCOMPARE(screen.Edit3->text(), QStringLiteral("0"));
    QCOMPARE(s.sysIni("isfgfk"), QStringLiteral("1"));
    QCOMPARE(s.sysIni("checkout_time"), QStringLiteral("11:00:00"));
    // cfg::sys() is checked besides the ini file, so the running settings changed, not only the
    // file.
    QCOMPARE(int(cfg::sys().max_card), 44);
    QCOMPARE(cfg::sys().checkout_time, QTime(11, 0));
    QCOMPARE(s.desk.count(QStringLiteral("log where type = 7")), logs + 1);
    // The console took the new values at once: pictures of 64 pixels, two columns, the new
    // check-out time in the check-in panel.
    QCOMPARE(s.console.DrawGrid1->cellSize(), 64);
    // With a cell size of 64 the room picture must reach pixel (63, 63) of the cell.
    QVERIFY(pictureCoversCell(*s.console.DrawGrid1, 64));
    QCOMPARE(s.console.DrawGrid1->layout().columnCount(), 2);
    QCOMPARE(s.console.T_out_time->time(), QTime(11, 0));

    screen.close();
    // Closing the screen is what gives the console back: it is enabled and Timer3 runs again.
    QVERIFY(s.console.isEnabled());
    QVERIFY(s.console.Timer3.isActive());
    s.console.Timer3.stop();
    // The second screen reads the stored values back: max_card 44, CheckBox3 off and CheckBox2 on.
    auto& again = s.open<TForm_set_system>("M_sys_parameter");
    QCOMPARE(again.T_max_card->text(), QStringLiteral("44"));
    QVERIFY(!again.CheckBox3->isChecked());
    QVERIFY(again.CheckBox2->isChecked());
}

void TestAdminScreens::systemSetupDeadboltBox()
{
    // C_skin starts checked. Clearing it and saving writes "33" to the card_status setting of card
    // "0", and checking it again writes "32"; after the second save the box stays checked on the
    // open screen.
    SetupDesk s;
    auto& screen = s.open<TForm_set_system>("M_sys_parameter");
    QVERIFY(screen.C_skin->isChecked());
    SetupDesk::press(screen.C_skin);
    SetupDesk::press(screen.B_ok);
    QCOMPARE(s.setCard("0", "card_status"), QStringLiteral("33"));
    screen.close();
    auto& cleared = s.open<TForm_set_system>("M_sys_parameter");
    QVERIFY(!cleared.C_skin->isChecked());
    SetupDesk::press(cleared.C_skin);
    SetupDesk::press(cleared.B_ok);
    QCOMPARE(s.setCard("0", "card_status"), QStringLiteral("32"));
    QVERIFY(cleared.C_skin->isChecked());
}

void TestAdminScreens::systemSetupLayouts()
{
    SetupDesk s;
    auto& compact = s.open<TForm_set_system>("M_sys_parameter");
    // By default the compact layout is shown, without Edit5 or CheckBox5.
    QVERIFY(!compact.enlarged());
    QVERIFY(!compact.Edit5->isVisible());
    QVERIFY(!compact.CheckBox5->isVisible());
    const int compactHeight = compact.height();
    compact.close();

    // The ini value is written straight to the file and TSystem::LoadSettings is called before the
    // screen opens, so the screen sees isxsxxdr set to 1.
    IniFile sys(s.desk.path(QStringLiteral("sys.ini")));
    sys.writeInteger(QStringLiteral("sys"), QStringLiteral("isxsxxdr"), 1);
    TSystem::LoadSettings();
    auto& enlarged = s.open<TForm_set_system>("M_sys_parameter");
    QVERIFY(enlarged.enlarged());
    QVERIFY(!enlarged.CheckBox5->isVisible());
    for (QLineEdit* field : {enlarged.Edit5, enlarged.Edit6})
        QVERIFY(field->isVisible());
    // Five pairs of column and caption fields, indexes 0 to 4; the fifth column field starts as
    // "roomno".
    for (size_t i = 0; i < 5; ++i) {
        QVERIFY(enlarged.ColumnFields[i]->isVisible());
        QVERIFY(enlarged.CaptionFields[i]->isVisible());
    }
    QCOMPARE(enlarged.ColumnFields[4]->text(), QStringLiteral("roomno"));
    // The enlarged layout must be taller than the compact one measured before.
    QVERIFY(enlarged.height() > compactHeight);
    // Folder and file names take any text.
    SetupDesk::type(enlarged.Edit5, QStringLiteral("e:\\lists\\"));
    SetupDesk::type(enlarged.CaptionFields[1], QStringLiteral("姓名"));
    SetupDesk::press(enlarged.B_ok);
    QCOMPARE(s.sysIni("csvpath"), QStringLiteral("e:\\lists\\"));
    // CaptionFields[1] is saved under filecaption2, one past its index.
    QCOMPARE(s.sysIni("filecaption2"), QStringLiteral("姓名"));
    QCOMPARE(s.sysIni("isxsxxdr"), QStringLiteral("1"));
}

void TestAdminScreens::systemSetupRefusesAnEmptyNumber()
{
    // Leaving T_cols empty makes OK refuse with NumberInvalid followed by label 131. Nothing is
    // saved: sys.ini is byte for byte as before, max_card stays 10 although "12" was typed, no
    // type 7 log row appears and the screen stays open.
    SetupDesk s;
    auto& screen = s.open<TForm_set_system>("M_sys_parameter");
    const QByteArray before = fileBytes(s.desk.path(QStringLiteral("sys.ini")));
    SetupDesk::type(screen.T_max_card, QStringLiteral("12"));
    SetupDesk::type(screen.T_cols, QString());
    SetupDesk::press(screen.B_ok);
    QCOMPARE(MessageBox::lastText(), T().except(Except::NumberInvalid) + T().label(131));
    QCOMPARE(fileBytes(s.desk.path(QStringLiteral("sys.ini"))), before);
    QCOMPARE(int(cfg::sys().max_card), 10);
    QCOMPARE(s.desk.count(QStringLiteral("log where type = 7")), 0);
    QVERIFY(screen.isVisible());
}

// --- operators --------------------------------------------------------------------------------

void TestAdminScreens::operatorRefusals_data()
{
    // Each row leaves one field empty or taken, or removes every group, and names the exception
    // text the status bar must show.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("trueName");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("noGroups");
    QTest::addColumn<int>("except");
    QTest::newRow("73 no user name") << ""
                                     << "Night Porter"
                                     << "pw" << false << int(Except::UserNameMissing);
    QTest::newRow("74 no full name") << "night"
                                     << ""
                                     << "pw" << false << int(Except::FullNameMissing);
    QTest::newRow("75 no password") << "night"
                                    << "Night Porter"
                                    << "" << false << int(Except::PasswordMissing);
    QTest::newRow("77 name taken") << "admin"
                                   << "Night Porter"
                                   << "pw" << false << int(Except::UserNameTaken);
    QTest::newRow("37 no group") << "night"
                                 << "Night Porter"
                                 << "pw" << true << int(Except::NoOperatorGroup);
}

void TestAdminScreens::operatorRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, trueName);
    QFETCH(QString, password);
    QFETCH(bool, noGroups);
    QFETCH(int, except);
    SetupDesk s;
    // Without noGroups a group is added, so the refusal can only come from the field named by the
    // row.
    if (noGroups)
        s.desk.exec(QStringLiteral("delete from operator_group"));
    else
        addGroup(QStringLiteral("Night desk"), {}); // a group to join is there
    // Without groups even the operator screen is refused; it is opened as the group-rights
    // label would open a screen, without a check.
    s.screen<TForm_operator>().show();
    // s.screen<TForm_operator>() is called twice; the test relies on it giving back the same
    // screen that was just shown.
    auto& screen = s.screen<TForm_operator>();
    SetupDesk::type(screen.T_username, name);
    SetupDesk::type(screen.T_truename, trueName);
    SetupDesk::type(screen.T_password, password);
    SetupDesk::press(screen.B_add);
    // The refusal text goes to status panel 0, and the operator table still holds only the one
    // operator the desk starts with.
    QCOMPARE(screen.StatusBar1->panelText(0), T().except(except));
    QCOMPARE(s.desk.count(QStringLiteral("operator")), 1);
    QCOMPARE(screen.T_username->text(), name); // the fields stay for another try
}

void TestAdminScreens::operatorAdded()
{
    // Each row has its own SetupDesk, so the count of 2 below means the starting group and Night
    // desk.
    SetupDesk s;
    addGroup(QStringLiteral("Night desk"), {QStringLiteral("010101")});
    auto& screen = s.open<TForm_operator>("M_manage_operator");
    QVERIFY(!s.console.isEnabled());
    QCOMPARE(screen.DBLookupComboBox1->count(), 2);
    SetupDesk::type(screen.T_username, QStringLiteral("o'neil"));
    // An apostrophe, a percent sign and non-Latin letters in the names and the password check that
    // the values are stored as typed.
    SetupDesk::type(screen.T_truename, QStringLiteral("O'Neil 100% 李"));
    SetupDesk::type(screen.T_password, QStringLiteral("Se'cret"));
    SetupDesk::type(screen.T_remark, QStringLiteral("nights"));
    // Key_Down moves the choice from the first group to the second, Night desk, as the g_name of
    // the new grid row confirms.
    QTest::keyClick(screen.DBLookupComboBox1, Qt::Key_Down);
    SetupDesk::press(screen.B_add);
    // After the add the status names the new user, every field is emptied, the grid shows two rows
    // and one type 6 log row names admin as the operator.
    QCOMPARE(screen.StatusBar1->panelText(0), T().state(State::OperatorAdded) + QStringLiteral(" : o'neil"));
    for (QLineEdit* field : {screen.T_username, screen.T_truename, screen.T_password, screen.T_remark})
        QVERIFY(field->text().isEmpty());
    QCOMPARE(screen.DBGrid1->model()->rowCount(), 2);
    QCOMPARE(DataM().Q_czy.value(1, QStringLiteral("g_name")).toString(), QStringLiteral("Night desk"));
    QCOMPARE(DataM().Q_czy.value(1, QStringLiteral("true_name")).toString(),
             QStringLiteral("O'Neil 100% 李"));
    QCOMPARE(s.desk.count(QStringLiteral("log where type = 6 and operator = 'admin'")), 1);
    // B_exit hides the screen and gives the console back.
    SetupDesk::press(screen.B_exit);
    QVERIFY(!screen.isVisible());
    QVERIFY(s.console.isEnabled());
}

void TestAdminScreens::operatorNameCutIsSaid_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("width");
    // Each row pairs a field's object name with the width Operators allows for it.
    QTest::newRow("user name") << "T_username" << Operators::kNameWidth;
    QTest::newRow("full name") << "T_truename" << Operators::kTrueNameWidth;
}

void TestAdminScreens::operatorNameCutIsSaid()
{
    QFETCH(QString, field);
    QFETCH(int, width);
    SetupDesk s;
    auto& screen = s.open<TForm_operator>("M_manage_operator");
    auto* edit = screen.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // Width minus one characters leave room for exactly one more. With a width of 10, nine 'n's
    // are typed, then "opq" keeps only the 'o', and the tooltip states the width and the kept ten
    // characters.
    SetupDesk::type(edit, QString(width - 1, u'n'));
    QVERIFY(edit->toolTip().isEmpty()); // room left: nothing to say
    QTest::keyClicks(edit, QStringLiteral("opq"));
    const QString kept = QString(width - 1, u'n') + u'o';
    QCOMPARE(edit->text(), kept);
    QCOMPARE(edit->toolTip(), T().state(State::NameCut).arg(width).arg(kept));
    SetupDesk::press(screen.B_exit);
}

void TestAdminScreens::operatorDeleteRules()
{
    SetupDesk s;
    // Night desk must get an id of 2 or more, since the delete rule differs for group 1.
    const int nightDesk = addGroup(QStringLiteral("Night desk"), {QStringLiteral("060101")});
    QVERIFY(nightDesk >= 2);
    addOperator(QStringLiteral("night"), QStringLiteral("Night Porter"), nightDesk);
    addOperator(QStringLiteral("day"), QStringLiteral("Day Clerk"), nightDesk);
    // Logging in as night makes night's row one's own row for the first delete.
    logInAs(QStringLiteral("night"));
    auto& screen = s.open<TForm_operator>("M_manage_operator");

    // One's own row in group 2 or higher stays.
    selectOperator(screen, QStringLiteral("night"));
    SetupDesk::press(screen.B_del);
    // The refused delete still leaves one type 4 log row with Night Porter as its remark.
    QCOMPARE(MessageBox::lastText(), QStringLiteral("Can not delete this user!"));
    QCOMPARE(s.desk.count(QStringLiteral("operator where name = 'night'")), 1);
    QCOMPARE(s.desk.count(QStringLiteral("log where type = 4 and remark = 'Night Porter'")), 1);
    // Another's row goes, without a question.
    const int shown = MessageBox::shownCount();
    selectOperator(screen, QStringLiteral("day"));
    SetupDesk::press(screen.B_del);
    QCOMPARE(MessageBox::shownCount(), shown);
    QCOMPARE(screen.StatusBar1->panelText(0),
             T().state(State::OperatorDeleted) + QStringLiteral(" : Day Clerk"));
    QCOMPARE(s.desk.count(QStringLiteral("operator where name = 'day'")), 0);
    // A row of group 1 goes even when it is one's own.
    logInAs(QStringLiteral("admin"));
    selectOperator(screen, QStringLiteral("admin"));
    SetupDesk::press(screen.B_del);
    QCOMPARE(s.desk.count(QStringLiteral("operator where name = 'admin'")), 0);
    // With the list empty the log entry is still written.
    s.desk.exec(QStringLiteral("delete from operator"));
    // Closing and showing the screen again reloads its list after the rows were deleted behind it.
    screen.close();
    screen.show();
    QCOMPARE(screen.DBGrid1->model()->rowCount(), 0);
    const int logs = s.desk.count(QStringLiteral("log where type = 4"));
    SetupDesk::press(screen.B_del);
    QCOMPARE(s.desk.count(QStringLiteral("log where type = 4")), logs + 1);
    QCOMPARE(screen.DBGrid1->model()->rowCount(), 0);
}

// --- group rights -----------------------------------------------------------------------------

void TestAdminScreens::groupsAddedAndRenamedInPlace()
{
    SetupDesk s;
    // The screen is opened by command "N8" and titled with menu text 81.
    auto& screen = s.open<TForm_group_right>("N8");
    QCOMPARE(screen.windowTitle(), T().menu(81));
    QCOMPARE(screen.G_groups->rowCount(), 2); // Administrators and the row for a new group
    // Naming the empty row creates the group and a new empty row appears below it, so the list
    // grows to three rows.
    editGroupName(screen.G_groups, 1, QStringLiteral("Night desk"));
    QCOMPARE(s.desk.count(QStringLiteral("operator_group where g_name = 'Night desk'")), 1);
    QCOMPARE(screen.G_groups->rowCount(), 3);

    // The new group has every right of the catalogue, all off, grouped by module.
    screen.G_groups->setCurrentCell(1, 0);
    QCOMPARE(screen.currentGroup()->name, QStringLiteral("Night desk"));
    // The rights tree groups codes by module: 010101 sits under the item "01", unchecked, and the
    // group has one group_right row for each g_right row.
    QTreeWidgetItem* issue = screen.rightItem(QStringLiteral("010101"));
    QVERIFY(issue);
    QCOMPARE(issue->parent()->text(0), QStringLiteral("01"));
    QCOMPARE(issue->checkState(1), Qt::Unchecked);
    QCOMPARE(s.desk.count(QStringLiteral("group_right where group_id = ") +
                          QString::number(screen.currentGroup()->id)),
             s.desk.count(QStringLiteral("g_right")));

    // Renamed in place; a name another group has is refused and the list shows the old one.
    editGroupName(screen.G_groups, 1, QStringLiteral("Nights"));
    QCOMPARE(s.desk.count(QStringLiteral("operator_group where g_name = 'Nights'")), 1);
    screen.G_groups->item(1, 0)->setText(QStringLiteral("Administrators"));
    QCOMPARE(MessageBox::lastText(), T().except(Except::GroupNameTaken));
    QCOMPARE(screen.G_groups->item(1, 0)->text(), QStringLiteral("Nights"));
}

void TestAdminScreens::rightSwitchedOffIsRefusedAtOnce()
{
    SetupDesk s;
    // Housekeeping starts with 050101 on; 050201 is switched on by hand in the screen. As maid,
    // M_clear_area and M_room_setting both open their screens.
    const int group = addGroup(QStringLiteral("Housekeeping"), {QStringLiteral("050101")});
    addOperator(QStringLiteral("maid"), QStringLiteral("Mary Maid"), group);
    auto& screen = s.open<TForm_group_right>("N8");
    screen.G_groups->setCurrentCell(1, 0);
    QCOMPARE(screen.rightItem(QStringLiteral("050101"))->checkState(1), Qt::Checked);
    screen.rightItem(QStringLiteral("050201"))->setCheckState(1, Qt::Checked);
    screen.close();

    logInAs(QStringLiteral("maid"));
    s.console.RunCommand(QStringLiteral("M_clear_area"));
    QVERIFY(s.console.findChild<QWidget*>(QStringLiteral("Form_workarea"))->isVisible());
    s.console.findChild<QWidget*>(QStringLiteral("Form_workarea"))->close();
    s.console.RunCommand(QStringLiteral("M_room_setting"));
    QVERIFY(s.screen<TForm_set_room>().isVisible());
    s.screen<TForm_set_room>().close();

    logInAs(QStringLiteral("admin"));
    auto& again = s.open<TForm_group_right>("N8");
    again.G_groups->setCurrentCell(1, 0);
    // Switching 050101 off as admin makes maid's next M_room_setting end in RightRefused without
    // the screen opening.
    again.rightItem(QStringLiteral("050101"))->setCheckState(1, Qt::Unchecked);
    again.close();
    logInAs(QStringLiteral("maid"));
    // The record is cleared so lastText can only come from this command.
    MessageBox::resetRecord();
    s.console.RunCommand(QStringLiteral("M_room_setting"));
    QCOMPARE(MessageBox::lastText(), T().except(Except::RightRefused));
    QVERIFY(!s.screen<TForm_set_room>().isVisible());
}

void TestAdminScreens::rebuildSwitchesTheGroupsRightsOff()
{
    SetupDesk s;
    const int bare = addGroup(QStringLiteral("Bare"), {});
    // Deleting all of Bare's group_right rows leaves a group without a right list, so its tree is
    // empty.
    s.desk.exec(QStringLiteral("delete from group_right where group_id = ") + QString::number(bare));
    auto& screen = s.open<TForm_group_right>("N8");
    screen.G_groups->setCurrentCell(1, 0);
    QCOMPARE(screen.G_rights->topLevelItemCount(), 0); // a group without its right list
    // Answering No to the rebuild question leaves the tree empty; the second press rebuilds it.
    MessageBox::setNextAnswer(QMessageBox::No);
    SetupDesk::press(screen.B_rebuild);
    QCOMPARE(MessageBox::lastText(), T().state(State::RebuildRightsQuestion));
    QCOMPARE(screen.G_rights->topLevelItemCount(), 0);
    SetupDesk::press(screen.B_rebuild);
    QVERIFY(screen.rightItem(QStringLiteral("070101")));
    // After the rebuild every g_right row exists for Bare and is switched off; the false value is
    // written as 0 on SQLite and as false on PostgreSQL.
    QCOMPARE(s.desk.count(
                 QStringLiteral("group_right where the_right = ") +
                 (DataM().Conn.engine() == Engine::SQLite ? QStringLiteral("0") : QStringLiteral("false")) +
                 QStringLiteral(" and group_id = ") + QString::number(bare)),
             s.desk.count(QStringLiteral("g_right")));
    // The empty row has no group to rebuild.
    screen.G_groups->setCurrentCell(2, 0);
    QVERIFY(!screen.B_rebuild->isEnabled());
}

void TestAdminScreens::groupRightsFromTheOperatorScreen()
{
    SetupDesk s;
    auto& operators = s.open<TForm_operator>("M_manage_operator");
    // Double-clicking L_power opens the group rights screen, enabled even though the operator
    // screen is still open.
    QTest::mouseDClick(operators.L_power, Qt::LeftButton);
    auto& rights = s.screen<TForm_group_right>();
    QVERIFY(rights.isVisible());
    QVERIFY(rights.isEnabled());
    editGroupName(rights.G_groups, 1, QStringLiteral("Reception"));
    rights.close();
    QVERIFY(!s.console.isEnabled());                   // the operator screen still holds it
    QCOMPARE(operators.DBLookupComboBox1->count(), 2); // the new group can be chosen at once
    operators.close();
    QVERIFY(s.console.isEnabled());
}

QTEST_MAIN(TestAdminScreens)
#include "TestAdminScreens.moc"
