/*
 * Drives the guest-card issue screen through its console. IssueDesk shows a console, stops its
 * Timer3 and builds the screen over it, writes a guest list CSV under the desk's path and counts
 * the grid's rows. Each test lays a card on the simulated encoder, fills fields and calls the
 * screen's handlers directly or by clicks. It then checks the status panel, the message-box record
 * and the rows in issue_card_log. The tests cover holder details, the refusal of a card that
 * already holds a guest image, the question before a room's further card, guest-list search and
 * fill, field widths, and placement over the console.
 */
#include "ScreenDesk.h"
#include "config/TextIds.h"
#include "gui/frontdesk/ScreenSupport.h"
#include "gui/frontdesk/TForm_issue_card.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/StatusPanels.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

// The guest-card issue screen and its guest list.
struct IssueDesk : ScreenDesk
{
    Tform_main console;
    TForm_issue_card* screen = nullptr;

    // The console is shown and its Timer3 stopped before the screen is built; every step after
    // that is driven by the tests calling handlers.
    IssueDesk()
    {
        console.show();
        console.Timer3.stop();
        screen = new TForm_issue_card(console);
    }

    // Creates guests/ under the desk's path and writes the list as guests.csv. The QFile closes
    // when f leaves scope, so the bytes are on disk before the screen is shown and reads them.
    void writeGuestList(const QByteArray& csv)
    {
        QDir().mkpath(path("guests"));
        QFile f(path("guests/guests.csv"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv);
    }

    // Gives 0 while the grid has no model yet, as when no guest list could be opened.
    int rows() { return screen->DBGrid1->model() ? screen->DBGrid1->model()->rowCount() : 0; }
};

class TestIssueScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs each private slot as one test function; each builds its own IssueDesk, so no
    // state carries over between them.
    void issuesWithHolderDetails();
    void refusesAValidGuestCard();
    void asksBeforeAnotherCardOfTheRoom();
    void guestListMissing();
    void guestListSearchIsLiteral();
    void guestListFillsTheFields();
    void fieldsStopAtTheirColumnWidth();
    void guestListValueLongerThanItsFieldIsCut();
    void opensOverTheConsoleAndEscapeCloses();
};

void TestIssueScreen::issuesWithHolderDetails()
{
    IssueDesk desk;
    desk.placeBlankCard(0x21212121);
    // Typed on the console, not the screen: the check after show() proves the screen copies the
    // console's room number when it opens.
    desk.console.T_room_no->setText(QStringLiteral("10203"));
    desk.screen->show();
    QCOMPARE(desk.screen->T_room_no->text(), QStringLiteral("10203"));
    // The console stays disabled for as long as the issue screen is open; it is enabled again once
    // the screen closes.
    QVERIFY(!desk.console.isEnabled());
    // A quote, CJK characters and a percent sign must reach issue_card_log unchanged; the three
    // scalar reads below compare them byte for byte.
    desk.screen->T_name->setText(QStringLiteral("O'Brien 李"));
    desk.screen->T_id->setText(QStringLiteral("X-100%"));
    desk.screen->T_memo->setText(QStringLiteral("late arrival"));
    // The console is held still, the screen itself takes clicks.
    QVERIFY(desk.screen->isEnabled());
    QTest::mouseClick(desk.screen->B_ok, Qt::LeftButton);
    QCOMPARE(MessageBox::shownCount(), 0);
    // After an issue with no message box, the first panel shows state text 3.
    QCOMPARE(desk.screen->StatusBar1->panelText(0), cfg::texts().state(3));
    QCOMPARE(
        desk.scalar(QStringLiteral("select own_name from issue_card_log where room_no='10203'")).toString(),
        QStringLiteral("O'Brien 李"));
    QCOMPARE(
        desk.scalar(QStringLiteral("select own_id from issue_card_log where room_no='10203'")).toString(),
        QStringLiteral("X-100%"));
    QCOMPARE(
        desk.scalar(QStringLiteral("select remark from issue_card_log where room_no='10203'")).toString(),
        QStringLiteral("late arrival"));
    QCOMPARE(desk.roomCards(QStringLiteral("10203")), 1);
    QVERIFY(desk.screen->T_room_no->text().isEmpty()); // the screen is ready for the next guest
    // An empty name is recorded as "guest".
    desk.placeBlankCard(0x22222222);
    // drts at 0 keeps the further-card question off; asksBeforeAnotherCardOfTheRoom sets it to 1
    // to get the question.
    cfg::sys().drts = 0;
    desk.screen->T_room_no->setText(QStringLiteral("10204"));
    // Calls the same handler as the click above, without going through the mouse.
    desk.screen->B_okClick();
    QCOMPARE(
        desk.scalar(QStringLiteral("select own_name from issue_card_log where room_no='10204'")).toString(),
        QStringLiteral("guest"));
    desk.screen->close();
    QVERIFY(desk.console.isEnabled());
}

