// bench-keyservice: the time of a key request (KR, new key) over the key interface, from the
// hotel system's send to its answer KA, through the link, the key service, the check-in, the card
// layer and the database against the encoder emulator on a pseudo-terminal; printed beside the
// check-in's own floor (its frames on the 9600-baud line, the card's latency and the pauses it
// keeps), with the target 1.10 x floor + 20 ms. Then the same with 100 idle links open, and over
// TLS with the hotel system's client certificate pinned (target 1.10 x floor + 30 ms; the
// certificates are made with openssl for the run).

#include "BenchSupport.h"
#include "card/CardOps.h"
#include "config/Settings.h"
#include "datastore/TDataM.h"
#include "encoder/TForm_Com.h"
#include "keyservice/InterfaceSettings.h"
#include "keyservice/KeyRecord.h"
#include "keyservice/KeyService.h"
#include "keyservice/net/KeyServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDefaultRuns = 10;
constexpr double kLinkAllowanceMs = 20;
constexpr double kTlsAllowanceMs = 30;
constexpr int kIdleLinks = 100;

int fail(const QString& message)
{
    std::fputs(qPrintable(QStringLiteral("bench-keyservice: ") + message + u'\n'), stderr);
    return 1;
}

// The hotel system: one request sent, the time until its KA is complete.
class Pms
{
public:
    // Over TLS with the configuration given (its CA and client certificate).
    explicit Pms(quint16 port, const QSslConfiguration* tls = nullptr)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            for (const auto& item : m_framer.feed(m_socket.readAll()))
                if (const auto r = KeyRecord::parse(item.body); r && r->id == "KA") {
                    m_answer = *r;
                    m_loop.quit();
                } else if (r && r->id == "LA" && !m_started) {
                    m_started = true;
                    m_loop.quit();
                }
        });
        if (tls) {
            m_socket.setSslConfiguration(*tls);
            m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        } else {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            m_socket.waitForConnected(5000);
        }
        // The link start (sent once the link is up), answered by the server in this same thread: its answer
        // ends with LA.
        m_socket.write(KeyRecord::format(KeyRecord::Record{"LS", {}}));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        guard.start(10000);
        if (!m_started)
            m_loop.exec();
    }
    // Milliseconds from the send to the answer; the answer's status in *status.
    double request(const KeyRecord::Record& kr, QString* status)
    {
        m_answer.reset();
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        guard.start(30000);
        QElapsedTimer t;
        t.start();
        m_socket.write(KeyRecord::format(kr));
        if (!m_answer)
            m_loop.exec();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        *status = m_answer ? m_answer->value("AS") : QStringLiteral("no answer");
        return ms;
    }

private:
    QSslSocket m_socket;
    KeyRecord::Framer m_framer;
    QEventLoop m_loop;
    std::optional<KeyRecord::Record> m_answer;
    bool m_started = false;
};

