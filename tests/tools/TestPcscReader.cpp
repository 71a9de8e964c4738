// The emulator on the virtual PC/SC reader, through the PC/SC library as any program sees a
// contactless reader: pcscd with the virtual reader driver, started by scripts/pcscd.sh.

#include "EmulatorProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <future>
#include <winscard.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QByteArray kUid = hex("0A0B0C0D");
const QByteArray kSerial = hex("FF CA 00 00 00");
const QByteArray kLoadTransportKey = hex("FF 82 00 00 06 FFFFFFFFFFFF");
const QByteArray kAuthenticateBlock4 = hex("FF 86 00 00 05 01 00 04 60 00");
const QByteArray kReadBlock4 = hex("FF B0 00 04 10");
const QByteArray kData = hex("00112233445566778899AABBCCDDEEFF");
constexpr int kEventWaitMs = 15000;

QString pcscError(LONG code)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(pcsc_stringify_error(code))).arg(code, 0, 16);
}

// What SCardTransmit gave: its return code and the response bytes.
struct Exchange
{
    LONG code = SCARD_S_SUCCESS;
    QByteArray response;
};

Exchange transmit(SCARDHANDLE card, DWORD protocol, const QByteArray& apdu)
{
    unsigned char buffer[258];
    DWORD length = sizeof buffer;
    const SCARD_IO_REQUEST* pci = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    const LONG code = SCardTransmit(card, pci, reinterpret_cast<const unsigned char*>(apdu.constData()),
                                    static_cast<DWORD>(apdu.size()), nullptr, buffer, &length);
    return {code, code == SCARD_S_SUCCESS
                      ? QByteArray(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length))
                      : QByteArray()};
}

} // namespace

class TestPcscReader : public QObject
{
    Q_OBJECT

    bool m_startedDaemon = false;
    SCARDCONTEXT m_context = 0;
    QByteArray m_reader;

    static QString script() { return qEnvironmentVariable("TOLVANE_SOURCE_DIR") + "/scripts/pcscd.sh"; }

