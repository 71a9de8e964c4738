// The special-card screens driven as the operator drives them, against the emulated encoder:
// the card bytes, the issue record and the log line of every kind.

#include "SpecialDesk.h"
#include "config/TextIds.h"
#include "gui/platform/StatusPanels.h"
#include "gui/specialcards/SpecialScreenParts.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

namespace {

// Shorthand for the configured text tables, so every expected caption, label and message comes
// from the same configuration the screens read instead of literal strings.
const TextTables& T()
{
    return cfg::texts();
}

// Reads card_name from cfg::cardTypes() with kind used directly as the index, so kind must be a
// valid entry; the kinds in this file include 1 to 14 and 16.
QString cardName(int kind)
{
    return cfg::cardTypes()[static_cast<size_t>(kind)].card_name;
}

// One kind issued from the staff and function card screen, and what its card and record hold.
struct StaffCase
{
    // Row name shown by QtTest for this case.
    const char* name;
    // Page value passed to setPage; it also indexes the table of number edits in staffKinds.
    int page;
    // Member pointer into the screen, applied with .* to reach the button; nullptr for pages that
    // have no radio to choose.
    QRadioButton* TForm_issue_allcard::*radio; // the radio button to check, or none
    // Typed into the first number edit of the page, if it has one; the empty string leaves the
    // edit as it was.
    const char* building;
    const char* floor;
    const char* lastFloor;
    // Expected card type in the issue record and index into cfg::cardTypes() for the name and the
    // expected D(2).
    int kind;
    QList<int> bytes; // D[1], D[13..17]
    // Expected roomNo of the record: the floor row gives "1-3" from building 1 and floor 3, the
    // gate row "2--3-7" from building 2 and floors 3 to 7.
    const char* loggedRoom;
    // The two alarm rows share kind 13, so only this name and the radio tell them apart; note the
    // trailing space in both names.
    const char* recordedName; // empty: the kind's card_name
};

using S = TForm_issue_allcard;
// In every row the high four bits of the first expected byte equal kind, for example gate 14 and
// 0xE0; only the alarm rows set a low bit, 1 for foreman and 0 for do not disturb. Cleaning is the
// only row expecting a nonzero last byte without any typed input.
const StaffCase kStaffCases[] = {
    {"stop", S::OtherCards, &S::R_stop, "", "", "", 1, {0x10, 0, 0, 0, 0, 0}, "", ""},
    {"checkout", S::OtherCards, &S::R_checkout, "", "", "", 2, {0x20, 0, 0, 0, 0, 0}, "", ""},
    {"control", S::OtherCards, &S::R_control, "", "", "", 6, {0x60, 0, 0, 0, 0, 0}, "", ""},
    {"emergency", S::OtherCards, &S::R_emergency, "", "", "", 7, {0x70, 0, 0, 0, 0, 0}, "", ""},
    {"closed", S::OtherCards, &S::R_closed, "", "", "", 9, {0x90, 0, 0, 0, 0, 0}, "", ""},
    {"long-opening", S::OtherCards, &S::R_long_opening, "", "", "", 11, {0xB0, 0, 0, 0, 0, 0}, "", ""},
    {"time", S::TimeCard, nullptr, "", "", "", 10, {0xA0, 0, 0, 0, 0, 0}, "", ""},
    {"building", S::BuildingCard, nullptr, "2", "", "", 5, {0x50, 2, 0, 0, 0, 0}, "2", ""},
    {"floor", S::FloorCard, nullptr, "1", "3", "", 3, {0x30, 1, 3, 0, 0, 0}, "1-3", ""},
    {"cleaning", S::CleaningCard, nullptr, "", "", "", 4, {0x40, 0, 0, 0, 0, 1}, "", ""},
    {"gate", S::GateCard, nullptr, "2", "3", "7", 14, {0xE0, 2, 3, 7, 0, 0}, "2--3-7", ""},
    {"authorization", S::AuthorizationCard, &S::RadioButton1, "", "", "", 12, {0xC0, 0, 0, 0, 0, 0}, "", ""},
    {"alarm, foreman", S::AlarmCard, &S::R_alarm, "", "", "", 13, {0xD1, 0, 0, 0, 0, 0}, "", "Foreman "},
    {"alarm, do not disturb",
     S::AlarmCard,
     &S::R_notdist,
     "",
     "",
     "",
     13,
     {0xD0, 0, 0, 0, 0, 0},
     "",
     "No Disturb "},
};

} // namespace

