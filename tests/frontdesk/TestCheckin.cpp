/*
 * Checks issuing guest cards two ways: refusals and time rules call Checkin directly on a
 * ScreenDesk, while the panel tests drive a real console through CheckinDesk against the emulated
 * encoder. Each test lays a blank or prepared card, fills or types the panel, clicks B_ok or
 * presses keys, then compares the card image, issue_card_log, room counts, log rows, message boxes
 * and status panel 4. Fault hooks pull the card after a chosen frame, fail the database insert or
 * break the port, to prove that a check-in is written whole or not at all. Batch issue through the
 * queue, lost-card replacement and cancellation from the console are covered too.
 */
#include "ScreenDesk.h"
#include "config/TextIds.h"
#include "frontdesk/Checkin.h"
#include "gui/frontdesk/TForm_isslock.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/StatusPanels.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {
const QString kRoomA = QStringLiteral("10105");
const QString kRoomB = QStringLiteral("10106");
} // namespace

// The console's check-in panel against the emulated encoder.
struct CheckinDesk : ScreenDesk
{
    // The console under test, shown at construction so its widgets can take focus and keys.
    Tform_main console;

    CheckinDesk()
    {
        console.show();
        console.Timer3.stop(); // refreshes are driven by the steps themselves
    }

    // Keys go where the operator's keyboard would send them: to `target`, focused first (the
    // room map when none is named: the window's keys act there).
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* target = nullptr)
    {
        console.activateWindow();
        // Waiting for the active window makes sure keyClick reaches the focused widget rather than
        // being dropped.
        QVERIFY(QTest::qWaitForWindowActive(&console));
        (target ? target : console.DrawGrid1)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // The operator closes the waiting window that stays after a failed issue.
    void closeWaitingWindow()
    {
        // There may be no waiting window at all; the check runs only when one is shown.
        TForm_isslock* waiting = console.waitingWindow();
        if (waiting && waiting->isVisible()) {
            // The button must stay usable while the console is held, or the operator could never
            // dismiss it.
            QVERIFY(waiting->Button1->isEnabled()); // clickable while the console is held still
            QTest::mouseClick(waiting->Button1, Qt::LeftButton);
            QVERIFY(!waiting->isVisible());
        }
    }

    // Check-in is the clock's now; check-out is `nights` days later at 12:00, so one night by
    // default.
    void fillPanel(const QString& room, int nights = 1)
    {
        console.T_room_no->setText(room);
        const QDateTime now = clock.now();
        console.T_in_date->setDate(now.date());
        console.T_in_time->setTime(now.time());
        console.T_out_date->setDate(now.date().addDays(nights));
        console.T_out_time->setTime(QTime(12, 0));
    }

    void issueFromPanel(const QString& room)
    {
        fillPanel(room);
        console.B_okClick();
        // A waiting window left open by a refusal is closed, so the next issue starts from a free
        // console.
        if (console.waitingWindow() && console.waitingWindow()->isVisible())
            console.waitingWindow()->close();
    }

    // Counts only available guest records (card_type 0) of the room, so cancelled and staff
    // records are never counted.
    int activeCards(const QString& room)
    {
        return count(
            QStringLiteral(
                "issue_card_log where room_no='%1' and card_status_code='GC_AVAILABLE' and card_type=0")
                .arg(room));
    }
};

// Ways a check-in is refused before anything is written.
enum class Refusal {
    NoCard,
    ForeignCard,
    FactoryCard,
    StaffCard,
    ValidGuestCard,
    EmptyRoom,
    UnknownRoom,
    FullRoom,
    OverlappingReservation,
    CheckoutBeforeStart,
    RightSwitchedOff,
    PortWillNotOpen,
};
// Lets the Refusal column be stored and fetched by QTest.
Q_DECLARE_METATYPE(Refusal)

class TestCheckin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refusals_data();
    void refusals();
    void startTimeRules();
    void doorByte();
    void checkinOfABlankCard();
    void reissueOverAnActiveCard();
    void lostCardReplacement();
    void maxCardRefusedBeforeWriting();
    void reservationOverlapRefused();
    void batchOfThreeRooms();
    void cardPulledMidWrite();
    void databaseFailingAfterTheWrite();
    void noEncoder();
    void consoleCancelOfAStaffCard();
    void deleteKeyEditsTheFieldAndAsksOnTheMap();
    void everyCardOperationLeavesItsMessage();
    void consoleReadFillsThePanel();
    void secondCardOperationDoesNotStart();
    void cancelThatDidNotEraseKeepsTheRecord();
    void passingThroughTheCheckoutDateKeepsTheTime();
    void checkoutBeforeTheStartIsRefused();
    void lostCardIssueCancelsOnlyAfterEveryRefusal_data();
    void lostCardIssueCancelsOnlyAfterEveryRefusal();
    void roomListFollowsTheRefresh();
    void checkinTypedFromTheKeyboard();
};

