// The staff-card reading and cancelling screen with its display rules per card kind, and the
// clock-card update.

#include "ReadingDesk.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "frontdesk/CardReading.h"
#include "platform/WallClock.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// The start and end given to every issued staff card. The text forms are how the screen and
// CardView print them, as "yyyy-MM-dd HH:mm:ss".
const QDateTime kStart(QDate(2024, 5, 4), QTime(14, 0));
const QDateTime kEnd(QDate(2024, 5, 7), QTime(12, 0));
const QString kStartText = QStringLiteral("2024-05-04 14:00:00");
const QString kEndText = QStringLiteral("2024-05-07 12:00:00");

// Shorthand for the installation's texts, which must be loaded before any data function uses them.
const TextTables& T()
{
    return cfg::texts();
}

// Lookups of a tiny hotel: room "203" at 1/2/3, work area 2 "Lobby", and one active record.
CardReading::Lookups testLookups(bool recordWithLoss)
{
    // roomAt names only building 1, floor 2, index 3, as "203". Any other address gives an empty
    // name.
    CardReading::Lookups l;
    l.roomAt = [](quint8 b, quint8 f, quint8 i) {
        return b == 1 && f == 2 && i == 3 ? QStringLiteral("203") : QString();
    };
    // Only serial 77 has an active record. recordWithLoss sets its lostCard flag, so one table can
    // test both the normal card and the lost-card replacement.
    l.activeRecord = [recordWithLoss](const QString&, qint64 serial) -> std::optional<IssueRecord> {
        if (serial != 77)
            return std::nullopt;
        IssueRecord r;
        r.holderName = QStringLiteral("Ann Lee");
        r.holderId = QStringLiteral("X1");
        r.remark = QStringLiteral("vip");
        r.publishTime = WallClock::at(QDate(2024, 5, 4), QTime(13, 55));
        r.publishOperator = QStringLiteral("Admin");
        r.lostCard = recordWithLoss;
        return r;
    };
    // Only area 2 has a name; other areas, such as 9 in the unknown-area row, give an empty
    // string.
    l.workAreaName = [](quint8 area) { return area == 2 ? QStringLiteral("Lobby") : QString(); };
    return l;
}

// Maps a row's field name to the CardView member. An unknown name gives "<no field …>", which
// never equals an expected value, so a misspelt name fails the compare and shows itself.
QString field(const CardReading::CardView& v, const QString& name)
{
    const std::pair<const char*, QString> fields[] = {
        {"type", v.cardType},     {"building", v.building}, {"floor", v.floor}, {"room", v.room},
        {"area", v.area},         {"in", v.inTime},         {"out", v.outTime}, {"label1", v.label1},
        {"holder", v.holderName}, {"card", v.cardNo}};
    for (const auto& [n, value] : fields) {
        if (name == QLatin1String(n))
            return value;
    }
    return QStringLiteral("<no field %1>").arg(name);
}

} // namespace

class TestStaffCards : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void displayRules_data();
    void displayRules();
    void staffCardOnTheScreen();
    void readFailures_data();
    void readFailures();
    void resetOnTheCancelScreen();
    void resetOfAGuestCardRecountsItsRoom();
    void resetFailureKeepsTheRecord();
    void clockCardEnd_data();
    void clockCardEnd();
    void clockCardOnAWednesday();
    void clockCardScreenWithOtherCards();
    void clockCardRefusesACardSwappedIn();
    void clockCardKeepsItsStatusByte();
    void resetOfACardOfAnotherSiteByteCancelsItsRecord();
    void clicksDuringThePollAreKept();

private:
    // Created once in initTestCase and shared by every test; it also holds cfg::cardTypes(), which
    // clockCardKeepsItsStatusByte changes and restores.
    std::unique_ptr<ReadingDesk> m_texts; // loads the installation's texts and card kinds
};

void TestStaffCards::initTestCase()
{
    // initTestCase runs before any _data function, and displayRules_data reads card names and
    // label texts, so the texts must be loaded here first.
    m_texts = std::make_unique<ReadingDesk>();
}

