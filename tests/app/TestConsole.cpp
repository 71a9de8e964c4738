// The main console: commands behind their rights and keys, one card operation at a time, the
// periodic refresh and its fall-back to the server, tool-bar icons, and the screenshots mode.

#include "ConsoleDesk.h"
#include "DbTestEnv.h"
#include "ImageCompare.h"
#include "config/StatusNames.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "frontdesk/CardWork.h"
#include "platform/IniFile.h"
#include "platform/WallClock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// Shorthand for the loaded text tables, used to compare message box texts.
const TextTables& T()
{
    return cfg::texts();
}

// Counts how often a command's screen was asked for.
struct ScreenSpy
{
    // Counts how often the spied command got as far as opening its screen.
    int opened = 0;
    // Replaces the command's screen opener with a counter, so a test can see whether the console
    // would open the screen without any real screen being built.
    void attach(Tform_main& console, const QString& command)
    {
        console.setScreen(command, [this](Tform_main&) { ++opened; });
    }
};

// Searches every menu under the menu bar (findChildren also finds submenus) and every tool bar;
// false means the action can only be reached by its key.
bool inAnyMenuOrToolBar(Tform_main& console, QAction* action)
{
    for (QMenu* menu : console.menuBar()->findChildren<QMenu*>())
        if (menu->actions().contains(action))
            return true;
    for (QToolBar* bar : console.findChildren<QToolBar*>())
        if (bar->actions().contains(action))
            return true;
    return false;
}

// Encoder replies seen while fn runs: how much the encoder was asked.
int encoderReplies(const std::function<void()>& fn)
{
    // Counts TForm_Com's replyChanged signals while fn runs; the connection is removed afterwards,
    // so replies of later work are not counted.
    int replies = 0;
    const auto watch = QObject::connect(&TForm_Com::instance(), &TForm_Com::replyChanged, [&] { ++replies; });
    fn();
    QObject::disconnect(watch);
    return replies;
}

// The texts of the screenshots' texts file: each line with the text it shows.
using ShownTexts = QList<std::pair<QString, QString>>;

// Pairs each non-empty line with its text after the first tab; an unreadable file gives an empty
// list, which then fails the size checks of screenshotsMode.
ShownTexts shownTexts(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    ShownTexts texts;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        texts.append({line, line.section(u'\t', 1)});
    return texts;
}

// Counts only the CJK Unified Ideographs block, U+4E00 to U+9FFF; Chinese punctuation alone does
// not count.
bool hasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// A text table of the installation data by "[section]index", as the program reads it.
QHash<QString, QString> textTable(const char* language)
{
    QHash<QString, QString> all;
    QFile f(qEnvironmentVariable("TOLVANE_SOURCE_DIR") + QStringLiteral("/install/ic.ini.") +
            QLatin1String(language));
    if (!f.open(QIODevice::ReadOnly))
        return all;
    QString section;
    for (QString line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'['))
            section = line;
        else if (!line.startsWith(u';') && line.contains(u'='))
            all.insert(section + line.section(u'=', 0, 0), line.section(u'=', 1).remove(u'"'));
    }
    return all;
}

// The program's own English texts that read otherwise in Chinese: none of them belongs on a
// Chinese screen.
QStringList englishOnlyEntries()
{
    // Keeps an English text of at least four letters when the Chinese table's value for its key
    // differs and the text holds no "%" placeholder; a key missing from the Chinese table also
    // differs and is kept.
    const auto english = textTable("en");
    const auto chinese = textTable("zh");
    QStringList only;
    for (auto e = english.begin(); e != english.end(); ++e) {
        // The kept text has its mnemonic removed and is trimmed, so it matches what
        // screenshotsMode compares against.
        const QString text = withoutMnemonic(e.value()).trimmed();
        if (text.size() >= 4 && chinese.value(e.key()) != e.value() && !text.contains(u'%'))
            only.append(text);
    }
    return only;
}

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusedRightDoesNothing_data();
    void refusedRightDoesNothing();
    void editingKeysStayTheFieldsOwn_data();
    void editingKeysStayTheFieldsOwn();
    void functionKeysWorkInEveryField_data();
    void functionKeysWorkInEveryField();
    void closingAsksAndWaitsForTheCard();
    void checkinTimeFollowsTheClockUntilEdited();
    void hiddenCommandRunsByItsKey_data();
    void hiddenCommandRunsByItsKey();
    void rightComesBeforeTheScreen_data();
    void rightComesBeforeTheScreen();
    void roomStatusFromThePopupMenu_data();
    void roomStatusFromThePopupMenu();
    void oneCardOperationAtATime();
    void roomFieldKeys();
    void spaceOpensTheCheckinPanel();
    void mapClicks();
    void handOverFileFillsThePanel();
    void refreshKeepsThePictureWhenNoDatabaseAnswers_data();
    void refreshKeepsThePictureWhenNoDatabaseAnswers();
    void refreshFallsBackToTheServer();
    void toolButtonsShowIcons();
    void everyCommandShowsItsOwnIcon();
    void screenshotsMode();
};

