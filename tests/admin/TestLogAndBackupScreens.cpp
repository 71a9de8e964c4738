// The screens of looking back and keeping the data, on the demo desk with its console: the system log
// and the card history with their reports, backup and restore into the running console, the data tidy.
#include "RecordRows.h"
#include "SmallDisk.h"
#include "admin/Backup.h"
#include "app/ConsoleDesk.h"
#include "config/StatusNames.h"
#include "config/TextIds.h"
#include "datastore/LogStore.h"
#include "datastore/PagedQuery.h"
#include "gui/admin/AdminScreens.h"
#include "gui/admin/TF_del_data.h"
#include "gui/admin/TForm_Select.h"
#include "gui/admin/TForm_sys_log.h"
#include "gui/admin/TfrmBak.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// Shorthand for the text tables, so expected titles and messages come from the same tables the
// screens use.
const TextTables& T()
{
    return cfg::texts();
}

// Builds a point in time through WallClock::at. Omitted parts are zero, so at(2024, 5, 6) is
// midnight.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return WallClock::at(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// Answers the next question box by keyboard once it shows, and keeps what it said and a picture of it
// (into $TOLVANE_QUESTION_SHOTS/NAME.png when set, to look at in each language). "enter" and "escape"
// press those keys; "act" tabs to the button that acts and presses Space.
struct KeyboardAnswer
{
    // The text of the question box that was answered.
    QString text;
    // Set once a matching box has been seen; tests check it to be sure the question was actually
    // asked.
    bool shown = false;

    // Fires inside the modal loop of the question box, which is how the box gets answered while
    // click() has not yet returned.
    QTimer poll;

    // Turns auto-answering off so the next question waits, then checks every 10 ms for an active
    // modal message box named "confirm" and ignores any other. It must be constructed before the
    // click that opens the box.
    KeyboardAnswer(const QString& answer, const QString& shotName)
    {
        MessageBox::setAutoAnswer(false);
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this, answer, shotName] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QStringLiteral("confirm"))
                return;
            poll.stop();
            shown = true;
            MessageBox::setAutoAnswer(true); // the boxes after this one answer themselves again
            text = box->text();
            if (const QString folder = qEnvironmentVariable("TOLVANE_QUESTION_SHOTS"); !folder.isEmpty())
                box->grab().save(QDir(folder).filePath(shotName + QStringLiteral(".png")));
            // Sends the key to the box's focused widget, or to the box itself when nothing has
            // focus.
            const auto keyTo = [box](int key) {
                QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(focus, Qt::Key(key));
            };
            // Enter and Escape both leave without acting, since the default button is the way out.
            // The restore and tidy tests rely on this when they find nothing changed after either
            // key.
            if (answer == QStringLiteral("enter")) {
                keyTo(Qt::Key_Return);
            } else if (answer == QStringLiteral("escape")) {
                keyTo(Qt::Key_Escape);
            } else {
                auto* act = box->findChild<QPushButton*>(QStringLiteral("act"));
                // Tab moves away from the default button (the way out) to the one that acts.
                keyTo(Qt::Key_Tab);
                // At most four Tabs in total; then Space goes to the acting button.
                for (int i = 0; i < 3 && box->focusWidget() != act; ++i)
                    keyTo(Qt::Key_Tab);
                QTest::keyClick(act, Qt::Key_Space);
            }
        });
        poll.start();
    }
    // Turns auto-answering back on even when no box showed, so later boxes in the test do not
    // wait.
    ~KeyboardAnswer() { MessageBox::setAutoAnswer(true); }
    // The timer's handler captures this, so a copy would answer into the original object.
    KeyboardAnswer(const KeyboardAnswer&) = delete;
    KeyboardAnswer& operator=(const KeyboardAnswer&) = delete;
};

