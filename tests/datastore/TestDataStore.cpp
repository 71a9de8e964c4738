// The data module's operations, run against the engine of TOLVANE_TEST_ENGINE (ctest runs this program
// twice: test_datastore_sqlite and test_datastore_postgresql).
#include "DbTestEnv.h"
#include "IssueRecordOf.h"
#include "TestDir.h"
#include "card/PasswordHash.h"
#include "card/TEncrypt.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/DatabaseError.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"
#include "platform/WallClock.h"

#include <QTest>
#include <memory>

namespace {

// Exercises the data module TDataM against a throwaway database of the engine under test. Before
// each case, init builds a fresh installation, its settings, a virtual clock frozen at kStart, a
// twelve-room sample hotel and a module logged in as admin; cleanup tears them down in reverse.
// Cases drive the module's operations and then read the tables back through scalar, exec and the
// small room and card helpers, which run their own DataSet on the module's connection. Every
// stamped time comes from the virtual clock, so expected times are exact offsets from kStart.
const QDateTime kStart(QDate(2024, 3, 10), QTime(14, 30, 0));

// Builds a 64-character card image: n as eight upper-case hex digits, zero-padded, repeated eight
// times. hexImage(1) is "00000001" eight times and hexImage(501) is "000001F5" eight times, so
// distinct n always give distinct images.
QString hexImage(int n)
{
    return QStringLiteral("%1").arg(n, 8, 16, QLatin1Char('0')).toUpper().repeated(8);
}

} // namespace

// Qt Test runs the private slots in declaration order and calls init before and cleanup after each
// one, so no case sees another's database, clock or module.
class TestDataStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void connectionOpensListsAndCurrentOperator();
    void defaultStatusCodesAreKeyNames();
    void countRoomStatus();
    void roomDisplayAndPosition();
    void insertIssueLog_data();
    void insertIssueLog();
    void cancellingCards_data();
    void cancellingCards();
    void cancellingUnknownOrCancelledCardChangesNothing();
    void cancellingLastCardOfDriftedRoomWritesZero();
    void cancellingStaffCardTouchesNoRoom();
    void cancelWithoutCardRecountsEveryRoom();
    void lostCardCancelsRoomCards();
    void recountRoomCards();
    void refreshRoomStatusKeepsHandSetCodes();
    void handSetRoomThroughIssueAndCancel();
    void rewrittenCardLeavesOneActiveRecord();
    void writeLogColumns();
    void dateBoundaries_data();
    void dateBoundaries();
    void dateTimesRoundTrip();
    void checkRight_data();
    void checkRight();
    void openingRecords();
    void editInPlace();
    void gridEditsGroupRights();
    void appendAndDelete();
    void badInputStoredAndFoundExactly_data();
    void badInputStoredAndFoundExactly();
    void injectionTextsChangeNoStatement();
    void overlongTextIsRefusedOnBothEngines();
    void storedProcedure();
    void reconnectReselectsShiftedOperator();

private:
    void issue(const QString& room, qint64 serial, const QString& hex, int kind = 0);
    QVariant scalar(const QString& sql, const QList<QPair<QString, QVariant>>& params = {});
    // A room that is absent reads as 0, since the null result of scalar converts to 0.
    int cardNum(const QString& room)
    {
        return scalar(QStringLiteral("select card_num from room where room_no = :r"),
                      {{QStringLiteral("r"), room}})
            .toInt();
    }
    QString roomStatus(const QString& room)
    {
        return scalar(QStringLiteral("select room_status_code from room where room_no = :r"),
                      {{QStringLiteral("r"), room}})
            .toString();
    }
    void setRoom(const QString& room, int cards, const QString& status);
    QString cardStatus(const QString& hex);
    void exec(const QString& sql, const QList<QPair<QString, QVariant>>& params = {});

    // Owned per case: init fills all five and cleanup releases them in reverse order.
    std::unique_ptr<TestInstallation> m_inst;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_clockGuard;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TDataM> m_dm;
};

// Runs once before any case. On the PostgreSQL engine with no answering cluster, POSTGRES_MISSING
// stops the whole program here instead of in every case.
void TestDataStore::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

// The order matters: the settings are loaded, then the clock is installed through ScopedClock, and
// only then are the database and the module created, so anything written after that point reads
// the virtual clock.
void TestDataStore::init()
{
    m_inst = std::make_unique<TestInstallation>();
    TSystem::LoadSettings();
    m_clock = std::make_unique<VirtualClock>(kStart);
    m_clockGuard = std::make_unique<ScopedClock>(*m_clock);
    // These twelve rooms are the counts that several cases compare against.
    const Installer::SampleHotel hotel{2, 2, 3}; // rooms 10101..10203 and 20101..20203
    m_db = std::make_unique<TestDatabase>(&hotel);
    m_dm = std::make_unique<TDataM>();
    // The operator name must be set before ConnAfterConnect, which selects Q_operator for that
    // name; a module that only ran OpenConnection has no operator and no rights.
    m_dm->OpenConnection(m_db->connectionString());
    m_dm->CurrentOperatorName = QStringLiteral("admin");
    m_dm->ConnAfterConnect();
}

// The module closes before its database is dropped, and the clock guard is released before the
// clock it was given by reference.
void TestDataStore::cleanup()
{
    m_dm.reset();
    m_db.reset();
    m_clockGuard.reset();
    m_clock.reset();
    m_inst.reset();
}

// Records a card issued by admin for room, checked in at kStart and out one day later. kind is the
// card type: the cases use 0 for guest cards and other values for cards that the room tallies
// leave out. A QVERIFY inside a helper returns only from the helper, so a failed insert is logged
// but the calling case goes on.
void TestDataStore::issue(const QString& room, qint64 serial, const QString& hex, int kind)
{
    QVERIFY(m_dm->InsertIssueLog(issueRecordOf(serial, QStringLiteral("admin"), hex, false, room,
                                               QStringLiteral("GuestCard"), kind, QString(), QString(),
                                               QStringLiteral("guest"), kStart, kStart.addDays(1))));
}

// Binds each name in params to its :name placeholder. It returns the first column of the first
// row, or a null QVariant when no row comes back.
QVariant TestDataStore::scalar(const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    DataSet q;
    q.setConnection(&m_dm->Conn);
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.bindValue(name, value);
    q.open();
    return q.isEmpty() ? QVariant() : q.value(0, 0);
}

// Uses the same binding as scalar, for statements with no result. Cases use it to put the tables
// into states that the module's operations would not produce themselves.
void TestDataStore::exec(const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    DataSet q;
    q.setConnection(&m_dm->Conn);
    q.setSql(sql);
    for (const auto& [name, value] : params)
        q.bindValue(name, value);
    q.execSql();
}