// Each row: the card (kind, flags, address, door byte, area, image bytes 3..7 for kind 21,
// serial), then the expected fields as "name=value" (fields not named must be as described by
// "rest": the full default for a card with that address).
void TestStaffCards::displayRules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<int>>("address"); // building, floor, room index, door byte, work area
    QTest::addColumn<QList<int>>("bytes3to7");
    QTest::addColumn<qint64>("serial");
    QTest::addColumn<bool>("loss");
    QTest::addColumn<QStringList>("expected");

    // The guest kind's name comes from card-type row 0, so the expected type follows the
    // installation's own texts.
    const QString guest = cfg::cardTypes()[0].card_name;
    const QList<int> room203{1, 2, 3, 0, 0};
    const QList<int> noTimes{0, 0, 0, 0, 0};
    // Builds the "in=" and "out=" pair; an empty argument expects that time to be left blank.
    auto both = [](const QString& in, const QString& out) { return QStringList{"in=" + in, "out=" + out}; };

    // Serial 77 has a record, so the holder comes from it, and the times print in kStartText and
    // kEndText form.
    QTest::newRow("guest with record") << 0 << 0x20 << room203 << noTimes << qint64(77) << false
                                       << (QStringList{"type=" + guest, "building=1", "floor=2", "room=203",
                                                       "holder=Ann Lee", "label1=", "card=77"} +
                                           both(kStartText, kEndText));
    // Serial 5 has no record, so the holder is empty; door byte 0x04 puts label 117 in label1.
    QTest::newRow("guest, one extra door")
        << 0 << 0x20 << QList<int>{1, 2, 3, 0x04, 0} << noTimes << qint64(5) << false
        << QStringList{"label1=" + T().label(117), "holder="};
    QTest::newRow("guest, two extra doors") << 0 << 0x20 << QList<int>{1, 2, 3, 0x05, 0} << noTimes
                                            << qint64(5) << false << QStringList{"label1="};
    // Flags 0xA0 with a loss record shows label 252 as the type instead of the guest kind's name.
    QTest::newRow("lost-card replacement")
        << 0 << 0xA0 << room203 << noTimes << qint64(77) << true << QStringList{"type=" + T().label(252)};
    // 255 in building, floor or work area means none: each shows empty, and so does the room,
    // since roomAt does not know that address.
    QTest::newRow("address 255 is none") << 1 << 0 << QList<int>{255, 255, 3, 0, 255} << noTimes << qint64(5)
                                         << false << QStringList{"building=", "floor=", "area=", "room="};
    // A cleaning card (kind 4) shows no room, only the work area's name, and both times.
    QTest::newRow("cleaning card") << 4 << 0 << QList<int>{1, 2, 3, 0, 2} << noTimes << qint64(5) << false
                                   << (QStringList{"room=", "area=Lobby"} + both(kStartText, kEndText));
    QTest::newRow("cleaning card, unknown area")
        << 4 << 0 << QList<int>{0, 0, 0, 0, 9} << noTimes << qint64(5) << false << QStringList{"area="};
    QTest::newRow("setting card, one room")
        << 8 << 0 << QList<int>{1, 2, 3, 0, 2} << noTimes << qint64(5) << false
        << (QStringList{"room=203", "area=Lobby", "label1="} + both("", ""));
    // Flag 0x08 with room index 0 gives label 113, and the area is printed as its number "2", not
    // its name.
    QTest::newRow("setting card, whole floor")
        << 8 << 0x08 << QList<int>{1, 2, 0, 0, 2} << noTimes << qint64(5) << false
        << QStringList{"label1=" + T().label(113), "area=2"};
    // Floor 0 as well makes it label 114.
    QTest::newRow("setting card, whole building")
        << 8 << 0x08 << QList<int>{1, 0, 0, 0, 0} << noTimes << qint64(5) << false
        << QStringList{"label1=" + T().label(114)};
    // Door byte 0x02 gives label 116 even though flags and address would give 114.
    QTest::newRow("setting card, door option wins")
        << 8 << 0x08 << QList<int>{1, 0, 0, 0x02, 0} << noTimes << qint64(5) << false
        << QStringList{"label1=" + T().label(116)};
    // Flags 0x18 leave label1 empty, where 0x08 alone gave 113.
    QTest::newRow("setting card, bit 4") << 8 << 0x18 << QList<int>{1, 2, 0, 0, 2} << noTimes << qint64(5)
                                         << false << QStringList{"label1=", "area=2"};
    // Flags 16 blank building, floor and area even though the address names room 203.
    QTest::newRow("time-window setting card")
        << 8 << 16 << QList<int>{1, 2, 3, 0, 2} << noTimes << qint64(5) << false
        << (QStringList{"building=", "floor=", "area=", "label1="} + both("", ""));
    // Kind 10 shows only its start time; the end is left empty.
    QTest::newRow("clock card") << 10 << 0 << QList<int>{0, 0, 0, 0, 0} << noTimes << qint64(5) << false
                                << both(kStartText, "");
    QTest::newRow("authorization card")
        << 12 << 0 << QList<int>{0, 0, 0, 0, 0} << noTimes << qint64(5) << false << both("", "");
    // Gate card: the floor shows as "3~7", built from floor byte 3 and room-index byte 7, and no
    // room is shown.
    QTest::newRow("gate card") << 14 << 0 << QList<int>{1, 3, 7, 0, 2} << noTimes << qint64(5) << false
                               << QStringList{"floor=3~7", "room=", "building=1"};
    QTest::newRow("room power card") << 113 << 0x20 << room203 << noTimes << qint64(5) << false
                                     << (QStringList{"type=" + T().label(Label::RoomPowerCard), "room=203"} +
                                         both("", ""));
    QTest::newRow("floor power card")
        << 114 << 0 << room203 << noTimes << qint64(5) << false
        << (QStringList{"type=" + T().label(Label::FloorPowerCard), "room="} + both("", ""));
    QTest::newRow("building power card")
        << 115 << 0 << room203 << noTimes << qint64(5) << false
        << (QStringList{"type=" + T().label(Label::BuildingPowerCard), "room="} + both("", ""));
    // Kind 21 reads bytes 4..7 as clock digits: 0x08 0x30 prints as 08:30 and 0x17 0x45 as 17:45.
    // Byte 3 at 0 picks label 250.
    QTest::newRow("time-period card")
        << 21 << 0 << room203 << QList<int>{0, 0x08, 0x30, 0x17, 0x45} << qint64(5) << false
        << (QStringList{"type=" + T().label(250), "room="} + both("08:30", "17:45"));
    // Byte 3 at 1 picks label 251 and blanks both times.
    QTest::newRow("time-period card, cancel")
        << 21 << 0 << room203 << QList<int>{1, 0x08, 0x30, 0x17, 0x45} << qint64(5) << false
        << (QStringList{"type=" + T().label(251), "room="} + both("", ""));
}