// The console with the administration screens hooked to its commands.
struct AdminDesk : ConsoleDesk
{
    // Clears the print-to-file target when the desk goes, so a target set by one test does not
    // carry into the next desk.
    AdminDesk() { installAdminScreens(console); }
    ~AdminDesk() { ReportPreview::setPrintToFile(QString()); }

    // Runs the menu command, then looks for a screen of that type and object name. It returns null
    // when the command did not create one, and processes events only when it did, so the opened
    // screen has settled before the test reads it.
    template <typename Screen> Screen* open(const char* command, const char* objectName)
    {
        console.RunCommand(QLatin1String(command));
        auto* screen = console.findChild<Screen*>(QLatin1String(objectName));
        if (screen)
            QCoreApplication::processEvents();
        return screen;
    }
    // The console counts as held only when it is disabled and its Timer3 is stopped.
    bool consoleHeld() const { return !console.isEnabled() && !console.Timer3.isActive(); }

    void insertLog(const QDateTime& when, const QString& remark)
    {
        insertLogEntry(DataM().Conn, when, remark);
    }
    void insertCard(const QDateTime& published, int kind, const QString& room, const QString& status,
                    const QString& remark)
    {
        insertCardRecord(DataM().Conn, published, kind, room, status, remark);
    }
    // Looks up a room on the console's map by number; null means the map does not show that room.
    const MapRoom* mapRoom(const QString& roomNo) const
    {
        for (const MapRoom& room : console.DrawGrid1->rooms())
            if (room.roomNo == roomNo)
                return &room;
        return nullptr;
    }
};

QStringList remarksOf(const DataSet& set)
{
    QStringList remarks;
    for (int row = 0; row < set.recordCount(); ++row)
        remarks.append(set.value(row, QStringLiteral("remark")).toString());
    return remarks;
}

// Reads only the rows the paged query has loaded so far.
QStringList remarksOf(const PagedQuery& rows)
{
    QStringList remarks;
    for (int row = 0; row < rows.loadedRows(); ++row)
        remarks.append(rows.value(row, QStringLiteral("remark")).toString());
    return remarks;
}

// Lists the entries of the building selector; the last one is "all", as the backup test relies on.
QStringList buildingChoices(const Tform_main& console)
{
    QStringList choices;
    for (int i = 0; i < console.SetBuild->count(); ++i)
        choices.append(console.SetBuild->itemText(i));
    return choices;
}

// Extracts the PDF's text as UTF-8 on standard output ("-"). It waits up to 60 s and gives an
// empty string if pdftotext does not finish. Callers check that the tool exists first.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    return p.waitForFinished(60000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

} // namespace

class TestLogAndBackupScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void systemLogListsTheChosenDayAndHoldsTheConsole();
    void systemLogPreviewsAndPrintsItsReport();
    void cardHistorySearchRightAfterOpening();
    void cardHistoryKindListShowsTheRoomListForGuestCardsOnly();
    void cardHistoryPeriodStartsAtOneSecondPastMidnight();
    void cardHistoryPrintRefusesAnEmptyResult();
    void cardHistoryPrintsItsRowsInAMaximisedPreview();
    void cardHistorySearchFailureSaysSo();
    void backupThenRestoreShowsTheRestoredRoomsOnTheConsole();
    void restoreWithoutBackupsSaysSo();
    void backupFailureGivesTheReasonAndNoSuccess();
    void dataTidyDeletesTheMonthsCancelledRecords();
};