void TestCheckin::refusals_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<int>("except");
    QTest::newRow("no card on the encoder") << Refusal::NoCard << int(Except::NoCard);
    QTest::newRow("a card of another system") << Refusal::ForeignCard << int(Except::CardOfAnotherSystem);
    QTest::newRow("a factory card") << Refusal::FactoryCard << int(Except::CardNotOfThisHotel);
    QTest::newRow("a staff card") << Refusal::StaffCard << int(Except::NotAGuestCard);
    QTest::newRow("a card with valid data") << Refusal::ValidGuestCard << int(Except::CardHoldsValidData);
    QTest::newRow("no room number") << Refusal::EmptyRoom << int(Except::RoomNumberMissing);
    QTest::newRow("a room that is not there") << Refusal::UnknownRoom << int(Except::RoomNotFound);
    QTest::newRow("the room is full") << Refusal::FullRoom << int(Except::RoomFull);
    QTest::newRow("inside a reserved stay")
        << Refusal::OverlappingReservation << int(Except::ReservationOverlaps);
    QTest::newRow("check-out before the start")
        << Refusal::CheckoutBeforeStart << int(Except::CheckoutBeforeStart);
    QTest::newRow("right switched off") << Refusal::RightSwitchedOff << int(Except::RightRefused);
    QTest::newRow("the port will not open") << Refusal::PortWillNotOpen << int(Except::EncoderNotAnswering);
}

void TestCheckin::refusals()
{
    QFETCH(Refusal, refusal);
    QFETCH(int, except);
    // A plain ScreenDesk without a console: CheckIn is called directly, so only its own checks are
    // tested.
    ScreenDesk desk;
    const QDateTime now = desk.clock.now();
    Checkin::Request request;
    request.room = kRoomA;
    request.checkin = now;
    request.checkout = now.addDays(1);
    desk.placeBlankCard(0x01010101);
    switch (refusal) {
    case Refusal::NoCard:
        desk.removeCard();
        break;
    case Refusal::ForeignCard:
        // Block 4 gets a signature that matches no serial, which makes the card read as another
        // system's.
        desk.engine.card()->setRawBlock(4, QByteArray(16, char(0x33))); // a signature for no serial
        break;
    case Refusal::FactoryCard:
        desk.placeFactoryCard(0x01010101);
        break;
    case Refusal::StaffCard:
    case Refusal::ValidGuestCard: {
        TCard card;
        // A staff card is kind 4 and a guest card kind 0; both are written with valid times
        // starting now.
        card.kind = refusal == Refusal::StaffCard ? 4 : 0;
        cfg::sys().isfgfk = refusal == Refusal::StaffCard ? 1 : 0; // else any valid card is refused first
        card.start = now;
        card.end = now.addDays(1);
        card.EncodeKind();
        card.EncodeTimes();
        // Written and verified through the fixture's card access, so the setup card is known to be
        // on the encoder before CheckIn runs.
        QCOMPARE(desk.cards.WriteCardVerified(card, 1), CardResult::Done);
        break;
    }
    case Refusal::EmptyRoom:
        request.room.clear();
        break;
    case Refusal::UnknownRoom:
        request.room = QStringLiteral("99999");
        break;
    case Refusal::FullRoom:
        // max_card 0 makes every room count as full.
        cfg::sys().max_card = 0;
        break;
    case Refusal::OverlappingReservation:
        // A stored stay from day 1 to day 3 in room A; the request from day 2 to day 4 starts
        // inside it.
        desk.exec(QStringLiteral(
                      "insert into issue_card_log(card_hard_no,card_status_code,card_type,room_no,"
                      "checkin_datetime,checkout_datetime,yn_loss,card_date_hex) values('9','GC_AVAILABLE',"
                      "0,'%1','%2','%3',0,'AB')")
                      .arg(kRoomA, SqlValue::canonical(now.addDays(1)), SqlValue::canonical(now.addDays(3))));
        request.checkin = now.addDays(2);
        request.checkout = now.addDays(4);
        break;
    case Refusal::CheckoutBeforeStart:
        request.checkout = now.addDays(-2);
        break;
    case Refusal::RightSwitchedOff:
        // Switches off right 010101, the one the check-in needs.
        desk.exec(QStringLiteral("update group_right set the_right = 0 where code = '010101'"));
        break;
    case Refusal::PortWillNotOpen:
        desk.breakPort();
        break;
    }
    // Each refusal must leave the card image, the count of available records and the type-1 log
    // exactly as before.
    const QString before = desk.cardImageHex();
    const int activeBefore =
        desk.count(QStringLiteral("issue_card_log where card_status_code='GC_AVAILABLE'"));
    const Checkin::Result result = Checkin::CheckIn(desk.cards, DataM(), request);
    QCOMPARE(result.except, except);
    QVERIFY(!result.written);
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_status_code='GC_AVAILABLE'")),
             activeBefore);
    QCOMPARE(desk.count(QStringLiteral("log where type=1")), 0);
}