// --- rights and commands ---------------------------------------------------------------------

void TestConsole::refusedRightDoesNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("refusal"); // SQL that takes the right away
    // The three ways to take a right away: delete its row, set it to 0, or delete every group.
    const QString missing = QStringLiteral("delete from group_right where code='%1'");
    const QString off = QStringLiteral("update group_right set the_right=0 where code='%1'");
    const QString noGroups = QStringLiteral("delete from operator_group");
    QTest::newRow("issue card, row missing")
        << "M_issue_card" << QKeySequence(Qt::Key_F2) << "010101" << missing;
    QTest::newRow("read card, right off") << "M_read_card" << QKeySequence(Qt::Key_F3) << "010201" << off;
    QTest::newRow("shift, right off") << "M_shift" << QKeySequence(Qt::Key_F10) << "020201" << off;
    QTest::newRow("backup, row missing")
        << "N12" << QKeySequence(Qt::CTRL | Qt::Key_F2) << "050301" << missing;
    QTest::newRow("room setting, no groups")
        << "M_room_setting" << QKeySequence(Qt::CTRL | Qt::Key_A) << "050101" << noGroups;
    QTest::newRow("operators, right off")
        << "M_manage_operator" << QKeySequence(Qt::CTRL | Qt::Key_E) << "060101" << off;
    QTest::newRow("group rights, no groups")
        << "N8" << QKeySequence(Qt::CTRL | Qt::Key_G) << "070101" << noGroups;
    QTest::newRow("hidden patrol records, row missing")
        << "N18" << QKeySequence(Qt::SHIFT | Qt::Key_F2) << "040201" << missing;
}

// First shows that the key opens the screen while the right is granted, then takes the right away
// and expects a refusal message only, with no screen opened and no field touched.
void TestConsole::refusedRightDoesNothing()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    QFETCH(QString, right);
    QFETCH(QString, refusal);
    ConsoleDesk desk;
    QVERIFY(desk.active);
    ScreenSpy screen;
    screen.attach(desk.console, command);
    // The window's Ctrl keys would stay inside a text field, so the focus goes to the map before
    // each press.
    desk.console.DrawGrid1->setFocus(); // the window's Ctrl keys act outside the text fields
    desk.press(key);
    QCOMPARE(screen.opened, 1); // granted: the key opens the screen

    desk.exec(refusal.arg(right));
    desk.console.T_room_no->setText(QStringLiteral("10105"));
    desk.console.DrawGrid1->setFocus();
    // resetRecord starts the message count from here; the automatic answer keeps the refusal box
    // from waiting for a click.
    MessageBox::resetRecord();
    MessageBox::setAutoAnswer(true);
    desk.press(key);
    QCOMPARE(screen.opened, 1);
    QCOMPARE(MessageBox::shownCount(), 1);
    QCOMPARE(MessageBox::lastText(), T().except(81));
    QCOMPARE(desk.console.T_room_no->text(), QStringLiteral("10105")); // not even the field is cleared

    // The menu item and tool button take the same way.
    desk.console.action(command)->trigger();
    QCOMPARE(screen.opened, 1);
    QCOMPARE(MessageBox::shownCount(), 2);
}

void TestConsole::editingKeysStayTheFieldsOwn_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    // Console keys that a text field also takes for itself (select all, undo, line editing).
    QTest::newRow("room setting Ctrl+A") << "M_room_setting" << QKeySequence(Qt::CTRL | Qt::Key_A);
    QTest::newRow("work areas Ctrl+B") << "M_clear_area" << QKeySequence(Qt::CTRL | Qt::Key_B);
    QTest::newRow("system parameters Ctrl+D") << "M_sys_parameter" << QKeySequence(Qt::CTRL | Qt::Key_D);
    QTest::newRow("operators Ctrl+E") << "M_manage_operator" << QKeySequence(Qt::CTRL | Qt::Key_E);
    QTest::newRow("about Ctrl+Z") << "M_about_us" << QKeySequence(Qt::CTRL | Qt::Key_Z);
}

// Each of these keys edits inside a line field and a date field, and runs its command only when
// the map has the focus.
void TestConsole::editingKeysStayTheFieldsOwn()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    ConsoleDesk desk;
    QVERIFY(desk.active);
    ScreenSpy screen;
    screen.attach(desk.console, command);

    // In a field that takes typing, and in a date field, the key edits; no screen opens.
    for (QWidget* field :
         {static_cast<QWidget*>(desk.console.T_day_num), static_cast<QWidget*>(desk.console.T_out_date)}) {
        field->setFocus();
        desk.press(key);
        QCOMPARE(screen.opened, 0);
    }
    QLineEdit& nights = *desk.console.T_day_num;
    nights.setFocus();
    nights.setText(QStringLiteral("12"));
    // Ctrl+A in the nights field with "12" typed must select the text, showing that the field
    // itself handled the key.
    desk.press(QKeySequence(Qt::CTRL | Qt::Key_A));
    QVERIFY(nights.hasSelectedText()); // select all did its own work

    // Elsewhere (the room map) the same key runs the command.
    desk.console.DrawGrid1->setFocus();
    desk.press(key);
    QCOMPARE(screen.opened, 1);
}