// QtTest runs each private slot as a test; a slot named with _data fills the rows that the slot of
// the same name reads with QFETCH.
class TestSpecialCardScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void staffKinds_data();
    void staffKinds();
    void pageZeroWithNothingChosen();
    void timeCardFromItsPage();
    void pagesAndCaptions();
    void settingPageHandsOver();
    void exitChecksOfTheNumberEdits_data();
    void exitChecksOfTheNumberEdits();
    void numberEditsTakeThreeDigits();
    void updateAuthorizationEndsTheProgram();
    void buttonsBackAfterTheEncoderIsGone_data();
    void buttonsBackAfterTheEncoderIsGone();
    void roomSettingCardsMoveThroughTheList();
    void settingCardAddressFromTheList_data();
    void settingCardAddressFromTheList();
    void powerCardPages_data();
    void powerCardPages();
    void powerCardsOnlyByTheirKey();
    void guideCardScreen();
    void staffCardScreenNeedsItsRight();
};

// Passes only the index of each case, so the test reads the member pointer and byte list straight
// from kStaffCases instead of registering them as columns.
void TestSpecialCardScreens::staffKinds_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < std::size(kStaffCases); ++i)
        QTest::newRow(kStaffCases[i].name) << static_cast<int>(i);
}

void TestSpecialCardScreens::staffKinds()
{
    QFETCH(int, row);
    const StaffCase& c = kStaffCases[row];
    SpecialDesk desk;
    // Floors 5 to 7 of building 2, for the gate card.
    for (int floor = 5; floor <= 7; ++floor)
        desk.exec(
            QStringLiteral("insert into room(building_id,floor,room_no_id,room_no,card_num,room_status_code)"
                           " values(2,%1,1,'%2',0,'room_empty')")
                .arg(floor)
                .arg(20001 + 100 * floor));
    // A distinct serial per row, 0x10000000 plus the row; the gate row, index 10, gets 268435466,
    // which is then checked on the screen and used to find the record.
    desk.placeBlankCard(0x10000000 + static_cast<quint32>(row));
    // Opens the staff and function card screen the way the console menu does.
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    S& screen = *desk.allcard;
    QVERIFY(screen.isVisible());
    screen.setPage(c.page);
    if (c.radio)
        (screen.*(c.radio))->setChecked(true);
    // Indexed by c.page, so each row's position must match a page value; rows left empty are pages
    // with no number edits.
    QLineEdit* const edits[][3] = {{},
                                   {},
                                   {screen.T_building_building},
                                   {screen.T_floor_building, screen.T_floor_floor},
                                   {},
                                   {},
                                   {screen.T_gate_building, screen.T_gate_floor1, screen.T_gate_floor2}};
    const char* const typed[] = {c.building, c.floor, c.lastFloor};
    // Pages past the end of the table have nothing typed; the bound check keeps edits[c.page] from
    // reading outside the array.
    for (int i = 0; i < 3 && c.page < int(std::size(edits)); ++i) {
        // typed[i] goes into the i-th edit of the page, so the gate page takes building, floor and
        // last floor in that order and null slots are skipped.
        if (QLineEdit* e = edits[c.page][i])
            e->setText(QLatin1String(typed[i]));
    }
    screen.Holder.T_name->setText(QStringLiteral("Ann Lee"));
    screen.Holder.T_id->setText(QStringLiteral("P-77"));
    screen.Holder.T_remark->setText(QStringLiteral("night"));
    // Taken before the click so the default validity can be compared against the same clock the
    // screen used.
    const QDateTime now = desk.clock.now();
    screen.B_issueClick();

    QCOMPARE(MessageBox::shownCount(), 0);
    QVERIFY(screen.B_issue->isEnabled());
    // The same value given to placeBlankCard, widened to match the record lookup.
    const qint64 serial = 0x10000000 + row;
    QCOMPARE(screen.T_card_no->text(), QString::number(serial));
    QCOMPARE(screen.StatusBar1->panelText(0), T().state(SpecialState::CardIssued));
    // After a successful issue the holder fields are emptied.
    QVERIFY(screen.Holder.T_name->text().isEmpty()); // ready for the next card

    TCard card;
    // QVERIFY fails the row if the emulated encoder's image is not valid hex.
    QVERIFY(TCard::imageFromHex(desk.cardImageHex(), card.image));
    const QList<int> bytes{card.D(1), card.D(13), card.D(14), card.D(15), card.D(16), card.D(17)};
    QCOMPARE(bytes, c.bytes);
    // Only the low byte of the kind's card_status is written to the card.
    QCOMPARE(int(card.D(2)), cfg::cardTypes()[static_cast<size_t>(c.kind)].card_status & 0xFF);
    QCOMPARE(int(card.D(30)), 0x71);
    QCOMPARE(int(card.D(31)), 0x2C);
    // These six bytes are compared as raw image bytes, not through D(); only the authorization
    // kind 12 expects the given key bytes there, every other kind a six-byte zero-filled array.
    const QByteArray siteKey = c.kind == 12 ? QByteArray::fromHex("4D712C4D712C") : QByteArray(6, '\0');
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(card.image.data()) + 17, 6), siteKey);
    // Set to 1 only for the time card, kind 10.
    QCOMPARE(int(card.D(28)), c.kind == 10 ? 1 : 0);

    // count of 1 means exactly one record was written for this serial.
    const IssueRow record = desk.issueRow(serial);
    QCOMPARE(record.count, 1);
    QCOMPARE(record.cardType, c.kind);
    // An empty recordedName falls back to the kind's configured card_name.
    QCOMPARE(record.cardTypeName, *c.recordedName ? QString::fromLatin1(c.recordedName) : cardName(c.kind));
    QCOMPARE(record.roomNo, QLatin1String(c.loggedRoom));
    QCOMPARE(record.holderName, QStringLiteral("Ann Lee"));
    QCOMPARE(record.holderId, QStringLiteral("P-77"));
    QCOMPARE(record.remark, QStringLiteral("night"));
    QCOMPARE(record.lostCard, 0);
    QCOMPARE(record.status, cfg::codes().GC_AVAILABLE);
    QCOMPARE(record.imageHex, desk.cardImageHex());
    // The time card is skipped because its start and end come from the time page instead of the
    // defaults, as timeCardFromItsPage checks.
    if (c.kind != 10) {
        // The first card of its kind: the validity typed (the screen's defaults).
        card.Decode();
        // Compared as minute strings so seconds passing between capture and write do not matter.
        QCOMPARE(record.checkin.toString(u"yyyy-MM-dd HH:mm"), now.toString(u"yyyy-MM-dd HH:mm"));
        // The default end is 30 days after now, for example 2024-05-12 08:15 gives 2024-06-11
        // 08:15.
        QCOMPARE(card.end.toString(u"yyyy-MM-dd HH:mm"), now.addDays(30).toString(u"yyyy-MM-dd HH:mm"));
    }
    QCOMPARE(desk.specialLogRows(), 1);
    // The log remark is log text 19 followed directly by the card name, with no separator added
    // here.
    QCOMPARE(desk.lastLogRemark(), T().log(19) + cardName(c.kind));
}