void TestCheckin::startTimeRules()
{
    ScreenDesk desk;
    const QDateTime now = desk.clock.now();
    // A previous guest 30 minutes ago: the new card starts at that check-in, not two hours early.
    desk.exec(
        QStringLiteral(
            "insert into issue_card_log(card_hard_no,card_status_code,card_type,room_no,checkin_datetime,"
            "checkout_datetime,publish_datetime,yn_loss,card_date_hex) values('1','GC_ISCANCEL',0,'%1',"
            "'%2','%3','%2',0,'AA')")
            .arg(kRoomA, SqlValue::canonical(now.addSecs(-1800)), SqlValue::canonical(now.addDays(1))));
    // With 2 passed, a room whose last guest checked in 30 minutes ago starts at that check-in; a
    // room with no earlier record starts two hours before now (-7200 s).
    QCOMPARE(Checkin::StartTime(DataM(), kRoomA, now, false, 2, now), now.addSecs(-1800));
    QCOMPARE(Checkin::StartTime(DataM(), kRoomB, now, false, 2, now), now.addSecs(-7200));
    // Three hours ahead, no reservation: starts in one hour.
    QCOMPARE(Checkin::StartTime(DataM(), kRoomB, now.addSecs(3 * 3600), false, 2, now), now.addSecs(3600));
    // Lost card: the later of now and check-in.
    QCOMPARE(Checkin::StartTime(DataM(), kRoomA, now.addSecs(-600), true, 2, now), now);
    QCOMPARE(Checkin::StartTime(DataM(), kRoomA, now.addSecs(600), true, 2, now), now.addSecs(600));
}

void TestCheckin::doorByte()
{
    std::array<bool, 8> options{};
    // Each option i sets bit i: options 0 and 2 give 0x05, and option 7 alone gives 0x80.
    QCOMPARE(Checkin::DoorByte(options), quint8(0));
    options[0] = options[2] = true;
    QCOMPARE(Checkin::DoorByte(options), quint8(0x05));
    options = {};
    options[7] = true;
    QCOMPARE(Checkin::DoorByte(options), quint8(0x80));
}

void TestCheckin::checkinOfABlankCard()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x0A0B0C0D);
    desk.issueFromPanel(kRoomA);
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    QCOMPARE(desk.roomCards(kRoomA), 1);
    QCOMPARE(desk.roomStatus(kRoomA), QStringLiteral("room_used"));
    // The record stores the card's whole image and its serial as a decimal string.
    QCOMPARE(
        desk.scalar(QStringLiteral("select card_date_hex from issue_card_log where room_no='%1'").arg(kRoomA))
            .toString(),
        desk.cardImageHex());
    QCOMPARE(
        desk.scalar(QStringLiteral("select card_hard_no from issue_card_log where room_no='%1'").arg(kRoomA))
            .toString(),
        QString::number(0x0A0B0C0D));
    QCOMPARE(desk.count(QStringLiteral("log where type=1")), 1);
    // Success is also stated in status panel 4, with state text 3.
    QCOMPARE(desk.console.StatusBar1->panelText(4), cfg::texts().state(3));
    // The card itself: room address of 10105 (building 1, floor 1, index 5), valid until tomorrow noon.
    TCard card;
    QCOMPARE(desk.cards.ReadCardOwnPort(card), CardResult::Done);
    card.Decode();
    QCOMPARE(int(card.building), 1);
    QCOMPARE(int(card.floor), 1);
    QCOMPARE(int(card.roomIndex), 5);
    QCOMPARE(card.end, WallClock::at(desk.clock.now().date().addDays(1), QTime(12, 0)));
    // Compared to the minute because the card keeps no seconds; the start is two hours before now,
    // as in startTimeRules.
    const QString minute = QStringLiteral("yyyy-MM-dd HH:mm");
    QCOMPARE(card.start.toString(minute), desk.clock.now().addSecs(-7200).toString(minute));
}

void TestCheckin::reissueOverAnActiveCard()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x01020304);
    desk.issueFromPanel(kRoomA);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    // isfgfk 0: a card that still holds valid guest data is refused (55) and nothing changes.
    MessageBox::resetRecord();
    desk.issueFromPanel(kRoomB);
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(55));
    QCOMPARE(desk.activeCards(kRoomB), 0);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    // isfgfk 1: accepted; the old record is cancelled with the card.
    cfg::sys().isfgfk = 1;
    MessageBox::resetRecord();
    desk.issueFromPanel(kRoomB);
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(desk.activeCards(kRoomA), 0);
    QCOMPARE(desk.activeCards(kRoomB), 1);
    // Only the old record of room A went to GC_ISCANCEL, and room A is empty again.
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_status_code='GC_ISCANCEL'")), 1);
    QCOMPARE(desk.roomCards(kRoomA), 0);
    QCOMPARE(desk.roomStatus(kRoomA), QStringLiteral("room_empty"));
}