// Overwrites a room's count and status directly, to stage a count that has drifted from the issue
// log or a hand-set status before an operation runs.
void TestDataStore::setRoom(const QString& room, int cards, const QString& status)
{
    exec(QStringLiteral("update room set card_num = :n, room_status_code = :s where room_no = :r"),
         {{QStringLiteral("n"), cards}, {QStringLiteral("s"), status}, {QStringLiteral("r"), room}});
}

// When several records share an image, only the first row returned is read; an unknown image gives
// an empty text.
QString TestDataStore::cardStatus(const QString& hex)
{
    return scalar(QStringLiteral("select card_status_code from issue_card_log where card_date_hex = :h"),
                  {{QStringLiteral("h"), hex}})
        .toString();
}

// Checks what OpenConnection plus ConnAfterConnect leave open and positioned. The room and display
// lists hold all twelve rooms, running from 10101 to 20203. The lookup lists hold the installer's
// three room types and three work areas. The rights table has one row per catalogue right for the
// administrators group.
void TestDataStore::connectionOpensListsAndCurrentOperator()
{
    QCOMPARE(m_dm->Q_room.recordCount(), 12);
    QCOMPARE(m_dm->Q_display.recordCount(), 12);
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_no")).toString(), QStringLiteral("10101"));
    m_dm->Q_display.last();
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_no")).toString(), QStringLiteral("20203"));
    QCOMPARE(m_dm->Q_setroom.field(QStringLiteral("descript")).toString(), QStringLiteral("Standard room"));
    QCOMPARE(m_dm->Q_czy.field(QStringLiteral("g_name")).toString(), QStringLiteral("Administrators"));
    QCOMPARE(m_dm->Q_room_type.recordCount(), 3);
    QCOMPARE(m_dm->Q_workarea.recordCount(), 3);
    QVERIFY(m_dm->T_operator.isOpen());
    QCOMPARE(m_dm->T_g_r.recordCount(), Installer::rightsCatalogue().size());
    QCOMPARE(m_dm->Q_operator.recordCount(), 1);
    QCOMPARE(m_dm->currentOperatorTrueName(), QStringLiteral("admin"));
    // The stored password is a hash, so it is checked through PasswordHash::matches.
    QVERIFY(PasswordHash::matches(m_dm->Q_operator.field(QStringLiteral("pass_word")).toString(),
                                  QStringLiteral("secret")));
    QVERIFY(m_dm->Q_issue_card_log.isOpen());
    QVERIFY(!m_dm->Q_csv.isOpen()); // no guest list in the installation: closed, and no error
    // Column captions come from the configured texts by label number, both as DataSet display
    // labels and as model header data.
    QCOMPARE(m_dm->T_operator.displayLabel(QStringLiteral("true_name")), cfg::texts().label(94));
    QCOMPARE(
        m_dm->Q_log.headerData(m_dm->Q_log.fieldIndex(QStringLiteral("the_time")), Qt::Horizontal).toString(),
        cfg::texts().label(72));

    // Before the first login the operator query is open and empty.
    TDataM fresh;
    // This second module is opened on the same database without ConnAfterConnect. With no operator
    // selected, CheckRight answers 0 even for a right the admin group holds.
    fresh.OpenConnection(m_db->connectionString());
    QVERIFY(fresh.Q_operator.isOpen());
    QCOMPARE(fresh.Q_operator.recordCount(), 0);
    QCOMPARE(fresh.CheckRight(QStringLiteral("010101")), 0);
}

// The stored codes are the key names themselves. An issue marks its room used while the
// neighbouring room stays empty, and cancelling the only card turns its record to GC_ISCANCEL.
void TestDataStore::defaultStatusCodesAreKeyNames()
{
    issue(QStringLiteral("10101"), 1001, hexImage(1));
    QCOMPARE(cardStatus(hexImage(1)), QStringLiteral("GC_AVAILABLE"));
    QCOMPARE(roomStatus(QStringLiteral("10101")), QStringLiteral("room_used"));
    QCOMPARE(roomStatus(QStringLiteral("10102")), QStringLiteral("room_empty"));
    m_dm->CancelCardRecord(hexImage(1), 1001);
    QCOMPARE(cardStatus(hexImage(1)), QStringLiteral("GC_ISCANCEL"));
}

// CountRoomStatus fills three counters: all twelve rooms, the two rooms holding guest cards, and
// the guest cards themselves. The kind-5 card in 20203 is left out, so four issues give a count of
// 3.
void TestDataStore::countRoomStatus()
{
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10101"), 2, hexImage(2));
    issue(QStringLiteral("20203"), 3, hexImage(3));
    issue(QStringLiteral("20203"), 4, hexImage(4), 5); // a building card: not a guest card
    m_dm->CountRoomStatus();
    QCOMPARE(m_dm->RoomCount, 12);
    QCOMPARE(m_dm->UsedRoomCount, 2);
    QCOMPARE(m_dm->ActiveCardCount, 3);
}

// OpenRoomDisplay(true, 2) narrows the display to building 2's six rooms, starting at 20101, and
// false widens it to all twelve again.
void TestDataStore::roomDisplayAndPosition()
{
    m_dm->OpenRoomDisplay(true, 2);
    QCOMPARE(m_dm->Q_display.recordCount(), 6);
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_no")).toString(), QStringLiteral("20101"));
    m_dm->OpenRoomDisplay(false, 2);
    QCOMPARE(m_dm->Q_display.recordCount(), 12);
    // With the {true} option, locate matches from the start of the room number. So "1020" lands on
    // the first room beginning that way, 10201, while "3" matches none, although several numbers
    // contain a 3.
    QVERIFY(m_dm->Q_display.locate(QStringLiteral("room_no"), QStringLiteral("3"), {true}) == false);
    QVERIFY(m_dm->Q_display.locate(QStringLiteral("room_no"), QStringLiteral("1020"), {true}));
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_no")).toString(), QStringLiteral("10201"));

    // The arguments are building, floor and room on that floor: (2, 1, 3) gives 20103. Building 3,
    // which the sample hotel lacks, gives no row.
    m_dm->OpenRoomByPosition(2, 1, 3);
    QCOMPARE(m_dm->Q_select.recordCount(), 1);
    QCOMPARE(m_dm->Q_select.field(QStringLiteral("room_no")).toString(), QStringLiteral("20103"));
    m_dm->OpenRoomByPosition(3, 1, 1);
    QCOMPARE(m_dm->Q_select.recordCount(), 0);
}