void TestSpecialCardScreens::pageZeroWithNothingChosen()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x11000001);
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::OtherCards);
    // Clearing the frame log first makes frameCount count only what the click sends; zero shows
    // the refusal comes before the encoder is touched.
    desk.engine.resetFrameLog();
    desk.allcard->B_issueClick();
    QCOMPARE(MessageBox::lastText(), T().except(Except::NoCardTypeChosen));
    QCOMPARE(desk.engine.frameCount(), 0);
    QVERIFY(desk.allcard->B_issue->isEnabled());
    QCOMPARE(desk.issueRows(), 0);
}

void TestSpecialCardScreens::timeCardFromItsPage()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x11000002);
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::TimeCard);
    // The time page keeps the shared validity fields hidden and uses its own date and time edits.
    QVERIFY(!desk.allcard->TimeFields->isVisible());
    desk.allcard->T_time_set_date->setDate(QDate(2024, 5, 12)); // a Sunday
    desk.allcard->T_time_set_time->setTime(QTime(8, 15));
    desk.allcard->B_issueClick();
    const TCard card = desk.cardOnEncoder();
    QCOMPARE(card.start, WallClock::at(QDate(2024, 5, 12), QTime(8, 15)));
    // The end is fixed at 2007-01-01 00:00 whatever is typed.
    QCOMPARE(card.end, WallClock::at(QDate(2007, 1, 1), QTime(0, 0)));
    const IssueRow row = desk.issueRow(0x11000002);
    // The record's checkout is the typed time, the same value as the card start.
    QCOMPARE(row.checkout, card.start);
}