void TestCheckin::lostCardReplacement()
{
    CheckinDesk desk;
    for (quint32 uid : {0x11111111u, 0x22222222u}) {
        desk.placeBlankCard(uid);
        desk.issueFromPanel(kRoomA);
    }
    QCOMPARE(desk.activeCards(kRoomA), 2);
    desk.placeBlankCard(0x33333333);
    desk.fillPanel(kRoomA);
    // With the loss box checked, every available card of the room is cancelled as lost before the
    // new one is issued.
    desk.console.C_loss->setChecked(true);
    desk.console.B_okClick();
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_status_code='GC_LOSSCANCEL'")), 2);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    // The one available record left is the new card, marked yn_loss 1, and the box is cleared
    // after the issue.
    QCOMPARE(desk.scalar(QStringLiteral(
                             "select yn_loss from issue_card_log where card_status_code='GC_AVAILABLE'"))
                 .toInt(),
             1);
    QCOMPARE(desk.roomCards(kRoomA), 1);
    QVERIFY(!desk.console.C_loss->isChecked());
}

void TestCheckin::maxCardRefusedBeforeWriting()
{
    CheckinDesk desk;
    // Two cards are allowed per room, so the third issue into room A must fail with entry 16.
    cfg::sys().max_card = 2;
    cfg::sys().drts = 0;
    for (quint32 uid : {0x11111111u, 0x22222222u}) {
        desk.placeBlankCard(uid);
        desk.issueFromPanel(kRoomA);
    }
    desk.placeBlankCard(0x33333333);
    const QString before = desk.cardImageHex();
    MessageBox::resetRecord();
    desk.issueFromPanel(kRoomA);
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(16));
    // The refused card keeps its blank image, and the room still has two available cards.
    QCOMPARE(desk.cardImageHex(), before);
    QCOMPARE(desk.activeCards(kRoomA), 2);
}

void TestCheckin::reservationOverlapRefused()
{
    CheckinDesk desk;
    const QDateTime now = desk.clock.now();
    // A reservation from tomorrow 14:00 to the day after, at noon.
    desk.placeBlankCard(0x11111111);
    desk.console.T_room_no->setText(kRoomA);
    desk.console.T_in_date->setDate(now.date().addDays(1));
    desk.console.T_in_time->setTime(QTime(14, 0));
    desk.console.T_out_date->setDate(now.date().addDays(2));
    desk.console.T_out_time->setTime(QTime(12, 0));
    // The first stay runs from tomorrow 14:00 to the day after at 12:00.
    desk.console.B_okClick();
    QCOMPARE(desk.activeCards(kRoomA), 1);
    // Another reservation starting inside that stay is refused; the card stays blank.
    desk.placeBlankCard(0x22222222);
    MessageBox::resetRecord();
    desk.console.T_room_no->setText(kRoomA);
    desk.console.T_in_date->setDate(now.date().addDays(1));
    // A start at 20:00 tomorrow falls inside that stay and is refused with entry 102; the image
    // still starts with FF, so the card stays blank.
    desk.console.T_in_time->setTime(QTime(20, 0));
    desk.console.B_okClick();
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(102));
    QCOMPARE(desk.cardImageHex().left(2), QStringLiteral("FF"));
    // After that stay's check-out it is written.
    desk.console.T_in_date->setDate(now.date().addDays(2));
    desk.console.T_in_time->setTime(QTime(14, 0));
    desk.console.T_out_date->setDate(now.date().addDays(3));
    desk.console.B_okClick();
    QCOMPARE(desk.activeCards(kRoomA), 2);
}

void TestCheckin::batchOfThreeRooms()
{
    CheckinDesk desk;
    cfg::sys().drts = 0;
    const QStringList rooms{QStringLiteral("10101"), QStringLiteral("10102"), QStringLiteral("10103")};
    // Rooms are queued for one issue each; an empty room field makes B_ok work through the queue,
    // which Timer2 then drives.
    for (const QString& r : rooms)
        desk.console.QueueRoom(r);
    desk.placeBlankCard(0x0000A001);
    desk.fillPanel(QString());
    desk.console.B_okClick();
    QVERIFY(desk.console.Timer2.isActive());
    // Timer2's handler is called by hand, one card per tick.
    desk.console.Timer2Timer();
    QCOMPARE(desk.activeCards(rooms[0]), 1);
    // The same card left on the encoder is written once; the next room waits for another card.
    desk.console.Timer2Timer();
    desk.console.Timer2Timer();
    // After two more ticks with the same card, room two still has no card and two rooms wait in
    // ListBox1.
    QCOMPARE(desk.activeCards(rooms[1]), 0);
    QCOMPARE(desk.console.ListBox1->count(), 2);
    desk.removeCard();
    desk.console.Timer2Timer(); // no card: except 49 in panel 4, the queue keeps polling
    QCOMPARE(desk.console.StatusBar1->panelText(4), cfg::texts().except(49));
    QVERIFY(desk.console.Timer2.isActive());
    desk.placeBlankCard(0x0000A002);
    desk.console.Timer2Timer();
    desk.placeBlankCard(0x0000A003);
    desk.console.Timer2Timer();
    // One card per room, an empty list, and the queue timer stopped once every room is done.
    for (const QString& r : rooms)
        QCOMPARE(desk.activeCards(r), 1);
    QCOMPARE(desk.console.ListBox1->count(), 0);
    QVERIFY(!desk.console.Timer2.isActive());
}