void TestConsole::functionKeysWorkInEveryField_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("room number") << "T_room_no";
    QTest::newRow("nights") << "T_day_num";
    QTest::newRow("check-out date") << "T_out_date";
}

// F2 and Ctrl+F10 must reach their commands from any of the three fields, unlike the Ctrl letter
// keys that the fields keep.
void TestConsole::functionKeysWorkInEveryField()
{
    QFETCH(QString, field);
    ConsoleDesk desk;
    QVERIFY(desk.active);
    ScreenSpy issue;
    issue.attach(desk.console, QStringLiteral("M_issue_card"));
    ScreenSpy power;
    power.attach(desk.console, QStringLiteral("N10"));
    auto* widget = desk.console.findChild<QWidget*>(field);
    QVERIFY(widget);
    widget->setFocus();
    desk.press(QKeySequence(Qt::Key_F2));
    QCOMPARE(issue.opened, 1);
    widget->setFocus();
    desk.press(QKeySequence(Qt::CTRL | Qt::Key_F10));
    QCOMPARE(power.opened, 1);
}

// ConsoleDesk stops both timers, so each tick is a direct Timer1Timer() call against the desk's
// virtual clock.
void TestConsole::checkinTimeFollowsTheClockUntilEdited()
{
    ConsoleDesk desk;
    QVERIFY(desk.active);
    Tform_main& console = desk.console;
    console.ResetCheckinDates();
    // Four minutes on, the tick moves both the check-in time and date to the clock's.
    desk.clock.advance(4 * 60 * 1000);
    console.Timer1Timer();
    QCOMPARE(console.T_in_time->time(), desk.clock.now().time());
    QCOMPARE(console.T_in_date->date(), desk.clock.now().date());

    // Edited by the operator, it stays where the operator put it.
    console.T_in_time->setFocus();
    // Down on the hour section lowers the hour by one, so the field differs from the clock and
    // counts as edited.
    console.T_in_time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(console.T_in_time, Qt::Key_Down);
    const QTime edited = console.T_in_time->time();
    QVERIFY(edited != desk.clock.now().time());
    desk.clock.advance(60 * 1000);
    console.Timer1Timer();
    // After the next tick the edited time stays where the operator put it.
    QCOMPARE(console.T_in_time->time(), edited);

    // A fresh panel follows the clock again.
    console.ResetCheckinPanel();
    desk.clock.advance(60 * 1000);
    console.Timer1Timer();
    QCOMPARE(console.T_in_time->time(), desk.clock.now().time());
}

// While a card operation holds the console's card work, closing is refused whatever the answer;
// otherwise the console asks, and only a yes closes it and emits closed once.
void TestConsole::closingAsksAndWaitsForTheCard()
{
    ConsoleDesk desk;
    QVERIFY(desk.active);
    int closed = 0;
    QObject::connect(&desk.console, &Tform_main::closed, [&] { ++closed; });

    // Mid-card the window stays, whatever the operator would answer.
    {
        // The CardWork holds the console's card work for this block only; it is released at the
        // closing brace, before the questions below.
        const CardWork running(desk.console.cards());
        MessageBox::resetRecord();
        MessageBox::setAutoAnswer(true);
        QVERIFY(!desk.console.close());
        MessageBox::setAutoAnswer(false);
        QVERIFY(desk.console.isVisible());
        QCOMPARE(MessageBox::lastText(), T().state(State::CloseRefusedWhileCardWork));
    }
    // Otherwise it asks; "no" keeps the console.
    MessageBox::setNextAnswer(QMessageBox::No);
    QVERIFY(!desk.console.close());
    QCOMPARE(MessageBox::lastText(), T().state(State::CloseQuestion));
    QVERIFY(desk.console.isVisible());
    QCOMPARE(closed, 0);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    QVERIFY(desk.console.close());
    QCOMPARE(closed, 1);
}

void TestConsole::hiddenCommandRunsByItsKey_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("power-switch cards Ctrl+F10") << "N10" << QKeySequence(Qt::CTRL | Qt::Key_F10);
    QTest::newRow("card initialisation Ctrl+F1") << "N4" << QKeySequence(Qt::CTRL | Qt::Key_F1);
    QTest::newRow("opening records F8") << "GetData1" << QKeySequence(Qt::Key_F8);
    QTest::newRow("access records Shift+F1") << "N17" << QKeySequence(Qt::SHIFT | Qt::Key_F1);
    QTest::newRow("access records Shift+F4") << "N20" << QKeySequence(Qt::SHIFT | Qt::Key_F4);
}