void TestStaffCards::displayRules()
{
    QFETCH(int, kind);
    QFETCH(int, flags);
    QFETCH(QList<int>, address);
    QFETCH(QList<int>, bytes3to7);
    QFETCH(qint64, serial);
    QFETCH(bool, loss);
    QFETCH(QStringList, expected);

    TCard card;
    card.kind = kind;
    card.flags = quint8(flags);
    card.building = quint8(address[0]);
    card.floor = quint8(address[1]);
    card.roomIndex = quint8(address[2]);
    card.doorByte = quint8(address[3]);
    card.workArea = quint8(address[4]);
    // Bytes 3..7 of the card's data image are set from the row; only kind 21 rows give them
    // non-zero values.
    for (int i = 0; i < 5; ++i)
        card.D(3 + i) = quint8(bytes3to7[i]);
    card.start = kStart;
    card.end = kEnd;
    card.serial = serial;
    // describeCard gets its room, record and area names only from testLookups, with no database
    // involved.
    const CardReading::CardView view = CardReading::describeCard(card, testLookups(loss));
    for (const QString& e : expected) {
        // Splits at the first '='. The value is everything after it, so an empty value means the
        // field must be empty.
        const QString name = e.section(u'=', 0, 0);
        QCOMPARE(field(view, name), e.section(u'=', 1));
    }
    QCOMPARE(view.loss, loss);
}