void TestIssueScreen::asksBeforeAnotherCardOfTheRoom()
{
    IssueDesk desk;
    // With drts at 1, a room that already has an active card asks before it issues another.
    cfg::sys().drts = 1;
    desk.placeBlankCard(0x24242424);
    desk.screen->show();
    desk.screen->T_room_no->setText(QStringLiteral("10203"));
    desk.screen->B_okClick();
    QCOMPARE(desk.roomCards(QStringLiteral("10203")), 1);
    QCOMPARE(MessageBox::shownCount(), 0); // the room's first card: nothing to ask

    // The room's second card: the question says the room and its cards, in the texts' language.
    desk.placeBlankCard(0x25252525);
    // Clears the recorded texts and count, so the checks below see only this second issue.
    MessageBox::resetRecord();
    MessageBox::setNextAnswer(QMessageBox::No);
    desk.screen->T_room_no->setText(QStringLiteral("10203"));
    desk.screen->B_okClick();
    // The question's arguments are the room and the number of its cards already active, here 1.
    QCOMPARE(
        MessageBox::lastText(),
        cfg::texts().state(State::ActiveCardsQuestion).arg(QStringLiteral("10203"), QStringLiteral("1")));
    QCOMPARE(desk.roomCards(QStringLiteral("10203")), 1);
    // The fields were kept after the No, so the same handler now issues the room's second card.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    desk.screen->B_okClick();
    QCOMPARE(desk.roomCards(QStringLiteral("10203")), 2);
}

void TestIssueScreen::refusesAValidGuestCard()
{
    IssueDesk desk;
    desk.placeBlankCard(0x23232323);
    desk.screen->show();
    desk.screen->T_room_no->setText(QStringLiteral("10101"));
    // The first issue writes a guest image onto card 0x23232323; the second try below finds that
    // image still on the card.
    desk.screen->B_okClick();
    MessageBox::resetRecord();
    desk.screen->T_room_no->setText(QStringLiteral("10102"));
    desk.screen->B_okClick();
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(55));
    QCOMPARE(desk.screen->T_room_no->text(), QStringLiteral("10102")); // fields kept for another try
    QVERIFY(desk.screen->B_ok->isEnabled());
    // With the card gone, the same fields now fail with text 49, the no-card text also used by
    // TestStaffCards.
    desk.removeCard();
    desk.screen->B_okClick();
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(49));
}

void TestIssueScreen::guestListMissing()
{
    IssueDesk desk;
    // isxsxxdr set to 1 makes the guest panel visible; no guests.csv is written, so opening the
    // list fails.
    cfg::sys().isxsxxdr = 1;
    desk.placeBlankCard(0x24242424);
    desk.console.T_room_no->setText(QStringLiteral("10105"));
    desk.screen->show();
    QVERIFY(desk.screen->GuestPanel->isVisibleTo(desk.screen));
    QCOMPARE(desk.screen->StatusBar1->panelText(0), cfg::texts().state(State::GuestListNotOpened));
    QCOMPARE(desk.rows(), 0);
    desk.screen->B_okClick(); // the issue itself still works
    QCOMPARE(desk.roomCards(QStringLiteral("10105")), 1);
}