// A self-signed certificate and its key made with openssl in dir (name.crt, name.key).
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bench-keyservice"));
    const BenchOptions options = parseBenchOptions(
        QCoreApplication::arguments(),
        QStringLiteral(
            "Times a key request (KR, new key) over the key interface against the encoder emulator, "
            "alone and with 100 idle links."),
        kDefaultRuns);

    QTemporaryDir home;
    qputenv("TOLVANE_HOME", home.path().toUtf8());
    try {
        openDemoDesk(home.path(), false, [](IniFile& sys) {
            const QString s = QStringLiteral("sys");
            sys.writeIntegers(s, {{QStringLiteral("sys_sqcode1"), 0x4D},
                                  {QStringLiteral("sys_sqcode2"), 0x71},
                                  {QStringLiteral("sys_sqcode3"), 0x2C},
                                  {QStringLiteral("max_card"), 200}});
            sys.writeString(QStringLiteral("interface"), QStringLiteral("operator"), QStringLiteral("admin"));
            sys.writeString(QStringLiteral("interface"), QStringLiteral("password"), QStringLiteral("admin"));
        });
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }

    BenchEmulator emulator(options.emulator, options.cardLatencyMs, QStringLiteral("4D00"));
    QString error;
    if (!emulator.start(&error))
        return fail(error);
    FrameLog frames;
    TForm_Com& com = TForm_Com::instance();
    recordEncoderLine(com, emulator, frames);
    com.setSiteCode(cfg::sys().siteCode());

    PauseMeter meter;
    ScopedClock useMeter(meter);
    InterfaceSettings settings = InterfaceSettings::read(cfg::sysIni());
    settings.port = 0;
    CardOps cards(com);
    KeyService service(cards, DataM(), settings.service);
    KeyServer server(service, settings);
    if (!server.listen(&error))
        return fail(error);
    Pms plainPms(server.port());

    int serial = 0x0D000000;
    int room = 0;
    auto requests = [&](Pms& pms, int runs, QList<double>* durations, Floor* floor) -> bool {
        for (int run = 0; run < runs; ++run) {
            if (!emulator.control(QStringLiteral("place blank uid=%1").arg(++serial, 8, 16, QLatin1Char('0')))
                     .startsWith(QLatin1String("ok")))
                return false;
            KeyRecord::Record kr;
            kr.id = "KR";
            kr.add("RN", demoRoomNumber(room++))
                .add("GD", QDate::currentDate().addDays(2).toString(QStringLiteral("yyMMdd")));
            frames.clear();
            meter.clear();
            QString status;
            const double ms = pms.request(kr, &status);
            if (status != u"OK") {
                fail(QStringLiteral("request %1 answered %2").arg(run).arg(status));
                return false;
            }
            if (durations)
                durations->append(ms);
            if (floor)
                *floor = floorOf(frames, meter.pauses(), options.cardLatencyMs);
        }
        return true;
    };
    // The first request also loads the card keys into the encoder: it stays out of the figures.
    if (!requests(plainPms, 1, nullptr, nullptr))
        return 1;
    QList<double> alone;
    Floor floor;
    if (!requests(plainPms, options.runs, &alone, &floor))
        return 1;
    // 1.10 x floor + 20 ms, as ratios of the floor (the p95 keeps its own margin the same way).
    const double linkRatio = kLinkAllowanceMs / floor.totalMs();
    bool met = printReport(
        QStringLiteral("bench-keyservice: KR new key, send to KA, %1 runs (target 1.10 x floor + %2 ms)")
            .arg(options.runs)
            .arg(kLinkAllowanceMs),
        floor, spreadOf(alone), kCardActionTargetRatio + linkRatio, kP95TargetRatio + linkRatio);

    // The links connect while the server, in this same thread, accepts them.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int connected = 0;
    QEventLoop connecting;
    for (int i = 0; i < kIdleLinks; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::connected, [&] {
            if (++connected == kIdleLinks)
                connecting.quit();
        });
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), server.port());
    }
    QTimer::singleShot(10000, &connecting, &QEventLoop::quit);
    if (connected < kIdleLinks)
        connecting.exec();
    if (connected < kIdleLinks || server.links() < kIdleLinks + 1)
        return fail(QStringLiteral("%1 of %2 idle links connected").arg(connected).arg(kIdleLinks));
    QList<double> crowded;
    if (!requests(plainPms, options.runs, &crowded, &floor))
        return 1;
    met &= printReport(QStringLiteral("bench-keyservice: the same with %1 idle links open").arg(kIdleLinks),
                       floor, spreadOf(crowded), kCardActionTargetRatio + linkRatio,
                       kP95TargetRatio + linkRatio);
    const double difference = spreadOf(crowded).meanMs - spreadOf(alone).meanMs;
    std::printf("idle    %d links: mean %+.1f ms against the request alone\n", kIdleLinks, difference);

    // The same over TLS: a second server on the same key service, the hotel system's certificate
    // pinned.
    const QString certs = home.path();
    if (!QSslSocket::supportsSsl() || !makeCertificate(certs, QStringLiteral("server")) ||
        !makeCertificate(certs, QStringLiteral("pms")))
        return fail(QStringLiteral("no TLS: the TLS library or openssl is missing"));
    const QSslCertificate client = QSslCertificate::fromPath(certs + QStringLiteral("/pms.crt")).value(0);
    InterfaceSettings tlsSettings = settings;
    tlsSettings.tlsCertificate = certs + QStringLiteral("/server.crt");
    tlsSettings.tlsKey = certs + QStringLiteral("/server.key");
    tlsSettings.tlsClientFingerprints = {
        QString::fromLatin1(client.digest(QCryptographicHash::Sha256).toHex())};
    KeyServer tlsServer(service, tlsSettings);
    if (!tlsServer.listen(&error))
        return fail(error);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(tlsSettings.tlsCertificate));
    tls.setLocalCertificate(client);
    QFile clientKey(certs + QStringLiteral("/pms.key"));
    if (!clientKey.open(QIODevice::ReadOnly))
        return fail(clientKey.errorString());
    tls.setPrivateKey(QSslKey(clientKey.readAll(), QSsl::Ec));
    Pms tlsPms(tlsServer.port(), &tls);
    QList<double> overTls;
    if (!requests(tlsPms, options.runs, &overTls, &floor))
        return 1;
    const double tlsRatio = kTlsAllowanceMs / floor.totalMs();
    met &=
        printReport(QStringLiteral("bench-keyservice: the same over TLS, the client certificate pinned "
                                   "(target 1.10 x floor + %1 ms)")
                        .arg(kTlsAllowanceMs),
                    floor, spreadOf(overTls), kCardActionTargetRatio + tlsRatio, kP95TargetRatio + tlsRatio);
    return options.check && !met ? 1 : 0;
}