void TestStaffCards::staffCardOnTheScreen()
{
    ReadingDesk d;
    // Kind 4 card; the lambda sets work area 2 and calls EncodeRoom after it.
    const auto card = d.issueCard(0x21222324, 4, QString(), kStart, kEnd, [](TCard& c) {
        c.workArea = 2;
        c.EncodeRoom();
    });
    d.console->RunCommand(QStringLiteral("M_read_cards"));
    Tform_read_allcard& s = *d.allcard;
    QVERIFY(s.isVisible());
    QCOMPARE(s.windowTitle(), T().form(25));
    QVERIFY(!s.cancelMode());
    // While the reading screen is open, the console is disabled and its Timer3 is stopped.
    QVERIFY(!d.console->isEnabled());
    QVERIFY(!d.console->Timer3.isActive());
    // One poll of the card, called directly in place of waiting for the timer.
    s.Timer1Timer();
    QCOMPARE(s.T_card_type->text(), cfg::cardTypes()[4].card_name);
    QCOMPARE(s.T_card_no->text(), QString::number(card.serial));
    // The area reads "Housekeeping area 2", not "Lobby", because the screen uses the
    // installation's texts, not testLookups.
    QCOMPARE(s.T_area->text(), QStringLiteral("Housekeeping area 2"));
    QCOMPARE(s.T_intime->text(), kStartText);
    QCOMPARE(s.T_outtime->text(), kEndText);
    QCOMPARE(s.T_holder_name->text(), QStringLiteral("Ann Lee"));
    QCOMPARE(s.T_ID->text(), QStringLiteral("X1234567"));
    QCOMPARE(s.T_remark->text(), QStringLiteral("late arrival"));
    QCOMPARE(s.T_Pub_name->text(), d.operatorName());
    // The publish time is the desk's clock, the same moment shown as T_now in
    // clockCardOnAWednesday.
    QCOMPARE(s.T_Pub_time->text(), QStringLiteral("2024-05-06 14:30:00"));
    // On the reading screen the cancel button stays off even after a good read.
    QVERIFY(!s.B_cancel->isEnabled()); // reading only
    QVERIFY(panel(s.StatusBar1, 0).isEmpty());
    ReadingDesk::grab(&s, QStringLiteral("read_allcard"));

    // Exit undoes the opening: the console is enabled, Timer3 runs again, the port is closed and
    // the fields are cleared.
    s.B_exit->click();
    QVERIFY(!s.isVisible());
    QVERIFY(d.console->isEnabled());
    QVERIFY(d.console->Timer3.isActive());
    QVERIFY(!TForm_Com::instance().isOpen());
    QVERIFY(s.T_card_no->text().isEmpty());
}

void TestStaffCards::readFailures_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("panelText");
    QTest::addColumn<bool>("serialShown");
    QTest::newRow("no card") << "none" << T().except(49) << false;
    QTest::newRow("blank") << "blank" << T().except(54) << false;
    QTest::newRow("another system") << "foreign" << T().except(50) << false;
    QTest::newRow("port closed") << "port" << T().except(60) << false;
    // A factory card gives no panel text but shows its serial, and cancel is enabled for it.
    QTest::newRow("factory card") << "factory" << QString() << true; // result 3: the serial only
}