// The action exists but is in no menu or tool bar; its key still opens the screen, without any
// message.
void TestConsole::hiddenCommandRunsByItsKey()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    ConsoleDesk desk;
    QVERIFY(desk.active);
    QAction* action = desk.console.action(command);
    QVERIFY(action);
    QVERIFY(!inAnyMenuOrToolBar(desk.console, action));
    ScreenSpy screen;
    screen.attach(desk.console, command);
    // The focus is still in the room field that ConsoleDesk set, so these keys must also work from
    // a text field.
    desk.press(key);
    QCOMPARE(screen.opened, 1);
    QCOMPARE(MessageBox::shownCount(), 0);
}

void TestConsole::rightComesBeforeTheScreen_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("right"); // empty: the command checks none
    QTest::newRow("read card") << "M_read_card" << QKeySequence(Qt::Key_F3) << "010201";
    QTest::newRow("staff cards") << "M_issue_cards" << QKeySequence(Qt::CTRL | Qt::Key_F4) << "030101";
    QTest::newRow("system log") << "M_sys_log" << QKeySequence(Qt::CTRL | Qt::Key_F11) << "040101";
    QTest::newRow("system parameters") << "M_sys_parameter" << QKeySequence(Qt::CTRL | Qt::Key_D) << "050301";
    QTest::newRow("guide card") << "N5" << QKeySequence(Qt::CTRL | Qt::Key_F6) << "";
    QTest::newRow("hidden power-switch cards") << "N10" << QKeySequence(Qt::CTRL | Qt::Key_F10) << "";
}

// With the right granted the key opens the screen and shows nothing; after deleting the right's
// row the key only shows the refusal text.
void TestConsole::rightComesBeforeTheScreen()
{
    QFETCH(QString, command);
    QFETCH(QKeySequence, key);
    QFETCH(QString, right);
    ConsoleDesk desk;
    QVERIFY(desk.active);
    ScreenSpy screen;
    screen.attach(desk.console, command);
    desk.console.DrawGrid1->setFocus();
    desk.press(key);
    QCOMPARE(screen.opened, 1);
    QCOMPARE(MessageBox::shownCount(), 0);

    // Without the right the operator learns only that: the screen does not open.
    if (right.isEmpty())
        return;
    desk.exec(QStringLiteral("delete from group_right where code='%1'").arg(right));
    desk.press(key);
    QCOMPARE(screen.opened, 1);
    QCOMPARE(MessageBox::shownCount(), 1);
    QCOMPARE(MessageBox::lastText(), T().except(81));
}

void TestConsole::roomStatusFromThePopupMenu_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("granted");
    QTest::newRow("repair") << "PM_repair"
                            << "room_repair" << true;
    QTest::newRow("dirty") << "PM_clear"
                           << "room_dirty" << true;
    QTest::newRow("closed") << "PM_close"
                            << "room_closed" << true;
    QTest::newRow("repair refused") << "PM_repair"
                                    << "room_repair" << false;
}

// Selects room 10103 as a click would, triggers a status item of the popup menu and expects the
// database and the drawn map cell to agree on the result.
void TestConsole::roomStatusFromThePopupMenu()
{
    QFETCH(QString, item);
    QFETCH(QString, status);
    QFETCH(bool, granted);
    ConsoleDesk desk;
    const QString room = QStringLiteral("10103");
    // Deleting the row of this right makes the status change refused.
    if (!granted)
        desk.exec(QStringLiteral("delete from group_right where code='020401'"));
    QVERIFY(desk.console.DrawGrid1->selectRoom(room));
    // SelectCell fills the room field from the selected cell, as a click on the map does.
    desk.console.SelectCell(desk.console.DrawGrid1->selectedRow(), desk.console.DrawGrid1->selectedColumn());
    QCOMPARE(desk.console.T_room_no->text(), room);
    QAction* action = desk.console.action(item);
    // The item shows the status's name, never the raw code.
    QCOMPARE(action->text(), StatusNames::name(status)); // the code's name, not the code
    QVERIFY(action->text() != status);
    action->trigger();

    // Refused, the room keeps room_empty, the status it has in the demo data.
    const QString expected = granted ? status : cfg::codes().room_empty;
    QCOMPARE(desk.roomStatus(room), expected);
    // The map cell at the selection must show the same status as the database, so the map was
    // redrawn after the change.
    const MapRoom* shown = desk.console.DrawGrid1->roomAt(desk.console.DrawGrid1->selectedRow(),
                                                          desk.console.DrawGrid1->selectedColumn());
    QVERIFY(shown);
    QCOMPARE(shown->roomNo, room);
    QCOMPARE(shown->status, expected);
    QCOMPARE(MessageBox::shownCount(), granted ? 0 : 1);
    if (!granted)
        QCOMPARE(MessageBox::lastText(), T().except(81));
}

// --- card work -------------------------------------------------------------------------------

