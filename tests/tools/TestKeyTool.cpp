// tolvane-key against the encoder emulator on a pseudo-terminal, on the engine of
// TOLVANE_TEST_ENGINE: each command as the desk's operation makes it, and the refusals.

#include "KeyServe.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/IssueJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kRoom = QStringLiteral("10103");

// A check-out two days ahead, as the command line takes it.
QString checkoutText(int days = 2)
{
    return QDate::currentDate().addDays(days).toString(Qt::ISODate) + QStringLiteral("T12:00");
}

QStringList withOperator(const QStringList& args, const QString& password = QStringLiteral("secret"))
{
    return QStringList{QStringLiteral("--operator"), QStringLiteral("admin"), QStringLiteral("--password"),
                       password} +
           args;
}

// The card image of sector 1 (blocks 5 and 6) in a dump of the emulator's card.
QString imageOf(const QString& dump)
{
    return dump.mid(5 * 32, 64).toUpper();
}

} // namespace

class TestKeyTool : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void newCardIsTheConsolesCheckin();
    void duplicateReadModifyAndDelete();
    void staffKindFromTheCommandLine();
    void severalKeysAskForEachNextCard();
    void refusals_data();
    void refusals();
    void badUsage_data();
    void badUsage();
    void exampleClientPlaysAHotelSystem();
    void checkDecidesOpenEntriesFromTheCard_data();
    void checkDecidesOpenEntriesFromTheCard();
    void cleanupTestCase() { m_shared.reset(); }

private:
    // The refusals share one installation: each row leaves what it refused unchanged, and the
    // rows that prepare something use a room of their own.
    std::unique_ptr<KeyInstallation> m_shared;
};