void TestStaffCards::readFailures()
{
    QFETCH(QString, card);
    QFETCH(QString, panelText);
    QFETCH(bool, serialShown);
    ReadingDesk d;
    if (card == "blank" || card == "foreign")
        d.placeBlankCard(0x31323334);
    // A foreign card is a blank whose first block of the configured sector is overwritten with
    // 0x5A bytes.
    if (card == "foreign")
        d.engine.card()->setRawBlock(cfg::sys().sector * 4, QByteArray(16, '\x5A'));
    if (card == "factory")
        d.placeFactoryCard(0x31323334);
    if (card == "port")
        d.breakPort();
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    QVERIFY(s.cancelMode());
    if (card == "port")
        QCOMPARE(panel(s.StatusBar1, 0), T().except(48));
    s.Timer1Timer();
    QCOMPARE(panel(s.StatusBar1, 0), panelText);
    // The serial is printed in decimal, as QString::number(0x31323334) gives it.
    QCOMPARE(s.T_card_no->text(), serialShown ? QString::number(0x31323334) : QString());
    QVERIFY(s.T_card_type->text().isEmpty());
    QVERIFY(s.T_intime->text().isEmpty());
    QCOMPARE(s.B_cancel->isEnabled(), serialShown);
}

void TestStaffCards::resetOnTheCancelScreen()
{
    ReadingDesk d;
    const auto card = d.issueCard(0x21222324, 1, QString(), kStart, kEnd);
    // The log row count is taken before the cancel, to show below that the reset adds no log row.
    const int logRows = d.count(QStringLiteral("log"));
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    QCOMPARE(s.windowTitle(), T().form(26));
    s.Timer1Timer();
    QVERIFY(s.B_cancel->isEnabled());
    ReadingDesk::grab(&s, QStringLiteral("cancel_allcard"));
    s.B_cancelClick();
    QCOMPARE(MessageBox::shownCount(), 0);

    // 64 'F's is the 32-byte data image set entirely to 0xFF.
    QCOMPARE(d.cardImageHex(), QString(64, u'F'));
    // The trailer is back to the factory Key A.
    const QByteArray trailer = d.engine.card()->rawBlock(cfg::sys().sector * 4 + 3);
    // The first 6 bytes of the sector trailer hold Key A.
    QCOMPARE(trailer.left(6), CardKeys::factoryKey());
    QCOMPARE(d.recordField(card, "card_status_code"), cfg::codes().GC_ISCANCEL);
    QCOMPARE(d.count(QStringLiteral("log")), logRows); // no log entry for this
    QVERIFY(s.T_card_no->text().isEmpty());
    QVERIFY(!s.B_cancel->isEnabled());
    // Polling goes on after the reset, so the next poll sees the blank card.
    QVERIFY(s.Timer1.isActive());

    // The issue screens see a blank card.
    s.Timer1Timer();
    QCOMPARE(panel(s.StatusBar1, 0), T().except(54));
    s.close();
    TCard blank;
    // After the screen closes, a direct read on the desk's own port also finds a blank card.
    QCOMPARE(d.cards.ReadCardOwnPort(blank), CardResult::Blank);
}

void TestStaffCards::resetOfAGuestCardRecountsItsRoom()
{
    ReadingDesk d;
    const QString room = QStringLiteral("10105");
    const auto card = d.issueCard(0x21222324, 0, room, kStart, kEnd);
    QCOMPARE(d.roomCards(room), 1);
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    s.Timer1Timer();
    QCOMPARE(s.T_room->text(), room);
    s.B_cancelClick();
    QCOMPARE(d.recordField(card, "card_status_code"), cfg::codes().GC_ISCANCEL);
    // Cancelling the room's only guest card brings its card count to 0 and its status to
    // room_empty.
    QCOMPARE(d.roomCards(room), 0);
    QCOMPARE(d.roomStatus(room), cfg::codes().room_empty);
}

void TestStaffCards::resetFailureKeepsTheRecord()
{
    ReadingDesk d;
    const auto card = d.issueCard(0x21222324, 1, QString(), kStart, kEnd);
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    s.Timer1Timer();
    // The card is taken away after the poll, so the cancel click finds no card and nothing
    // changes.
    d.removeCard();
    s.B_cancelClick();
    QCOMPARE(MessageBox::lastText(), T().except(49));
    QCOMPARE(d.recordField(card, "card_status_code"), cfg::codes().GC_AVAILABLE);
    // The failed cancel keeps the card shown and the button enabled; Timer1 keeps polling.
    QVERIFY(s.B_cancel->isEnabled()); // the card is still shown; the operator may try again
    QVERIFY(s.Timer1.isActive());
}