void TestSpecialCardScreens::pagesAndCaptions()
{
    SpecialDesk desk;
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    S& screen = *desk.allcard;
    QCOMPARE(screen.windowTitle(), T().form(SpecialForm::StaffCards));
    // Page 0's list item names the six kinds it offers, in the order 6, 7, 11, 1, 2, 9, joined by
    // a comma and a space.
    QCOMPARE(screen.Tab_issue_card->item(0)->text(),
             QStringList({cardName(6), cardName(7), cardName(11), cardName(1), cardName(2), cardName(9)})
                 .join(QStringLiteral(", ")));
    screen.setPage(S::GateCard);
    // The caption template is filled with QString::replace on "%s", not arg(), so the expected
    // text is built the same way.
    const QString gate = T().form(SpecialForm::OneKindCaption).replace(QStringLiteral("%s"), cardName(14));
    QCOMPARE(screen.windowTitle(), gate);
    QCOMPARE(screen.StatusBar1->panelText(0), gate);
    QVERIFY(screen.TimeFields->isVisible());
    screen.setPage(S::AuthorizationCard);
    QVERIFY(!screen.TimeFields->isVisible());
    screen.setPage(S::OtherCards);
    // A real mouse click near the left edge at mid-height, so the caption change is driven by the
    // click rather than by setChecked.
    QTest::mouseClick(screen.R_closed, Qt::LeftButton, {}, QPoint(4, screen.R_closed->height() / 2));
    QCOMPARE(screen.windowTitle(),
             T().form(SpecialForm::OneKindCaption).replace(QStringLiteral("%s"), cardName(9)));
    // Closing returns to page 0 with nothing chosen and the console free.
    screen.T_gate_floor1->setText(QStringLiteral("3"));
    screen.close();
    QVERIFY(desk.console->isEnabled());
    QCOMPARE(screen.currentPage(), int(S::OtherCards));
    QVERIFY(!screen.R_closed->isChecked());
    QVERIFY(screen.T_gate_floor1->text().isEmpty());
}

void TestSpecialCardScreens::settingPageHandsOver()
{
    SpecialDesk desk;
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    // Choosing the setting card row in the list hands over to the separate setting card screen
    // instead of changing page.
    desk.allcard->Tab_issue_card->setCurrentRow(S::SettingCard);
    QVERIFY(!desk.allcard->isVisible());
    QVERIFY(desk.setcard->isVisible());
    QVERIFY(!desk.console->isEnabled());
    // The address list holds 11 entries with the first selected, and the room grid shows 96 rows
    // of the desk's data.
    QCOMPARE(desk.setcard->ListBox1->count(), 11);
    QCOMPARE(desk.setcard->ListBox1->currentRow(), 0);
    QCOMPARE(desk.setcard->DBGrid1->rowCount(), 96);
    // Closing the setting screen, not the staff screen, is what frees the console here.
    desk.setcard->close();
    QVERIFY(desk.console->isEnabled());
}

