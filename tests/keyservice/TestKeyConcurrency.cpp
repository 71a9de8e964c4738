// The key interface inside the desk program: two hotel-system links and the console's own
// check-in panel issuing at the same time share one encoder (the emulator on a pseudo-terminal)
// without a frame of one exchange falling between the frames of another, and every request is
// answered. Real time, real sockets: every wait below ends when what it waits for has happened.

#include "KeyInstallation.h"
#include "app/DemoInstallation.h"
#include "card/CardOps.h"
#include "encoder/TForm_Com.h"
#include "gui/frontdesk/Tform_main.h"
#include "gui/platform/MessageBox.h"
#include "keyservice/InterfaceSettings.h"
#include "keyservice/KeyService.h"
#include "keyservice/net/KeyServer.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimer>

namespace {

// A link of a hotel system inside the test's own event loop.
struct AsyncPms
{
    QTcpSocket socket;
    KeyRecord::Framer framer;
    QList<KeyRecord::Record> answers;

    explicit AsyncPms(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            for (const auto& item : framer.feed(socket.readAll()))
                if (const auto r = KeyRecord::parse(item.body); r && r->id == "KA")
                    answers.append(*r);
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        send(record("LS", {})); // goes out once connected
    }
    void send(const KeyRecord::Record& r) { socket.write(KeyRecord::format(r)); }
};

KeyRecord::Record newKey(const QString& room)
{
    return record("KR",
                  {{"RN", room}, {"GD", QDate::currentDate().addDays(2).toString(QStringLiteral("yyMMdd"))}});
}

} // namespace

class TestKeyConcurrency : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void linksAndConsoleTakeTurns();
};

void TestKeyConcurrency::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestKeyConcurrency::linksAndConsoleTakeTurns()
{
    // isfgfk=1: a card holding a guest card may be issued over, so that one card on the encoder
    // serves every issue.
    KeyInstallation desk;
    DemoInstallation::copyInstallData(desk.home.path(),
                                      KeyInstallation::language()); // the console's pictures
    IniFile(desk.path(QStringLiteral("sys.ini")))
        .writeInteger(QStringLiteral("sys"), QStringLiteral("isfgfk"), 1);
    TSystem::LoadSettings();
    qputenv("TOLVANE_COM1", desk.emulator.link().toUtf8());
    DataM().CurrentOperatorName = QStringLiteral("admin");
    DataM().OpenOperator(DataM().Q_operator, QStringLiteral("admin"));
    TForm_Com& com = TForm_Com::instance();
    com.setPortNumber(1);
    com.setSiteCode(cfg::sys().siteCode());
    com.open();
    CardOps(com).LoadCardKeys();
    com.ReadIdentification();
    com.close();
    MessageBox::setAutoAnswer(true);

    CardOps cards(com);
    InterfaceSettings settings = InterfaceSettings::read(IniFile(desk.path(QStringLiteral("sys.ini"))));
    settings.port = 0;
    KeyService service(cards, DataM(), settings.service);
    KeyServer server(service, settings);
    QString error;
    QVERIFY2(server.listen(&error), qPrintable(error));

    Tform_main console;
    console.show();
    console.Timer3.stop();
    console.T_room_no->setText(QStringLiteral("10201"));
    console.T_in_date->setDate(QDate::currentDate());
    console.T_in_time->setTime(QTime::currentTime());
    console.T_out_date->setDate(QDate::currentDate().addDays(1));
    console.T_out_time->setTime(QTime(12, 0));

    desk.placeBlank(0x700);
    desk.control(QStringLiteral("frames reset"));
    AsyncPms a(server.port());
    AsyncPms b(server.port());
    QTRY_VERIFY(a.socket.state() == QAbstractSocket::ConnectedState &&
                b.socket.state() == QAbstractSocket::ConnectedState);
    a.send(newKey(QStringLiteral("10101")));
    b.send(newKey(QStringLiteral("10102")));
    // The console's check-in starts at once: the links' requests arrive while it talks to the
    // encoder and wait for it. A second console check-in is clicked while the links' requests
    // hold the encoder and follows them.
    bool secondClicked = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, &console, [&] {
        if (!secondClicked && service.running()) {
            secondClicked = true;
            console.T_room_no->setText(QStringLiteral("10202"));
            console.B_okClick();
        }
    });
    during.start(5);
    console.B_okClick();

    QTRY_VERIFY_WITH_TIMEOUT(a.answers.size() == 1 && b.answers.size() == 1, 30000);
    QCOMPARE(a.answers[0].value("AS"), "OK");
    QCOMPARE(b.answers[0].value("AS"), "OK");
    QVERIFY(secondClicked);
    QTRY_VERIFY_WITH_TIMEOUT(desk.count(QStringLiteral("issue_card_log where room_no='10202'")) == 1, 30000);
    during.stop();
    for (const char* room : {"10101", "10102", "10201", "10202"})
        QVERIFY2(desk.count(QStringLiteral("issue_card_log where room_no='%1'").arg(QLatin1String(room))) ==
                     1,
                 room);

    // Four issues, each exchange waiting for its reply before the next frame went out.
    const QString frames = desk.control(QStringLiteral("frames"));
    QVERIFY2(frames.contains(QLatin1String("overlapped=0")), qPrintable(frames));
    QVERIFY2(frames.section(u'=', 1, 1).section(u' ', 0, 0).toInt() > 40, qPrintable(frames));

    // The console's read clicked while a link's request holds the encoder follows the request:
    // the operator sees the card read, not a click that did nothing.
    bool readClicked = false;
    QTimer duringRead;
    QObject::connect(&duringRead, &QTimer::timeout, &console, [&] {
        if (!readClicked && service.running()) {
            readClicked = true;
            console.BitBtn2Click();
            QCOMPARE(console.T_room_no->text(), QStringLiteral("10202")); // waiting, not read at once
        }
    });
    duringRead.start(5);
    a.send(newKey(QStringLiteral("10103")));
    QTRY_VERIFY_WITH_TIMEOUT(a.answers.size() == 2, 30000);
    QCOMPARE(a.answers[1].value("AS"), "OK");
    QVERIFY(readClicked);
    QTRY_COMPARE_WITH_TIMEOUT(console.T_room_no->text(), QStringLiteral("10103"), 30000);
    duringRead.stop();

    MessageBox::setAutoAnswer(false);
    qunsetenv("TOLVANE_COM1");
}

QTEST_MAIN(TestKeyConcurrency)
#include "TestKeyConcurrency.moc"