void TestStaffCards::clockCardEnd_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("endYear");
    for (int d = 0; d < 7; ++d) {
        const QDate day = QDate(2024, 5, 6).addDays(d); // Monday 6 May 2024 onwards
        // The row is named by the weekday's name. Monday gives 2001, one year more per day, up to
        // Sunday 2007; for example Wednesday 8 May gives 2003-01-01 00:00.
        QTest::newRow(qPrintable(day.toString(QStringLiteral("dddd")))) << day << 2001 + d;
    }
}

void TestStaffCards::clockCardEnd()
{
    QFETCH(QDate, day);
    QFETCH(int, endYear);
    // 23:59 is the day's last minute, and it still maps to that day's year.
    QCOMPARE(CardReading::clockCardEnd(WallClock::at(day, QTime(23, 59))),
             WallClock::at(QDate(endYear, 1, 1), QTime(0, 0)));
}

void TestStaffCards::clockCardOnAWednesday()
{
    ReadingDesk d;
    // The end 2002-01-01 matches Tuesday 2 Jan 2024 by clockCardEnd's rule. D(28) set to 1 is a
    // marker, checked later to show the update leaves the rest of the image alone.
    const auto old =
        d.issueCard(0x41424344, 10, QString(), WallClock::at(QDate(2024, 1, 2), QTime(8, 0)),
                    WallClock::at(QDate(2002, 1, 1), QTime(0, 0)), [](TCard& c) { c.D(28) = 1; });
    const int records = d.count(QStringLiteral("issue_card_log"));
    const int logRows = d.count(QStringLiteral("log"));
    d.console->RunCommand(QStringLiteral("M_update_timecard"));
    Tform_update_timecard& s = *d.timecard;
    QVERIFY(s.isVisible());
    QCOMPARE(s.windowTitle(), T().form(28));
    QVERIFY(!d.console->isEnabled());
    QCOMPARE(s.T_now->text(), QStringLiteral("2024-05-06 14:30:00"));
    // Update stays off until a poll has read a clock card.
    QVERIFY(!s.B_update->isEnabled());
    s.Timer1Timer();
    QCOMPARE(s.T_old_time->text(), QStringLiteral("2024-01-02 08:00:00"));
    QCOMPARE(s.T_card_no->text(), QString::number(old.serial));
    QVERIFY(s.B_update->isEnabled());
    ReadingDesk::grab(&s, QStringLiteral("update_timecard"));

    s.T_new_date->setDate(QDate(2024, 5, 8)); // a Wednesday
    s.T_new_time->setTime(QTime(9, 15));
    s.B_updateClick();
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(panel(s.StatusBar1, 0), cfg::texts().state(State::ClockCardUpdated));
    QCOMPARE(d.cardByte(1), quint8(0xA0));
    // Bytes 3..12 after the update are as follows. 24, 5, 8, 9, 15 give 2024-05-08 09:15 with the
    // year less 2000. 3 is Wednesday's day of the week. 3, 1, 1, 0, 0 are the end 2003-01-01 00:00
    // that clockCardEnd gives for a Wednesday.
    const int expected[] = {24, 5, 8, 9, 15, 3, 1, 1, 0, 0};
    for (int i = 0; i < 10; ++i)
        QCOMPARE(d.cardByte(3 + i), quint8(expected[i]));
    QCOMPARE(d.cardByte(28), quint8(1)); // the rest of the image is the card's own
    // The update writes the card only; no issue_card_log or log row is added.
    QCOMPARE(d.count(QStringLiteral("issue_card_log")), records);
    QCOMPARE(d.count(QStringLiteral("log")), logRows);
    QVERIFY(s.Timer1.isActive());
    QVERIFY(!s.B_update->isEnabled());

    // The next poll reads back the new time from the card.
    s.Timer1Timer();
    QCOMPARE(s.T_old_time->text(), QStringLiteral("2024-05-08 09:15:00"));
    s.B_exit->click();
    QVERIFY(d.console->isEnabled());
    QVERIFY(!TForm_Com::instance().isOpen());
}