void TestSpecialCardScreens::exitChecksOfTheNumberEdits_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // An empty message means no note is expected beside the edit.
    QTest::newRow("a building with rooms") << "T_building_building"
                                           << "2" << QString();
    QTest::newRow("a building without rooms") << "T_floor_building"
                                              << "9" << T().label(SpecialLabel::NoRoomInBuilding);
    QTest::newRow("a floor without rooms") << "T_gate_floor2"
                                           << "9" << T().label(SpecialLabel::NoRoomOnFloor);
    // Building 256 has a room inserted by the test, so the refusal comes from the number being too
    // large for the card, not from a missing room.
    QTest::newRow("building 256") << "T_gate_building"
                                  << "256" << T().except(SpecialExcept::NumberTooLargeForCard);
}

void TestSpecialCardScreens::exitChecksOfTheNumberEdits()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SpecialDesk desk;
    desk.exec(
        QStringLiteral("insert into room(building_id,floor,room_no_id,room_no,card_num,room_status_code)"
                       " values(256,1,1,'2560101',0,'room_empty')"));
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    // Found by object name, so the edit column must match the edit's objectName exactly.
    auto* field = desk.allcard->findChild<QLineEdit*>(edit);
    QVERIFY(field);
    // Clears earlier boxes so shownCount counts only those raised by this row.
    MessageBox::resetRecord();
    // Typed, then Tab: the problem shows beside the field, no box takes the next keys.
    desk.allcard->setPage(edit.startsWith(QLatin1String("T_gate"))    ? S::GateCard
                          : edit.startsWith(QLatin1String("T_floor")) ? S::FloorCard
                                                                      : S::BuildingCard);
    // Key and focus events only reach the field once the window is active.
    desk.allcard->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(desk.allcard));
    field->setFocus();
    QTest::keyClicks(field, typed);
    // Leaving the field with Tab runs its exit check.
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(desk.allcard->focusWidget() != field);
    // Typing into whatever now has focus shows that focus moved on and no modal box is grabbing
    // the keys.
    QTest::keyClicks(desk.allcard->focusWidget(), QStringLiteral("3"));
    QCOMPARE(MessageBox::shownCount(), 0);
    QLabel* beside = SpecialScreens::problemBeside(field);
    QCOMPARE(beside->text(), message);
    // The note is visible exactly when a message is expected.
    QCOMPARE(beside->isVisibleTo(desk.allcard), !message.isEmpty());
    QCOMPARE(field->text(), typed); // kept for the operator to correct
    if (message.isEmpty())
        return;
    // Corrected, the note goes.
    field->setFocus();
    // selectAll then typing "1" replaces the bad value, and the Tab after it reruns the check.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("1"));
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!beside->isVisibleTo(desk.allcard));
}

void TestSpecialCardScreens::numberEditsTakeThreeDigits()
{
    SpecialDesk desk;
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::FloorCard);
    // The floor edit drops the letter and the dash and keeps three digits: "1x2-34" becomes "123"
    // and the 4 is refused.
    QTest::keyClicks(desk.allcard->T_floor_floor, QStringLiteral("1x2-34"));
    QCOMPARE(desk.allcard->T_floor_floor->text(), QStringLiteral("123"));
    desk.console->RunCommand(QStringLiteral("N10"));
    desk.qudian->Tab_issue_card->setCurrentIndex(2);
    // The power-card screen's room edit also drops letters but keeps all eight digits, so the
    // three-digit limit does not apply to it.
    QTest::keyClicks(desk.qudian->T_gate_building, QStringLiteral("10a105999"));
    QCOMPARE(desk.qudian->T_gate_building->text(), QStringLiteral("10105999"));
}

void TestSpecialCardScreens::updateAuthorizationEndsTheProgram()
{
    SpecialDesk desk;
    // Read before issuing so the new code can be shown to differ.
    const auto old = cfg::sys().siteCode();
    desk.placeBlankCard(0x12000001);
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::AuthorizationCard);
    desk.allcard->RadioButton3->setChecked(true);
    desk.allcard->B_issueClick();
    // The desk counts program ends instead of quitting, so the checks after it can run.
    QCOMPARE(desk.programEnded, 1);
    const auto code = cfg::sys().siteCode();
    QVERIFY(code != old);
    // The message is filled with the new code's text and its encoder identification, in that
    // order.
    QCOMPARE(MessageBox::lastText(), T().label(SpecialLabel::SiteCodeChanged)
                                         .arg(SiteCode::text(code), SiteCode::encoderIdentification(code)));
    // Written and logged before the program ends.
    QCOMPARE(desk.issueRow(0x12000001).cardType, 12);
    QCOMPARE(desk.specialLogRows(), 1);
    // The new code is read back from sys.ini under the desk's path, so it is written to disk
    // before the end.
    QCOMPARE(SiteCode::read(IniFile(desk.path(QStringLiteral("sys.ini")))), code);
}