// Each row gives the room, the loss flag as text, the expected number of log records and the
// expected sum of all rooms' card counts. The unknown room still gets its record, but no room's
// count rises.
void TestDataStore::insertIssueLog_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("cards");
    QTest::newRow("known room") << "10102"
                                << "0" << 1 << 1;
    QTest::newRow("lost-card replacement") << "10102"
                                           << "1" << 1 << 1;
    QTest::newRow("room not in room") << "99999"
                                      << "0" << 1 << 0;
}

// Serial 4294967295 is the largest unsigned 32-bit value and must come back as exactly that text.
// The check-in time carries 250 ms, so the check also shows that milliseconds are kept.
void TestDataStore::insertIssueLog()
{
    QFETCH(QString, room);
    QFETCH(QString, loss);
    QFETCH(int, records);
    QFETCH(int, cards);
    const QDateTime in = WallClock::at(QDate(2024, 3, 10), QTime(12, 0, 0, 250));
    const QDateTime out = WallClock::at(QDate(2024, 3, 12), QTime(12, 0));
    // InsertIssueLog returns true exactly when a record was stored.
    QCOMPARE(m_dm->InsertIssueLog(issueRecordOf(4294967295LL, QStringLiteral("Desk One"), hexImage(7),
                                                loss == QLatin1String("1"), room, QStringLiteral("GuestCard"),
                                                0, QStringLiteral("late arrival"), QString(),
                                                QStringLiteral("Li Wei"), in, out)),
             records == 1);
    QCOMPARE(scalar(QStringLiteral("select count(*) from issue_card_log")).toInt(), records);
    const int totalCards = scalar(QStringLiteral("select sum(card_num) from room")).toInt();
    QCOMPARE(totalCards, cards);
    if (records == 0)
        return;
    QVERIFY(m_dm->FindActiveCard(hexImage(7), 4294967295LL));
    const DataSet& r = m_dm->Q_curr_issue_card;
    QCOMPARE(r.field(QStringLiteral("card_hard_no")).toString(), QStringLiteral("4294967295"));
    // The publish time is stamped from the virtual clock rather than taken from the record's
    // check-in time, so it reads kStart, 14:30, not 12:00.
    QCOMPARE(r.field(QStringLiteral("publish_datetime")).toDateTime(), kStart);
    QCOMPARE(r.field(QStringLiteral("publish_operator")).toString(), QStringLiteral("Desk One"));
    QCOMPARE(r.field(QStringLiteral("checkin_datetime")).toDateTime(), in);
    QCOMPARE(r.field(QStringLiteral("checkout_datetime")).toDateTime(), out);
    QVERIFY(r.field(QStringLiteral("cancel_datetime")).isNull());
    QCOMPARE(r.field(QStringLiteral("own_name")).toString(), QStringLiteral("Li Wei"));
    QCOMPARE(r.field(QStringLiteral("own_id")).toString(), QString());
    QVERIFY(!r.field(QStringLiteral("own_id")).isNull()); // an empty text, as typed
    QCOMPARE(r.field(QStringLiteral("remark")).toString(), QStringLiteral("late arrival"));
    QCOMPARE(r.field(QStringLiteral("card_type")).toInt(), 0);
    QCOMPARE(r.field(QStringLiteral("yn_loss")).toInt(), loss.toInt());
    QCOMPARE(r.field(QStringLiteral("room_no")).toString(), room);
    // Only a known room has a status to change, so the unknown room is not checked.
    if (cards > 0)
        QCOMPARE(roomStatus(room), QStringLiteral("room_used"));
}

// Three cards are issued to one room and the first n are cancelled. The room stays used until its
// count reaches zero.
void TestDataStore::cancellingCards_data()
{
    QTest::addColumn<int>("cancelled");
    QTest::addColumn<int>("cardsLeft");
    QTest::addColumn<QString>("status");
    QTest::newRow("one of three") << 1 << 2 << "room_used";
    QTest::newRow("two of three") << 2 << 1 << "room_used";
    QTest::newRow("all three") << 3 << 0 << "room_empty";
}

void TestDataStore::cancellingCards()
{
    QFETCH(int, cancelled);
    QFETCH(int, cardsLeft);
    QFETCH(QString, status);
    for (int i = 1; i <= 3; ++i)
        issue(QStringLiteral("10201"), 500 + i, hexImage(500 + i));
    QCOMPARE(cardNum(QStringLiteral("10201")), 3);
    // Advancing the clock by 60000 ms before cancelling lets the check below tell the cancel time,
    // kStart plus 60 s, apart from the issue time.
    m_clock->advance(60000);
    for (int i = 1; i <= cancelled; ++i)
        m_dm->CancelCardRecord(hexImage(500 + i), 500 + i);
    QCOMPARE(cardNum(QStringLiteral("10201")), cardsLeft);
    QCOMPARE(roomStatus(QStringLiteral("10201")), status);
    // The first card is cancelled in every row, so its record is the one whose columns are
    // checked.
    QCOMPARE(cardStatus(hexImage(501)), QStringLiteral("GC_ISCANCEL"));
    QCOMPARE(scalar(QStringLiteral("select cancel_operator from issue_card_log where card_date_hex = :h"),
                    {{QStringLiteral("h"), hexImage(501)}})
                 .toString(),
             QStringLiteral("admin"));
    QCOMPARE(scalar(QStringLiteral("select cancel_datetime from issue_card_log where card_date_hex = :h"),
                    {{QStringLiteral("h"), hexImage(501)}})
                 .toDateTime(),
             kStart.addSecs(60));
    // The room's remaining cards are listed afterwards.
    QVERIFY(m_dm->Q_issue_card.isOpen());
    QCOMPARE(m_dm->Q_issue_card.recordCount(), cardsLeft);
}

// The first cancel sets the cancel time. Then the clock moves 5 s and three more calls follow: a
// repeated cancel, an unknown image, and a no-card cancel of an unknown image. The stored time
// must still be the first one, and the room count stays at 0.
void TestDataStore::cancellingUnknownOrCancelledCardChangesNothing()
{
    issue(QStringLiteral("10101"), 77, hexImage(77));
    m_dm->CancelCardRecord(hexImage(77), 77);
    const QVariant when = scalar(QStringLiteral("select cancel_datetime from issue_card_log"));
    m_clock->advance(5000);
    m_dm->CancelCardRecord(hexImage(77), 77); // already cancelled
    m_dm->CancelCardRecord(hexImage(78), 78); // never recorded
    m_dm->CancelCardRecordNoCard(hexImage(79), 79);
    QCOMPARE(scalar(QStringLiteral("select cancel_datetime from issue_card_log")), when);
    QCOMPARE(cardStatus(hexImage(77)), QStringLiteral("GC_ISCANCEL"));
    QCOMPARE(cardNum(QStringLiteral("10101")), 0);
}