// Five entries straddle midnight between May 5 and May 6. The screen opens on today, May 6, on the
// desk's clock. Only midnight and morning are listed; half a second before midnight falls outside
// both days.
void TestLogAndBackupScreens::systemLogListsTheChosenDayAndHoldsTheConsole()
{
    AdminDesk desk;
    QVERIFY(desk.active);
    desk.insertLog(at(2024, 5, 5, 10, 0), QStringLiteral("yesterday morning"));
    desk.insertLog(at(2024, 5, 5, 23, 59, 59, 500), QStringLiteral("yesterday, last half second"));
    desk.insertLog(at(2024, 5, 6, 0, 0, 0), QStringLiteral("midnight"));
    desk.insertLog(at(2024, 5, 6, 9, 15), QStringLiteral("morning"));
    desk.insertLog(at(2024, 5, 6, 23, 59, 59, 500), QStringLiteral("today, last half second"));

    auto* screen = desk.open<TForm_sys_log>("M_sys_log", "Form_sys_log");
    QVERIFY(screen && screen->isVisible());
    QCOMPARE(screen->windowTitle(), T().form(48));
    QCOMPARE(screen->DateTimePicker1->date(), QDate(2024, 5, 6)); // today, on the desk's clock
    QVERIFY(desk.consoleHeld());
    QStringList today = remarksOf(DataM().Q_log);
    // Keeps only this test's own remarks, so any entry the desk logs itself does not count. The
    // "half" entries stay in the list so that their absence is still checked.
    today.removeIf([](const QString& r) { return r != "midnight" && r != "morning" && !r.contains("half"); });
    QCOMPARE(today, (QStringList{"midnight", "morning"}));
    QCOMPARE(screen->Grid_sys_log->model(), &DataM().Q_log);

    screen->DateTimePicker1->setDate(QDate(2024, 5, 5));
    screen->B_search->click();
    QCOMPARE(remarksOf(DataM().Q_log), QStringList{"yesterday morning"}); // 23:59:59.5 is no day's
    // Closing the screen enables the console again and restarts Timer3.
    screen->close();
    QVERIFY(desk.console.isEnabled());
    QVERIFY(desk.console.Timer3.isActive());
}

void TestLogAndBackupScreens::systemLogPreviewsAndPrintsItsReport()
{
    AdminDesk desk;
    // 120 entries one minute apart from 08:00, with remarks "event 000" to "event 119",
    // zero-padded to width 3.
    for (int i = 0; i < 120; ++i)
        desk.insertLog(at(2024, 5, 6, 8).addSecs(60 * i),
                       QStringLiteral("event %1").arg(i, 3, 10, QLatin1Char('0')));
    auto* screen = desk.open<TForm_sys_log>("M_sys_log", "Form_sys_log");
    QVERIFY(screen);
    screen->B_preview->click();
    QPointer<ReportPreview> preview = screen->preview();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(preview->windowState() & Qt::WindowMaximized);
    QVERIFY(preview->pageCount() >= 3);
    QCOMPARE(preview->windowTitle(), T().form(48));
    preview->close();
    // The preview deletes itself on close, which the QPointer sees as null once events have run.
    QTRY_VERIFY(!preview);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    // Printing goes to this file instead of a printer, and no message box may appear while it
    // does.
    ReportPreview::setPrintToFile(pdf);
    MessageBox::resetRecord();
    screen->B_print->click();
    QCOMPARE(MessageBox::shownCount(), 0);
    QVERIFY(QFileInfo(pdf).size() > 0);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(T().form(48)));
        QVERIFY(text.contains(QStringLiteral("event 000")) && text.contains(QStringLiteral("event 119")));
    }
    screen->close();
}