// Each row names a screen and, for the setting card, which of its two write buttons is clicked.
void TestSpecialCardScreens::buttonsBackAfterTheEncoderIsGone_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("staff and function cards") << "allcard";
    QTest::newRow("room setting card") << "setcard-room";
    QTest::newRow("work-area setting card") << "setcard-area";
    QTest::newRow("power-switch cards") << "qudian";
    QTest::newRow("guide card") << "lead";
}

void TestSpecialCardScreens::buttonsBackAfterTheEncoderIsGone()
{
    QFETCH(QString, screen);
    SpecialDesk desk;
    desk.placeBlankCard(0x13000001);
    // From here the encoder does not answer, so every issue attempt below fails at the port.
    desk.breakPort();
    QPushButton* button = nullptr;
    if (screen == QLatin1String("allcard")) {
        desk.console->RunCommand(QStringLiteral("M_issue_cards"));
        desk.allcard->setPage(S::BuildingCard);
        desk.allcard->T_building_building->setText(QStringLiteral("1"));
        desk.allcard->B_issueClick();
        button = desk.allcard->B_issue;
    } else if (screen.startsWith(QLatin1String("setcard"))) {
        desk.console->RunCommand(QStringLiteral("M_issue_cards"));
        desk.allcard->setPage(S::SettingCard);
        // BitBtn3Click writes a room setting card and BitBtn1Click a work-area card; both paths
        // must leave BitBtn1 and BitBtn3 enabled.
        if (screen.endsWith(QLatin1String("room")))
            desk.setcard->BitBtn3Click();
        else
            desk.setcard->BitBtn1Click();
        QVERIFY(desk.setcard->BitBtn1->isEnabled());
        button = desk.setcard->BitBtn3;
        // Unlike a write that breaks partway, which roomSettingCardsMoveThroughTheList shows, a
        // silent encoder does not move the grid.
        QCOMPARE(desk.setcard->DBGrid1->currentRow(), 0); // nothing was written: the room stays
    } else if (screen == QLatin1String("qudian")) {
        desk.console->RunCommand(QStringLiteral("N10"));
        desk.qudian->T_building_building->setText(QStringLiteral("1"));
        desk.qudian->B_issueClick();
        button = desk.qudian->B_issue;
    } else {
        desk.console->RunCommand(QStringLiteral("N5"));
        desk.lead->B_issueClick();
        button = desk.lead->B_issue;
    }
    QCOMPARE(MessageBox::lastText(), T().except(Except::EncoderNotAnswering));
    QVERIFY(button->isEnabled());
    QCOMPARE(desk.issueRows(), 0);
    // The shared port is left closed after the failure.
    QVERIFY(!TForm_Com::instance().isOpen());
}