    static QString runScript(const QString& verb, int* exitCode)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {script(), verb});
        process.waitForFinished(30000);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    }

    // The virtual reader on the driver's default port: its name ends in "00 00".
    QByteArray findReader()
    {
        DWORD size = 0;
        if (SCardListReaders(m_context, nullptr, nullptr, &size) != SCARD_S_SUCCESS)
            return {};
        QByteArray names(static_cast<qsizetype>(size), '\0');
        if (SCardListReaders(m_context, nullptr, names.data(), &size) != SCARD_S_SUCCESS)
            return {};
        for (const QByteArray& name : names.split('\0')) {
            if (name.contains("Virtual PCD") && name.endsWith("00 00"))
                return name;
        }
        return {};
    }

    // Waits for the reader's next change until the card is there (or gone): an event from
    // pcscd, not a loop of tries.
    bool waitForCard(bool present)
    {
        SCARD_READERSTATE state{};
        state.szReader = m_reader.constData();
        state.dwCurrentState = SCARD_STATE_UNAWARE;
        const QDeadlineTimer deadline(kEventWaitMs);
        while (!deadline.hasExpired()) {
            const LONG code =
                SCardGetStatusChange(m_context, static_cast<DWORD>(deadline.remainingTime()), &state, 1);
            if (code != SCARD_S_SUCCESS)
                return false;
            const DWORD now = state.dwEventState;
            if (present ? (now & SCARD_STATE_PRESENT) != 0 : (now & SCARD_STATE_EMPTY) != 0)
                return true;
            state.dwCurrentState = now & ~SCARD_STATE_CHANGED;
        }
        return false;
    }

    struct Connection
    {
        SCARDHANDLE handle = 0;
        DWORD protocol = 0;
        LONG code = SCARD_S_SUCCESS;
        ~Connection()
        {
            if (handle)
                SCardDisconnect(handle, SCARD_LEAVE_CARD);
        }
        Exchange send(const QByteArray& apdu) const { return transmit(handle, protocol, apdu); }
    };

    void connectCard(Connection& connection)
    {
        connection.code =
            SCardConnect(m_context, m_reader.constData(), SCARD_SHARE_SHARED,
                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &connection.handle, &connection.protocol);
    }

    // An emulator on the virtual reader; setUp places a 1K card (UID 0A0B0C0D) and connects to it.
    struct Bench
    {
        EmulatorProcess emulator{{"--latency", "0"}, EmulatorProcess::Face::Pcsc};
        Connection card;
    };

    void setUp(Bench& bench)
    {
        QVERIFY(bench.emulator.ready());
        QVERIFY(bench.emulator.control("place factory1k uid=0A0B0C0D").startsWith("ok"));
        QVERIFY2(waitForCard(true), "the card never showed in the virtual reader");
        connectCard(bench.card);
        QVERIFY2(bench.card.code == SCARD_S_SUCCESS, qPrintable(pcscError(bench.card.code)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        int exitCode = 0;
        const QString answer = runScript(QStringLiteral("start"), &exitCode);
        if (exitCode != 0)
            QSKIP(qPrintable(QStringLiteral("pcscd cannot run here: %1").arg(answer)));
        m_startedDaemon = answer.section(u'\n', -1).startsWith(QLatin1String("started"));
        const LONG code = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &m_context);
        QVERIFY2(code == SCARD_S_SUCCESS, qPrintable(pcscError(code)));
        // The driver's readers appear once pcscd has loaded it.
        const QDeadlineTimer deadline(kEventWaitMs);
        while ((m_reader = findReader()).isEmpty() && !deadline.hasExpired())
            QTest::qWait(50);
        QVERIFY2(!m_reader.isEmpty(), "pcscd lists no virtual reader");
    }

    // Each test's emulator has gone: its card must be gone from the reader before the next
    // one places its own, or the next test would see the stale card.
    void cleanup() { QVERIFY2(m_reader.isEmpty() || waitForCard(false), "the card stays in the reader"); }

    void cleanupTestCase()
    {
        if (m_context)
            SCardReleaseContext(m_context);
        if (m_startedDaemon) {
            int exitCode = 0;
            runScript(QStringLiteral("stop"), &exitCode);
        }
    }

    // The storage-card commands end to end: serial, key, authentication, write and read back.
    void writesAndReadsBackACard()
    {
        Bench bench;
        setUp(bench);
        if (QTest::currentTestFailed())
            return;
        unsigned char atr[MAX_ATR_SIZE];
        DWORD atrLength = sizeof atr;
        DWORD state = 0;
        DWORD protocol = 0;
        QCOMPARE(SCardStatus(bench.card.handle, nullptr, nullptr, &state, &protocol, atr, &atrLength),
                 SCARD_S_SUCCESS);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(atr), static_cast<qsizetype>(atrLength)),
                 hex("3B8F8001804F0CA000000306030001000000006A"));

        QCOMPARE(bench.card.send(kSerial).response, kUid + hex("9000"));
        QCOMPARE(bench.card.send(kLoadTransportKey).response, hex("9000"));
        QCOMPARE(bench.card.send(hex("FF 82 00 01 06 A0A1A2A3A4A5")).response, hex("9000"));
        QCOMPARE(bench.card.send(hex("FF 86 00 00 05 01 00 04 60 01")).response, hex("6300"));
        QCOMPARE(bench.card.send(kReadBlock4).response, hex("6300"));
        QCOMPARE(bench.card.send(kAuthenticateBlock4).response, hex("9000"));
        QCOMPARE(bench.card.send(hex("FF D6 00 04 10") + kData).response, hex("9000"));
        QCOMPARE(bench.card.send(kReadBlock4).response, kData + hex("9000"));
        // The block is on the emulator's card, not only in an answer.
        const QString dump = bench.emulator.control("dump");
        QCOMPARE(dump.mid(3 + 4 * 32, 32), QString::fromLatin1(kData.toHex().toUpper()));
    }

    // A card pulled by a fault answers the APDU it strikes, then leaves the reader; placing a
    // card brings it back.
    void pullIsARemoval()
    {
        Bench bench;
        setUp(bench);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(bench.emulator.control("fault pull-after at 1").startsWith("ok"));
        QCOMPARE(bench.card.send(kSerial).response, kUid + hex("9000"));
        QVERIFY2(waitForCard(false), "the pulled card still shows in the reader");
        QVERIFY(bench.card.send(kSerial).code != SCARD_S_SUCCESS);
        QCOMPARE(bench.emulator.control("status"), QStringLiteral("ok none"));

        QVERIFY(bench.emulator.control("place factory4k uid=01020304").startsWith("ok"));
        QVERIFY2(waitForCard(true), "the new card never showed");
        Connection again;
        connectCard(again);
        QVERIFY2(again.code == SCARD_S_SUCCESS, qPrintable(pcscError(again.code)));
        QCOMPARE(again.send(kSerial).response, hex("01020304 9000"));

        // A card placed over this one is a removal and an insertion: no handle goes on talking
        // to the new card as if it were the old one.
        QVERIFY(bench.emulator.control("place factory1k uid=05060708").startsWith("ok"));
        QVERIFY2(waitForCard(false), "the card taken off never left the reader");
        QVERIFY(again.send(kSerial).code != SCARD_S_SUCCESS);
        QVERIFY2(waitForCard(true), "the card placed never showed");
        Connection third;
        connectCard(third);
        QVERIFY2(third.code == SCARD_S_SUCCESS, qPrintable(pcscError(third.code)));
        QCOMPARE(third.send(kSerial).response, hex("05060708 9000"));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("garbage: a reply too short to carry a status word") << "garbage" << hex("EE");
        QTest::newRow("status") << "status 16" << hex("6310");
        QTest::newRow("slow") << "slow 300" << kUid + hex("9000");
        QTest::newRow("split") << "split" << kUid + hex("9000");
    }
    // Each fault strikes the one APDU it is armed for; the next one is answered as usual.
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, response);
        Bench bench;
        setUp(bench);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(bench.emulator.control("fault " + fault + " at 2").startsWith("ok"));
        QCOMPARE(bench.card.send(kSerial).response, kUid + hex("9000"));
        const Exchange struck = bench.card.send(kSerial);
        QVERIFY2(struck.code == SCARD_S_SUCCESS, qPrintable(pcscError(struck.code)));
        QCOMPARE(struck.response, response);
        QCOMPARE(bench.card.send(kSerial).response, kUid + hex("9000"));
    }

    // A lost answer leaves SCardTransmit waiting on the reader; the card leaving ends the wait
    // without a response that could pass for a success.
    void droppedAnswerIsNoSuccess()
    {
        Bench bench;
        setUp(bench);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(bench.emulator.control("frames reset").startsWith("ok"));
        QVERIFY(bench.emulator.control("fault drop").startsWith("ok"));
        const SCARDHANDLE handle = bench.card.handle;
        const DWORD protocol = bench.card.protocol;
        auto pending =
            std::async(std::launch::async, [=] { return transmit(handle, protocol, kReadBlock4); });
        QTRY_COMPARE_WITH_TIMEOUT(bench.emulator.control("frames").section(' ', 1, 1),
                                  QStringLiteral("count=1"), kEventWaitMs);
        QVERIFY(bench.emulator.control("remove").startsWith("ok"));
        QVERIFY2(pending.wait_for(std::chrono::milliseconds(kEventWaitMs)) == std::future_status::ready,
                 "SCardTransmit still waits after the card left");
        const Exchange lost = pending.get();
        QVERIFY2(lost.code != SCARD_S_SUCCESS || !lost.response.endsWith(hex("9000")),
                 qPrintable(QString::fromLatin1(lost.response.toHex())));
    }
};

QTEST_GUILESS_MAIN(TestPcscReader)
#include "TestPcscReader.moc"