// The screen opens with no kind chosen and 16 kinds listed. Status starts at the available code
// and the end date is today. The period's end is the moment the screen was shown, not the moment
// of the search.
void TestLogAndBackupScreens::cardHistorySearchRightAfterOpening()
{
    AdminDesk desk;
    const QDateTime opened = Clock::instance().now();
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen && screen->isVisible());
    QCOMPARE(screen->windowTitle(), T().form(58));
    QVERIFY(desk.consoleHeld());
    QCOMPARE(screen->ComboBox1->currentIndex(), -1);
    QCOMPARE(screen->ComboBox1->currentText(), QString());
    // Every kind the desk issues, the power and guide cards included, then "all".
    QCOMPARE(screen->ComboBox1->count(), 16);
    QCOMPARE(screen->ComboBox1->itemText(15), T().label(Label::All));
    QVERIFY(screen->ComboBox1->itemText(14) == cfg::cardTypes()[16].card_name);
    QVERIFY(screen->ComboBox2->isHidden());
    // The status list shows names; the search still asks for the stored code.
    QCOMPARE(screen->ComboBox4->currentText(), StatusNames::name(cfg::codes().GC_AVAILABLE));
    // The existing comment lists the five statuses.
    QCOMPARE(screen->ComboBox4->count(), 5); // valid, cancelled, without card, lost card, all
    QCOMPARE(screen->T_begin_date->date(), QDate(2008, 3, 24));
    QCOMPARE(screen->T_end_date->date(), QDate(2024, 5, 6));
    QCOMPARE(screen->shownAt(), opened.time());

    screen->Button1->click();
    QVERIFY(screen->results());
    // No kind chosen: every kind, and the hidden room list filters nothing.
    QVERIFY(!screen->results()->sql().contains(QStringLiteral(" and room_no")));
    QCOMPARE(screen->results()->boundValue(QStringLiteral("tmp_card_status")).toString(),
             cfg::codes().GC_AVAILABLE);
    // No kind chosen leaves the kind parameter unbound.
    QVERIFY(!screen->results()->boundValue(QStringLiteral("tmp_card_type")).isValid());
    // The period starts one second after midnight of the begin date.
    QCOMPARE(screen->results()->boundValue(QStringLiteral("tmp_publish_datetime1")).toDateTime(),
             at(2008, 3, 24, 0, 0, 1));
    QCOMPARE(screen->results()->boundValue(QStringLiteral("tmp_publish_datetime2")).toDateTime(), opened);
    screen->close();
    QVERIFY(desk.console.isEnabled());
}

// Choosing the guest card shows the room list, which holds 2 * 4 * 12 = 96 rooms plus "all",
// starting at 10101. Any other kind hides the list, empties it, and leaves room_no out of the SQL.
void TestLogAndBackupScreens::cardHistoryKindListShowsTheRoomListForGuestCardsOnly()
{
    AdminDesk desk;
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen);
    screen->ComboBox1->setCurrentIndex(0); // the guest card
    QVERIFY(screen->ComboBox2->isVisible());
    QCOMPARE(screen->Label2->text(), T().label(150));
    QCOMPARE(screen->ComboBox2->currentText(), QStringLiteral("10101"));
    QCOMPARE(screen->ComboBox2->count(), 2 * 4 * 12 + 1);
    QCOMPARE(screen->ComboBox2->itemText(screen->ComboBox2->count() - 1), T().label(Label::All));

    screen->ComboBox1->setCurrentIndex(1); // card kind 6
    QVERIFY(screen->ComboBox2->isHidden());
    QCOMPARE(screen->ComboBox2->currentText(), QString());
    screen->Button1->click();
    QVERIFY(screen->results());
    // Index 1 of the kind list searches kind 6.
    QCOMPARE(screen->results()->boundValue(QStringLiteral("tmp_card_type")).toInt(), 6);
    QVERIFY(!screen->results()->sql().contains(QStringLiteral("room_no")));

    // The no-filter entry in all three lists leaves the period alone.
    screen->ComboBox1->setCurrentIndex(15);
    screen->ComboBox4->setCurrentIndex(4);
    screen->Button1->click();
    QVERIFY(!screen->results()->sql().contains(QStringLiteral(" and card_type")));
    QVERIFY(!screen->results()->sql().contains(QStringLiteral(" and room_no")));
    QVERIFY(!screen->results()->sql().contains(QStringLiteral(" and card_status_code")));
    screen->close();
}