void TestCheckin::cardPulledMidWrite()
{
    // The frames of a whole check-in from the panel, counted on a card that stays.
    int frames = 0;
    {
        CheckinDesk desk;
        desk.placeBlankCard(0x0C0C0C0C);
        desk.fillPanel(kRoomA);
        desk.engine.resetFrameLog();
        desk.console.B_okClick();
        frames = desk.engine.frameCount();
        QCOMPARE(desk.activeCards(kRoomA), 1);
    }
    QVERIFY(frames > 10);
    // The card leaves after frame k: either a card that reads back as written with its record, or
    // a failure on top of everything with no record.
    for (int k = 1; k < frames; ++k) {
        CheckinDesk desk;
        desk.placeBlankCard(0x0C0C0C0C);
        desk.fillPanel(kRoomA);
        // The emulated encoder drops the card after frame k of this issue.
        desk.control(QStringLiteral("fault pull-after %1").arg(k));
        MessageBox::resetRecord();
        desk.console.B_okClick();
        // Whatever frame the card leaves at, the console, its OK button and the waiting window
        // must come back usable.
        QVERIFY2(desk.console.isEnabled(), qPrintable(QStringLiteral("frame %1").arg(k)));
        QVERIFY(desk.console.B_ok->isEnabled());
        QVERIFY(!desk.console.waitingWindow() || !desk.console.waitingWindow()->isVisible());
        if (desk.activeCards(kRoomA) == 1) {
            // Pulled after the last frame that mattered: the card holds what its record says.
            QCOMPARE(desk.scalar(QStringLiteral("select card_date_hex from issue_card_log")).toString(),
                     desk.lastCardImageHex());
            continue;
        }
        // Otherwise exactly one message is shown, and no record or check-in log exists.
        QVERIFY2(MessageBox::shownCount() == 1, qPrintable(QStringLiteral("frame %1").arg(k)));
        QCOMPARE(desk.count(QStringLiteral("issue_card_log")), 0);
        QCOMPARE(desk.count(QStringLiteral("log where type=1")), 0);
    }
}

void TestCheckin::databaseFailingAfterTheWrite()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x0D0D0D0D);
    desk.fillPanel(kRoomA);
    // The card is written, then its record cannot be stored.
    desk.exec(QStringLiteral("create trigger refuse before insert on issue_card_log "
                             "begin select raise(fail, 'the disk is full'); end"));
    MessageBox::resetRecord();
    desk.console.B_okClick();
    QCOMPARE(desk.cardImageHex().left(2), QStringLiteral("00")); // a guest card was written
    // Never silent: the operator reads which card has no record.
    QCOMPARE(MessageBox::shownCount(), 1);
    // The message starts with the CardWithoutRecord text and names the serial, the room and the
    // database's own error.
    QVERIFY(MessageBox::lastText().startsWith(cfg::texts().except(Except::CardWithoutRecord)));
    QVERIFY(MessageBox::lastText().contains(QString::number(0x0D0D0D0D)));
    QVERIFY(MessageBox::lastText().contains(kRoomA));
    QVERIFY(MessageBox::lastText().contains(QStringLiteral("the disk is full")));
    QCOMPARE(desk.console.StatusBar1->panelText(4), cfg::texts().except(Except::CardWithoutRecord));
    QVERIFY(desk.console.isEnabled());
    // The room's card count must not rise for a card without a record.
    QCOMPARE(desk.roomCards(kRoomA), desk.activeCards(kRoomA));
}

void TestCheckin::noEncoder()
{
    CheckinDesk desk;
    desk.breakPort();
    desk.fillPanel(kRoomA);
    MessageBox::resetRecord();
    desk.console.B_okClick();
    // A broken port gives entry 63, and every button the operator needs is enabled again.
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(63));
    QVERIFY(!desk.console.waitingWindow()->isVisible()); // gone before the message showed
    QVERIFY(desk.console.isEnabled());
    QVERIFY(desk.console.B_ok->isEnabled());
    QVERIFY(desk.console.B_cancel->isEnabled());
    QVERIFY(desk.console.BitBtn2->isEnabled());
}