void TestSpecialCardScreens::roomSettingCardsMoveThroughTheList()
{
    SpecialDesk desk;
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::SettingCard);
    TForm_issue_setcard& screen = *desk.setcard;
    // A card written: the next room is chosen.
    desk.placeBlankCard(0x14000001);
    screen.BitBtn3Click();
    // The first room written is 10101, and the grid then steps to the next row.
    QCOMPARE(desk.issueRow(0x14000001).roomNo, QStringLiteral("10101"));
    QCOMPARE(screen.DBGrid1->currentRow(), 1);
    QCOMPARE(screen.StatusBar1->panelText(0),
             T().label(SpecialLabel::CardNo) + u' ' + QString::number(0x14000001));
    QCOMPARE(screen.StatusBar1->panelText(1),
             T().state(SpecialState::CardIssued) + T().label(SpecialLabel::RoomSettingCard));
    // A write that fails (the card pulled in the middle): the list moves on all the same.
    desk.placeBlankCard(0x14000002);
    // Counts the frames a probe takes, so the fault can be placed after it.
    const int probe = desk.probeFrames();
    desk.placeBlankCard(0x14000002);
    // The emulated encoder pulls the card once the probe's frames plus three more have passed, so
    // the probe succeeds and the write breaks partway.
    desk.control(QStringLiteral("fault pull-after %1").arg(probe + 3));
    MessageBox::resetRecord();
    screen.BitBtn3Click();
    // The failure raises exactly one box and writes no record.
    QCOMPARE(MessageBox::shownCount(), 1);
    QCOMPARE(desk.issueRow(0x14000002).count, 0);
    QCOMPARE(screen.DBGrid1->currentRow(), 2);
    QVERIFY(screen.BitBtn1->isEnabled() && screen.BitBtn3->isEnabled());
    // At the end of the list it stays on the last room.
    screen.DBGrid1->setCurrentCell(screen.DBGrid1->rowCount() - 1, 0);
    desk.placeBlankCard(0x14000003);
    screen.BitBtn3Click();
    QCOMPARE(screen.DBGrid1->currentRow(), screen.DBGrid1->rowCount() - 1);
}

void TestSpecialCardScreens::settingCardAddressFromTheList_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("loss");
    // Expected in order D(2), then D(13) to D(16), read from the card on the encoder.
    QTest::addColumn<QList<int>>("bytes"); // D[2], D[13..16]
    QTest::newRow("whole building") << 2 << false << QList<int>{0x08, 1, 0, 0, 0};
    QTest::newRow("extra door 8, lost-card box") << 10 << true << QList<int>{0x88, 1, 1, 1, 128};
}

void TestSpecialCardScreens::settingCardAddressFromTheList()
{
    QFETCH(int, item);
    QFETCH(bool, loss);
    QFETCH(QList<int>, bytes);
    SpecialDesk desk;
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    desk.allcard->setPage(S::SettingCard);
    desk.setcard->ListBox1->setCurrentRow(item);
    desk.setcard->CheckBox30->setChecked(loss);
    desk.placeBlankCard(0x15000001);
    desk.setcard->BitBtn3Click();
    const TCard card = desk.cardOnEncoder();
    QCOMPARE((QList<int>{card.D(2), card.D(13), card.D(14), card.D(15), card.D(16)}), bytes);
    // In both rows the record's lostCard stays 0, even with CheckBox30 ticked; the box only
    // changes what is written to the card.
    QCOMPARE(desk.issueRow(0x15000001).lostCard, 0);
}

void TestSpecialCardScreens::powerCardPages_data()
{
    // page is the tab index, kind the expected card and record type, room the expected roomNo.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("room");
    QTest::newRow("building") << 0 << 115 << "1";
    QTest::newRow("floor") << 1 << 114 << "1-2";
    QTest::newRow("room") << 2 << 113 << "10203";
}