void TestStaffCards::clockCardScreenWithOtherCards()
{
    ReadingDesk d;
    d.issueCard(0x41424344, 0, QStringLiteral("10105"), kStart, kEnd);
    d.console->RunCommand(QStringLiteral("M_update_timecard"));
    Tform_update_timecard& s = *d.timecard;
    s.Timer1Timer();
    // A guest card is named on the panel by its kind, and update stays disabled.
    QCOMPARE(panel(s.StatusBar1, 0), cfg::cardTypes()[0].card_name);
    QVERIFY(!s.B_update->isEnabled());
    QVERIFY(s.T_card_no->text().isEmpty());

    d.removeCard();
    s.T_new_date->setDate(QDate(2030, 1, 1));
    s.Timer1Timer();
    QCOMPARE(panel(s.StatusBar1, 0), T().except(49));
    // A poll with no card resets the new date to the desk's current day, 2024-05-06.
    QCOMPARE(s.T_new_date->date(), QDate(2024, 5, 6)); // cleared to now

    // Writing without a card fails, and the screen waits for the operator to try again.
    s.B_updateClick();
    QCOMPARE(panel(s.StatusBar1, 0), cfg::texts().state(State::ClockCardFailed));
    QCOMPARE(MessageBox::lastText(), T().except(49));
    // A failed write stops Timer1, so the screen waits for the operator instead of polling on.
    QVERIFY(!s.Timer1.isActive());
}

void TestStaffCards::clockCardRefusesACardSwappedIn()
{
    ReadingDesk d;
    const auto guest = d.issueCard(0x51525354, 0, QStringLiteral("10105"), kStart, kEnd);
    // Takes the issued guest card off the encoder, keeping its image to lay back later.
    MifareClassic guestCard = d.takeCard();
    d.issueCard(0x41424344, 10, QString(), kStart, WallClock::at(QDate(2001, 1, 1), QTime(0, 0)));
    d.console->RunCommand(QStringLiteral("M_update_timecard"));
    Tform_update_timecard& s = *d.timecard;
    s.Timer1Timer();
    QVERIFY(s.B_update->isEnabled());
    d.removeCard();
    d.putBack(guestCard);
    // The update reads the card again before writing, finds the guest card, names its kind and
    // leaves its image as issued.
    s.B_updateClick();
    QCOMPARE(panel(s.StatusBar1, 0), cfg::texts().state(State::ClockCardFailed));
    QCOMPARE(MessageBox::lastText(), cfg::cardTypes()[0].card_name);
    QCOMPARE(d.cardImageHex(), guest.imageHex);
}

void TestStaffCards::clockCardKeepsItsStatusByte()
{
    ReadingDesk d;
    // Changes shared card-type row 10; it is set back to 0 at the end, because m_texts outlives
    // this test.
    cfg::cardTypes()[10].card_status = 4; // an installation whose clock cards carry a status
    d.issueCard(0x41424344, 10, QString(), kStart, WallClock::at(QDate(2001, 1, 1), QTime(0, 0)));
    QCOMPARE(d.cardByte(2), quint8(4));
    // No screen opens the port here, so the test opens and closes it around the direct
    // UpdateClockCard calls.
    TForm_Com::instance().open();
    for (int update = 1; update <= 3; ++update) {
        const auto change = CardReading::UpdateClockCard(d.cards, DataM(), kStart.addDays(update));
        QCOMPARE(change.except, 0);
        QCOMPARE(d.cardByte(2), quint8(4)); // what a fresh encode gives, every time
        // Byte 5 is the day of the new time, 5 to 7 over the three updates, while byte 2 keeps its
        // 4.
        QCOMPARE(d.cardByte(5), quint8(kStart.addDays(update).date().day()));
    }
    TForm_Com::instance().close();
    cfg::cardTypes()[10].card_status = 0;
}