void TestCheckin::consoleCancelOfAStaffCard()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x0E0E0E0E);
    TCard cleaning;
    // A kind-4 card valid for 30 days, written straight to the encoder.
    cleaning.kind = 4;
    cleaning.start = desk.clock.now();
    cleaning.end = desk.clock.now().addDays(30);
    cleaning.EncodeKind();
    cleaning.EncodeTimes();
    QCOMPARE(desk.cards.WriteCardVerified(cleaning, 1), CardResult::Done);
    const QString image = desk.cardImageHex();
    MessageBox::resetRecord();
    // Even with Yes ready, Delete on the map only names the card's kind; nothing is asked and the
    // card is not erased.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    desk.pressKey(Qt::Key_Delete);
    QCOMPARE(MessageBox::lastText(),
             cfg::texts().state(State::KindCannotBeCancelledHere).arg(cfg::cardTypes()[4].card_name));
    QCOMPARE(desk.console.StatusBar1->panelText(4), cfg::cardTypes()[4].card_name);
    QCOMPARE(desk.cardImageHex(), image);
}

void TestCheckin::deleteKeyEditsTheFieldAndAsksOnTheMap()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x0D0D0D0D);
    desk.issueFromPanel(kRoomA);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    const QString image = desk.cardImageHex();
    QLineEdit& room = *desk.console.T_room_no;
    room.setText(QStringLiteral("10105"));
    MessageBox::resetRecord();

    // In the room field Home and Delete edit the number; the card and its record stay.
    desk.pressKey(Qt::Key_Home, Qt::NoModifier, &room);
    // Home then Delete removes the first digit, 10105 to 0105; the keypad asterisk in the field
    // acts on no card either.
    QTest::keyClick(&room, Qt::Key_Delete);
    QCOMPARE(room.text(), QStringLiteral("0105"));
    QTest::keyClick(&room, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(desk.cardImageHex(), image);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    QCOMPARE(MessageBox::shownCount(), 0);

    // Outside a field Delete cancels the card, once the operator says yes.
    MessageBox::setNextAnswer(QMessageBox::No);
    // No at the question leaves both card and record as they were.
    desk.pressKey(Qt::Key_Delete);
    QCOMPARE(MessageBox::shownCount(), 1);
    QCOMPARE(MessageBox::lastText(), cfg::texts().state(State::CancelCardQuestion));
    QCOMPARE(desk.cardImageHex(), image);
    QCOMPARE(desk.activeCards(kRoomA), 1);

    MessageBox::setNextAnswer(QMessageBox::Yes);
    // Yes cancels: the room's record is no longer available and the card image changes.
    desk.pressKey(Qt::Key_Delete);
    QCOMPARE(desk.activeCards(kRoomA), 0);
    QVERIFY(desk.cardImageHex() != image);
}

void TestCheckin::everyCardOperationLeavesItsMessage()
{
    CheckinDesk desk;
    StatusPanels& status = *desk.console.StatusBar1;
    desk.placeBlankCard(0x0C0C0C0C);
    desk.fillPanel(kRoomA, 3);
    MessageBox::resetRecord();
    desk.console.B_okClick();
    desk.closeWaitingWindow();
    // The issue's success is written to panel 4.
    QCOMPARE(status.panelText(4), cfg::texts().state(State::GuestCardIssued));
    // The panel shows the stay as written, not a fresh one-night stay.
    QCOMPARE(desk.console.T_out_date->date(), desk.clock.now().date().addDays(3));
    QCOMPARE(desk.console.T_day_num->text(), QStringLiteral("3"));

    // A refused issue (the card holds a valid guest card) replaces the success.
    MessageBox::setAutoAnswer(true);
    desk.fillPanel(kRoomB);
    desk.console.B_okClick();
    desk.closeWaitingWindow();
    MessageBox::setAutoAnswer(false);
    QVERIFY(status.panelText(4) != cfg::texts().state(State::GuestCardIssued));
    QCOMPARE(status.panelText(4), MessageBox::lastText());

    // A cancel says it was done; the text is whole, also as the panel's tooltip.
    MessageBox::setNextAnswer(QMessageBox::Yes);
    desk.pressKey(Qt::Key_Delete);
    QCOMPARE(status.panelText(4), cfg::texts().state(State::KeyCardCancelled));
    auto* panel = status.findChild<QLabel*>(QStringLiteral("panel4"));
    QVERIFY(panel);
    // The panel's tooltip carries the same full text, since the panel may cut it short.
    QCOMPARE(panel->toolTip(), status.panelText(4));
}