void TestConsole::oneCardOperationAtATime()
{
    // Every card key here is pressed with the map focused, since in a text field these keys would
    // stay with the field.
    ConsoleDesk desk;
    QVERIFY(desk.active);
    // A blank card with a known serial; its image is kept to prove that nothing below writes to
    // it.
    desk.placeBlankCard(0x5A5A0001);
    const QString image = desk.cardImageHex();
    StatusPanels& status = *desk.console.StatusBar1;
    desk.console.DrawGrid1->setFocus(); // the window's card keys act outside the text fields

    // Idle, the multiply key reads the card on the encoder.
    const int oneRead = encoderReplies([&] { desk.press(Qt::Key_Asterisk, Qt::KeypadModifier); });
    QVERIFY(oneRead > 0);
    QVERIFY(!desk.console.cardWorkBusy());

    // While another card operation runs, Delete and multiply start nothing, although the
    // window still takes them (the buttons would be disabled, the keys are not).
    {
        // Holding the card work, Delete, the keypad multiply key and the OK button must reach the
        // encoder zero times, show no message and leave status panel 4 as set.
        const CardWork running(desk.console.cards());
        QVERIFY(running.acquired());
        status.setPanelText(4, QStringLiteral("busy"));
        MessageBox::resetRecord();
        MessageBox::setAutoAnswer(true);
        const int replies = encoderReplies([&] {
            desk.press(Qt::Key_Delete);
            desk.press(Qt::Key_Asterisk, Qt::KeypadModifier);
            QTest::mouseClick(desk.console.B_ok, Qt::LeftButton);
        });
        QCOMPARE(replies, 0);
        QCOMPARE(MessageBox::shownCount(), 0);
        QCOMPARE(status.panelText(4), QStringLiteral("busy"));
    }

    // The same keys pressed while a real read waits for the encoder: the read runs alone.
    int nestedKeys = 0;
    bool busyWhenPressed = false;
    // On the first encoder reply of a real read, while the read still waits, presses Delete and
    // multiply again; nestedKeys limits this to one time, since any work those keys started would
    // bring more replies.
    const auto keys = QObject::connect(&TForm_Com::instance(), &TForm_Com::replyChanged, &desk.console, [&] {
        if (nestedKeys++ != 0)
            return;
        busyWhenPressed = desk.console.cardWorkBusy();
        desk.press(Qt::Key_Delete);
        desk.press(Qt::Key_Asterisk, Qt::KeypadModifier);
    });
    // The console as context ties the handler to the console's life; it is disconnected right
    // after the read.
    const int readWithKeys = encoderReplies([&] { desk.press(Qt::Key_Asterisk, Qt::KeypadModifier); });
    QObject::disconnect(keys);
    // The card work was held when the keys came, and the read needed no more replies than the lone
    // read: the nested keys started nothing.
    QVERIFY(busyWhenPressed);
    QCOMPARE(readWithKeys, oneRead);
    // The card image is unchanged and no log row of type 3 was written.
    QCOMPARE(desk.cardImageHex(), image);
    QCOMPARE(desk.count(QStringLiteral("log where type=3")), 0);
    QVERIFY(!desk.console.cardWorkBusy());
}

// --- keys, mouse and the hand-over file ------------------------------------------------------

void TestConsole::roomFieldKeys()
{
    // In the room field, the keypad plus key queues the first room on the map that begins with the
    // typed text: "1020" queues 10201, clears the field and opens the queue pane.
    ConsoleDesk desk;
    QVERIFY(desk.active);
    Tform_main& console = desk.console;
    QLineEdit& room = *console.T_room_no;
    room.setFocus();
    room.clear();
    QTest::keyClicks(&room, QStringLiteral("1020"));
    // The keypad's add key queues the first room on the map that the typed text begins.
    desk.press(Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(console.ListBox1->count(), 1);
    QCOMPARE(console.ListBox1->item(0)->text(), QStringLiteral("10201"));
    QVERIFY(room.text().isEmpty());
    QVERIFY(console.cxSplitter2->sizes().at(0) > 0); // the queue pane opened
    // A prefix no room has queues nothing and keeps the text.
    QTest::keyClicks(&room, QStringLiteral("9"));
    desk.press(Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(console.ListBox1->count(), 1);
    QCOMPARE(room.text(), QStringLiteral("9"));
    // Space selects the field's text instead of typing a blank; Down goes to the nights.
    desk.press(Qt::Key_Space);
    QCOMPARE(room.selectedText(), QStringLiteral("9"));
    desk.press(Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), console.T_day_num);
    QCOMPARE(console.T_day_num->selectedText(), console.T_day_num->text());
}

// Space on the map with the second tab shown and the bottom pane closed switches to the first tab,
// opens the pane (its second size above zero) and focuses the room field.
void TestConsole::spaceOpensTheCheckinPanel()
{
    ConsoleDesk desk;
    QVERIFY(desk.active);
    Tform_main& console = desk.console;
    console.PageControl1->setCurrentWidget(console.TabSheet2);
    console.SetBottomPaneOpen(false);
    console.DrawGrid1->setFocus();
    desk.press(Qt::Key_Space);
    QCOMPARE(console.PageControl1->currentWidget(), console.TabSheet1);
    QVERIFY(console.cxSplitter1->sizes().at(1) > 0);
    QCOMPARE(QApplication::focusWidget(), console.T_room_no);
}

void TestConsole::mapClicks()
{
    ConsoleDesk desk;
    Tform_main& console = desk.console;
    RoomMapGrid& map = *console.DrawGrid1;
    ScreenSpy issue;
    issue.attach(console, QStringLiteral("M_issue_card"));
    // Finds the room's position in rooms() and passes it to cellOf counting from 1, then takes the
    // centre of that cell as the click point.
    auto centreOf = [&](const QString& roomNo) {
        const auto cell = map.layout().cellOf(
            static_cast<int>(std::find_if(map.rooms().begin(), map.rooms().end(),
                                          [&](const MapRoom& r) { return r.roomNo == roomNo; }) -
                             map.rooms().begin()) +
            1);
        return map.cellRect(cell->first, cell->second).center();
    };
    // A click selects the room and shows its active cards.
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("10105")));
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10105"));
    // Room 10105 is expected to have three active cards in the demo data.
    QCOMPARE(DataM().Q_issue_card.recordCount(), 3);
    // Ctrl + click selects and queues it.
    QTest::mouseClick(&map, Qt::LeftButton, Qt::ControlModifier, centreOf(QStringLiteral("10106")));
    QCOMPARE(console.ListBox1->count(), 1);
    QCOMPARE(console.ListBox1->item(0)->text(), QStringLiteral("10106"));
    // A double click opens the issue screen with the room kept in the field.
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("10203")));
    QTest::mouseDClick(&map, Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("10203")));
    QCOMPARE(issue.opened, 1);
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10203"));
    // A click on an empty cell changes nothing.
    const QRect last = map.cellRect(0, map.layout().columnCount() - 1);
    QTest::mouseClick(&map, Qt::LeftButton, Qt::NoModifier, last.center());
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10203"));
    QCOMPARE(MessageBox::shownCount(), 0);
}