// The midnight record falls before the 00:00:01 start. The 14:30:01 record lies after the moment
// of opening, which ends the period. Only the one in between is found.
void TestLogAndBackupScreens::cardHistoryPeriodStartsAtOneSecondPastMidnight()
{
    AdminDesk desk;
    desk.insertCard(at(2024, 5, 1, 0, 0, 0), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("at midnight"));
    desk.insertCard(at(2024, 5, 1, 0, 0, 1), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("one second later"));
    desk.insertCard(at(2024, 5, 6, 14, 30, 1), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("after the screen opened"));
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen);
    screen->T_begin_date->setDate(QDate(2024, 5, 1));
    screen->ComboBox1->setCurrentIndex(0); // guest cards of the first room
    screen->Button1->click();
    QCOMPARE(remarksOf(*screen->results()), QStringList{"one second later"});
    screen->close();
    // The first day is kept for the next opening.
    screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    // The begin date chosen on one opening is the one shown on the next.
    QCOMPARE(screen->T_begin_date->date(), QDate(2024, 5, 1));
    screen->close();
}

// Print refuses both before any search and after an empty one, and opens no preview. An empty
// search also reports that no record was found.
void TestLogAndBackupScreens::cardHistoryPrintRefusesAnEmptyResult()
{
    AdminDesk desk;
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen);
    MessageBox::resetRecord();
    screen->Button2->click(); // before any search
    QCOMPARE(MessageBox::lastText(), T().state(State::NothingToPrint));
    screen->ComboBox4->setCurrentIndex(1); // no card of the hotel was ever cancelled
    screen->Button1->click();
    QCOMPARE(screen->results()->loadedRows(), 0);
    QCOMPARE(MessageBox::lastText(), T().state(State::NoCardRecordFound)); // an empty search says so
    MessageBox::resetRecord();
    screen->Button2->click();
    QCOMPARE(MessageBox::lastText(), T().state(State::NothingToPrint));
    QVERIFY(!screen->preview());
    screen->close();
}

void TestLogAndBackupScreens::cardHistoryPrintsItsRowsInAMaximisedPreview()
{
    AdminDesk desk;
    // 60 guest cards ten minutes apart from 08:00 on May 2, with remarks "card 00" to "card 59".
    for (int i = 0; i < 60; ++i)
        desk.insertCard(at(2024, 5, 2, 8).addSecs(600 * i), 0, QStringLiteral("10101"),
                        cfg::codes().GC_AVAILABLE, QStringLiteral("card %1").arg(i, 2, 10, QLatin1Char('0')));
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen);
    screen->ComboBox1->setCurrentIndex(0); // guest cards of the first room
    screen->Button1->click();
    QCOMPARE(screen->results()->loadedRows(), 60);
    const int status = 3; // the status column of the list
    // The status column's delegate turns the stored code into its name, which is also what the
    // report prints.
    auto* shown = qobject_cast<QStyledItemDelegate*>(screen->DBGrid1->itemDelegateForColumn(status));
    QVERIFY(shown);
    QCOMPARE(shown->displayText(cfg::codes().GC_AVAILABLE, QLocale()),
             StatusNames::name(cfg::codes().GC_AVAILABLE));
    screen->Button2->click();
    QPointer<ReportPreview> preview = screen->preview();
    QVERIFY(preview && preview->isVisible());
    QVERIFY(preview->windowState() & Qt::WindowMaximized);
    QCOMPARE(preview->windowTitle(), T().label(76));
    // In front of the query screen: on top wherever the query screen is, and the active window.
    if (screen->window()->windowFlags() & Qt::WindowStaysOnTopHint)
        QVERIFY(preview->windowFlags() & Qt::WindowStaysOnTopHint);
    QTRY_VERIFY(preview->isActiveWindow());
    QTemporaryDir dir;
    {
        // On a full disk: refused with the reason, and an earlier file of the name stays whole.
        const QString full = dir.filePath(QStringLiteral("full"));
        // A small filesystem at "full". When it can be made, it holds an earlier history.pdf and
        // is then filled. Saving over that file must fail with a message naming the path, must
        // leave the earlier content whole, and must leave no other file beside ".filler".
        SmallDisk disk(full, 64);
        if (disk.usable()) {
            const QString earlier = QDir(full).filePath(QStringLiteral("history.pdf"));
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier report");
            file.close();
            disk.fill();
            MessageBox::resetRecord();
            QVERIFY(!preview->savePdf(earlier));
            QVERIFY2(MessageBox::lastText().startsWith(T().state(State::PrintingFailed)),
                     qPrintable(MessageBox::lastText()));
            QVERIFY2(MessageBox::lastText().contains(earlier), qPrintable(MessageBox::lastText()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("earlier report"));
            QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden),
                     (QStringList{QStringLiteral(".filler"), QStringLiteral("history.pdf")}));
        }
    }
    // A normal save then succeeds. The text holds the first and last rows and the page prefix, and
    // shows the status by name, never by its code.
    const QString pdf = dir.filePath(QStringLiteral("history.pdf"));
    QVERIFY(preview->savePdf(pdf));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QString text = pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("card 00")) && text.contains(QStringLiteral("card 59")));
        QVERIFY(text.contains(T().label(Label::PagePrefix).trimmed()));
        // Statuses by their names, never the stored code.
        QVERIFY(text.contains(StatusNames::name(cfg::codes().GC_AVAILABLE)));
        QVERIFY(!text.contains(cfg::codes().GC_AVAILABLE));
    }
    preview->close();
    screen->close();
}