void TestCheckin::consoleReadFillsThePanel()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x0F0F0F0F);
    desk.fillPanel(kRoomA, 2);
    // Option 2 is checked before issuing, to see whether reading the card restores it.
    desk.console.CheckListBox1->item(2)->setCheckState(Qt::Checked);
    desk.console.B_okClick();
    desk.console.T_room_no->clear();
    desk.console.ResetCheckinPanel();
    // After the panel is cleared, BitBtn2 reads the card back into it: room, check-out date and
    // option 2 return, and panel 4 ends with the serial.
    desk.console.BitBtn2Click();
    QCOMPARE(desk.console.T_room_no->text(), kRoomA);
    QCOMPARE(desk.console.T_out_date->date(), desk.clock.now().date().addDays(2));
    QCOMPARE(desk.console.CheckListBox1->item(2)->checkState(), Qt::Checked);
    QVERIFY(desk.console.StatusBar1->panelText(4).endsWith(QString::number(0x0F0F0F0F)));
    // Cancelling it on the console erases the card and cancels its record.
    desk.console.B_cancelClick();
    QCOMPARE(desk.activeCards(kRoomA), 0);
    QCOMPARE(desk.roomStatus(kRoomA), QStringLiteral("room_empty"));
    QCOMPARE(desk.cardImageHex().left(2), QStringLiteral("FF"));
    QCOMPARE(desk.count(QStringLiteral("log where type=3")), 1);
    QVERIFY(desk.console.T_room_no->text().isEmpty());
}

void TestCheckin::secondCardOperationDoesNotStart()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x10101010);
    desk.fillPanel(kRoomA);
    int replies = 0;
    bool pressed = false;
    // While the write waits for the encoder, the operator presses Delete and multiply.
    QObject::connect(&TForm_Com::instance(), &TForm_Com::replyChanged, &desk.console, [&] {
        if (replies++ == 5) {
            desk.console.B_cancelClick(); // what Delete runs
            desk.console.BitBtn2Click();  // what multiply runs
            pressed = true;
        }
    });
    desk.console.B_okClick();
    QVERIFY(pressed);
    QObject::disconnect(&TForm_Com::instance(), &TForm_Com::replyChanged, &desk.console, nullptr);
    // Neither handler ran: one available record, no cancelled one, and the card holds the new
    // guest data.
    QCOMPARE(desk.activeCards(kRoomA), 1);
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_status_code<>'GC_AVAILABLE'")), 0);
    QCOMPARE(desk.cardImageHex().left(2), QStringLiteral("00"));
}

void TestCheckin::cancelThatDidNotEraseKeepsTheRecord()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x11223344);
    desk.issueFromPanel(kRoomA);
    // The card is read (7 frames), then leaves the field while it is being erased.
    desk.control(QStringLiteral("fault pull-after 9"));
    MessageBox::resetRecord();
    desk.console.B_cancelClick();
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(59));
    // With the erase failed with entry 59, no cancel log is written.
    QCOMPARE(desk.activeCards(kRoomA), 1); // the card still opens the door: its record stays
    QCOMPARE(desk.roomCards(kRoomA), 1);
    QCOMPARE(desk.count(QStringLiteral("log where type=3")), 0);
}

void TestCheckin::passingThroughTheCheckoutDateKeepsTheTime()
{
    CheckinDesk desk;
    // At 05:30 the panel's dates are reset from this time.
    desk.clock.setNow(WallClock::at(QDate(2024, 5, 6), QTime(5, 30)));
    desk.console.ResetCheckinDates();
    desk.console.T_out_time->setTime(QTime(12, 0));
    // Tab and Enter through the date field: the time the operator set stays.
    desk.console.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk.console));
    desk.console.T_out_date->setFocus();
    QTest::keyClick(desk.console.T_out_date, Qt::Key_Tab);
    desk.console.T_out_date->setFocus();
    QTest::keyClick(desk.console.T_out_date, Qt::Key_Return);
    QCOMPARE(desk.console.T_out_time->time(), QTime(12, 0));
    // Today picked in the drop-down calendar: no nights, out in an hour.
    QCalendarWidget* calendar = desk.console.T_out_date->calendarWidget();
    calendar->setSelectedDate(QDate(2024, 5, 6));
    Q_EMIT calendar->clicked(QDate(2024, 5, 6));
    // Choosing today gives 0 nights and check-out at 06:30, one hour after 05:30.
    QCOMPARE(desk.console.T_day_num->text(), QStringLiteral("0"));
    QCOMPARE(desk.console.T_out_time->time(), QTime(6, 30));
}

void TestCheckin::checkoutBeforeTheStartIsRefused()
{
    CheckinDesk desk;
    desk.placeBlankCard(0x01020304);
    desk.fillPanel(kRoomA);
    desk.console.T_out_date->setDate(desk.clock.now().date().addDays(-2));
    MessageBox::resetRecord();
    desk.console.B_okClick();
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(Except::CheckoutBeforeStart));
    // A check-out two days before today is refused before any write: the card stays blank and no
    // record is stored.
    QCOMPARE(desk.cardImageHex().left(2), QStringLiteral("FF")); // nothing written
    QCOMPARE(desk.count(QStringLiteral("issue_card_log")), 0);
}