// The count was forced to 0 while two records are still active. Cancelling one stops the decrement
// at 0 instead of reaching -1, and it does not recount from the log, so the hand-set room_used
// also stays.
void TestDataStore::cancellingLastCardOfDriftedRoomWritesZero()
{
    issue(QStringLiteral("10103"), 1, hexImage(1));
    issue(QStringLiteral("10103"), 2, hexImage(2));
    setRoom(QStringLiteral("10103"), 0, QStringLiteral("room_used"));
    m_dm->CancelCardRecord(hexImage(1), 1);
    QCOMPARE(cardNum(QStringLiteral("10103")), 0); // not the one record left
    QCOMPARE(roomStatus(QStringLiteral("10103")), QStringLiteral("room_used"));
}

// A kind-4 card is outside the room tallies, so cancelling it changes only its own record and the
// staged count of 5 stays.
void TestDataStore::cancellingStaffCardTouchesNoRoom()
{
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10101"), 2, hexImage(2), 4);
    setRoom(QStringLiteral("10101"), 5, QStringLiteral("room_used"));
    m_dm->CancelCardRecord(hexImage(2), 2);
    QCOMPARE(cardStatus(hexImage(2)), QStringLiteral("GC_ISCANCEL"));
    QCOMPARE(cardNum(QStringLiteral("10101")), 5);
}

// CancelCardRecordNoCard marks the record GC_NOCARDCANCEL and then recounts every room from the
// log. That is why 10102 drops from a staged 7 to its one active card, and 20101, which has no
// cards, becomes 0 and empty.
void TestDataStore::cancelWithoutCardRecountsEveryRoom()
{
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10102"), 2, hexImage(2));
    setRoom(QStringLiteral("10102"), 7, QStringLiteral("room_used")); // drifted
    setRoom(QStringLiteral("20101"), 3, QStringLiteral("room_used")); // drifted, no cards at all
    m_dm->CancelCardRecordNoCard(hexImage(1), 1);
    QCOMPARE(cardStatus(hexImage(1)), QStringLiteral("GC_NOCARDCANCEL"));
    QCOMPARE(cardNum(QStringLiteral("10101")), 0);
    QCOMPARE(roomStatus(QStringLiteral("10101")), QStringLiteral("room_empty"));
    QCOMPARE(cardNum(QStringLiteral("10102")), 1);
    QCOMPARE(cardNum(QStringLiteral("20101")), 0);
    QCOMPARE(roomStatus(QStringLiteral("20101")), QStringLiteral("room_empty"));
    // Q_issue_card lists the cancelled card's room afterwards, and 10101 has no active card left.
    QCOMPARE(m_dm->Q_issue_card.recordCount(), 0);
}

// CancelRoomCards turns the room's guest cards to GC_LOSSCANCEL and empties the room. It leaves
// the kind-3 card logged under the same room available, and the other room's card as well.
void TestDataStore::lostCardCancelsRoomCards()
{
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10101"), 2, hexImage(2));
    issue(QStringLiteral("10101"), 3, hexImage(3), 3); // a floor card logged with the room: kept
    issue(QStringLiteral("10102"), 4, hexImage(4));
    m_dm->CancelRoomCards(QStringLiteral("10101"));
    QCOMPARE(cardStatus(hexImage(1)), QStringLiteral("GC_LOSSCANCEL"));
    QCOMPARE(cardStatus(hexImage(2)), QStringLiteral("GC_LOSSCANCEL"));
    QCOMPARE(cardStatus(hexImage(3)), QStringLiteral("GC_AVAILABLE"));
    QCOMPARE(cardStatus(hexImage(4)), QStringLiteral("GC_AVAILABLE"));
    QCOMPARE(cardNum(QStringLiteral("10101")), 0);
    QCOMPARE(roomStatus(QStringLiteral("10101")), QStringLiteral("room_empty"));
    QCOMPARE(cardNum(QStringLiteral("10102")), 1);
}

// RecountRoomCards sets each count to that room's active guest cards: 10101 goes from 0 to 2,
// 10102's kind-6 card counts as none, and 20202 drops from 9 to 0. The record for room 99999 adds
// to no room, so the total is 2, and the status codes are left as they were.
void TestDataStore::recountRoomCards()
{
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10101"), 2, hexImage(2));
    issue(QStringLiteral("99999"), 3, hexImage(3)); // no such room: counts nowhere
    issue(QStringLiteral("10102"), 4, hexImage(4), 6);
    setRoom(QStringLiteral("10101"), 0, QStringLiteral("room_used"));
    setRoom(QStringLiteral("10102"), 4, QStringLiteral("room_repair"));
    setRoom(QStringLiteral("20202"), 9, QStringLiteral("room_dirty"));
    m_dm->RecountRoomCards();
    QCOMPARE(cardNum(QStringLiteral("10101")), 2);
    QCOMPARE(cardNum(QStringLiteral("10102")), 0);
    QCOMPARE(cardNum(QStringLiteral("20202")), 0);
    QCOMPARE(roomStatus(QStringLiteral("20202")), QStringLiteral("room_dirty"));
    QCOMPARE(scalar(QStringLiteral("select sum(card_num) from room")).toInt(), 2);
}

// RefreshRoomStatus swaps only used and empty to match the count: used with 0 cards becomes empty,
// and empty with 2 becomes used. Hand-set codes such as room_repair and room_closed stay
// regardless of the count. The closing query checks that neither mismatch is left in any room.
void TestDataStore::refreshRoomStatusKeepsHandSetCodes()
{
    setRoom(QStringLiteral("10101"), 0, QStringLiteral("room_used"));
    setRoom(QStringLiteral("10102"), 2, QStringLiteral("room_empty"));
    setRoom(QStringLiteral("10103"), 0, QStringLiteral("room_repair"));
    setRoom(QStringLiteral("10201"), 3, QStringLiteral("room_closed"));
    m_dm->RefreshRoomStatus();
    QCOMPARE(roomStatus(QStringLiteral("10101")), QStringLiteral("room_empty"));
    QCOMPARE(roomStatus(QStringLiteral("10102")), QStringLiteral("room_used"));
    QCOMPARE(roomStatus(QStringLiteral("10103")), QStringLiteral("room_repair"));
    QCOMPARE(roomStatus(QStringLiteral("10201")), QStringLiteral("room_closed"));
    QCOMPARE(scalar(QStringLiteral(
                        "select count(*) from room where (room_status_code = 'room_used' and card_num = 0) "
                        "or (room_status_code = 'room_empty' and card_num > 0)"))
                 .toInt(),
             0);
}