void TestConsole::handOverFileFillsThePanel()
{
    // The lock file's section "brimtal" holds a room and an end time; the console fills its panel
    // from it when repainted.
    ConsoleDesk desk;
    Tform_main& console = desk.console;
    const QDateTime end = WallClock::at(QDate(2024, 5, 9), QTime(11, 30));
    {
        IniFile lock(cfg::lockIniPath());
        lock.writeString(QStringLiteral("brimtal"), QStringLiteral("room_no"), QStringLiteral("10407"));
        lock.writeDateTime(QStringLiteral("brimtal"), QStringLiteral("end_time"), end);
    }
    console.repaint();
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10407"));
    QCOMPARE(console.T_out_date->date(), end.date());
    QCOMPARE(console.T_out_time->time(), end.time());
    // Gone again: the fields keep what the operator types.
    QVERIFY(QFile::remove(cfg::lockIniPath()));
    console.T_room_no->setText(QStringLiteral("10101"));
    console.repaint();
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10101"));
}

// --- periodic refresh ------------------------------------------------------------------------

void TestConsole::refreshKeepsThePictureWhenNoDatabaseAnswers_data()
{
    QTest::addColumn<bool>("fileRemoved"); // else: the connection is lost with the file still there
    QTest::newRow("database file removed") << true;
    QTest::newRow("connection lost") << false;
}

