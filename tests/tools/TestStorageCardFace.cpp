/*
 * Drives a StorageCardFace directly over an EncoderEngine, with no PC/SC daemon, and checks the
 * APDU answers a reader gives for a placed card. Each test builds a Reader, which places a factory
 * card with UID 0A0B0C0D and powers the face on. APDUs then go through execute, which returns only
 * the response bytes, or through transmit, whose Answer also carries the delay and the fault that
 * struck. Sessions replay their steps in order, because loaded keys and authentication carry from
 * one step to the next. Fault tests arm a fault through the engine's control text and read the
 * engine's frame log.
 */
#include "EncoderEngine.h"
#include "StorageCardFace.h"

#include <QTest>

namespace {

// Spaces are removed before decoding so APDUs can be written in readable groups: "FF CA 00 00 00"
// gives five bytes.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QByteArray kData = hex("00112233445566778899AABBCCDDEEFF");

// One step of a session: the APDU and the answer it must get.
struct Step
{
    QByteArray apdu;
    QByteArray answer;
};
using Session = QList<Step>;

Step step(const char* apdu, const char* answer)
{
    return {hex(apdu), hex(answer)};
}

// Loads the all-FF key into slot 0 (P2 00, Lc 06); most sessions need it before any authentication
// succeeds.
const Step kLoadTransportKey = step("FF 82 00 00 06 FFFFFFFFFFFF", "9000");

// The engine is declared before the face, so it is constructed first and face{engine} is handed a
// live engine.
struct Reader
{
    EncoderEngine engine;
    StorageCardFace face{engine};

    explicit Reader(MifareClassic::Kind kind)
    {
        engine.placeCard(MifareClassic::factory(kind, MifareClassic::Uid{0x0A, 0x0B, 0x0C, 0x0D}));
        // A face that is not powered on answers 6300 to everything, as
        // poweredOffOrEmptyReaderRefuses shows, so this must follow placeCard.
        face.powerOn();
    }
};

} // namespace

// Needed so QTest::addColumn and QFETCH can carry these types.
Q_DECLARE_METATYPE(Session)
Q_DECLARE_METATYPE(MifareClassic::Kind)