void TestKeyTool::initTestCase()
{
    // The tool parses its times under a zone with daylight saving; the emulator and the records
    // hold wall-clock readings, so nothing else depends on it.
    qputenv("TZ", "America/New_York");
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestKeyTool::newCardIsTheConsolesCheckin()
{
    KeyInstallation desk;
    QVERIFY(desk.emulator.ready());
    desk.placeBlank(0x0A0B0C0D);
    const int logRows = desk.count(QStringLiteral("log"));
    const KeyRun run = runKeyTool(
        desk, withOperator({QStringLiteral("--json"), QStringLiteral("new"), QStringLiteral("--room"), kRoom,
                            QStringLiteral("--checkout"), checkoutText(), QStringLiteral("--name"),
                            QStringLiteral("Smith-Konstantinopoulou"), QStringLiteral("--doors"),
                            QStringLiteral("1,3")}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(u'\n') + run.err));
    const QJsonObject answer = QJsonDocument::fromJson(run.out.value(0).toUtf8()).object();
    QCOMPARE(answer.value("result").toInt(-1), 0);
    const QJsonObject card = answer.value("cards").toArray().first().toObject();
    QCOMPARE(card.value("status").toString(), "OK");
    // A name longer than the record keeps is cut, and the answer says so.
    const QString kept = QStringLiteral("Smith-Konstantinopou");
    QCOMPARE(card.value("holder").toString(), kept);
    QVERIFY(card.value("text").toString().endsWith(cfg::texts().state(State::NameCut).arg(20).arg(kept)));
    QCOMPARE(card.value("serial").toString(), QString::number(0x0A0B0C0D));
    QCOMPARE(card.value("room-cards").toString(), "1");

    // The record is the card's: its image is what the card carries, serial and holder as given.
    QCOMPARE(desk.activeGuestCards(kRoom), 1);
    QCOMPARE(desk.roomCount(kRoom), 1);
    const QString where = QStringLiteral(" from issue_card_log where room_no='%1'").arg(kRoom);
    QCOMPARE(desk.scalar("select card_date_hex" + where).toString(), imageOf(desk.dump()));
    QCOMPARE(desk.scalar("select card_hard_no" + where).toString().trimmed(), QString::number(0x0A0B0C0D));
    QCOMPARE(desk.scalar("select own_name" + where).toString(), kept);
    QCOMPARE(desk.scalar("select room_status_code from room where room_no='" + kRoom + "'").toString(),
             cfg::codes().room_used);
    QCOMPARE(desk.count(QStringLiteral("log")), logRows + 1);
}

void TestKeyTool::duplicateReadModifyAndDelete()
{
    KeyInstallation desk;
    desk.placeBlank(0x11111111);
    QCOMPARE(runKeyTool(desk, withOperator({"new", "--room", kRoom, "--checkout", checkoutText()})).exitCode,
             0);

    // duplicate: a second active card of the same stay
    desk.placeBlank(0x22222222);
    KeyRun run = runKeyTool(desk, withOperator({"duplicate", "--room", kRoom}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(desk.activeGuestCards(kRoom), 2);
    QCOMPARE(desk.roomCount(kRoom), 2);
    QCOMPARE(desk.count("issue_card_log where room_no='" + kRoom +
                        "' and checkout_datetime = (select max(checkout_datetime) from issue_card_log)"),
             2);

    // read: the card on the encoder with its record
    run = runKeyTool(desk, withOperator({"read"}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.value("result"), "0");
    QCOMPARE(run.value("room"), kRoom);
    QCOMPARE(run.value("serial"), QString::number(0x22222222));
    QCOMPARE(run.value("record-checkout"), checkoutText() + ":00");

    // modify-stay: the card and its record get the new check-out
    run = runKeyTool(desk, withOperator({"modify-stay", "--checkout", checkoutText(4)}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.value("record-checkout"), checkoutText(4) + ":00");
    QCOMPARE(desk.scalar("select card_date_hex from issue_card_log where card_hard_no='" +
                         QString::number(0x22222222) + "' and card_status_code='" +
                         cfg::codes().GC_AVAILABLE + "'")
                 .toString(),
             imageOf(desk.dump()));

    // delete with the card: the card on the encoder is erased and its record cancelled
    const QString issued = imageOf(desk.dump());
    run = runKeyTool(desk, withOperator({"delete"}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(desk.activeGuestCards(kRoom), 1);
    QVERIFY(imageOf(desk.dump()) != issued);
    QCOMPARE(desk.scalar("select card_status_code from issue_card_log where card_date_hex='" + issued + "'")
                 .toString(),
             cfg::codes().GC_ISCANCEL);

    // delete without the card: every card of the room, the room vacant
    run = runKeyTool(desk, withOperator({"delete", "--room", kRoom, "--without-card"}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(desk.activeGuestCards(kRoom), 0);
    QCOMPARE(desk.roomCount(kRoom), 0);
    QCOMPARE(desk.scalar("select room_status_code from room where room_no='" + kRoom + "'").toString(),
             cfg::codes().room_empty);
}

void TestKeyTool::staffKindFromTheCommandLine()
{
    KeyInstallation desk;
    desk.placeBlank(0x33333333);
    const KeyRun run = runKeyTool(
        desk, withOperator({"issue", "floor", "--building", "1", "--floor", "2", "--name", "Maid"}));
    QVERIFY2(run.exitCode == 0, qPrintable(run.out.join(u'\n') + run.err));
    QCOMPARE(run.value("result"), "0");
    QCOMPARE(desk.count("issue_card_log where card_type=3 and room_no='1-2' and card_hard_no='" +
                        QString::number(0x33333333) + "'"),
             1);
    QCOMPARE(desk.scalar("select card_date_hex from issue_card_log where card_type=3").toString(),
             imageOf(desk.dump()));
}

enum class Setup { BlankCard, NoCard, FullRoom, Reservation, RightOff };

void TestKeyTool::severalKeysAskForEachNextCard()
{
    KeyInstallation desk;
    desk.placeBlank(0x21000001);
    QProcess tool;
    tool.setProcessEnvironment(desk.environment());
    tool.start(KeyInstallation::keyTool(),
               withOperator({"new", "--room", kRoom, "--checkout", checkoutText(), "--keys", "2"}));
    tool.setReadChannel(QProcess::StandardError);
    QByteArray asked;
    while (!asked.contains("lay the next card") && tool.waitForReadyRead(60000))
        asked += tool.readAllStandardError();
    QVERIFY2(asked.contains("card 1 of 2 written"), asked.constData());
    QCOMPARE(desk.activeGuestCards(kRoom), 1); // the first card is recorded before the second is laid
    const QString firstImage = imageOf(desk.dump());
    desk.placeBlank(0x21000002);
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(out.value(0), QStringLiteral("result 0"));
    QCOMPARE(desk.activeGuestCards(kRoom), 2);
    QCOMPARE(desk.roomCount(kRoom), 2);
    // Two cards of one stay, each with its own record.
    QCOMPARE(desk.count(QStringLiteral("issue_card_log where room_no='%1' and card_date_hex in ('%2', '%3')")
                            .arg(kRoom, firstImage, imageOf(desk.dump()))),
             2);
}

void TestKeyTool::refusals_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("result");
    const QStringList newCard{"new", "--room", kRoom, "--checkout", checkoutText()};
    QTest::newRow("wrong password") << int(Setup::BlankCard) << withOperator(newCard, "wrong")
                                    << int(Except::WrongPassword);
    QTest::newRow("unknown operator")
        << int(Setup::BlankCard) << (QStringList{"--operator", "nobody", "--password", "x"} + newCard)
        << int(Except::UnknownUserName);
    QTest::newRow("no card") << int(Setup::NoCard) << withOperator(newCard) << int(Except::NoCard);
    QTest::newRow("unknown room") << int(Setup::BlankCard)
                                  << withOperator({"new", "--room", "99999", "--checkout", checkoutText()})
                                  << int(Except::RoomNotFound);
    QTest::newRow("nothing to duplicate")
        << int(Setup::BlankCard) << withOperator({"duplicate", "--room", kRoom})
        << int(Except::NoStayToDuplicate);
    QTest::newRow("no encoder 2") << int(Setup::BlankCard)
                                  << withOperator(QStringList{"--encoder", "2"} + newCard)
                                  << int(Except::UnknownEncoder);
    QTest::newRow("overlap") << int(Setup::Reservation)
                             << withOperator(
                                    {"new", "--room", "10104", "--checkin",
                                     QDate::currentDate().addDays(6).toString(Qt::ISODate) + "T14:00",
                                     "--checkout", checkoutText(7)})
                             << int(Except::ReservationOverlaps);
    QTest::newRow("room full") << int(Setup::FullRoom)
                               << withOperator({"new", "--room", "10102", "--checkout", checkoutText()})
                               << int(Except::RoomFull);
    // A card keeps its year as one byte from 2000.
    QTest::newRow("check-out in 2256")
        << int(Setup::BlankCard) << withOperator({"new", "--room", kRoom, "--checkout", "2256-01-01T12:00"})
        << int(Except::DateCardCannotHold);
    QTest::newRow("check-out in 9999")
        << int(Setup::BlankCard) << withOperator({"new", "--room", kRoom, "--checkout", "9999-12-31"})
        << int(Except::DateCardCannotHold);
    // 02:30 on the night New York's clocks go forward is still a time the card holds: the option is
    // read as written (the suite runs this tool under that zone), and the desk's rules decide.
    QTest::newRow("check-out in a daylight-saving gap")
        << int(Setup::BlankCard)
        << withOperator(
               {"new", "--room", kRoom, "--checkin", "2027-03-15T14:00", "--checkout", "2027-03-14T02:30"})
        << int(Except::CheckoutBeforeStart);
    // Last: the group loses the right for good.
    QTest::newRow("right off") << int(Setup::RightOff) << withOperator(newCard) << int(Except::RightRefused);
}

void TestKeyTool::refusals()
{
    QFETCH(int, setup);
    QFETCH(QStringList, args);
    QFETCH(int, result);
    if (!m_shared)
        m_shared = std::make_unique<KeyInstallation>();
    KeyInstallation& desk = *m_shared;
    switch (Setup(setup)) {
    case Setup::NoCard:
        QVERIFY(desk.control(QStringLiteral("remove")).startsWith(QLatin1String("ok")));
        break;
    case Setup::RightOff:
        desk.switchRightOff(Right::IssueGuestCard);
        desk.placeBlank(0x44444444);
        break;
    case Setup::FullRoom:
        // max_card is 3 in this installation
        for (quint32 uid : {0x51u, 0x52u, 0x53u}) {
            desk.placeBlank(uid);
            QCOMPARE(runKeyTool(desk, withOperator({"new", "--room", "10102", "--checkout", checkoutText()}))
                         .exitCode,
                     0);
        }
        desk.placeBlank(0x54);
        break;
    case Setup::Reservation:
        desk.placeBlank(0x61);
        QCOMPARE(
            runKeyTool(desk, withOperator({"new", "--room", "10104", "--checkin",
                                           QDate::currentDate().addDays(5).toString(Qt::ISODate) + "T14:00",
                                           "--checkout", checkoutText(8)}))
                .exitCode,
            0);
        desk.placeBlank(0x62);
        break;
    case Setup::BlankCard:
        desk.placeBlank(0x44444444);
        break;
    }
    const int recordsBefore = desk.records();
    const QString cardBefore = desk.dump();
    const KeyRun run = runKeyTool(desk, args);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.value("result"), QString::number(result));
    QVERIFY(run.value("text").startsWith(cfg::texts().except(result)));
    QCOMPARE(desk.records(), recordsBefore);
    QCOMPARE(desk.dump(), cardBefore);
}

void TestKeyTool::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << withOperator({});
    QTest::newRow("unknown command") << withOperator({"fly"});
    QTest::newRow("new without check-out") << withOperator({"new", "--room", kRoom});
    QTest::newRow("check-out not a time") << withOperator({"new", "--room", kRoom, "--checkout", "tomorrow"});
    QTest::newRow("door option 8") << withOperator(
        {"new", "--room", kRoom, "--checkout", checkoutText(), "--doors", "8"});
    QTest::newRow("room without --without-card") << withOperator({"delete", "--room", kRoom});
    QTest::newRow("unknown kind") << withOperator({"issue", "spaceship"});
    QTest::newRow("unknown option") << withOperator({"read", "--colour", "red"});
}

void TestKeyTool::badUsage()
{
    QFETCH(QStringList, args);
    // Bad usage is refused before the installation is opened.
    QTemporaryDir nowhere;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANE_HOME"), nowhere.path());
    tool.setProcessEnvironment(env);
    tool.start(KeyInstallation::keyTool(), args);
    QVERIFY(tool.waitForFinished(20000));
    KeyRun run;
    run.exitCode = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

void TestKeyTool::exampleClientPlaysAHotelSystem()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);
    desk.placeBlank(0x77);
    QProcess client;
    client.start(
        QStringLiteral("python3"),
        {qEnvironmentVariable("TOLVANE_SOURCE_DIR") + QStringLiteral("/tools/pms-client/pms_client.py"),
         QStringLiteral("--port"), QString::number(serve.port()), QStringLiteral("new"), kRoom,
         QDate::currentDate().addDays(2).toString(QStringLiteral("yyMMdd")), QStringLiteral("--name"),
         QStringLiteral("Berg")});
    if (!client.waitForStarted(5000))
        QSKIP("python3 is not installed");
    QVERIFY(client.waitForFinished(60000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    QVERIFY2(client.exitCode() == 0, qPrintable(out + QString::fromUtf8(client.readAllStandardError())));
    QVERIFY(out.contains(QLatin1String("< KA|ASOK|")));
    QVERIFY(out.contains(QLatin1String("< LE|")));
    QCOMPARE(desk.activeGuestCards(kRoom), 1);
}

// A desk stopped between a card's write (or erase) and its record leaves an open journal entry;
// `tolvane-db check --encoder` with that card on the encoder decides the entry from the card.
void TestKeyTool::checkDecidesOpenEntriesFromTheCard_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("guest card written, its record lost") << "issue";
    QTest::newRow("guest card erased, its record still active") << "erase";
    QTest::newRow("floor card written, its record lost") << "staff";
}

void TestKeyTool::checkDecidesOpenEntriesFromTheCard()
{
    QFETCH(QString, operation);
    KeyInstallation desk;
    constexpr quint32 kSerial = 0x44000001;
    desk.placeBlank(kSerial);
    const QStringList issue = operation == QLatin1String("staff")
                                  ? QStringList{"issue", "floor", "--building", "1", "--floor", "2"}
                                  : QStringList{"new", "--room", kRoom, "--checkout", checkoutText()};
    const KeyRun issued = runKeyTool(desk, withOperator(issue));
    QVERIFY2(issued.exitCode == 0, qPrintable(issued.out.join(u'\n') + issued.err));
    const auto record = DataM().FindActiveRecord(imageOf(desk.dump()), kSerial);
    QVERIFY(record);
    IssueJournal journal(DataM().Conn);
    if (operation == QLatin1String("erase")) {
        QCOMPARE(runKeyTool(desk, withOperator({"delete"})).exitCode, 0);
        // As if the desk had stopped after the erase, before the record was cancelled.
        desk.exec(
            QStringLiteral("update issue_card_log set card_status_code='%1'").arg(cfg::codes().GC_AVAILABLE));
        journal.begin(*record, QStringLiteral("desk"), IssueJournal::Operation::Erase, record->imageHex);
    } else {
        // As if the desk had stopped after the write, before the record was stored.
        desk.exec(QStringLiteral("delete from issue_card_log"));
        journal.begin(*record, QStringLiteral("desk"));
    }

    QProcess tool;
    tool.setProcessEnvironment(desk.environment());
    tool.start(qEnvironmentVariable("TOLVANE_BUILD_DIR") + "/tools/tolvane-db/tolvane-db",
               {"check", desk.server ? QStringLiteral("--server") : desk.db->file(), "--encoder",
                desk.emulator.link()});
    QVERIFY(tool.waitForFinished(60000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QVERIFY2(tool.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("0 pending, 0 closed by their records, 1 decided from the card")),
             qPrintable(out));
    QCOMPARE(journal.pending().size(), 0);
    const QString active = QStringLiteral("issue_card_log where card_hard_no='%1' and card_date_hex='%2' and "
                                          "card_status_code='%3'")
                               .arg(kSerial)
                               .arg(record->imageHex, cfg::codes().GC_AVAILABLE);
    // Written: the card holds the image, so its record is stored. Erased: the card is blank, so the
    // record is cancelled.
    QCOMPARE(desk.count(active), operation == QLatin1String("erase") ? 0 : 1);
    if (operation == QLatin1String("staff"))
        QCOMPARE(desk.count(QStringLiteral("issue_card_log where card_type=3")), 1);
}

QTEST_GUILESS_MAIN(TestKeyTool)
#include "TestKeyTool.moc"
