// The journal's open entries decided from the card on the encoder: a write or erase whose card
// left the encoder right after the frame that changed it, and the card laid back afterwards.

#include "DeskFixture.h"
#include "TwoNightStay.h"
#include "datastore/IssueJournal.h"
#include "frontdesk/CardReading.h"
#include "frontdesk/Checkin.h"
#include "frontdesk/JournalRecovery.h"
#include "specialcards/StaffCards.h"

#include <QTest>
#include <functional>

namespace {

const QString kRoom = QStringLiteral("10105");

enum class Operation { CheckIn, Cancel, FloorCard };

struct RecoveryDesk : DeskFixture
{
    RecoveryDesk()
    {
        cfg::sys().isfgfk = 1;
        cfg::sys().drts = 0;
    }

    Checkin::Request checkinRequest() const { return twoNightStay(kRoom, clock.now()); }

    StaffCards::Request floorRequest() const
    {
        StaffCards::Request r;
        r.kind = 3;
        r.building = QStringLiteral("1");
        r.floor = QStringLiteral("1");
        r.checkin = clock.now();
        r.checkout = WallClock::at(QDate(2030, 1, 1));
        return r;
    }

    bool run(Operation op)
    {
        switch (op) {
        case Operation::CheckIn:
            return Checkin::CheckIn(cards, DataM(), checkinRequest()).except == 0;
        case Operation::Cancel:
            return CardReading::CancelGuestCard(cards, DataM(),
                                                {CardReading::Port::OwnPort, true, nullptr, false})
                       .except == 0;
        case Operation::FloorCard:
            return StaffCards::Issue(cards, DataM(), floorRequest()).except == 0;
        }
        return false;
    }

    // The card the operation starts from, as a template to lay down again for each try.
    MifareClassic startingCard(Operation op)
    {
        placeBlankCard(0x61626364);
        if (op == Operation::Cancel) {
            const Checkin::Result issued = Checkin::CheckIn(cards, DataM(), checkinRequest());
            if (!issued.recordStored)
                qFatal("the card to cancel was not issued");
            startRecord = issued.record;
        }
        return *engine.card();
    }

    // Each try starts from the same card and the same records.
    void startTry(const MifareClassic& start)
    {
        exec(QStringLiteral("delete from issue_journal"));
        exec(QStringLiteral("delete from issue_card_log"));
        if (startRecord && !DataM().InsertIssueLog(*startRecord))
            qFatal("the record of the card to cancel was not stored");
        engine.placeCard(start);
    }

    std::optional<IssueRecord> startRecord;

    int openEntries() { return count(QStringLiteral("issue_journal where state='pending'")); }

    // An open issue entry for the card `serial` that was never written; the blank card 0x0A0B0C0D
    // lies on the encoder. Resolved from the card; the operator's answer counted in `asked`.
    JournalRecovery::Outcome resolveEntryOf(qint64 serial, int& asked)
    {
        placeBlankCard(0x0A0B0C0D);
        IssueRecord intended;
        intended.serial = serial;
        intended.roomNo = kRoom;
        intended.imageHex = QString(64, u'1');
        IssueJournal(DataM().Conn).begin(intended, QStringLiteral("desk"));
        return JournalRecovery::Resolve(
            DataM(),
            [&asked](const IssueJournal::Entry&) {
                ++asked;
                return JournalRecovery::Decision::Later;
            },
            JournalRecovery::ReadCardOnEncoder(cards));
    }
    int activeRecords()
    {
        return count(QStringLiteral("issue_card_log where card_status_code='GC_AVAILABLE'"));
    }
};

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestJournalRecovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cardLaidBackDecidesTheEntry_data();
    void cardLaidBackDecidesTheEntry();
    void blankCardClosesAnIssueThatNeverLanded();
    void otherCardLeavesTheQuestion();
};

void TestJournalRecovery::cardLaidBackDecidesTheEntry_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("recordedState"); // the journal's end for the entry
    QTest::addColumn<int>("activeAfter");       // active records once decided
    QTest::newRow("guest card issued") << Operation::CheckIn << "issued" << 1;
    QTest::newRow("guest card erased") << Operation::Cancel << "cancelled" << 0;
    QTest::newRow("floor card issued") << Operation::FloorCard << "issued" << 1;
}

void TestJournalRecovery::cardLaidBackDecidesTheEntry()
{
    QFETCH(Operation, operation);
    QFETCH(QString, recordedState);
    QFETCH(int, activeAfter);
    RecoveryDesk desk;
    const MifareClassic start = desk.startingCard(operation);

    // Find the frame after which a lost reply and a pulled card leave the card changed and the
    // entry open: the last write of the image or of the trailer.
    desk.startTry(start);
    desk.engine.resetFrameLog();
    QVERIFY(desk.run(operation));
    const int frames = desk.engine.frameCount();
    bool found = false;
    for (int k = frames; k >= 1 && !found; --k) {
        desk.startTry(start);
        desk.control(QStringLiteral("fault drop-pull at %1").arg(k));
        const bool reported = desk.run(operation);
        desk.control(QStringLiteral("fault none"));
        const QString image = desk.imageHexOf(desk.engine.lastRemovedCard());
        const QString startImage = desk.imageHexOf(&start);
        found = !reported && desk.openEntries() == 1 && !desk.engine.card() && image != startImage &&
                (operation != Operation::Cancel || image.startsWith(QLatin1String("FF")));
    }
    QVERIFY2(found, "no frame leaves the changed card off the encoder with its entry open");

    // The card is laid back: the start-up's resolution reads it and decides without a question.
    desk.engine.placeCard(*desk.engine.lastRemovedCard());
    const auto onEncoder = JournalRecovery::ReadCardOnEncoder(desk.cards);
    QVERIFY(onEncoder);
    int asked = 0;
    const JournalRecovery::Outcome outcome = JournalRecovery::Resolve(
        DataM(),
        [&asked](const IssueJournal::Entry&) {
            ++asked;
            return JournalRecovery::Decision::Later;
        },
        onEncoder);
    QCOMPARE(asked, 0);
    QCOMPARE(outcome.fromCard, 1);
    QCOMPARE(desk.openEntries(), 0);
    QCOMPARE(desk.scalar(QStringLiteral("select state from issue_journal")).toString(), recordedState);
    QCOMPARE(desk.activeRecords(), activeAfter);
    if (activeAfter == 1)
        QCOMPARE(desk.scalar(QStringLiteral("select card_date_hex from issue_card_log where "
                                            "card_status_code='GC_AVAILABLE'"))
                     .toString(),
                 desk.cardImageHex());
}

void TestJournalRecovery::blankCardClosesAnIssueThatNeverLanded()
{
    RecoveryDesk desk;
    int asked = 0;
    const JournalRecovery::Outcome outcome = desk.resolveEntryOf(0x0A0B0C0D, asked);
    QCOMPARE(asked, 0);
    QCOMPARE(outcome.fromCard, 1);
    QCOMPARE(desk.scalar(QStringLiteral("select state from issue_journal")).toString(),
             QStringLiteral("failed"));
    QCOMPARE(desk.activeRecords(), 0);
}

void TestJournalRecovery::otherCardLeavesTheQuestion()
{
    RecoveryDesk desk;
    int asked = 0;
    const JournalRecovery::Outcome outcome = desk.resolveEntryOf(0x01020304, asked); // not the card there
    QCOMPARE(asked, 1);
    QCOMPARE(outcome.left, 1);
    QCOMPARE(desk.openEntries(), 1);
}

QTEST_MAIN(TestJournalRecovery)
#include "TestJournalRecovery.moc"