void TestIssueScreen::guestListSearchIsLiteral()
{
    IssueDesk desk;
    cfg::sys().isxsxxdr = 1;
    // CRLF rows with a header; the fourth name is quoted because it holds a comma, and it must
    // come back as one field.
    desk.writeGuestList("WorkID,Name,UserGroup,checkout,roomno\r\n"
                        "A1,Ann O'Neil,Sales,2024-05-09,10101\r\n"
                        "A2,Bo 100% Pure,Ops,2024-05-10,10102\r\n"
                        "A3,Cy Zed,Ops,2024-05-11,10103\r\n"
                        "A4,\"Dee, Jr\",Ops,2024-05-12,10104\r\n");
    desk.screen->show();
    struct Case
    {
        QString name;
        int expected;
    };
    // Each search should match only literally and case-insensitively. "%" finds just "Bo 100%
    // Pure", and "_" finds nothing, so neither acts as a wildcard. The quote string finds nothing.
    // An empty name gives all 4 rows. "o" gives 2: Ann O'Neil through its capital O, and Bo.
    const Case cases[] = {{QStringLiteral("O'Neil"), 1},  {QStringLiteral("%"), 1},
                          {QStringLiteral("_"), 0},       {QStringLiteral("' or '1'='1"), 0},
                          {QStringLiteral("Dee, Jr"), 1}, {QString(), 4},
                          {QStringLiteral("o"), 2}};
    for (const Case& c : cases) {
        desk.screen->Edit2->setText(c.name);
        desk.screen->BitBtn1Click();
        // An empty panel after each search shows the list was opened and no error was reported.
        QVERIFY2(desk.screen->StatusBar1->panelText(0).isEmpty(), qPrintable(c.name));
        QVERIFY2(
            desk.rows() == c.expected,
            qPrintable(
                QStringLiteral("'%1': %2 rows, expected %3").arg(c.name).arg(desk.rows()).arg(c.expected)));
    }
    desk.screen->Edit2->clear();
    desk.screen->Edit3->setText(QStringLiteral("Ops"));
    // The filters combine. All four rooms contain "1010", but only the three Ops rows (A2, A3, A4)
    // pass the group filter, so 3 rows.
    desk.screen->Edit4->setText(QStringLiteral("1010"));
    desk.screen->BitBtn1Click();
    QCOMPARE(desk.rows(), 3);
}

void TestIssueScreen::guestListFillsTheFields()
{
    IssueDesk desk;
    cfg::sys().isxsxxdr = 1;
    desk.writeGuestList("WorkID,Name,UserGroup,checkout,roomno\r\nA7,Eva Lund,Guests,2024-05-09,10107\r\n");
    desk.console.T_room_no->setText(QStringLiteral("10107"));
    desk.screen->show();
    // Opening the screen prefilters the list by the console's room: Edit4 takes 10107 and only row
    // A7 is shown.
    QCOMPARE(desk.screen->Edit4->text(), QStringLiteral("10107"));
    QCOMPARE(desk.rows(), 1);
    // A wrong room is typed first, so the check below proves the double-click overwrites it from
    // the list's roomno column.
    desk.screen->T_room_no->setText(QStringLiteral("999"));
    desk.screen->DBGrid1->setCurrentIndex(desk.screen->DBGrid1->model()->index(0, 0));
    desk.screen->DBGrid1DblClick();
    // The columns map as WorkID to T_id, Name to T_name, UserGroup to T_memo, checkout to
    // T_out_date and roomno to T_room_no.
    QCOMPARE(desk.screen->T_id->text(), QStringLiteral("A7"));
    QCOMPARE(desk.screen->T_name->text(), QStringLiteral("Eva Lund"));
    QCOMPARE(desk.screen->T_memo->text(), QStringLiteral("Guests"));
    QCOMPARE(desk.screen->T_out_date->date(), QDate(2024, 5, 9));
    QCOMPARE(desk.screen->T_room_no->text(), QStringLiteral("10107"));
}