void TestStaffCards::resetOfACardOfAnotherSiteByteCancelsItsRecord()
{
    // Result 6: the image is read and matches its record, only site byte 3 differs. The card
    // reset is this card, so its record is cancelled as after a read of 0.
    ReadingDesk d;
    const QString room = QStringLiteral("10105");
    const auto card = d.issueCard(0x31323334, 0, room, kStart, kEnd);
    const auto site = TForm_Com::instance().siteCode();
    // XOR 0xFF changes only the third site byte, so the card no longer matches this site; the site
    // code is restored at the end.
    TForm_Com::instance().setSiteCode({site[0], site[1], quint8(site[2] ^ 0xFF), site[3]});
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    s.Timer1Timer();
    QCOMPARE(s.T_card_no->text(), QString::number(card.serial)); // shown by its serial only
    QVERIFY(s.B_cancel->isEnabled());
    QTest::mouseClick(s.B_cancel, Qt::LeftButton);
    QCOMPARE(MessageBox::shownCount(), 0);
    QCOMPARE(d.cardImageHex(), QString(64, u'F'));
    QCOMPARE(d.recordField(card, "card_status_code"), cfg::codes().GC_ISCANCEL);
    QCOMPARE(d.roomCards(room), 0);
    TForm_Com::instance().setSiteCode(site);
}

void TestStaffCards::clicksDuringThePollAreKept()
{
    // A press of the button that lands while the one-second poll reads the card is not dropped:
    // it runs when the poll's exchange is over.
    ReadingDesk d;
    const auto card = d.issueCard(0x41424344, 1, QString(), kStart, kEnd);
    d.console->RunCommand(QStringLiteral("M_cancel_cards"));
    Tform_read_allcard& s = *d.allcard;
    s.Timer1Timer();
    QVERIFY(s.B_cancel->isEnabled());
    bool clicked = false;
    // replyChanged is emitted during the poll's exchange with the encoder, so the click lands
    // mid-poll. The flag limits it to one click.
    QObject::connect(&TForm_Com::instance(), &TForm_Com::replyChanged, &s, [&] {
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(s.B_cancel, Qt::LeftButton);
        }
    });
    s.Timer1Timer();
    // Disconnected so that later exchanges, including the cancel's own, click nothing more.
    QObject::disconnect(&TForm_Com::instance(), &TForm_Com::replyChanged, &s, nullptr);
    QVERIFY(clicked);
    // QTRY_COMPARE runs the event loop until the queued click has been handled, or times out.
    QTRY_COMPARE(d.recordField(card, "card_status_code"), cfg::codes().GC_ISCANCEL);
    QCOMPARE(d.cardImageHex(), QString(64, u'F'));

    // The same on the clock-card screen.
    s.close();
    d.issueCard(0x51525354, 10, QString(), kStart, WallClock::at(QDate(2001, 1, 1), QTime(0, 0)));
    d.console->RunCommand(QStringLiteral("M_update_timecard"));
    Tform_update_timecard& t = *d.timecard;
    t.Timer1Timer();
    QVERIFY(t.B_update->isEnabled());
    t.T_new_date->setDate(QDate(2024, 5, 8));
    clicked = false;
    QObject::connect(&TForm_Com::instance(), &TForm_Com::replyChanged, &t, [&] {
        if (!clicked) {
            clicked = true;
            QTest::mouseClick(t.B_update, Qt::LeftButton);
        }
    });
    t.Timer1Timer();
    QObject::disconnect(&TForm_Com::instance(), &TForm_Com::replyChanged, &t, nullptr);
    QTRY_COMPARE(panel(t.StatusBar1, 0), cfg::texts().state(State::ClockCardUpdated));
    // Byte 5 takes the day 8 from the date set above, so the queued update ran with the screen's
    // fields.
    QCOMPARE(d.cardByte(5), quint8(8));
}

// QTEST_MAIN creates the QApplication that the screens under test need.
QTEST_MAIN(TestStaffCards)
#include "TestStaffCards.moc"