void TestSpecialCardScreens::powerCardPages()
{
    QFETCH(int, page);
    QFETCH(int, kind);
    QFETCH(QString, room);
    SpecialDesk desk;
    desk.placeBlankCard(0x16000001);
    desk.console->RunCommand(QStringLiteral("N10"));
    TForm_issue_qudian& screen = *desk.qudian;
    QCOMPARE(screen.windowTitle(), T().form(Form::PowerCards));
    // Moving to another tab first makes the next setCurrentIndex a real change; setting the tab
    // that is already current emits no change signal and would leave the status panel unset.
    screen.Tab_issue_card->setCurrentIndex((page + 1) % 3);
    screen.Tab_issue_card->setCurrentIndex(page); // a change of page names the page's kind
    QCOMPARE(screen.StatusBar1->panelText(0),
             T().form(SpecialForm::OneKindCaption)
                 .replace(QStringLiteral("%s"), screen.Tab_issue_card->tabText(page)));
    // Every page's edits are filled, so the record's roomNo shows that only the current page's
    // values are used: "1", "1-2" or "10203".
    screen.T_building_building->setText(QStringLiteral("1"));
    screen.T_floor_building->setText(QStringLiteral("1"));
    screen.T_floor_floor->setText(QStringLiteral("2"));
    screen.T_gate_building->setText(QStringLiteral("10203"));
    screen.Holder.T_name->setText(QStringLiteral("Desk"));
    screen.B_issueClick();
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(screen.T_card_no->text(), QString::number(0x16000001));
    QCOMPARE(desk.cardOnEncoder().kind, kind);
    const IssueRow row = desk.issueRow(0x16000001);
    QCOMPARE(row.cardType, kind);
    QCOMPARE(row.roomNo, room);
    QCOMPARE(row.holderName, QStringLiteral("Desk"));
    QCOMPARE(desk.specialLogRows(), 1);
    // A room that is not there is named beside its edit on leaving it.
    screen.T_gate_building->setText(QStringLiteral("010203"));
    // Emitting editingFinished runs the exit check without moving focus.
    Q_EMIT screen.T_gate_building->editingFinished();
    QCOMPARE(SpecialScreens::problemBeside(screen.T_gate_building)->text(),
             T().except(Except::RoomNumberMissing));
    // The leading zero makes the number a room that does not exist, and the text is kept for
    // correction.
    QCOMPARE(screen.T_gate_building->text(), QStringLiteral("010203"));
}

void TestSpecialCardScreens::powerCardsOnlyByTheirKey()
{
    SpecialDesk desk;
    QAction* command = desk.console->action(QStringLiteral("N10"));
    QVERIFY(command);
    // The command is reached only through Ctrl+F10: the loop below shows that no menu lists it.
    QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F10));
    for (QMenu* menu : desk.console->findChildren<QMenu*>())
        QVERIFY(!menu->actions().contains(command));
    desk.refuseRight("030101"); // no right is asked for
    // Triggering with that right refused still opens the screen and disables the console.
    command->trigger();
    QVERIFY(desk.qudian->isVisible());
    QVERIFY(!desk.console->isEnabled());
}

void TestSpecialCardScreens::guideCardScreen()
{
    SpecialDesk desk;
    desk.placeBlankCard(0x17000001);
    desk.console->action(QStringLiteral("N5"))->trigger();
    Tform_lead& screen = *desk.lead;
    QVERIFY(screen.isVisible());
    QCOMPARE(screen.windowTitle(), T().form(SpecialForm::GuideCard));
    // The guide screen's default checkout is 30 days after the desk clock's now.
    QCOMPARE(screen.checkout(), desk.clock.now().addDays(30));
    screen.Holder.T_name->setText(QStringLiteral("Tour 12"));
    screen.Holder.T_id->setText(QStringLiteral("G-1"));
    screen.B_issueClick();
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(screen.T_card_no->text(), QString::number(0x17000001));
    QCOMPARE(screen.StatusBar1->panelText(0), T().state(SpecialState::CardIssued) + cardName(16));
    QVERIFY(screen.Holder.T_name->text().isEmpty());
    // The first image byte 0xF2 equals the record's card type 242.
    QCOMPARE(int(desk.cardOnEncoder().image[0]), 0xF2);
    const IssueRow row = desk.issueRow(0x17000001);
    QCOMPARE(row.cardType, 242);
    QCOMPARE(row.holderId, QStringLiteral("G-1"));
    // Closing the guide screen frees the console again.
    screen.close();
    QVERIFY(desk.console->isEnabled());
}

void TestSpecialCardScreens::staffCardScreenNeedsItsRight()
{
    SpecialDesk desk;
    // With the right refused, the command shows the refusal and the screen stays hidden.
    desk.refuseRight(SpecialRight::StaffCardScreen);
    desk.console->RunCommand(QStringLiteral("M_issue_cards"));
    QCOMPARE(MessageBox::lastText(), T().except(Except::RightRefused));
    QVERIFY(!desk.allcard->isVisible());
}

// QTEST_MAIN supplies main() to run every slot; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestSpecialCardScreens)
#include "TestSpecialCardScreens.moc"