void TestCheckin::lostCardIssueCancelsOnlyAfterEveryRefusal_data()
{
    // Each refusal is set up with the loss box checked; none may cancel the room's existing card.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("except");
    QTest::newRow("operator without the right") << "right" << int(Except::RightRefused);
    QTest::newRow("no card on the encoder") << "no card" << int(Except::NoCard);
    QTest::newRow("unknown room") << "room" << int(Except::RoomNotFound);
}

void TestCheckin::lostCardIssueCancelsOnlyAfterEveryRefusal()
{
    QFETCH(QString, refusal);
    QFETCH(int, except);
    CheckinDesk desk;
    desk.placeBlankCard(0x11111111);
    desk.issueFromPanel(kRoomA);
    QCOMPARE(desk.activeCards(kRoomA), 1);
    desk.placeBlankCard(0x22222222);
    desk.fillPanel(kRoomA);
    if (refusal == QLatin1String("right"))
        desk.exec(QStringLiteral("update group_right set the_right = 0 where code = '010101'"));
    else if (refusal == QLatin1String("no card"))
        desk.removeCard();
    else
        desk.console.T_room_no->setText(QStringLiteral("99999"));
    desk.console.C_loss->setChecked(true);
    MessageBox::resetRecord();
    desk.console.B_okClick();
    // The refusal's message is shown, and the room's first card is not cancelled as lost.
    QCOMPARE(MessageBox::lastText(), cfg::texts().except(except));
    // The guest's cards of the room still open the door: nothing was cancelled.
    QCOMPARE(desk.activeCards(kRoomA), 1);
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_status_code='GC_LOSSCANCEL'")), 0);
}

void TestCheckin::roomListFollowsTheRefresh()
{
    CheckinDesk desk;
    desk.console.PageControl1->setCurrentWidget(desk.console.TabSheet2);
    // rooms refers to the same dataset the lambda locates in, so its field reads the located row
    // of room A.
    const DataSet& rooms = DataM().Q_setroom;
    auto cardsInList = [&] {
        return DataM().Q_setroom.locate(QStringLiteral("room_no"), kRoomA)
                   ? DataM().Q_setroom.field(QStringLiteral("card_num")).toInt()
                   : -1;
    };
    QCOMPARE(cardsInList(), 0);
    desk.placeBlankCard(0x0B0B0B0B);
    desk.issueFromPanel(kRoomA);
    // The room list changes only when the refresh runs, here called by hand.
    desk.console.Timer3Timer();
    QCOMPARE(cardsInList(), 1);
    QCOMPARE(rooms.field(QStringLiteral("room_status_code")).toString(), cfg::codes().room_used);
}

void TestCheckin::checkinTypedFromTheKeyboard()
{
    // Space opens the panel on the room field; digits, Tab and Enter do the rest.
    CheckinDesk desk;
    cfg::sys().drts = 0;
    desk.placeBlankCard(0x0A0A0A0A);
    desk.console.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&desk.console));
    desk.console.DrawGrid1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(QApplication::focusWidget(), desk.console.T_room_no);
    QTest::keyClicks(desk.console.T_room_no, kRoomB);
    // Down moves from the room field to the nights field.
    QTest::keyClick(desk.console.T_room_no, Qt::Key_Down); // to the nights
    QCOMPARE(QApplication::focusWidget(), desk.console.T_day_num);
    QTest::keyClicks(desk.console.T_day_num, QStringLiteral("3"));
    // Tab on to the check-out time and type it.
    QWidget* w = QApplication::focusWidget();
    // At most 20 Tabs, so a broken tab order fails the compare below instead of looping forever.
    for (int i = 0; i < 20 && w != desk.console.T_out_time; ++i) {
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    QCOMPARE(w, desk.console.T_out_time);
    // The hour section takes the focus first; a full section moves on to the minutes.
    QTest::keyClicks(desk.console.T_out_time, QStringLiteral("1030"));
    for (int i = 0; i < 20 && w != desk.console.B_ok; ++i) {
        QTest::keyClick(w, Qt::Key_Tab);
        w = QApplication::focusWidget();
    }
    QCOMPARE(w, desk.console.B_ok);
    QTest::keyClick(w, Qt::Key_Return);
    if (desk.console.waitingWindow())
        QTRY_VERIFY(!desk.console.waitingWindow()->isVisible());
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(desk.activeCards(kRoomB), 1);
    const QDateTime out =
        desk.scalar(QStringLiteral("select checkout_datetime from issue_card_log")).toDateTime();
    // Three nights from today, at the 10:30 typed in.
    QCOMPARE(out, WallClock::at(desk.clock.now().date().addDays(3), QTime(10, 30)));
}

QTEST_MAIN(TestCheckin)
#include "TestCheckin.moc"