// A repair room keeps its code through recount and refresh. An issue makes it used, and cancelling
// its only card makes it empty, so the hand-set code is not restored.
void TestDataStore::handSetRoomThroughIssueAndCancel()
{
    setRoom(QStringLiteral("20101"), 0, QStringLiteral("room_repair"));
    m_dm->RecountRoomCards();
    m_dm->RefreshRoomStatus();
    QCOMPARE(roomStatus(QStringLiteral("20101")), QStringLiteral("room_repair"));
    issue(QStringLiteral("20101"), 9, hexImage(9));
    QCOMPARE(roomStatus(QStringLiteral("20101")), QStringLiteral("room_used"));
    m_dm->CancelCardRecord(hexImage(9), 9);
    QCOMPARE(roomStatus(QStringLiteral("20101")), QStringLiteral("room_empty"));
}

// One hardware serial is issued twice with different images, with the first record cancelled in
// between. The log keeps both records, but FindActiveCard succeeds only for the pair of image and
// serial whose record is still active.
void TestDataStore::rewrittenCardLeavesOneActiveRecord()
{
    issue(QStringLiteral("10101"), 3405691582LL, hexImage(1));
    // Room change: the old record is cancelled, the card rewritten with a new image for another room.
    m_dm->CancelCardRecord(hexImage(1), 3405691582LL);
    issue(QStringLiteral("20202"), 3405691582LL, hexImage(2));
    QCOMPARE(scalar(QStringLiteral("select count(*) from issue_card_log where card_hard_no = '3405691582'"))
                 .toInt(),
             2);
    QVERIFY(!m_dm->FindActiveCard(hexImage(1), 3405691582LL));
    QVERIFY(m_dm->FindActiveCard(hexImage(2), 3405691582LL));
    QCOMPARE(m_dm->Q_curr_issue_card.field(QStringLiteral("room_no")).toString(), QStringLiteral("20202"));
    QVERIFY(!m_dm->FindActiveCard(hexImage(2), 3405691583LL)); // the same image on another card
    QCOMPARE(cardNum(QStringLiteral("10101")), 0);
    QCOMPARE(cardNum(QStringLiteral("20202")), 1);
}

// WriteLog stamps the clock time and the current operator. Q_log is requeried here so that the new
// row shows.
void TestDataStore::writeLogColumns()
{
    m_dm->WriteLog(QStringLiteral("Guest card issued"), 1);
    DataSet& log = m_dm->Q_log;
    log.requery();
    QCOMPARE(log.recordCount(), 1);
    QCOMPARE(log.field(QStringLiteral("remark")).toString(), QStringLiteral("Guest card issued"));
    QCOMPARE(log.field(QStringLiteral("operator")).toString(), QStringLiteral("admin"));
    QCOMPARE(log.field(QStringLiteral("the_time")).toDateTime(), kStart);
    QCOMPARE(log.field(QStringLiteral("type")).toInt(), 1);
}

void TestDataStore::dateBoundaries_data()
{
    QTest::addColumn<QTime>("written");
    QTest::addColumn<int>("dayOffset");
    QTest::addColumn<bool>("inDay");     // log query: the day 00:00:00 .. 23:59:59
    QTest::addColumn<bool>("inHistory"); // card history: from 00:00:01
    QTest::addColumn<bool>("tidied");    // data tidy: 00:00:02 .. 23:59:05
    QTest::newRow("00:00:00.000") << QTime(0, 0, 0) << 0 << true << false << false;
    QTest::newRow("00:00:01.000") << QTime(0, 0, 1) << 0 << true << true << false;
    QTest::newRow("00:00:02.000") << QTime(0, 0, 2) << 0 << true << true << true;
    QTest::newRow("23:59:05.000") << QTime(23, 59, 5) << 0 << true << true << true;
    QTest::newRow("23:59:05.001") << QTime(23, 59, 5, 1) << 0 << true << true << false;
    QTest::newRow("23:59:59.000") << QTime(23, 59, 59) << 0 << true << true << false;
    QTest::newRow("23:59:59.500") << QTime(23, 59, 59, 500) << 0 << false << true << false;
    QTest::newRow("day before 23:59:59.999") << QTime(23, 59, 59, 999) << -1 << false << false << false;
    QTest::newRow("day after 00:00:00") << QTime(0, 0) << 1 << false << false << false;
}

void TestDataStore::dateBoundaries()
{
    QFETCH(QTime, written);
    QFETCH(int, dayOffset);
    QFETCH(bool, inDay);
    QFETCH(bool, inHistory);
    QFETCH(bool, tidied);
    const QDate day(2024, 3, 1);
    // Both WriteLog and the issue read the virtual clock, so setting it first gives them the
    // written instant.
    m_clock->setNow(QDateTime(day.addDays(dayOffset), written));
    m_dm->WriteLog(QStringLiteral("entry"), 4);
    // The card is cancelled so that the tidy, which deletes only records whose status is not
    // GC_AVAILABLE, may take it.
    issue(QStringLiteral("10101"), 1, hexImage(1));
    m_dm->CancelCardRecord(hexImage(1), 1);

    DataSet& log = m_dm->Q_log;
    log.setSql(QStringLiteral("select * from log where the_time between :tmp_begin_time and :tmp_end_time"));
    log.bindValue(QStringLiteral("tmp_begin_time"), QDateTime(day, QTime(0, 0, 0)));
    log.bindValue(QStringLiteral("tmp_end_time"), QDateTime(day, QTime(23, 59, 59)));
    log.open();
    QCOMPARE(log.recordCount() == 1, inDay);

    DataSet& history = m_dm->Q_selectcard;
    history.setSql(
        QStringLiteral("select * from issue_card_log  where  publish_datetime >= :tmp_publish_datetime1  "
                       "and publish_datetime <= :tmp_publish_datetime2 "));
    history.bindValue(QStringLiteral("tmp_publish_datetime1"), QDateTime(day, QTime(0, 0, 1)));
    // The upper bound is the next midnight less 1 ms, that is 23:59:59.999. That takes in the
    // 23:59:59.500 row that the day query misses.
    history.bindValue(QStringLiteral("tmp_publish_datetime2"),
                      QDateTime(day.addDays(1), QTime(0, 0)).addMSecs(-1));
    history.open();
    QCOMPARE(history.recordCount() == 1, inHistory);

    DataSet& tidy = m_dm->Q_Exec;
    tidy.setSql(QStringLiteral("delete from issue_card_log where publish_datetime <= :edate and "
                               "publish_datetime>=:bdate and card_status_code <> :tmp_avail  "));
    tidy.bindValue(QStringLiteral("edate"), QDateTime(day, QTime(23, 59, 5)));
    tidy.bindValue(QStringLiteral("bdate"), QDateTime(day, QTime(0, 0, 2)));
    tidy.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
    // execSql is compared with 1 as the number of rows the delete removed, so a match means the
    // record fell inside the tidy window.
    QCOMPARE(tidy.execSql() == 1, tidied);
}