class TestStorageCardFace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The ATR a PC/SC reader reports for the card's kind, check byte included.
    void atrNamesTheCardKind()
    {
        // The 1K and 4K strings differ only in the kind byte (01 or 02) and in the last byte (6A
        // or 69).
        QCOMPARE(StorageCardFace::atrFor(MifareClassic::Kind::Classic1K),
                 hex("3B8F8001804F0CA000000306030001000000006A"));
        QCOMPARE(StorageCardFace::atrFor(MifareClassic::Kind::Classic4K),
                 hex("3B8F8001804F0CA0000003060300020000000069"));
        // An engine with no card and a face never powered on give an empty ATR.
        EncoderEngine engine;
        const StorageCardFace face(engine);
        QVERIFY(face.atr().isEmpty());
    }

    void sessions_data()
    {
        QTest::addColumn<MifareClassic::Kind>("kind");
        QTest::addColumn<Session>("session");
        const auto k1 = MifareClassic::Kind::Classic1K;
        const auto k4 = MifareClassic::Kind::Classic4K;
        // Authenticates block 04 with key type 60 (Key A) from slot 00.
        const Step auth4 = step("FF 86 00 00 05 01 00 04 60 00", "9000");
        const Step write5{hex("FF D6 00 05 10") + kData, hex("9000")};

        // Both an Le of 00 and an Le of 04 return the four-byte UID.
        QTest::newRow("card serial") << k1
                                     << Session{step("FF CA 00 00 00", "0A0B0C0D 9000"),
                                                step("FF CA 00 00 04", "0A0B0C0D 9000")};
        QTest::newRow("write and read back")
            << k1 << Session{kLoadTransportKey, auth4, write5, {hex("FF B0 00 05 10"), kData + hex("9000")}};
        QTest::newRow("nothing without authentication")
            << k1 << Session{step("FF B0 00 04 10", "6300"), {hex("FF D6 00 04 10") + kData, hex("6300")}};
        // A failed authentication with the slot-1 key leaves reads refused until auth4 succeeds
        // again; block 4 of a factory card then reads as zeros.
        QTest::newRow("wrong key halts the card until the next authentication")
            << k1
            << Session{kLoadTransportKey,
                       auth4,
                       step("FF 82 00 01 06 A0A1A2A3A4A5", "9000"),
                       step("FF 86 00 00 05 01 00 04 60 01", "6300"),
                       step("FF B0 00 04 10", "6300"),
                       auth4,
                       step("FF B0 00 04 10", "00000000000000000000000000000000 9000")};
        // Authenticating block 4 opens only its sector, so block 8 (the next sector) and block 3
        // (the sector before) are refused.
        QTest::newRow("only the sector authenticated")
            << k1
            << Session{kLoadTransportKey,
                       auth4,
                       step("FF B0 00 08 10", "6300"),
                       {hex("FF D6 00 03 10") + kData, hex("6300")},
                       step("FF B0 00 03 10", "6300")};
        // Slot 02 was never loaded, and slot 0x20 cannot even be loaded, so authenticating with
        // either is refused.
        QTest::newRow("empty or missing slot") << k1
                                               << Session{step("FF 86 00 00 05 01 00 04 60 02", "6300"),
                                                          step("FF 82 00 20 06 FFFFFFFFFFFF", "6300"),
                                                          step("FF 86 00 00 05 01 00 04 60 20", "6300")};
        // Block 0x40 (64) is the first block past the 64 blocks (0 to 63) of a 1K card.
        QTest::newRow("block beyond a 1K card")
            << k1 << Session{kLoadTransportKey, step("FF 86 00 00 05 01 00 40 60 00", "6300")};
        // Writes to block 0 are refused; its read has an empty expected answer, so only the 9000
        // status word is checked.
        QTest::newRow("manufacturer block is read-only")
            << k1
            << Session{kLoadTransportKey,
                       step("FF 86 00 00 05 01 00 00 60 00", "9000"),
                       {hex("FF D6 00 00 10") + kData, hex("6300")},
                       Step{hex("FF B0 00 00 10"), {}}};
        QTest::newRow("readable Key B grants nothing")
            << k1
            << Session{kLoadTransportKey, step("FF 86 00 00 05 01 00 04 61 00", "9000"),
                       step("FF B0 00 04 10", "6300")};
        // From block 0x80 a 4K card has 16-block sectors. Authenticating 0x9F opens 0x90 to 0x9F,
        // while 0x8F and 0xA0 fall in the neighbouring sectors.
        QTest::newRow("4K large sector") << k4
                                         << Session{kLoadTransportKey,
                                                    step("FF 86 00 00 05 01 00 9F 60 00", "9000"),
                                                    {hex("FF D6 00 90 10") + kData, hex("9000")},
                                                    {hex("FF B0 00 90 10"), kData + hex("9000")},
                                                    step("FF B0 00 8F 10", "6300"),
                                                    step("FF B0 00 A0 10", "6300")};
        // Refusals in order: missing Le 6700, class not FF 6E00, unknown INS 6D00, P1 not zero
        // 6A81, Le 0x20 6700, five-byte key 6700, authenticate version 02 6A81.
        QTest::newRow("malformed") << k1
                                   << Session{step("FF B0 00 04", "6700"),
                                              step("00 CA 00 00 00", "6E00"),
                                              step("FF 12 00 00 00", "6D00"),
                                              step("FF CA 01 00 00", "6A81"),
                                              step("FF B0 00 04 20", "6700"),
                                              step("FF 82 00 00 05 FFFFFFFFFF", "6700"),
                                              step("FF 86 00 00 05 02 00 04 60 00", "6A81")};
    }
    void sessions()
    {
        QFETCH(MifareClassic::Kind, kind);
        QFETCH(Session, session);
        Reader reader(kind);
        // One Reader serves the whole session, so each step sees the state the earlier steps left.
        for (qsizetype i = 0; i < session.size(); ++i) {
            const QByteArray answer = reader.face.execute(session[i].apdu);
            if (session[i].answer.isEmpty()) // only that the card answers
                QVERIFY2(answer.endsWith(hex("9000")), qPrintable(QString::number(i)));
            else
                QVERIFY2(answer == session[i].answer,
                         qPrintable(
                             QStringLiteral("step %1: %2").arg(i).arg(QString::fromLatin1(answer.toHex()))));
        }
    }

    void poweredOffOrEmptyReaderRefuses()
    {
        Reader reader(MifareClassic::Kind::Classic1K);
        QCOMPARE(reader.face.execute(kLoadTransportKey.apdu), hex("9000"));
        QCOMPARE(reader.face.execute(hex("FF 86 00 00 05 01 00 04 60 00")), hex("9000"));
        reader.face.powerOff();
        // Once powered off, even the serial command is refused.
        QCOMPARE(reader.face.execute(hex("FF CA 00 00 00")), hex("6300"));
        QCOMPARE(reader.face.execute(hex("FF B0 00 04 10")), hex("6300"));
        // Power on selects the card afresh: the old session is gone, the reader's keys stay.
        reader.face.powerOn();
        QCOMPARE(reader.face.execute(hex("FF B0 00 04 10")), hex("6300"));
        QCOMPARE(reader.face.execute(hex("FF 86 00 00 05 01 00 04 60 00")), hex("9000"));
        // With the card taken from the engine, a powered face still refuses.
        reader.engine.removeCard();
        QCOMPARE(reader.face.execute(hex("FF CA 00 00 00")), hex("6300"));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<int>("extraDelayMs");
        const QByteArray uid = hex("0A0B0C0D9000");
        // Only slow adds a delay to the answer; drop yields no response bytes at all.
        QTest::newRow("drop") << "drop" << QByteArray() << 0;
        QTest::newRow("garbage") << "garbage" << hex("EE") << 0;
        QTest::newRow("status") << "status 16" << hex("6310") << 0;
        QTest::newRow("slow") << "slow 40" << uid << 40;
        QTest::newRow("split") << "split" << uid << 0;
        QTest::newRow("pull-after") << "pull-after at 1" << uid << 0;
    }
    // Each APDU is a frame of the engine: the armed fault strikes the one it is armed for.
    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, response);
        QFETCH(int, extraDelayMs);
        Reader reader(MifareClassic::Kind::Classic1K);
        // Clearing the log makes the single APDU below frame number one, the frame an "at 1" fault
        // is armed for.
        reader.engine.resetFrameLog();
        QCOMPARE(reader.engine.control(QStringLiteral("fault %1").arg(fault)).left(2), QStringLiteral("ok"));
        const QByteArray serial = hex("FF CA 00 00 00");
        const StorageCardFace::Answer struck = reader.face.transmit(serial);
        QCOMPARE(struck.response, response);
        QCOMPARE(struck.delayMs, extraDelayMs);
        QCOMPARE(reader.engine.frameCount(), 1);
        QCOMPARE(reader.engine.frameLog().first().frame, serial);
        // The log keeps the card's real reply even when the fault changed the response, e.g.
        // garbage answers EE while the log holds 0A0B0C0D9000.
        QCOMPARE(reader.engine.frameLog().first().reply, hex("0A0B0C0D9000"));
        const StorageCardFace::Answer next = reader.face.transmit(serial);
        // The fault strikes once, so the next APDU carries no fault and the normal answer.
        QCOMPARE(next.fault.kind, EncoderEngine::Fault::Kind::None);
        QCOMPARE(next.response, hex("0A0B0C0D9000"));
    }

    void cardCommandsTakeTheCardLatencyAndTheSlowLine()
    {
        Reader reader(MifareClassic::Kind::Classic1K);
        reader.engine.setCardLatencyMs(3);
        reader.engine.setSlowMs(10);
        // Loading a key takes only the slow line's 10 ms; authenticate and read add the card
        // latency, giving 3 + 10 = 13.
        QCOMPARE(reader.face.transmit(kLoadTransportKey.apdu).delayMs, 10);
        QCOMPARE(reader.face.transmit(hex("FF 86 00 00 05 01 00 04 60 00")).delayMs, 13);
        QCOMPARE(reader.face.transmit(hex("FF B0 00 04 10")).delayMs, 13);
    }
};

QTEST_GUILESS_MAIN(TestStorageCardFace)
#include "TestStorageCardFace.moc"
