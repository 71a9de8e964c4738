// The key interface over TCP: `tolvane-key serve` with a hotel system played by the test, against
// the encoder emulator on a pseudo-terminal, on the engine of TOLVANE_TEST_ENGINE.

#include "KeyServe.h"
#include "config/TextIds.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QString departure(int days = 2)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyMMdd"));
}

KeyRecord::Record newKey(const QString& room, int keys = 1)
{
    return record("KR", {{"KT", "N"},
                         {"RN", room},
                         {"GD", departure()},
                         {"DT", "1200"},
                         {"GN", "Smith"},
                         {"K#", QString::number(keys)},
                         {"KC", "1"},
                         {"WS", "FD1"},
                         {"G#", "77"}});
}

QString describe(const std::optional<KeyRecord::Record>& r)
{
    if (!r)
        return QStringLiteral("no record");
    QString text = QString::fromLatin1(r->id);
    for (const auto& f : r->fields)
        text += u'|' + QString::fromLatin1(f.id) + f.value;
    return text;
}

// The resident memory of a process, in kB.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A misbehaving client in its own thread, on a plain socket to 127.0.0.1, so that it goes on
// while the test waits for the well-behaved one. It stops by itself once told or at its end.
class RawClient
{
public:
    ~RawClient() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    // KR|KTR| records (after LS when `start`) as fast as the server takes them, up to `total`
    // bytes; what comes back is read and the busy answers counted.
    void flood(quint16 port, qint64 total, bool start)
    {
        m_thread = std::thread([this, port, total, start] {
            const int fd = open(port);
            if (fd < 0)
                return;
            const QByteArray linkStart = start ? "\x02LS|\x03" : "";
            QByteArray records = linkStart;
            while (records.size() < 64 * 1024)
                records += "\x02KR|KTR|\x03";
            qint64 sent = 0;
            qsizetype offset = 0;
            QByteArray tail;
            while (!m_stop && sent < total) {
                pollfd p{fd, POLLIN | POLLOUT, 0};
                if (::poll(&p, 1, 100) <= 0)
                    continue;
                if (p.revents & POLLIN) {
                    char buffer[65536];
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    const QByteArray got = tail + QByteArray(buffer, n);
                    m_busy += int(got.count("KA|ASBY|"));
                    m_refused += int(got.count("KA|ASNA|"));
                    tail = got.right(7);
                }
                if (p.revents & POLLOUT) {
                    const ssize_t n = ::send(fd, records.constData() + offset,
                                             size_t(records.size() - offset), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n < 0)
                        continue;
                    sent += n;
                    offset = (offset + n) % records.size();
                    if (offset == 0)
                        offset = linkStart.size(); // the LS goes once
                }
            }
            m_sent = sent;
            ::close(fd);
        });
    }

    // A record a byte at a time, slower than the record timeout; closed, it connects again.
    void dribble(quint16 port)
    {
        m_thread = std::thread([this, port] {
            const QByteArray record = "\x02LA|DA261212|TI120000|\x03";
            while (!m_stop) {
                const int fd = open(port);
                if (fd < 0)
                    return;
                for (qsizetype i = 0; !m_stop; i = (i + 1) % record.size()) {
                    if (::send(fd, record.constData() + i, 1, MSG_NOSIGNAL) != 1)
                        break;
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, 300) > 0) {
                        char buffer[4096];
                        if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                            break;
                    }
                }
                ++m_closed;
                ::close(fd);
            }
        });
    }

    int busy() const { return m_busy; }
    int refused() const { return m_refused; }
    int closed() const { return m_closed; }
    qint64 sent() const { return m_sent; }

private:
    static int open(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_busy = 0;
    std::atomic<int> m_refused = 0;
    std::atomic<int> m_closed = 0;
    std::atomic<qint64> m_sent = 0;
};

// Makes a self-signed certificate and its key (EC P-256) with openssl; false when it cannot.
bool makeCertificate(const QString& dir, const QString& name)
{
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
         dir + u'/' + name + QStringLiteral(".key"), QStringLiteral("-out"),
         dir + u'/' + name + QStringLiteral(".crt")});
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
           openssl.exitCode() == 0;
}

QString fingerprintOf(const QString& certificate)
{
    return QString::fromLatin1(
        QSslCertificate::fromPath(certificate).value(0).digest(QCryptographicHash::Sha256).toHex(':'));
}

} // namespace

class TestKeyLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sessionOfAHotelSystem();
    void pulledCardOnEveryFrame();
    void badInput_data();
    void badInput();
    void linkGoneMidRequest();
    void idleLinkIsClosed();
    void hundredLinks();
    void whoMayConnect_data();
    void whoMayConnect();
    void refusedAtStart_data();
    void refusedAtStart();
    void requestBeforeLinkStart();
    void requestAndLinkEndInOnePacket();
    void misbehavingLinksLeaveTheHotelSystemServed();
    void tlsWithPinnedClients();
    void cleanupTestCase()
    {
        m_serve.reset();
        m_desk.reset();
    }

private:
    // The bad-input rows share one server, which must go on serving after each.
    std::unique_ptr<KeyInstallation> m_desk;
    std::unique_ptr<KeyServe> m_serve;
};

void TestKeyLink::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestKeyLink::sessionOfAHotelSystem()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port(), false));

    // handshake
    pms.send(record("LS", {{"DA", "261212"}, {"TI", "120000"}}));
    QByteArrayList ids;
    for (int i = 0; i < 6; ++i)
        ids.append(pms.next()->id);
    QCOMPARE(ids, (QByteArrayList{"LS", "LD", "LR", "LR", "LR", "LA"}));

    // KR new: the card, its record and the room's count as the console's check-in makes them
    desk.placeBlank(0x0A0B0C0D);
    pms.send(newKey("10103"));
    auto ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x0A0B0C0D));
    QCOMPARE(ka->value("RN"), "10103");
    QCOMPARE(ka->value("WS"), "FD1");
    QCOMPARE(ka->value("G#"), "77");
    QCOMPARE(ka->value("GD"), departure());
    QCOMPARE(ka->value("CT"), cfg::texts().state(State::GuestCardIssued));
    QCOMPARE(desk.activeGuestCards("10103"), 1);
    QCOMPARE(desk.roomCount("10103"), 1);
    QCOMPARE(desk.scalar("select card_date_hex from issue_card_log where room_no='10103'").toString(),
             desk.dump().mid(5 * 32, 64).toUpper());

    // K#2: the second card is written once the hotel lays it on the encoder
    desk.placeBlank(0x21);
    pms.send(newKey("10104", 2));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK" && ka->value("K#") == "1", qPrintable(describe(ka)));
    desk.placeBlank(0x22);
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK" && ka->value("K#") == "2", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x22));
    QCOMPARE(desk.activeGuestCards("10104"), 2);

    // duplicate, read, modify the stay, delete with the card and without
    desk.placeBlank(0x23);
    pms.send(record("KR", {{"KT", "D"}, {"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 3);

    pms.send(record("KR", {{"KT", "R"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("RN"), "10104");
    QCOMPARE(ka->value("T2"), QString::number(0x23));
    QCOMPARE(ka->value("GD"), departure());

    pms.send(record("KR", {{"KT", "M"}, {"GD", departure(3)}, {"DT", "1000"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("GD"), departure(3));
    QCOMPARE(ka->value("DT"), "100000");

    pms.send(record("KD", {{"KC", "1"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 2);

    pms.send(record("KD", {{"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 0);
    QCOMPARE(desk.roomCount("10104"), 0);

    // a refusal of the desk's rules, then the link ends
    pms.send(record("KR", {{"KT", "D"}, {"RN", "10104"}}));
    ka = pms.nextOf("KA");
    QCOMPARE(ka->value("AS"), "NF");
    QCOMPARE(ka->value("ER"), QString::number(Except::NoStayToDuplicate));
    pms.send(record("LE", {}));
    QCOMPARE(pms.nextOf("LE")->id, "LE");
    QVERIFY(pms.waitClosed());
}

void TestKeyLink::pulledCardOnEveryFrame()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the encoder's faults do not depend on the engine");
    KeyInstallation desk;
    KeyServe serve(desk);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port()));

    // The frames of one KR new, counted without a fault (after a first request, which also
    // loads the card keys into the encoder).
    desk.placeBlank(0x0FF);
    pms.send(newKey("10101"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
    desk.placeBlank(0x100);
    desk.control("frames reset");
    pms.send(newKey("10101"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
    const QString counted = desk.control("frames");
    const int frames = counted.section(u'=', 1, 1).section(u' ', 0, 0).toInt();
    QVERIFY2(frames > 5, qPrintable(counted));

    int refused = 0;
    QStringList written;
    for (int k = 1; k <= frames; ++k) {
        desk.placeBlank(0x200 + quint32(k));
        const int records = desk.records();
        QVERIFY(
            desk.control(QStringLiteral("fault pull-after at %1").arg(k)).startsWith(QLatin1String("ok")));
        pms.send(newKey("10102"));
        const auto ka = pms.nextOf("KA");
        QVERIFY2(ka, qPrintable(QStringLiteral("no answer when the card left after frame %1").arg(k)));
        if (ka->value("AS") == "OK") {
            // The card left after the last frame that mattered: it is written and recorded.
            QCOMPARE(desk.records(), records + 1);
            written.append(QString::number(k));
            continue;
        }
        ++refused;
        QVERIFY2(!ka->value("ER").isEmpty() && !ka->value("CT").isEmpty(), qPrintable(describe(ka)));
        QCOMPARE(desk.records(), records);
        desk.control("fault none");
    }
    QVERIFY2(refused >= frames - 2, qPrintable(QStringLiteral("%1 of %2 refused; written after frames %3")
                                                   .arg(refused)
                                                   .arg(frames)
                                                   .arg(written.join(u' '))));
    // The encoder is free for the next request.
    desk.placeBlank(0x300);
    pms.send(newKey("10102"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
}

void TestKeyLink::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("status"); // of the answer; empty: the link is closed without one
    QTest::addColumn<int>("except");
    QTest::addColumn<bool>("closes");
    auto framed = [](const QByteArray& body) { return KeyRecord::kStx + body + KeyRecord::kEtx; };
    const QByteArray gd = departure().toLatin1();
    QTest::newRow("no STX/ETX") << QByteArray("KR|RN10103|GD" + gd + "|\r\n") << "UR"
                                << int(Except::RecordBroken) << false;
    QTest::newRow("unknown record") << framed("ZZ|RN10103|") << "UR" << int(Except::UnknownRecord) << false;
    QTest::newRow("missing room") << framed("KR|GD" + gd + "|") << "UR" << int(Except::FieldMissing) << false;
    QTest::newRow("missing departure") << framed("KR|RN10103|") << "UR" << int(Except::FieldMissing) << false;
    QTest::newRow("room that does not exist")
        << framed("KR|RN99999|GD" + gd + "|") << "NF" << int(Except::RoomNotFound) << false;
    QTest::newRow("date that does not parse")
        << framed("KR|RN10103|GD261341|") << "UR" << int(Except::FieldUnreadable) << false;
    QTest::newRow("1 MB without ETX") << QByteArray(1, KeyRecord::kStx) + QByteArray(1 << 20, 'A') << "UR"
                                      << int(Except::RecordBroken) << true;
    QTest::newRow("half a record, then nothing") << QByteArray("\x02KR|RN101") << "" << 0 << true;
}

void TestKeyLink::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, status);
    QFETCH(int, except);
    QFETCH(bool, closes);
    if (!m_desk) {
        m_desk = std::make_unique<KeyInstallation>();
        m_serve = std::make_unique<KeyServe>(*m_desk);
        m_desk->placeBlank(0x400);
    }
    KeyInstallation* desk = m_desk.get();
    KeyServe* serve = m_serve.get();
    const int records = desk->records();
    const QString card = desk->dump();

    PmsClient bad;
    QVERIFY(bad.connectTo(serve->port()));
    bad.sendRaw(bytes);
    // A link that is closed may lose its last answer on the way (the reset of a socket closed
    // with bytes still coming in); one that stays open always gets it.
    const auto ka = bad.nextOf("KA", closes ? 5000 : 30000);
    if (ka || !closes) {
        QVERIFY(ka);
        QCOMPARE(ka->value("AS"), status);
        QCOMPARE(ka->value("ER"), QString::number(except));
    }
    if (closes)
        QVERIFY(bad.waitClosed());
    else
        QCOMPARE(bad.socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(desk->records(), records);
    QCOMPARE(desk->dump(), card);

    // The server goes on serving.
    PmsClient good;
    QVERIFY(good.connectTo(serve->port()));
    good.send(record("LA", {}));
    QCOMPARE(good.nextOf("LA")->id, "LA");
}

void TestKeyLink::linkGoneMidRequest()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    PmsClient next;
    QVERIFY(next.connectTo(serve.port()));
    // A link asks for two keys and goes away after the first; another link's read waits behind
    // it and is answered once nothing is waited for any more: the first card is still there.
    {
        PmsClient leaving;
        QVERIFY(leaving.connectTo(serve.port()));
        desk.placeBlank(0x501);
        leaving.send(newKey("10201", 2));
        QCOMPARE(leaving.nextOf("KA")->value("AS"), "OK");
        leaving.socket().abort();
    }
    next.send(record("KR", {{"KT", "R"}}));
    auto ka = next.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(ka->value("T2"), QString::number(0x501));
    QCOMPARE(desk.activeGuestCards("10201"), 1);

    // A link that sends a request and goes at once: the encoder is free after its request.
    {
        PmsClient leaving;
        QVERIFY(leaving.connectTo(serve.port()));
        leaving.send(record("KR", {{"KT", "R"}}));
        leaving.socket().abort();
    }
    desk.placeBlank(0x502);
    next.send(newKey("10202"));
    ka = next.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
}

void TestKeyLink::idleLinkIsClosed()
{
    KeyInstallation desk({{QStringLiteral("idle_timeout"), QStringLiteral("1")}});
    KeyServe serve(desk);
    PmsClient quiet;
    QVERIFY(quiet.connectTo(serve.port()));
    quiet.send(record("LA", {}));
    QCOMPARE(quiet.nextOf("LA")->id, "LA");
    // After a second without a byte the interface closes the link; a new one is served.
    QVERIFY(quiet.waitClosed());
    PmsClient next;
    QVERIFY(next.connectTo(serve.port()));
    next.send(record("LA", {}));
    QCOMPARE(next.nextOf("LA")->id, "LA");
}

void TestKeyLink::hundredLinks()
{
    KeyInstallation desk;
    KeyServe serve(desk);
    std::vector<std::unique_ptr<PmsClient>> links;
    for (int i = 0; i < 100; ++i) {
        links.push_back(std::make_unique<PmsClient>());
        QVERIFY(links.back()->connectTo(serve.port()));
    }
    for (auto& link : links)
        link->send(record("LA", {}));
    for (auto& link : links)
        QCOMPARE(link->nextOf("LA")->id, "LA");
    // With a hundred links open, a request is served as ever.
    desk.placeBlank(0x600);
    links[57]->send(newKey("10203"));
    const auto ka = links[57]->nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
}

void TestKeyLink::whoMayConnect_data()
{
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("served");
    QTest::newRow("not in the list") << "127.0.0.1"
                                     << "127.0.0.2" << false;
    QTest::newRow("in the list") << "127.0.0.1"
                                 << "127.0.0.1" << true;
    QTest::newRow("in a listed network") << "10.1.2.3, 127.0.0.0/30"
                                         << "127.0.0.2" << true;
    QTest::newRow("outside the listed network") << "127.0.0.4/30"
                                                << "127.0.0.2" << false;
    QTest::newRow("no list: this machine") << ""
                                           << "127.0.0.2" << true;
}

void TestKeyLink::whoMayConnect()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("who may connect does not depend on the engine");
    QFETCH(QString, allow);
    QFETCH(QString, from);
    QFETCH(bool, served);
    KeyInstallation desk({{QStringLiteral("allow"), allow}});
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);
    PmsClient pms;
    // The kernel completes the connection; the interface closes it before reading a byte.
    QCOMPARE(pms.connectTo(serve.port(), true, from), served);
    if (!served) {
        QVERIFY(pms.waitClosed());
        return;
    }
    desk.placeBlank(0x800);
    pms.send(newKey("10101"));
    const auto ka = pms.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
}

void TestKeyLink::refusedAtStart_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("allow");
    QTest::addColumn<QString>("named"); // in the reason given
    QTest::newRow("every interface, no allow=") << "0.0.0.0"
                                                << ""
                                                << "allow=";
    QTest::newRow("every IPv6 interface, no allow=") << "::"
                                                     << ""
                                                     << "allow=";
    QTest::newRow("a LAN address, no allow=") << "192.168.1.10"
                                              << ""
                                              << "allow=";
    QTest::newRow("allow= that is no address") << "127.0.0.1"
                                               << "192.168.1.300"
                                               << "192.168.1.300";
}

void TestKeyLink::refusedAtStart()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the start does not depend on the engine");
    QFETCH(QString, address);
    QFETCH(QString, allow);
    QFETCH(QString, named);
    KeyInstallation desk({{QStringLiteral("address"), address}, {QStringLiteral("allow"), allow}});
    // Refused before anything listens.
    const KeyRun run =
        runKeyTool(desk, {QStringLiteral("serve"), QStringLiteral("--port"), QStringLiteral("0")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(named) && run.err.contains(QLatin1String("[interface]")), qPrintable(run.err));
}

void TestKeyLink::requestBeforeLinkStart()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the link start does not depend on the engine");
    KeyInstallation desk;
    KeyServe serve(desk);
    desk.placeBlank(0x900);
    const QString card = desk.dump();
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port(), false));
    for (const auto& request : {record("KR", {{"KT", "N"}, {"RN", "10102"}, {"GD", "301231"}}),
                                record("KD", {{"RN", "10101"}}), record("KD", {})}) {
        pms.send(request);
        const auto ka = pms.nextOf("KA");
        QVERIFY2(ka && ka->value("AS") == "NA", qPrintable(describe(ka)));
        QCOMPARE(ka->value("ER"), QString::number(Except::LinkNotStarted));
    }
    QCOMPARE(desk.records(), 0);
    QCOMPARE(desk.dump(), card);
    // In the system log with the client's address; the same refusal again is not logged again.
    auto logged = [&desk](const char* request) {
        return desk.count(
            QStringLiteral("log where type = ") + QString::number(LogType::KeyInterfaceRequest) +
            QStringLiteral(" and remark like '%127.0.0.1: ") + QLatin1String(request) + QStringLiteral("%'"));
    };
    QCOMPARE(logged("KR KTN RN10102 -> NA"), 1);
    QCOMPARE(logged("KD"), 0);
    // Started, the same link is served.
    pms.send(record("LS", {}));
    QVERIFY(pms.nextOf("LA"));
    pms.send(newKey("10102"));
    QCOMPARE(pms.nextOf("KA")->value("AS"), "OK");
}

void TestKeyLink::requestAndLinkEndInOnePacket()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the link's records do not depend on the engine");
    KeyInstallation desk;
    KeyServe serve(desk);
    desk.placeBlank(0xA00);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port()));
    pms.sendRaw(KeyRecord::format(newKey("10103")) + KeyRecord::format(record("LE", {})));
    const auto ka = pms.next();
    QVERIFY2(ka && ka->id == "KA" && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(pms.next()->id, "LE");
    QVERIFY(pms.waitClosed());
    QCOMPARE(desk.activeGuestCards("10103"), 1);
    QCOMPARE(desk.count(QStringLiteral("log where type = ") + QString::number(LogType::KeyInterfaceRequest) +
                        QStringLiteral(" and remark like '%127.0.0.1: KR KTN RN10103 -> OK%'")),
             1);
}

void TestKeyLink::misbehavingLinksLeaveTheHotelSystemServed()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("the link's bounds do not depend on the engine");
    // The most links are 200 (the default): 200 idle links fill them, and a dribbling link, two
    // flooding links and the hotel system each make room by closing the link idle longest. One
    // flood never starts its link (its requests are refused at once); the other does, and its
    // reads take the encoder in turn with the hotel system's.
    KeyInstallation desk({{QStringLiteral("max_links"), QStringLiteral("200")}});
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);
    PmsClient pms;
    QVERIFY(pms.connectTo(serve.port()));
    auto request = [&](const KeyRecord::Record& kr) {
        QElapsedTimer t;
        t.start();
        pms.send(kr);
        const auto ka = pms.nextOf("KA");
        return std::pair{ka && ka->value("AS") == "OK", t.elapsed()};
    };
    // The same request alone, for the figures printed below.
    desk.placeBlank(0xB00);
    QVERIFY(request(newKey("10201")).first);
    const qint64 alone = request(record("KR", {{"KT", "R"}})).second;

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), serve.port());
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    const qint64 before = residentKb(serve.pid());
    RawClient dribbler;
    dribbler.dribble(serve.port());
    RawClient flooder;
    flooder.flood(serve.port(), 10 << 20, false);
    RawClient startedFlooder;
    startedFlooder.flood(serve.port(), 10 << 20, true);

    PmsClient hotel;
    QVERIFY2(
        hotel.connectTo(serve.port()),
        qPrintable(hotel.socket().errorString() + (serve.running() ? " (serving)" : " (the server ended)")));
    pms.socket().abort();
    QList<qint64> times;
    for (int i = 0; i < 4; ++i) {
        hotel.send(record("KR", {{"KT", "R"}}));
        QElapsedTimer t;
        t.start();
        const auto ka = hotel.nextOf("KA");
        QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
        times.append(t.elapsed());
    }
    desk.placeBlank(0xB01);
    hotel.send(newKey("10202"));
    const auto ka = hotel.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    flooder.stop();
    startedFlooder.stop();
    dribbler.stop();
    const qint64 after = residentKb(serve.pid());

    QStringList figures;
    for (qint64 ms : times)
        figures.append(QString::number(ms));
    qInfo("read alone %lld ms; among the misbehaving links %s ms; floods sent %lld kB (%d refused) and "
          "%lld kB (%d busy answers); dribbling link closed %d times; server %lld kB before the floods, "
          "%lld kB after",
          alone, qPrintable(figures.join(u' ')), flooder.sent() / 1024, flooder.refused(),
          startedFlooder.sent() / 1024, startedFlooder.busy(), dribbler.closed(), before, after);
    // The floods were bounded: requests of a link not started were refused, those beyond the
    // started link's queue answered busy.
    QVERIFY(flooder.refused() > 0);
    QVERIFY(startedFlooder.busy() > 0);
    QVERIFY(dribbler.closed() > 0);
    // What a link may hold is a few tens of kB: 200 links and a flood leave the server within
    // 32 MB of its size before. (AddressSanitizer keeps freed memory in quarantine and its shadow
    // grows with it, so the size says nothing there.)
#ifndef __SANITIZE_ADDRESS__
    QVERIFY2(after - before < 32 * 1024, qPrintable(QStringLiteral("%1 kB -> %2 kB").arg(before).arg(after)));
#endif
    // The idle links longest idle were closed to make room.
    int closed = 0;
    for (auto& link : idle) {
        link->waitForReadyRead(1);
        closed += link->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
    }
    QVERIFY2(closed >= 4, qPrintable(QString::number(closed)));
}

void TestKeyLink::tlsWithPinnedClients()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL)
        QSKIP("TLS does not depend on the engine");
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    QTemporaryDir certs;
    for (const char* name : {"server", "pinned", "stranger"})
        if (!makeCertificate(certs.path(), QLatin1String(name)))
            QSKIP("openssl cannot make a certificate here");
    auto file = [&](const char* name) { return certs.filePath(QLatin1String(name)); };
    KeyInstallation desk({{QStringLiteral("tls_certificate"), file("server.crt")},
                          {QStringLiteral("tls_key"), file("server.key")},
                          {QStringLiteral("tls_client_fingerprints"), fingerprintOf(file("pinned.crt"))}});
    KeyServe serve(desk);
    QVERIFY(serve.port() != 0);

    // A certificate that is not pinned, or none: the link is closed and nothing is written.
    PmsClient stranger;
    QVERIFY(
        !stranger.connectTls(serve.port(), file("server.crt"), file("stranger.crt"), file("stranger.key")));
    PmsClient anonymous;
    QVERIFY(!anonymous.connectTls(serve.port(), file("server.crt")));
    // Plain TCP gets no answer from a TLS interface.
    PmsClient plain;
    QVERIFY(!plain.connectTo(serve.port()));

    PmsClient hotel;
    QVERIFY(hotel.connectTls(serve.port(), file("server.crt"), file("pinned.crt"), file("pinned.key")));
    desk.placeBlank(0xC00);
    hotel.send(newKey("10104"));
    const auto ka = hotel.nextOf("KA");
    QVERIFY2(ka && ka->value("AS") == "OK", qPrintable(describe(ka)));
    QCOMPARE(desk.activeGuestCards("10104"), 1);
    QCOMPARE(desk.records(), 1);
}

QTEST_GUILESS_MAIN(TestKeyLink)
#include "TestKeyLink.moc"