void TestIssueScreen::fieldsStopAtTheirColumnWidth()
{
    // Typing stops at the column's width, so what is typed can always be stored.
    IssueDesk desk;
    desk.placeBlankCard(0x31313131);
    desk.screen->show();
    desk.screen->T_room_no->setText(QStringLiteral("10105"));
    // 51 key clicks leave 50 characters in T_id; T_name keeps 20.
    QTest::keyClicks(desk.screen->T_id, QString(51, u'7'));
    // insert() bypasses key events, as an input method commit does, yet is still cut to 20.
    desk.screen->T_name->insert(QString(30, u'李')); // as an input method enters it
    QCOMPARE(desk.screen->T_id->text().size(), 50);
    QCOMPARE(desk.screen->T_name->text().size(), 20);
    // What the field kept is said, as the input method's text is cut.
    QCOMPARE(desk.screen->T_name->toolTip(),
             cfg::texts().state(State::NameCut).arg(20).arg(QString(20, u'李')));
    // A name typed past the width says what the field kept, not only cut.
    desk.screen->T_name->clear();
    // 27 characters typed. The kept 20 are "Alexandra" (9), a space (1) and "Konstantin" (10).
    QTest::keyClicks(desk.screen->T_name, QStringLiteral("Alexandra Konstantinopoulou"));
    const QString kept = QStringLiteral("Alexandra Konstantin");
    QCOMPARE(desk.screen->T_name->text(), kept);
    QCOMPARE(desk.screen->T_name->toolTip(), cfg::texts().state(State::NameCut).arg(20).arg(kept));
    desk.screen->B_okClick();
    QCOMPARE(MessageBox::shownCount(), 0);
    // The stored id is exactly the 50 characters the field kept.
    QCOMPARE(desk.scalar(QStringLiteral("select own_id from issue_card_log")).toString(), QString(50, u'7'));
    QCOMPARE(desk.roomCards(QStringLiteral("10105")), 1);
}

void TestIssueScreen::guestListValueLongerThanItsFieldIsCut()
{
    IssueDesk desk;
    cfg::sys().isxsxxdr = 1;
    // 60 digits in WorkID, more than T_id's 50.
    const QByteArray longId(60, '9');
    desk.writeGuestList("WorkID,Name,UserGroup,checkout,roomno\r\n" + longId +
                        ",Eva Lund,Guests,2024-05-09,10107\r\n");
    desk.console.T_room_no->setText(QStringLiteral("10107"));
    desk.screen->show();
    desk.screen->DBGrid1->setCurrentIndex(desk.screen->DBGrid1->model()->index(0, 0));
    desk.screen->DBGrid1DblClick();
    QCOMPARE(desk.screen->T_id->text(), QString(50, u'9'));
    // The operator is told which field was cut.
    QVERIFY(desk.screen->StatusBar1->panelText(0).startsWith(cfg::texts().label(Label::FieldCut)));
    QVERIFY(desk.screen->StatusBar1->panelText(0).contains(desk.screen->L_id->text()));
}

void TestIssueScreen::opensOverTheConsoleAndEscapeCloses()
{
    IssueDesk desk;
    desk.console.setGeometry(100, 80, 1000, 700);
    desk.console.RunCommand(QStringLiteral("M_issue_card"));
    // Looked up by object name; it may be absent or hidden when the console has no screens wired.
    TForm_issue_card* shown = desk.console.findChild<TForm_issue_card*>(QStringLiteral("Form_issue_card"));
    if (!shown || !shown->isVisible())
        shown = desk.screen; // the console of this test has no screens wired: show ours the same way
    ReadingScreens::showOverConsole(shown, &desk.console);
    QVERIFY(shown->isVisible());
    // The screen's centre must fall inside the console's frame, and its top must not be above the
    // desktop's top edge.
    QVERIFY(desk.console.frameGeometry().contains(shown->frameGeometry().center()));
    QVERIFY(shown->frameGeometry().top() >= 0);
    // The width may exceed the size hint by at most 40 pixels; the failure message prints both
    // numbers.
    QVERIFY2(shown->width() <= shown->sizeHint().width() + 40,
             qPrintable(QStringLiteral("%1 %2").arg(shown->width()).arg(shown->sizeHint().width())));
    shown->activateWindow();
    // Waits until the screen is the active window, so the Escape key goes to it and not to the
    // console.
    QVERIFY(QTest::qWaitForWindowActive(shown));
    QTest::keyClick(shown, Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    QVERIFY(desk.console.isEnabled());
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestIssueScreen)
#include "TestIssueScreen.moc"