void TestDataStore::dateTimesRoundTrip()
{
    // Written in reverse time order; read back exactly and ordered by time, across a year boundary.
    const QList<QDateTime> times{WallClock::at(QDate(2025, 1, 1), QTime(0, 0, 0, 1)),
                                 WallClock::at(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
                                 WallClock::at(QDate(2024, 12, 31), QTime(9, 5, 7, 30)),
                                 WallClock::at(QDate(2024, 2, 29), QTime(0, 0))};
    // Each WriteLog stamps the virtual clock, so setting the clock first writes the chosen
    // instant.
    for (const QDateTime& t : times) {
        m_clock->setNow(t);
        m_dm->WriteLog(QStringLiteral("x"), 4);
    }
    DataSet& log = m_dm->Q_log;
    log.setSql(QStringLiteral("select * from log order by the_time"));
    log.open();
    QCOMPARE(log.recordCount(), times.size());
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(log.value(i, QStringLiteral("the_time")).toDateTime(), times[times.size() - 1 - i]);
    // A UTC value is stored as the same instant in local time.
    m_dm->Q_insert.setSql(QStringLiteral("insert into log(remark,the_time,type) values('utc',:t,4)"));
    m_dm->Q_insert.bindValue(QStringLiteral("t"), times[0].toUTC());
    m_dm->Q_insert.execSql();
    QCOMPARE(scalar(QStringLiteral("select the_time from log where remark = 'utc'")).toDateTime(), times[0]);
}

// setup names the change made to the rights before asking: none, every catalogue code, the right
// switched off, its row deleted, or all groups deleted.
void TestDataStore::checkRight_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("granted");
    QTest::newRow("granted") << ""
                             << "010101" << true;
    QTest::newRow("every catalogue code") << "all"
                                          << "" << true;
    QTest::newRow("right switched off") << "off"
                                        << "010101" << false;
    QTest::newRow("row missing for the group") << "missing"
                                               << "010101" << false;
    QTest::newRow("no group at all") << "nogroups"
                                     << "010101" << false;
    QTest::newRow("unknown code") << ""
                                  << "999999" << false;
}

void TestDataStore::checkRight()
{
    QFETCH(QString, setup);
    QFETCH(QString, code);
    QFETCH(bool, granted);
    if (setup == QStringLiteral("off"))
        exec(QStringLiteral("update group_right set the_right = :f where code = '010101'"),
             {{QStringLiteral("f"), false}});
    else if (setup == QStringLiteral("missing"))
        exec(QStringLiteral("delete from group_right where code = '010101'"));
    else if (setup == QStringLiteral("nogroups"))
        exec(QStringLiteral("delete from operator_group"));
    if (setup == QStringLiteral("all")) {
        for (const Installer::Right& right : Installer::rightsCatalogue())
            QVERIFY2((m_dm->CheckRight(right.code) & 0xFF) != 0, qPrintable(right.code));
        return;
    }
    QCOMPARE((m_dm->CheckRight(code) & 0xFF) != 0, granted);
}

void TestDataStore::openingRecords()
{
    const QDateTime lockClock(QDate(2024, 3, 9), QTime(8, 0));
    // The arguments are room id, room number, issue-log id, read time, unlock time, card type
    // name, type id and card number, as the field checks below show.
    m_dm->InsertTmpUnlockLog(7, QStringLiteral("10103"), 42, lockClock, lockClock.addSecs(-3600),
                             QStringLiteral("GuestCard"), 0, 4294967295LL);
    m_dm->InsertTmpUnlockLog(7, QStringLiteral("10103"), 43, lockClock, lockClock.addSecs(-60),
                             QStringLiteral("CleaningCard"), 4, 12345);
    DataSet& list = m_dm->Q_tmp_log;
    // Q_tmp_log is left on the last row inserted, the card numbered 12345. The first row keeps the
    // 32-bit maximum serial intact as a 64-bit value.
    QCOMPARE(list.recordCount(), 2);
    QCOMPARE(list.recNo(), 1); // moved to the last row
    QCOMPARE(list.field(QStringLiteral("card_no")).toLongLong(), 12345LL);
    list.first();
    QCOMPARE(list.field(QStringLiteral("card_no")).toLongLong(), 4294967295LL);
    QCOMPARE(list.field(QStringLiteral("room_id")).toInt(), 7);
    QCOMPARE(list.field(QStringLiteral("room_no")).toString(), QStringLiteral("10103"));
    QCOMPARE(list.field(QStringLiteral("card_type_id")).toInt(), 0);
    QCOMPARE(list.field(QStringLiteral("card_type")).toString(), QStringLiteral("GuestCard"));
    QCOMPARE(list.field(QStringLiteral("unlock_time")).toDateTime(), lockClock.addSecs(-3600));
    QCOMPARE(list.field(QStringLiteral("get_time")).toDateTime(), lockClock);
    QCOMPARE(list.field(QStringLiteral("issue_log_id")).toInt(), 42);
    // ClearTmpUnlockLog empties the whole table, both rows included.
    m_dm->ClearTmpUnlockLog();
    QCOMPARE(scalar(QStringLiteral("select count(*) from tmp_unlock_log")).toInt(), 0);

    // The permanent log is shown through Q_xgk, which holds just the row inserted here.
    m_dm->InsertUnlockLog(1, QStringLiteral("20101"), 0, lockClock, lockClock.addSecs(-5),
                          QStringLiteral("Patrol"), 9, 99);
    QCOMPARE(m_dm->Q_xgk.recordCount(), 1);
    QCOMPARE(m_dm->Q_xgk.field(QStringLiteral("card_type_id")).toInt(), 9);
}