// Takes the database away and ticks the refresh three times: the map, the status panels and the
// controls stay as they were and no message appears.
void TestConsole::refreshKeepsThePictureWhenNoDatabaseAnswers()
{
    QFETCH(bool, fileRemoved);
    ConsoleDesk desk;
    Tform_main& console = desk.console;
    // A server that is not there: the fall-back fails too.
    cfg::sys().dataSource = QStringLiteral("127.0.0.1,1");
    // The last building entry selects every building, so the first tick draws all 96 rooms of the
    // demo data.
    console.SetBuild->setCurrentIndex(console.SetBuild->count() - 1); // every building
    console.Timer3Timer();
    QVERIFY(DataM().Conn.isOpen());
    const QImage before = console.DrawGrid1->grab().toImage();
    const size_t rooms = console.DrawGrid1->rooms().size();
    QCOMPARE(rooms, size_t(96));
    QStringList panels;
    for (int i = 0; i < 3; ++i)
        panels << console.StatusBar1->panelText(i);

    if (fileRemoved)
        QVERIFY(QFile::remove(desk.path(QStringLiteral("lodgex.db"))));
    else
        DataM().Conn.close();
    // Each failed tick leaves the timer running, the window and the OK button enabled.
    for (int tick = 0; tick < 3; ++tick) {
        console.Timer3Timer();
        QVERIFY(console.Timer3.isActive()); // the refresh keeps trying
        QVERIFY(console.isEnabled());
        QVERIFY(console.B_ok->isEnabled());
    }
    QVERIFY(!DataM().Conn.isOpen());
    QCOMPARE(console.DrawGrid1->rooms().size(), rooms);
    // A room drawn otherwise would change a whole cell; less than half a cell may differ.
    const int cell = cfg::sys().bgkd;
    // Half a cell's area over the whole picture's area, as a share: for a 48-pixel cell on a
    // 1000×500 map, 0.5·48·48/500000 ≈ 0.0023.
    const double halfACell = 0.5 * cell * cell / (static_cast<double>(before.width()) * before.height());
    QVERIFY(ImageCompare::match(console.DrawGrid1->grab().toImage(), before, {.share = halfACell}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(console.StatusBar1->panelText(i), panels[i]);

    // The operator keeps clicking rooms: the selection still works, and nothing pops up.
    QVERIFY(console.DrawGrid1->selectRoom(QStringLiteral("10207")));
    console.SelectCell(console.DrawGrid1->selectedRow(), console.DrawGrid1->selectedColumn());
    QCOMPARE(console.T_room_no->text(), QStringLiteral("10207"));
    QCOMPARE(MessageBox::shownCount(), 0);
    // The timer is stopped because the refresh keeps it running.
    console.Timer3.stop();
}

void TestConsole::refreshFallsBackToTheServer()
{
    // Needs a PostgreSQL server; otherwise the test is skipped.
    if (!TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
    ConsoleDesk desk;
    Tform_main& console = desk.console;
    // The process id in the database's name keeps concurrent runs apart.
    const QString name = QStringLiteral("tolvane_console_%1").arg(QCoreApplication::applicationPid());
    const DbConnection::PgSettings server = TestDatabase::postgresSettings(name);
    const Installer::SampleHotel small{1, 1, 3};
    Installer::initialisePostgres(server, {QStringLiteral("admin"), QStringLiteral("admin")}, &small);
    // Runs on every way out, including a failed check: closes the console's connection, then drops
    // the database with FORCE from a connection to "postgres".
    auto dropDatabase = qScopeGuard([&] {
        DataM().Conn.close();
        DbConnection maintenance;
        maintenance.openPostgres(TestDatabase::postgresSettings(QStringLiteral("postgres")));
        maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    });
    // Points the fall-back settings at the new database.
    SysSettings& sys = cfg::sys();
    sys.dataSource = server.host + u',' + QString::number(server.port);
    sys.userId = server.user;
    sys.password = server.password;
    sys.initialCatalog = server.database;

    QVERIFY(QFile::remove(desk.path(QStringLiteral("lodgex.db"))));
    // The first tick fails on the removed file and reconnects to the server as admin; only the
    // second tick draws the three rooms from it.
    console.Timer3Timer(); // fails on the file, reconnects to the server
    QCOMPARE(DataM().Conn.engine(), Engine::PostgreSQL);
    QCOMPARE(DataM().currentOperatorTrueName(), QStringLiteral("admin"));
    console.Timer3Timer(); // the next tick draws from the server
    QCOMPARE(console.DrawGrid1->rooms().size(), size_t(3));
    // Status panel 1 is expected to read the state text followed by the room count 3.
    QCOMPARE(console.StatusBar1->panelText(1), T().state(37) + QStringLiteral("3"));
    QCOMPARE(MessageBox::shownCount(), 0);
    console.Timer3.stop();
}

// --- look ------------------------------------------------------------------------------------

void TestConsole::toolButtonsShowIcons()
{
    // Every non-separator action of the three tool bars has a QToolButton with a non-null icon
    // that renders at 32×32.
    ConsoleDesk desk;
    int buttons = 0;
    for (QToolBar* bar : {desk.console.TBar_client, desk.console.TBar_server, desk.console.TBar_super}) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            QVERIFY(button);
            QVERIFY2(!action->icon().isNull(), qPrintable(button->objectName()));
            QCOMPARE(action->icon().pixmap(32, 32).size(), QSize(32, 32));
            ++buttons;
        }
    }
    // At least one button, so that empty tool bars cannot pass.
    QVERIFY(buttons > 0);
}

void TestConsole::everyCommandShowsItsOwnIcon()
{
    // Every tool button, and every menu item without one, shows the icon of its name from the
    // resource the build draws (:/toolbar/<name>.png): at the tool bars' icon size, a shape on a
    // transparent ground, and no two alike.
    ConsoleDesk desk;
    Tform_main& console = desk.console;
    // Every tool bar must use the first tool bar's icon size.
    const QSize size = console.TBar_client->iconSize();
    QMap<QString, QAction*> needed; // icon name -> command
    QSet<QAction*> onToolBars;
    for (QToolBar* bar : console.findChildren<QToolBar*>()) {
        QCOMPARE(bar->iconSize(), size);
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            // Tool bar commands are named by their button's object name; menu items not on a tool
            // bar and not opening a submenu are named by their action's.
            needed[bar->widgetForAction(a)->objectName()] = a;
            onToolBars.insert(a);
        }
    }
    for (QMenu* menu : console.menuBar()->findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && !a->menu() && !onToolBars.contains(a))
                needed[a->objectName()] = a;
        }
    }
    // More names than tool bar commands proves that some menu-only items were checked too.
    QVERIFY(needed.size() > onToolBars.size());

    QMap<QString, QImage> icons;
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        const QString& name = it.key();
        const QImage icon(QStringLiteral(":/toolbar/%1.png").arg(name));
        QVERIFY2(!icon.isNull(), qPrintable(name + QStringLiteral(" is not in the resource")));
        QVERIFY2(!it.value()->icon().isNull(), qPrintable(name + QStringLiteral(" is not shown")));
        QCOMPARE(icon.size(), size);
        QVERIFY2(icon.hasAlphaChannel(), qPrintable(name));
        // A covered share between 0.15 and 0.9 rejects a nearly empty image and one that fills its
        // whole square.
        const double covered = ImageCompare::coveredShare(icon);
        QVERIFY2(covered > 0.15 && covered < 0.9,
                 qPrintable(name + QStringLiteral(" covers %1 of its square").arg(covered)));
        // Each icon is compared with every icon checked before it, so any two alike fail with both
        // names.
        for (auto other = icons.cbegin(); other != icons.cend(); ++other)
            QVERIFY2(!ImageCompare::match(icon, other.value()),
                     qPrintable(name + QStringLiteral(" looks like ") + other.key()));
        icons.insert(name, icon);
    }
}