void TestLogAndBackupScreens::cardHistorySearchFailureSaysSo()
{
    AdminDesk desk;
    auto* screen = desk.open<TForm_Select>("M_card_log", "Form_Select");
    QVERIFY(screen);
    const QString connection = DataM().Conn.connectionString();
    // Closing the desk's connection makes the search fail with an operation-failed message. The
    // same connection string is reopened so the desk carries on.
    DataM().Conn.close();
    MessageBox::resetRecord();
    screen->Button1->click();
    QVERIFY2(MessageBox::lastText().startsWith(T().state(State::OperationFailed)),
             qPrintable(MessageBox::lastText()));
    DataM().OpenConnection(connection);
    screen->close();
}

// Makes a backup, changes the rooms and buildings, and checks that refusing the restore question
// changes nothing. Accepting it must bring back rooms, statuses, card counts and the building list
// on the console.
void TestLogAndBackupScreens::backupThenRestoreShowsTheRestoredRoomsOnTheConsole()
{
    AdminDesk desk;
    auto* dialog = desk.open<TfrmBak>("N12", "frmBak");
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), T().menu(71));
    // The backup dialog leaves the console enabled.
    QVERIFY(desk.console.isEnabled()); // the console stays usable
    MessageBox::resetRecord();
    dialog->BitBtn2->click();
    QCOMPARE(dialog->flbFile->count(), 1);
    QCOMPARE(dialog->flbFile->currentRow(), 0);
    const QString written = QDir(Backup::Folder()).filePath(dialog->flbFile->item(0)->text());
    QVERIFY(QFileInfo::exists(written));
    // The message says where the backup went.
    QCOMPARE(MessageBox::lastText(),
             T().state(State::BackupDone) + u'\n' +
                 T().state(State::BackupWrittenTo).arg(QDir::toNativeSeparators(written)));

    const QStringList buildingsBackedUp = buildingChoices(desk.console);
    // At least one building plus "all".
    QVERIFY(buildingsBackedUp.size() > 2); // each building, then "all"

    // The day goes on: a room is removed, another changes its state, the last building is taken
    // out of the setup.
    desk.exec(QStringLiteral("delete from room where room_no = '10106'"));
    desk.exec(QStringLiteral("update room set room_status_code = 'room_closed' where room_no = '10104'"));
    // size() - 2 is the last building, since the last entry is "all".
    desk.exec(QStringLiteral("delete from room where building_id = %1")
                  .arg(buildingsBackedUp.at(buildingsBackedUp.size() - 2)));
    desk.console.RebuildBuildingSelector();
    QCOMPARE(buildingChoices(desk.console).size(), buildingsBackedUp.size() - 1);
    QVERIFY(!desk.mapRoom(QStringLiteral("10106")));
    QCOMPARE(desk.mapRoom(QStringLiteral("10104"))->status, QStringLiteral("room_closed"));

    // Reopens the same dialog, whose backup list still shows the file just written.
    desk.console.RunCommand(QStringLiteral("N13")); // the same dialog
    // Two cards issued after the backup: the question names the backup's time and them.
    const QString backupFile = QDir(Backup::Folder()).filePath(dialog->flbFile->item(0)->text());
    {
        QFile file(backupFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The backup's time is set to 2098-12-31 12:00, and the two cards dated 2099 come after
        // it. The question then names that time and counts 2 cards.
        QVERIFY(file.setFileTime(QDateTime(QDate(2098, 12, 31), QTime(12, 0)),
                                 QFileDevice::FileModificationTime));
    }
    desk.insertCard(at(2099, 1, 1, 8), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("after the backup"));
    desk.insertCard(at(2099, 1, 2, 9), 0, QStringLiteral("10102"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("after the backup"));
    // The restore button is neither default nor auto-default, so Enter in the dialog cannot start
    // a restore.
    QVERIFY(!dialog->BitBtn1->autoDefault() && !dialog->BitBtn1->isDefault());
    for (const QString& leave : {QStringLiteral("enter"), QStringLiteral("escape")}) {
        KeyboardAnswer answer(leave, QStringLiteral("restore-question"));
        dialog->BitBtn1->click();
        QVERIFY(answer.shown);
        QCOMPARE(answer.text,
                 T().state(State::RestoreQuestion).arg(QStringLiteral("2098-12-31 12:00")).arg(2));
        QVERIFY(!desk.mapRoom(QStringLiteral("10106"))); // nothing restored
        QCOMPARE(desk.count(QStringLiteral("issue_card_log where remark = 'after the backup'")), 2);
    }
    MessageBox::resetRecord();
    {
        KeyboardAnswer answer(QStringLiteral("act"), QStringLiteral("restore-question"));
        dialog->BitBtn1->click();
        QVERIFY(answer.shown);
    }
    // After the restore, the two later cards are gone and the connection is open again. The map
    // shows 10106, 10104 empty again, and 10105 with 3 cards.
    QVERIFY2(MessageBox::lastText().startsWith(T().state(State::Restored)),
             qPrintable(MessageBox::lastText()));
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where remark = 'after the backup'")), 0);
    QVERIFY(DataM().Conn.isOpen());
    QVERIFY(desk.mapRoom(QStringLiteral("10106")));
    QCOMPARE(desk.mapRoom(QStringLiteral("10104"))->status, QStringLiteral("room_empty"));
    QCOMPARE(desk.mapRoom(QStringLiteral("10105"))->cardNum, 3);
    QCOMPARE(buildingChoices(desk.console), buildingsBackedUp);
    dialog->close();
}

// A new desk has no backup listed, and restoring says so.
void TestLogAndBackupScreens::restoreWithoutBackupsSaysSo()
{
    AdminDesk desk;
    auto* dialog = desk.open<TfrmBak>("N13", "frmBak");
    QVERIFY(dialog);
    QCOMPARE(dialog->flbFile->count(), 0);
    MessageBox::resetRecord();
    dialog->BitBtn1->click();
    QCOMPARE(MessageBox::lastText(), T().state(State::NoBackupFile));
    dialog->close();
}

void TestLogAndBackupScreens::backupFailureGivesTheReasonAndNoSuccess()
{
    AdminDesk desk;
    auto* dialog = desk.open<TfrmBak>("N12", "frmBak");
    QVERIFY(dialog);
    // Drive D: is a file here, so the backup folder cannot exist.
    const QString drive = desk.path(QStringLiteral("not-a-drive"));
    QFile blocker(drive);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TOLVANE_DRIVE_D", drive.toUtf8());
    auto restoreDrive = qScopeGuard([] { qunsetenv("TOLVANE_DRIVE_D"); });
    MessageBox::resetRecord();
    dialog->BitBtn2->click();
    QVERIFY2(MessageBox::lastText().startsWith(T().state(State::BackupFolderMissing)),
             qPrintable(MessageBox::lastText()));
    // The failure message must not also announce a finished backup.
    QVERIFY(!MessageBox::lastText().contains(T().state(State::BackupDone)));
    dialog->close();
}

void TestLogAndBackupScreens::dataTidyDeletesTheMonthsCancelledRecords()
{
    AdminDesk desk;
    const QString cancelled = cfg::codes().GC_ISCANCEL;
    // Of the five records, only the cancelled ones at 00:00:02 on March 1 and 23:59:05 on March 31
    // fall inside the tidy's window. The ones at 00:00:01 and 23:59:06 fall outside, and the
    // active one is not cancelled.
    desk.insertCard(at(2024, 3, 1, 0, 0, 1), 0, QStringLiteral("10101"), cancelled,
                    QStringLiteral("tidy: too early"));
    desk.insertCard(at(2024, 3, 1, 0, 0, 2), 0, QStringLiteral("10101"), cancelled,
                    QStringLiteral("tidy: first"));
    desk.insertCard(at(2024, 3, 20), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("tidy: active"));
    desk.insertCard(at(2024, 3, 31, 23, 59, 5), 0, QStringLiteral("10101"), cancelled,
                    QStringLiteral("tidy: last"));
    desk.insertCard(at(2024, 3, 31, 23, 59, 6), 0, QStringLiteral("10101"), cancelled,
                    QStringLiteral("tidy: too late"));
    auto* screen = desk.open<TF_del_data>("N3", "F_del_data");
    QVERIFY(screen && screen->isVisible());
    QCOMPARE(screen->windowTitle(), T().form(61));
    // The tidy screen disables the console while it is open.
    QVERIFY(!desk.console.isEnabled());
    QVERIFY(screen->Button1->isHidden());
    screen->DateTimePicker1->setDate(QDate(2024, 3, 1));
    screen->DateTimePicker2->setDate(QDate(2024, 3, 31));
    for (const QString& leave : {QStringLiteral("enter"), QStringLiteral("escape")}) {
        KeyboardAnswer answer(leave, QStringLiteral("data-tidy-question"));
        screen->Button2->click();
        QVERIFY(answer.shown);
        QCOMPARE(answer.text, T().state(State::DataTidyQuestion)
                                  .arg(2)
                                  .arg(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")));
        // Leaving the question with Enter or Escape deletes nothing.
        QCOMPARE(desk.count(QStringLiteral("issue_card_log where remark like 'tidy:%'")), 5);
    }
    MessageBox::resetRecord();
    {
        KeyboardAnswer answer(QStringLiteral("act"), QStringLiteral("data-tidy-question"));
        screen->Button2->click();
        QVERIFY(answer.shown);
    }
    // Acting deletes the two cancelled records in the window and reports the count.
    QCOMPARE(MessageBox::lastText(), T().state(State::DataTidyDeleted).arg(2));
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where remark like 'tidy:%'")), 3);
    // Nothing left to delete: said so, no question.
    MessageBox::resetRecord();
    // A second tidy finds nothing and says so without asking.
    screen->Button2->click();
    QCOMPARE(MessageBox::lastText(), T().state(State::DataTidyNothingToDelete));
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where remark in ('tidy: first', 'tidy: last')")), 0);
    screen->close();
    QVERIFY(desk.console.isEnabled());
}

QTEST_MAIN(TestLogAndBackupScreens)
#include "TestLogAndBackupScreens.moc"