void TestDataStore::editInPlace()
{
    // The room map's pop-up menu sets a room's state on Q_display.
    QVERIFY(m_dm->Q_display.locate(QStringLiteral("room_no"), QStringLiteral("10202")));
    // edit, setField and post write straight to the table, and the set stays on the row with the
    // posted value.
    m_dm->Q_display.edit();
    m_dm->Q_display.setField(QStringLiteral("room_status_code"), QStringLiteral("room_dirty"));
    m_dm->Q_display.post();
    QCOMPARE(roomStatus(QStringLiteral("10202")), QStringLiteral("room_dirty"));
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_status_code")).toString(),
             QStringLiteral("room_dirty"));

    // Stay change edits the found card record.
    issue(QStringLiteral("10101"), 5, hexImage(5));
    QVERIFY(m_dm->FindActiveCard(hexImage(5), 5));
    const QDateTime newOut(QDate(2024, 3, 15), QTime(11, 59, 30, 5));
    // The room number is changed on the record, yet FindActiveCard still finds it by image and
    // serial, with both new values.
    m_dm->Q_curr_issue_card.edit();
    m_dm->Q_curr_issue_card.setField(QStringLiteral("checkout_datetime"), newOut);
    m_dm->Q_curr_issue_card.setField(QStringLiteral("room_no"), QStringLiteral("10102"));
    m_dm->Q_curr_issue_card.post();
    QVERIFY(m_dm->FindActiveCard(hexImage(5), 5));
    QCOMPARE(m_dm->Q_curr_issue_card.field(QStringLiteral("checkout_datetime")).toDateTime(), newOut);
    QCOMPARE(m_dm->Q_curr_issue_card.field(QStringLiteral("room_no")).toString(), QStringLiteral("10102"));

    // The password change edits the current operator.
    m_dm->Q_operator.edit();
    // Applying PasswordCipher to the stored text gives back "n3w", which is the check below.
    m_dm->Q_operator.setField(QStringLiteral("pass_word"), TEncrypt::PasswordCipher(QStringLiteral("n3w")));
    m_dm->Q_operator.post();
    QCOMPARE(TEncrypt::PasswordCipher(scalar(QStringLiteral("select pass_word from operator")).toString()),
             QStringLiteral("n3w"));

    // A failed post keeps the edit and reports the engine's error.
    m_dm->Q_display.edit();
    m_dm->Q_display.setField(QStringLiteral("room_no"), QStringLiteral("10101")); // duplicate room number
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_dm->Q_display.post());
    QCOMPARE(m_dm->Q_display.state(), DataSet::State::Edit);
    // cancel drops the pending change, so the current row reads 10202 again.
    m_dm->Q_display.cancel();
    QCOMPARE(m_dm->Q_display.field(QStringLiteral("room_no")).toString(), QStringLiteral("10202"));
}

// Edits the rights grid as a view would, through the model's flags and setData. the_right cells
// are editable, and each change is written at once, so CheckRight sees it without a post. The code
// column is read-only.
void TestDataStore::gridEditsGroupRights()
{
    DataSet& rights = m_dm->T_g_r;
    QVERIFY(rights.locate(QStringLiteral("code"), QStringLiteral("010201")));
    const QModelIndex cell = rights.index(rights.recNo(), rights.fieldIndex(QStringLiteral("the_right")));
    QVERIFY(rights.flags(cell) & Qt::ItemIsEditable);
    QVERIFY(rights.setData(cell, false));
    QCOMPARE(m_dm->CheckRight(QStringLiteral("010201")), 0);
    QVERIFY(rights.setData(cell, true));
    QVERIFY(m_dm->CheckRight(QStringLiteral("010201")) != 0);
    QVERIFY(!(rights.flags(rights.index(0, rights.fieldIndex(QStringLiteral("code")))) & Qt::ItemIsEditable));

    // The detail follows its master group.
    DataSet& groups = m_dm->T_opt_group;
    // The new group becomes current once posted, and T_g_r follows the current group, so it shows
    // no rights for the new group. Moving back to the first group shows the full catalogue again.
    groups.append();
    groups.setField(QStringLiteral("g_name"), QStringLiteral("Night desk"));
    groups.post();
    QCOMPARE(groups.recordCount(), 2);
    QCOMPARE(groups.field(QStringLiteral("g_name")).toString(), QStringLiteral("Night desk"));
    QCOMPARE(rights.recordCount(), 0);
    groups.first();
    QCOMPARE(rights.recordCount(), Installer::rightsCatalogue().size());
}

// Appending after the last row, posting and then deleting the current row each reach room_type:
// the count goes 3, 4, 3 in both the set and the table.
void TestDataStore::appendAndDelete()
{
    DataSet& types = m_dm->Q_room_type;
    types.last();
    types.append();
    types.setField(QStringLiteral("code"), QStringLiteral("0004"));
    types.setField(QStringLiteral("descript"), QStringLiteral("Family room"));
    types.post();
    QCOMPARE(types.recordCount(), 4);
    QCOMPARE(types.field(QStringLiteral("code")).toString(), QStringLiteral("0004"));
    types.deleteCurrent();
    QCOMPARE(types.recordCount(), 3);
    QCOMPARE(scalar(QStringLiteral("select count(*) from room_type")).toInt(), 3);
}

// Each row pairs a room number with a text carrying characters that mean something in SQL or LIKE
// patterns, non-Latin letters, or the longest room number. The one text fills every text field of
// the record.
void TestDataStore::badInputStoredAndFoundExactly_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("name");
    QTest::newRow("single quotes") << "O'Neil's 1"
                                   << "D'Arcy";
    QTest::newRow("percent and underscore") << "10%_1"
                                            << "100% _x_";
    QTest::newRow("backslash and colon") << "a\\b:c"
                                         << ":name \\n";
    QTest::newRow("non-Latin") << QStringLiteral("楼一·101号") << QStringLiteral("王小明 Ünal ß");
    QTest::newRow("longest room number") << QString(50, QChar(u'字')) << QString(20, QChar(u'é'));
    QTest::newRow("double quotes and semicolon") << "\"1\"; drop table room"
                                                 << "--\";";
}

void TestDataStore::badInputStoredAndFoundExactly()
{
    QFETCH(QString, room);
    QFETCH(QString, name);
    // A room in building 9, which the sample hotel lacks, is added so that the odd room number has
    // a row to count against.
    exec(QStringLiteral("insert into room(building_id,floor,room_no_id,room_no,card_num,room_status_code) "
                        "values(9,1,1,:r,0,'room_empty')"),
         {{QStringLiteral("r"), room}});
    QVERIFY(m_dm->InsertIssueLog(
        issueRecordOf(1, name, hexImage(1), false, room, name, 0, name, name, name, kStart, kStart)));
    QCOMPARE(cardNum(room), 1);
    QVERIFY(m_dm->FindActiveCard(hexImage(1), 1));
    QCOMPARE(m_dm->Q_curr_issue_card.field(QStringLiteral("own_name")).toString(), name);
    QCOMPARE(m_dm->Q_curr_issue_card.field(QStringLiteral("room_no")).toString(), room);
    m_dm->OpenCurrentRoom(room);
    QCOMPARE(m_dm->Q_curr_room.recordCount(), 1);
    // With its last character replaced by %, the number must find nothing, because OpenCurrentRoom
    // compares the room number exactly, not as a LIKE pattern.
    m_dm->OpenCurrentRoom(room.left(room.size() - 1) + u'%');
    QCOMPARE(m_dm->Q_curr_room.recordCount(), 0);
    m_dm->OpenRoomGuestCards(room);
    QCOMPARE(m_dm->Q_issue_card.recordCount(), 1);
    m_dm->WriteLog(name, 5);
    QCOMPARE(scalar(QStringLiteral("select remark from log")).toString(), name);
    m_dm->CancelCardRecord(hexImage(1), 1);
    QCOMPARE(cardNum(room), 0);
    QCOMPARE(roomStatus(room), QStringLiteral("room_empty"));

    // The login name reaches the operator query as a quoted literal.
    exec(QStringLiteral("insert into operator(name,true_name,power) values(:n,:n,1)"),
         {{QStringLiteral("n"), name}});
    // ConnAfterConnect reselects Q_operator for this name, and exactly that one row and its true
    // name must come back.
    m_dm->CurrentOperatorName = name;
    m_dm->ConnAfterConnect();
    QCOMPARE(m_dm->Q_operator.recordCount(), 1);
    QCOMPARE(m_dm->currentOperatorTrueName(), name);
}