// Runs the built program in its screenshots mode into a temporary folder, with the home variable
// removed from its environment, and checks the pictures, the shown texts and the reports it
// writes.
void TestConsole::screenshotsMode()
{
    QTemporaryDir out;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TOLVANE_HOME"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TOLVANE_PROGRAM), {QStringLiteral("--screenshots"), out.path()});
    // The program must finish within 60 seconds with exit code 0.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QImage previous;
    for (const char* screen :
         {"login", "welcome", "console", "set-room", "room-type", "workarea", "set-system", "operator",
          "group-right", "restore-question", "data-tidy-question"}) {
        // Each screen comes in English and "-zh"; the Chinese picture is compared with the English
        // one taken just before it, so the null starting picture is never compared.
        for (const char* suffix : {"", "-zh"}) {
            const QString file = out.filePath(QLatin1String(screen) + QLatin1String(suffix) + ".png");
            const QImage image(file);
            QVERIFY2(!image.isNull(), qPrintable(file));
            if (qstrcmp(suffix, "-zh") == 0)
                QVERIFY2(ImageCompare::differingShare(image, previous) > 0,
                         "the Chinese picture differs from the English one");
            previous = image;
        }
    }
    // The console is expected at 1366×768.
    QCOMPARE(QImage(out.filePath(QStringLiteral("console.png"))).size(), QSize(1366, 768));

    // What the screens say: one language at a time, names instead of codes, no entry missing.
    const ShownTexts english = shownTexts(out.filePath(QStringLiteral("texts.txt")));
    const ShownTexts chinese = shownTexts(out.filePath(QStringLiteral("texts-zh.txt")));
    // Over 200 lines in each language, so that an almost empty texts file cannot pass.
    QVERIFY(english.size() > 200);
    QVERIFY(chinese.size() > 200);
    const QStringList englishOnly = englishOnlyEntries();
    // An empty list would make the Chinese check below pass for nothing.
    QVERIFY(!englishOnly.isEmpty());
    for (const auto& [line, text] : english)
        QVERIFY2(!hasChinese(text), qPrintable(line));
    for (const auto& [line, text] : chinese)
        QVERIFY2(!englishOnly.contains(withoutMnemonic(text).trimmed()), qPrintable(line));
    // Matches codes shown instead of names: GC_ names, the room_ status codes and text ids such as
    // label12.
    static const QRegularExpression code(
        QStringLiteral("\\b(GC_[A-Z]+|room_(empty|used|dirty|reserve|self|repair|closed)|"
                       "(version|state|form|menu|button|label|error|log)\\d+)\\b"));
    for (const ShownTexts* texts : {&english, &chinese})
        for (const auto& [line, text] : *texts)
            QVERIFY2(!code.match(text).hasMatch(), qPrintable(line));

    // The whole reports, every page: the same rules.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return;
    for (const char* report : {"report-sys-log", "report-card-history"})
        for (const char* suffix : {"", "-zh"}) {
            const QString pdf = out.filePath(QLatin1String(report) + QLatin1String(suffix) + ".pdf");
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(60000));
            const QString pages = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(pages.size() > 100, qPrintable(pdf));
            // An empty suffix is the English report, which must hold no Chinese letters.
            QVERIFY2(*suffix != 0 || !hasChinese(pages), qPrintable(pdf));
            // The message names the first code found.
            QVERIFY2(!code.match(pages).hasMatch(), qPrintable(pdf + u' ' + code.match(pages).captured()));
            if (qstrcmp(report, "report-card-history") != 0)
                continue;
            // Every column's caption whole, in the report's language.
            const auto table = textTable(*suffix != 0 ? "zh" : "en");
            for (int caption :
                 {Label::CardType, Label::CardNumber, Label::IssuedBy, Label::IssueTime, Label::RoomNumber,
                  Label::CardHolder, Label::ValidPeriod, Label::CardStatus, Label::Remark})
                QVERIFY2(pages.contains(table.value(QStringLiteral("[label]%1").arg(caption))),
                         qPrintable(pdf + u' ' + table.value(QStringLiteral("[label]%1").arg(caption))));
        }
}

QTEST_MAIN(TestConsole)
#include "TestConsole.moc"