// Texts built to widen a WHERE clause if pasted into SQL are passed as a login name, a right code,
// a room number and a room to cancel. None matches a row, and the room table still holds all
// twelve rooms.
void TestDataStore::injectionTextsChangeNoStatement()
{
    m_dm->CurrentOperatorName = QStringLiteral("x' or '1'='1");
    m_dm->ConnAfterConnect();
    QCOMPARE(m_dm->Q_operator.recordCount(), 0);
    m_dm->CurrentOperatorName = QStringLiteral("admin");
    m_dm->ConnAfterConnect();
    QCOMPARE(m_dm->CheckRight(QStringLiteral("0' or '1'='1")), 0);
    m_dm->OpenCurrentRoom(QStringLiteral("' or ''='"));
    QCOMPARE(m_dm->Q_curr_room.recordCount(), 0);
    m_dm->CancelRoomCards(QStringLiteral("x' or '1'='1"));
    QCOMPARE(scalar(QStringLiteral("select count(*) from room")).toInt(), 12);
}

// The log remark takes at most 250 characters on both engines. 251 ASCII characters raise
// DatabaseError, while 250 characters outside Latin-1 are stored and read back whole, so the limit
// counts characters, not bytes.
void TestDataStore::overlongTextIsRefusedOnBothEngines()
{
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_dm->WriteLog(QString(251, QChar(u'x')), 4));
    m_dm->WriteLog(QString(250, QChar(u'好')), 4);
    QCOMPARE(scalar(QStringLiteral("select remark from log")).toString(), QString(250, QChar(u'好')));
    // A record that cannot be stored says so, and leaves neither record nor count behind.
    QString reason;
    // The 21-character guest name is refused: InsertIssueLog returns false and fills reason.
    QVERIFY(
        !m_dm->InsertIssueLog(issueRecordOf(1, QStringLiteral("admin"), hexImage(1), false,
                                            QStringLiteral("10101"), QStringLiteral("GuestCard"), 0,
                                            QString(), QString(), QString(21, QChar(u'n')), kStart, kStart),
                              &reason));
    QVERIFY(!reason.isEmpty());
    QCOMPARE(scalar(QStringLiteral("select count(*) from issue_card_log")).toInt(), 0);
    QCOMPARE(cardNum(QStringLiteral("10101")), 0);
}

void TestDataStore::storedProcedure()
{
    // RunStoredProcedure is static and takes the connection string. Auto_count_cardnum recounts as
    // RecountRoomCards does: 2 for 10101, and 0 for 10102, whose only card is kind 2. A name
    // carrying a second statement, or an unknown name, returns false.
    issue(QStringLiteral("10101"), 1, hexImage(1));
    issue(QStringLiteral("10101"), 2, hexImage(2));
    issue(QStringLiteral("10102"), 3, hexImage(3), 2);
    setRoom(QStringLiteral("10101"), 0, QStringLiteral("room_used"));
    setRoom(QStringLiteral("10102"), 4, QStringLiteral("room_used"));
    QVERIFY(TDataM::RunStoredProcedure(m_db->connectionString(), QStringLiteral("Auto_count_cardnum")));
    QCOMPARE(cardNum(QStringLiteral("10101")), 2);
    QCOMPARE(cardNum(QStringLiteral("10102")), 0);
    QVERIFY(!TDataM::RunStoredProcedure(m_db->connectionString(), QStringLiteral("x(); drop table room")));
    QVERIFY(!TDataM::RunStoredProcedure(m_db->connectionString(), QStringLiteral("no_such_procedure")));
}

void TestDataStore::reconnectReselectsShiftedOperator()
{
    exec(QStringLiteral("insert into operator(name,true_name,power) values('night','Night Clerk',1)"));
    m_dm->CurrentOperatorName = QStringLiteral("night"); // a shift
    // ReconnectToServer takes its connection from cfg::sys(), so on PostgreSQL those settings are
    // pointed at the test database, with host and port joined by a comma.
    if (m_db->engine() == Engine::PostgreSQL) {
        const DbConnection::PgSettings s = TestDatabase::postgresSettings(m_db->databaseName());
        cfg::sys().dataSource = s.host + u',' + QString::number(s.port);
        cfg::sys().userId = s.user;
        cfg::sys().password = s.password;
        cfg::sys().initialCatalog = s.database;
        QVERIFY(m_dm->ReconnectToServer());
        QCOMPARE(m_dm->Conn.engine(), Engine::PostgreSQL);
    } else {
        // The desk's own file: reconnecting with its string re-runs the same after-connect work.
        m_dm->OpenConnection(m_db->connectionString());
        // SQLite has no server to reach, so the settings name a folder that does not exist and the
        // reconnect fails. The connection and the lists stay closed, and an operation then raises
        // DatabaseError. Reopening the file's string restores the module.
        cfg::sys().dataSource = QStringLiteral("/nonexistent-socket-folder,1");
        QVERIFY(!m_dm->ReconnectToServer()); // no server: swallowed, Conn closed
        QVERIFY(!m_dm->Conn.isOpen());
        QVERIFY(!m_dm->Q_display.isOpen());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, m_dm->CountRoomStatus());
        m_dm->OpenConnection(m_db->connectionString());
    }
    // Both paths end with the operator reselected for "night". WriteLog then stamps the true name
    // "Night Clerk", not the login name.
    QCOMPARE(m_dm->currentOperatorTrueName(), QStringLiteral("Night Clerk"));
    m_dm->WriteLog(QStringLiteral("after"), 4);
    QCOMPARE(scalar(QStringLiteral("select operator from log")).toString(), QStringLiteral("Night Clerk"));
}

// QTEST_GUILESS_MAIN supplies a main with a QCoreApplication and no GUI. The moc file included
// after it carries the slots' meta-data.
QTEST_GUILESS_MAIN(TestDataStore)
#include "TestDataStore.moc"
