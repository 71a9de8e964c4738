/*
 * Drives EncoderEngine through an EmulatedStream under a virtual clock. Line writes frames,
 * advances the clock a virtual second and keeps each delivered piece with its time, so replies,
 * their timing and their splitting can be compared exactly. Tests cover the card commands step by
 * step: request, anticollision, select, key loading, authentication, read and write. They also
 * cover the rules for which sector a block belongs to and which key an automatic authentication
 * uses, and the halting of a card after a failed authentication. Further tests arm faults through
 * control lines or armFault and compare each frame with a clean run of kShortExchange. The rest
 * check the frame log, reply timing, control-language errors, dump files and the port's open and
 * close behaviour.
 */
#include "EmulatedStream.h"
#include "EncoderEngine.h"
#include "platform/Clock.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

namespace {

// The uid of every factory card Line places; anticollision replies end with these four bytes.
const MifareClassic::Uid kUid{0x0A, 0x0B, 0x0C, 0x0D};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct Delivery
{
    // The virtual time, in ms, at which readyRead saw the bytes.
    qint64 at;
    QByteArray bytes;
};

// What came back for one frame: every delivery, timed from the frame's writing.
using Outcome = QList<std::pair<qint64, QByteArray>>;

// Site keys, written into a sector's trailer by placeNumbered so that the factory key no longer
// opens it.
const QByteArray kSiteKeyA = hex("A0A1A2A3A4A5");
const QByteArray kSiteKeyB = hex("B0B1B2B3B4B5");
// Data read by A or B and written by B; Key B is not readable.
const QByteArray kSiteTrailer = kSiteKeyA + hex("78778869") + kSiteKeyB;

// The program's side of the line: writes frames, records every delivery with its time.
struct Line
{
    // Member order matters. useClock installs the virtual clock before the stream is built, and
    // the stream is destroyed first, so none of its timers outlive the clock.
    VirtualClock clock;
    ScopedClock useClock{clock};
    EmulatedStream stream;
    QList<Delivery> deliveries;

    Line()
    {
        stream.open();
        QObject::connect(&stream, &ByteStream::readyRead, [this] {
            // Each readyRead takes all bytes available, so one delivery is what the stream handed
            // over at one virtual instant.
            deliveries.append({clock.ticks(), stream.read(stream.bytesAvailable())});
        });
    }
    EncoderEngine& engine() { return stream.engine(); }
    QByteArray received() const
    {
        QByteArray all;
        for (const Delivery& d : deliveries)
            all += d.bytes;
        return all;
    }
    // Sends one frame and returns everything that came back within a second (virtual).
    QByteArray exchange(const QByteArray& frame)
    {
        // Earlier deliveries are dropped first. Advancing 1000 virtual ms is what delivers the
        // replies, and it covers the 300 ms slow fault the tests use.
        deliveries.clear();
        stream.write(frame);
        clock.advance(1000);
        return received();
    }
    QByteArray exchange(const char* frameHex) { return exchange(hex(frameHex)); }
    void place(MifareClassic::Kind kind = MifareClassic::Kind::Classic1K)
    {
        engine().placeCard(MifareClassic::factory(kind, kUid));
    }
    // Request, anticollision and select, replies checked.
    void activate()
    {
        // Only the length and status bytes are checked, so this works for 1K and 4K cards alike.
        QCOMPARE(exchange("02 02 52").left(2), hex("03 00"));
        QCOMPARE(exchange("01 03").left(2), hex("05 00"));
        QCOMPARE(exchange("01 04").left(2), hex("02 00"));
    }
    // Builds the load-key frame for Key A and six FF bytes. Sector 1 gives "09 06 60 01
    // FFFFFFFFFFFF", the frame used throughout.
    void loadFactoryKeyA(int sector) { exchange(hex("09 06 60") + char(sector) + hex("FFFFFFFFFFFF")); }
    // A card whose data blocks hold their own number, the given sectors locked with the site keys.
    void placeNumbered(MifareClassic::Kind kind, const QList<int>& siteKeyedSectors)
    {
        place(kind);
        MifareClassic& card = *engine().card();
        // Block 0 and the trailers are left alone, so data block n holds sixteen bytes of value n.
        // For example, block 24 reads back as sixteen 0x18 bytes.
        for (int block = 1; block < card.blockCount(); ++block) {
            if (!MifareClassic::isTrailer(block))
                card.setRawBlock(block, QByteArray(16, static_cast<char>(block)));
        }
        for (int sector : siteKeyedSectors)
            card.setRawBlock(MifareClassic::trailerBlockOfSector(sector), kSiteTrailer);
    }
    // Frames written one after another, a second apart: what came back for each.
    QList<Outcome> run(const QList<QByteArray>& frames)
    {
        QList<Outcome> outcomes;
        for (const QByteArray& frame : frames) {
            deliveries.clear();
            // Times are kept relative to the frame's writing, so outcomes of separate runs compare
            // equal when the timing is the same.
            const qint64 writtenAt = clock.ticks();
            stream.write(frame);
            clock.advance(1000);
            Outcome outcome;
            for (const Delivery& d : deliveries)
                outcome.append({d.at - writtenAt, d.bytes});
            outcomes.append(outcome);
        }
        return outcomes;
    }
    // Only a halted card ignores the idle request (26); any other is woken by it.
    bool halted() { return exchange("02 02 26") == hex("01 01"); }
};

// Wakes, selects and reads a 1K card, then the encoder's own commands: every kind of frame.
const QList<QByteArray> kShortExchange{
    hex("02 02 52"),       hex("01 03"),    hex("01 04"),    hex("09 06 60 01 FFFFFFFFFFFF"),
    hex("04 05 60 01 04"), hex("02 08 04"), hex("02 0B 0F"), hex("01 0E")};

// A fresh factory 1K card run through kShortExchange gives the reference each fault test compares
// against. Every frame there has exactly one delivery.
QList<Outcome> cleanShortExchange()
{
    Line line;
    line.place();
    return line.run(kShortExchange);
}

// One value for each fault kind armed in the tests. Slow250 and Status16 fix the values those
// faults are armed with.
enum class Disturbance { Drop, Split, Garbage, Slow250, Status16 };

// What a fault makes of a frame whose clean outcome is one reply.
Outcome disturbed(Disturbance kind, const Outcome& clean)
{
    // Takes the clean outcome's only delivery: its time and its bytes.
    const auto [at, reply] = clean.first();
    switch (kind) {
    case Disturbance::Drop:
        return {};
    case Disturbance::Split: {
        // The cut is at most size - 1, so the second piece is never empty. A 2-byte reply such as
        // "01 00" is cut after at most 1 byte.
        const qsizetype cut = std::min<qsizetype>(EncoderEngine::kSplitAfterBytes, reply.size() - 1);
        return {{at, reply.left(cut)}, {at + EncoderEngine::kSplitGapMs, reply.mid(cut)}};
    }
    case Disturbance::Garbage:
        // The EE byte arrives kGarbageLeadMs before the reply, and the reply itself stays on time.
        return {{at - EncoderEngine::kGarbageLeadMs, hex("EE")}, {at, reply}};
    case Disturbance::Slow250:
        return {{at + 250, reply}};
    case Disturbance::Status16:
        // Only the second byte, the status, becomes 0x10; the length and data stay as they were.
        return {{at, QByteArray(reply).replace(1, 1, hex("10"))}};
    }
    return clean;
}

} // namespace

class TestEncoderEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandReplies_data();
    void commandReplies();
    void authenticationAddressesTheSectorOfItsBlock_data();
    void authenticationAddressesTheSectorOfItsBlock();
    void readsNeedAnAuthenticatedSector();
    void reselectOrRemovalDropsAuthentication();
    void failedAuthenticationHaltsTheCard_data();
    void failedAuthenticationHaltsTheCard();
    void readableKeyBRefusesAccessWithoutHalting();
    void otherSectorsWithTheKeyThatSucceededLast();
    void otherSectorWithADifferentKeyFails();
    void otherSectorKeyChoice_data();
    void otherSectorKeyChoice();
    void recordCollectionReadsEveryDataBlockOfA4kCard();
    void issuingSequence();

    void replyTimeIsTheFloorFormula_data();
    void replyTimeIsTheFloorFormula();
    void repliesNeverOvertake();
    void frameMayArriveInPieces();
    void staleBytesAreDiscarded();

    void faultDrop();
    void faultSplit();
    void faultGarbage();
    void faultPullAfter();
    void faultStatus();
    void faultStrikesOnlyTheFrameItIsArmedFor_data();
    void faultStrikesOnlyTheFrameItIsArmedFor();
    void pullAfterTheNthFrame();
    void oneFaultArmedAtATime();
    void frameLogCountsAnOperationForAFaultToWalk();
    void frameLogKeepsTheLatestFrames();
    void slowLineDelaysEveryReply();
    void unsolicitedBytesAndReports();

    void controlLanguage_data();
    void controlLanguage();
    void faultLinesArm_data();
    void faultLinesArm();
    void saveAndPlaceDumpFile();
    void portBehaviour();
};

void TestEncoderEngine::commandReplies_data()
{
    // Each row gives the card kind ("1k", "4k" or "none"), the frames exchanged first, the frame
    // under test and its expected reply. Frames and replies start with the length of what follows:
    // "02 02 52" has two more bytes, "03 00 04 00" three. "01 00" is a bare success, and "01 01" a
    // failure.
    QTest::addColumn<QString>("card");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reply");

    const QList<QByteArray> none;
    const QList<QByteArray> active{hex("02 02 52"), hex("01 03"), hex("01 04")};
    const QList<QByteArray> authenticated =
        active + QList<QByteArray>{hex("09 06 60 01 FFFFFFFFFFFF"), hex("04 05 60 01 04")};

    QTest::newRow("request 1K") << "1k" << none << hex("02 02 52") << hex("03 00 04 00");
    QTest::newRow("request 4K") << "4k" << none << hex("02 02 52") << hex("03 00 02 00");
    QTest::newRow("request, no card") << "none" << none << hex("02 02 52") << hex("01 01");
    QTest::newRow("request, bad code") << "1k" << none << hex("02 02 53") << hex("01 01");
    QTest::newRow("anticollision") << "1k" << QList<QByteArray>{hex("02 02 52")} << hex("01 03")
                                   << hex("05 00 0A 0B 0C 0D");
    QTest::newRow("anticollision without request") << "1k" << none << hex("01 03") << hex("01 01");
    QTest::newRow("anticollision, no card") << "none" << none << hex("01 03") << hex("01 01");
    QTest::newRow("select 1K") << "1k" << QList<QByteArray>{hex("02 02 52"), hex("01 03")} << hex("01 04")
                               << hex("02 00 08");
    QTest::newRow("select 4K") << "4k" << QList<QByteArray>{hex("02 02 52"), hex("01 03")} << hex("01 04")
                               << hex("02 00 18");
    QTest::newRow("select without anticollision")
        << "1k" << QList<QByteArray>{hex("02 02 52")} << hex("01 04") << hex("01 01");
    // Loading a key needs no card; it is answered even with the field empty.
    QTest::newRow("load key") << "none" << none << hex("09 06 61 05 010203040506") << hex("01 00");
    QTest::newRow("load key, bad key type")
        << "none" << none << hex("09 06 62 05 010203040506") << hex("01 01");
    QTest::newRow("authenticate") << "1k" << active + QList<QByteArray>{hex("09 06 60 01 FFFFFFFFFFFF")}
                                  << hex("04 05 60 01 04") << hex("01 00");
    QTest::newRow("authenticate, key not loaded") << "1k" << active << hex("04 05 60 01 04") << hex("01 01");
    QTest::newRow("authenticate, key loaded for another sector")
        << "1k" << active + QList<QByteArray>{hex("09 06 60 02 FFFFFFFFFFFF")} << hex("04 05 60 01 04")
        << hex("01 01");
    QTest::newRow("authenticate, wrong key")
        << "1k" << active + QList<QByteArray>{hex("09 06 60 01 FFFFFFFFFFFE")} << hex("04 05 60 01 04")
        << hex("01 01");
    // A readable Key B still authenticates, but the two rows after this one show every read and
    // write refused after it.
    QTest::newRow("authenticate, readable Key B")
        << "1k" << active + QList<QByteArray>{hex("09 06 61 01 FFFFFFFFFFFF")} << hex("04 05 61 01 04")
        << hex("01 00");
    QTest::newRow("read after a readable Key B")
        << "1k" << active + QList<QByteArray>{hex("09 06 61 01 FFFFFFFFFFFF"), hex("04 05 61 01 04")}
        << hex("02 08 04") << hex("01 01");
    QTest::newRow("write after a readable Key B")
        << "1k" << active + QList<QByteArray>{hex("09 06 61 01 FFFFFFFFFFFF"), hex("04 05 61 01 04")}
        << hex("12 09 05 00112233445566778899AABBCCDDEEFF") << hex("01 01");
    QTest::newRow("authenticate, not selected")
        << "1k" << QList<QByteArray>{hex("02 02 52"), hex("01 03"), hex("09 06 60 01 FFFFFFFFFFFF")}
        << hex("04 05 60 01 04") << hex("01 01");
    // Sector 0x20 (32) and block 0x80 lie beyond a 1K card, so authentication is refused.
    QTest::newRow("authenticate, sector beyond 1K")
        << "1k" << active + QList<QByteArray>{hex("09 06 60 20 FFFFFFFFFFFF")} << hex("04 05 60 20 80")
        << hex("01 01");
    QTest::newRow("read data block") << "1k" << authenticated << hex("02 08 05")
                                     << hex("11 00") + QByteArray(16, '\0');
    QTest::newRow("read trailer") << "1k" << authenticated << hex("02 08 07")
                                  << hex("11 00 000000000000 FF078069 FFFFFFFFFFFF");
    QTest::newRow("read, no authentication") << "1k" << active << hex("02 08 04") << hex("01 01");
    // A 1K card has blocks 0 to 63, so block 0x40 (64) is beyond it.
    QTest::newRow("read beyond the card") << "1k" << authenticated << hex("02 08 40") << hex("01 01");
    QTest::newRow("write") << "1k" << authenticated << hex("12 09 05 00112233445566778899AABBCCDDEEFF")
                           << hex("01 00");
    QTest::newRow("write, no authentication")
        << "1k" << active << hex("12 09 05 00112233445566778899AABBCCDDEEFF") << hex("01 01");
    // Block 0 cannot be written, even with its sector authenticated.
    QTest::newRow("write manufacturer block")
        << "1k" << active + QList<QByteArray>{hex("09 06 60 00 FFFFFFFFFFFF"), hex("04 05 60 00 00")}
        << hex("12 09 00 00112233445566778899AABBCCDDEEFF") << hex("01 01");
    // Length 0x11 is one byte short of the 0x12 a write needs (command, block and 16 data bytes),
    // so the write is refused.
    QTest::newRow("write, short frame")
        << "1k" << authenticated << hex("11 09 05 00112233445566778899AABBCCDDEE") << hex("01 01");
    QTest::newRow("beep") << "none" << none << hex("02 0B 0F") << hex("01 00");
    // Without an ident set, identification answers 00 00.
    QTest::newRow("identification") << "none" << none << hex("01 0E") << hex("03 00 00 00");
    QTest::newRow("unknown command") << "1k" << none << hex("01 07") << hex("01 01");
    QTest::newRow("empty frame") << "1k" << none << hex("00") << hex("01 01");
    // A length byte that does not fit the command is refused, even with a card present.
    QTest::newRow("request with an extra byte") << "1k" << none << hex("03 02 52 00") << hex("01 01");
}

void TestEncoderEngine::commandReplies()
{
    QFETCH(QString, card);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    Line line;
    if (card != u"none")
        line.place(card == u"1k" ? MifareClassic::Kind::Classic1K : MifareClassic::Kind::Classic4K);
    for (const QByteArray& step : before)
        line.exchange(step);
    QCOMPARE(line.exchange(frame).toHex(' '), reply.toHex(' '));
}

void TestEncoderEngine::authenticationAddressesTheSectorOfItsBlock_data()
{
    // The sector byte of a frame picks which loaded key is used; the block byte picks the sector
    // that is authenticated.
    QTest::addColumn<MifareClassic::Kind>("kind");
    QTest::addColumn<QList<int>>("siteKeyedSectors");
    QTest::addColumn<QByteArray>("loadKey");
    QTest::addColumn<QByteArray>("authentication");
    QTest::addColumn<std::optional<int>>("authenticatedSector");
    QTest::addColumn<bool>("halted");
    const auto k1 = MifareClassic::Kind::Classic1K;
    const auto k4 = MifareClassic::Kind::Classic4K;
    const QList<int> factory;
    const std::optional<int> refused;
    const auto row = [](const char* name, MifareClassic::Kind kind, const QList<int>& siteKeyed,
                        const char* load, const char* authentication, std::optional<int> sector,
                        bool halted) {
        QTest::newRow(name) << kind << siteKeyed << hex(load) << hex(authentication) << sector << halted;
    };
    const char* factoryA1 = "09 06 60 01 FFFFFFFFFFFF";
    row("1K sector 1, block 4", k1, factory, factoryA1, "04 05 60 01 04", 1, false);
    row("1K sector 1, its trailer", k1, factory, factoryA1, "04 05 60 01 07", 1, false);
    // Block 0x0C (12) lies in sector 12 / 4 = 3, so the key loaded under sector byte 1
    // authenticates sector 3.
    row("1K key of sector 1, block of sector 3", k1, factory, factoryA1, "04 05 60 01 0C", 3, false);
    row("1K sector 15, last block", k1, factory, "09 06 60 0F FFFFFFFFFFFF", "04 05 60 0F 3F", 15, false);
    row("1K block 0x40 beyond the card", k1, factory, "09 06 60 10 FFFFFFFFFFFF", "04 05 60 10 40", refused,
        false);
    // A key missing for the sector byte, a key type mismatch, or a block beyond the card is
    // refused without halting the card. Only a wrong key halts it.
    row("1K no key loaded for the sector byte", k1, factory, factoryA1, "04 05 60 02 08", refused, false);
    row("1K Key A loaded, Key B asked", k1, factory, factoryA1, "04 05 61 01 04", refused, false);
    row("1K wrong key", k1, factory, "09 06 60 01 FFFFFFFFFFFE", "04 05 60 01 04", refused, true);
    // A 4K card has sectors of 4 blocks up to block 0x7F, so block 0x7C (124) is in sector 31.
    // From block 0x80 sectors have 16 blocks: 0x84 is in 32 + (0x84 - 0x80) / 16 = 32, 0x90 in 33
    // and 0xFF in 39.
    row("4K sector 31, block 0x7C", k4, factory, "09 06 60 1F FFFFFFFFFFFF", "04 05 60 1F 7C", 31, false);
    row("4K sector 32, block 0x80", k4, factory, "09 06 60 20 FFFFFFFFFFFF", "04 05 60 20 80", 32, false);
    row("4K sector byte 33, block 0x84 is in sector 32", k4, factory, "09 06 60 21 FFFFFFFFFFFF",
        "04 05 60 21 84", 32, false);
    row("4K sector 33, block 0x90", k4, factory, "09 06 60 21 FFFFFFFFFFFF", "04 05 60 21 90", 33, false);
    row("4K sector 33, trailer 0x9F", k4, factory, "09 06 60 21 FFFFFFFFFFFF", "04 05 60 21 9F", 33, false);
    row("4K sector 39, block 0xFF", k4, factory, "09 06 60 27 FFFFFFFFFFFF", "04 05 60 27 FF", 39, false);
    // The site key opens sector 33, but block 0x84 lies in sector 32, which still has factory
    // keys. This counts as a wrong key and halts the card; the next row's block 0x90 succeeds with
    // the same key.
    row("4K key of locked sector 33, block 0x84 of sector 32", k4, {33}, "09 06 60 21 A0A1A2A3A4A5",
        "04 05 60 21 84", refused, true);
    row("4K key of locked sector 33, block 0x90", k4, {33}, "09 06 60 21 A0A1A2A3A4A5", "04 05 60 21 90", 33,
        false);
}

void TestEncoderEngine::authenticationAddressesTheSectorOfItsBlock()
{
    QFETCH(MifareClassic::Kind, kind);
    QFETCH(QList<int>, siteKeyedSectors);
    QFETCH(QByteArray, loadKey);
    QFETCH(QByteArray, authentication);
    QFETCH(std::optional<int>, authenticatedSector);
    QFETCH(bool, halted);
    Line line;
    line.placeNumbered(kind, siteKeyedSectors);
    // The key is loaded before activation, which also shows that loading keys does not depend on
    // the card's state.
    QCOMPARE(line.exchange(loadKey), hex("01 00"));
    line.activate();
    QCOMPARE(line.exchange(authentication), authenticatedSector ? hex("01 00") : hex("01 01"));
    // authenticatedSector is empty after a refusal and names the block's sector after a success.
    QCOMPARE(line.engine().card()->authenticatedSector(), authenticatedSector);
    QCOMPARE(line.halted(), halted);
}

void TestEncoderEngine::readsNeedAnAuthenticatedSector()
{
    Line line;
    line.place();
    line.loadFactoryKeyA(1);
    // A read before any activation fails, and so does a read after activation but before
    // authentication.
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    line.activate();
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 04").left(2), hex("11 00"));
}

void TestEncoderEngine::reselectOrRemovalDropsAuthentication()
{
    Line line;
    line.place();
    line.loadFactoryKeyA(1);
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    // Selecting again, with nothing else, drops the authentication, so the read after it fails.
    QCOMPARE(line.exchange("01 04"), hex("02 00 08"));
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));

    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    // Removing the card also drops the authentication; placing it again needs a fresh request,
    // anticollision and select.
    QCOMPARE(line.engine().control("remove"), QStringLiteral("ok"));
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    line.place();
    // The card came back: it must be woken and selected again.
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 01"));
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
}

void TestEncoderEngine::failedAuthenticationHaltsTheCard_data()
{
    // Each row supplies sector 2's trailer, block 11 (sector 2 is blocks 8 to 11), the frames sent
    // after activation, and the frame that must fail.
    QTest::addColumn<QByteArray>("sector2Trailer");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("failing");
    const QByteArray factory = hex("FFFFFFFFFFFF FF078069 FFFFFFFFFFFF");
    const QList<QByteArray> authenticated{hex("04 05 60 01 04")};
    QTest::newRow("wrong key") << factory << QList<QByteArray>{hex("09 06 60 02 FFFFFFFFFFFE")}
                               << hex("04 05 60 02 08");
    QTest::newRow("sector with inconsistent access bits")
        << hex("FFFFFFFFFFFF FF078169 FFFFFFFFFFFF") << QList<QByteArray>{hex("09 06 60 02 FFFFFFFFFFFF")}
        << hex("04 05 60 02 08");
    // After authenticating sector 1, reading block 8 makes an automatic authentication of sector
    // 2, whose site keys the factory key does not open.
    QTest::newRow("read in another sector, its keys differ")
        << kSiteTrailer << authenticated << hex("02 08 08");
    QTest::newRow("write in another sector, its keys differ")
        << kSiteTrailer << authenticated << hex("12 09 09 00112233445566778899AABBCCDDEEFF");
}

void TestEncoderEngine::failedAuthenticationHaltsTheCard()
{
    QFETCH(QByteArray, sector2Trailer);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, failing);
    Line line;
    line.place();
    line.engine().card()->setRawBlock(11, sector2Trailer);
    line.loadFactoryKeyA(1);
    line.activate();
    for (const QByteArray& step : before)
        line.exchange(step);
    QCOMPARE(line.exchange(failing), hex("01 01"));

    // Halted: nothing but a wake-up request gets an answer from the card.
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    QCOMPARE(line.exchange("12 09 05 00112233445566778899AABBCCDDEEFF"), hex("01 01"));
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 01"));
    QCOMPARE(line.exchange("01 03"), hex("01 01"));
    QCOMPARE(line.exchange("01 04"), hex("01 01"));
    QCOMPARE(line.exchange("02 02 26"), hex("01 01"));
    // Neither the write to block 5 made while halted nor the row's write to block 9 changed the
    // card.
    QCOMPARE(line.engine().card()->rawBlock(5), QByteArray(16, '\0'));
    QCOMPARE(line.engine().card()->rawBlock(9), QByteArray(16, '\0'));

    // Only the wake-up request 52 is answered. After it, a full activation and authentication work
    // again with the same key.
    QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
    QCOMPARE(line.exchange("01 03"), hex("05 00 0A 0B 0C 0D"));
    QCOMPARE(line.exchange("01 04"), hex("02 00 08"));
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 04"), hex("11 00") + QByteArray(16, '\0'));
}

void TestEncoderEngine::readableKeyBRefusesAccessWithoutHalting()
{
    // Factory trailers (001) make Key B readable everywhere.
    Line line;
    line.place();
    const QByteArray before = line.engine().card()->dump();
    line.loadFactoryKeyA(1);
    line.exchange("09 06 61 01 FFFFFFFFFFFF");
    line.activate();
    QCOMPARE(line.exchange("04 05 61 01 04"), hex("01 00"));
    // Reads and writes are refused in the authenticated sector, in its trailer, and in block 8 of
    // sector 2.
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    QCOMPARE(line.exchange("02 08 07"), hex("01 01"));
    QCOMPARE(line.exchange("12 09 05 00112233445566778899AABBCCDDEEFF"), hex("01 01"));
    QCOMPARE(line.exchange("02 08 08"), hex("01 01"));
    // The card's whole image is unchanged by the refused frames.
    QCOMPARE(line.engine().card()->dump(), before);
    // No failure of the card: Key A authenticates without a new selection.
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 04"), hex("11 00") + QByteArray(16, '\0'));
}

void TestEncoderEngine::otherSectorsWithTheKeyThatSucceededLast()
{
    Line line;
    line.place();
    // Block 24, the first of sector 6, is filled with 0x66 so a successful read cannot be mistaken
    // for factory zeros.
    line.engine().card()->setRawBlock(24, QByteArray(16, '\x66'));
    line.loadFactoryKeyA(1);
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    // No key was loaded for sector 6: the encoder reuses the one that opened sector 1.
    QCOMPARE(line.exchange("02 08 18"), hex("11 00") + QByteArray(16, '\x66'));
    // Block 25, also in sector 6, is writable through the same reused key.
    QCOMPARE(line.exchange("12 09 19 00112233445566778899AABBCCDDEEFF"), hex("01 00"));
    QCOMPARE(line.engine().card()->rawBlock(25), hex("00112233445566778899AABBCCDDEEFF"));
    // The automatic authentication moves the authenticated sector to 6.
    QCOMPARE(line.engine().card()->authenticatedSector(), std::optional(6));
    // And back into the sector it first authenticated.
    QCOMPARE(line.exchange("02 08 04"), hex("11 00") + QByteArray(16, '\0'));
}

void TestEncoderEngine::otherSectorWithADifferentKeyFails()
{
    Line line;
    line.place();
    // Block 27 is sector 6's trailer, given keys other than the factory one used for sector 1.
    line.engine().card()->setRawBlock(27, hex("A0A1A2A3A4A5 FF078069 B0B1B2B3B4B5"));
    line.loadFactoryKeyA(1);
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 18"), hex("01 01"));
    QCOMPARE(line.exchange("12 09 18 00112233445566778899AABBCCDDEEFF"), hex("01 01"));
    // The refused write left block 24 as it was.
    QCOMPARE(line.engine().card()->rawBlock(24), QByteArray(16, '\0'));
    // The failed attempt halted the card: the first sector is closed too until a new selection.
    QCOMPARE(line.exchange("02 08 04"), hex("01 01"));
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 04"), hex("11 00") + QByteArray(16, '\0'));
}

void TestEncoderEngine::otherSectorKeyChoice_data()
{
    // Each row gives the card kind, the sectors with site keys, the frames sent after activation,
    // the reply to the last frame, and whether the card ends halted.
    QTest::addColumn<MifareClassic::Kind>("kind");
    QTest::addColumn<QList<int>>("siteKeyedSectors");
    QTest::addColumn<QList<QByteArray>>("steps");
    QTest::addColumn<QByteArray>("lastReply");
    QTest::addColumn<bool>("halted");
    const auto k1 = MifareClassic::Kind::Classic1K;
    const QByteArray loadFactoryA1 = hex("09 06 60 01 FFFFFFFFFFFF");
    const QByteArray loadSiteA6 = hex("09 06 60 06") + kSiteKeyA;
    const QByteArray loadSiteB1 = hex("09 06 61 01") + kSiteKeyB;
    const QByteArray authenticateA1 = hex("04 05 60 01 04");
    const QByteArray authenticateB1 = hex("04 05 61 01 04");
    const QByteArray readBlock24 = hex("02 08 18");
    const QByteArray block24 = hex("11 00") + QByteArray(16, char(24));
    const QByteArray failed = hex("01 01");

    QTest::newRow("no key loaded: the key value that succeeded last")
        << k1 << QList<int>{} << QList<QByteArray>{loadFactoryA1, authenticateA1, readBlock24} << block24
        << false;
    // Sector 6 has site keys and no key was loaded for it, so the reused factory key fails and
    // halts the card.
    QTest::newRow("no key loaded, the sector has other keys")
        << k1 << QList<int>{6} << QList<QByteArray>{loadFactoryA1, authenticateA1, readBlock24} << failed
        << true;
    // The site key loaded for sector 6 is used there, although sector 1 was opened with the
    // factory key.
    QTest::newRow("the key loaded for the sector")
        << k1 << QList<int>{6} << QList<QByteArray>{loadFactoryA1, loadSiteA6, authenticateA1, readBlock24}
        << block24 << false;
    // A key loaded for the sector is used even when it is wrong; the key that worked last is not
    // tried after it.
    QTest::newRow("a wrong key loaded for the sector: no fallback")
        << k1 << QList<int>{} << QList<QByteArray>{loadFactoryA1, loadSiteA6, authenticateA1, readBlock24}
        << failed << true;
    // Block 24 opened sector 6 with its loaded site key. Block 28 of sector 7 has no loaded key,
    // so the site key that succeeded last is reused and opens it.
    QTest::newRow("an automatic authentication is the last that succeeded")
        << k1 << QList<int>{6, 7}
        << QList<QByteArray>{loadFactoryA1, loadSiteA6, authenticateA1, readBlock24, hex("02 08 1C")}
        << hex("11 00") + QByteArray(16, char(28)) << false;
    // Sector 1 was opened with the site Key B, and sector 6 has no loaded key. The value and the
    // type of the Key B that succeeded are reused.
    QTest::newRow("fallback with the key type that succeeded last")
        << k1 << QList<int>{1, 6} << QList<QByteArray>{loadSiteB1, authenticateB1, readBlock24} << block24
        << false;
    // Key A loaded for sector 6 is wrong; the encoder must take Key B, which succeeded last.
    QTest::newRow("loaded key of the type that succeeded last, write")
        << k1 << QList<int>{1, 6}
        << QList<QByteArray>{loadSiteB1,
                             hex("09 06 60 06 FFFFFFFFFFFF"),
                             hex("09 06 61 06") + kSiteKeyB,
                             authenticateB1,
                             hex("12 09 19 00112233445566778899AABBCCDDEEFF"),
                             hex("02 08 19")}
        << hex("11 00 00112233445566778899AABBCCDDEEFF") << false;
    // Block 0xA3 (163) lies in sector 32 + (163 - 128) / 16 = 34, whose site Key A was loaded for
    // it.
    QTest::newRow("4K large sector with the key loaded for it")
        << MifareClassic::Kind::Classic4K << QList<int>{34}
        << QList<QByteArray>{loadFactoryA1, hex("09 06 60 22") + kSiteKeyA, authenticateA1, hex("02 08 A3")}
        << hex("11 00") + QByteArray(16, char(0xA3)) << false;
}

void TestEncoderEngine::otherSectorKeyChoice()
{
    QFETCH(MifareClassic::Kind, kind);
    QFETCH(QList<int>, siteKeyedSectors);
    QFETCH(QList<QByteArray>, steps);
    QFETCH(QByteArray, lastReply);
    QFETCH(bool, halted);
    Line line;
    line.placeNumbered(kind, siteKeyedSectors);
    line.activate();
    QByteArray reply;
    for (const QByteArray& step : steps)
        reply = line.exchange(step);
    QCOMPARE(reply.toHex(' '), lastReply.toHex(' '));
    // The card must be halted exactly when the row says so, whatever the last reply.
    QCOMPARE(line.halted(), halted);
}

void TestEncoderEngine::recordCollectionReadsEveryDataBlockOfA4kCard()
{
    Line line;
    line.place(MifareClassic::Kind::Classic4K);
    MifareClassic& card = *line.engine().card();
    // Blocks above 127 wrap when cast to char, the same way on both sides of the comparison.
    for (int block = 1; block < 256; ++block) {
        if (!MifareClassic::isTrailer(block))
            card.setRawBlock(block, QByteArray(16, static_cast<char>(block)));
    }
    line.loadFactoryKeyA(1);
    line.activate();
    // One authentication on sector 1 is enough. Every other data block is reached through the
    // reused factory key, because every sector keeps factory trailers.
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    for (int block = 1; block < 256; ++block) {
        if (MifareClassic::isTrailer(block))
            continue;
        QCOMPARE(line.exchange(hex("02 08") + char(block)),
                 hex("11 00") + QByteArray(16, static_cast<char>(block)));
    }
}

void TestEncoderEngine::issuingSequence()
{
    // Initialise a card sector with the factory Key A, then use it with the new keys.
    Line line;
    line.place();
    line.loadFactoryKeyA(1);
    line.activate();
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    // Block 5 is filled with FF while the factory trailer still lets Key A write it.
    QCOMPARE(line.exchange("12 09 05 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), hex("01 00"));
    // Sector 1's trailer gets the access bits of kSiteTrailer and the new Key B A1..A6, while Key
    // A stays the factory one.
    QCOMPARE(line.exchange("12 09 07 FFFFFFFFFFFF 78778869 A1A2A3A4A5A6"), hex("01 00"));
    line.exchange("09 06 61 01 A1A2A3A4A5A6");
    line.activate();
    QCOMPARE(line.exchange("04 05 61 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("12 09 06 00112233445566778899AABBCCDDEEFF"), hex("01 00"));
    // Read back, the trailer shows zeros in both key fields and the access bits as written.
    QCOMPARE(line.exchange("02 08 07"), hex("11 00 000000000000 78778869 000000000000"));
    // Key A may read but no longer write the data blocks.
    QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("02 08 06"), hex("11 00 00112233445566778899AABBCCDDEEFF"));
    QCOMPARE(line.exchange("12 09 06 FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), hex("01 01"));
    // A trailer whose access bits contradict their inverted copy is refused.
    QCOMPARE(line.exchange("04 05 61 01 04"), hex("01 00"));
    QCOMPARE(line.exchange("12 09 07 FFFFFFFFFFFF 78778969 A1A2A3A4A5A6"), hex("01 01"));
}

void TestEncoderEngine::replyTimeIsTheFloorFormula_data()
{
    // Each row gives the frames sent first, the timed frame, the length of its reply and the card
    // latency fed into the formula.
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("replyBytes");
    QTest::addColumn<int>("latency");
    const QList<QByteArray> authenticated{hex("02 02 52"), hex("01 03"), hex("01 04"),
                                          hex("09 06 60 01 FFFFFFFFFFFF"), hex("04 05 60 01 04")};
    QTest::newRow("request") << QList<QByteArray>{} << hex("02 02 52") << 4 << 3;
    QTest::newRow("read") << authenticated << hex("02 08 04") << 18 << 3;
    QTest::newRow("write") << authenticated << hex("12 09 04 00112233445566778899AABBCCDDEEFF") << 2 << 3;
    QTest::newRow("failed read") << QList<QByteArray>{} << hex("02 08 04") << 2 << 3;
    QTest::newRow("load key") << QList<QByteArray>{} << hex("09 06 60 01 FFFFFFFFFFFF") << 2 << 0;
    QTest::newRow("identification") << QList<QByteArray>{} << hex("01 0E") << 4 << 0;
    QTest::newRow("read, slow card") << authenticated << hex("02 08 04") << 18 << 25;
}

void TestEncoderEngine::replyTimeIsTheFloorFormula()
{
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, frame);
    QFETCH(int, replyBytes);
    QFETCH(int, latency);
    Line line;
    line.place();
    // The latency is set only when it differs from the engine's default, so the other rows check
    // the default as it stands.
    if (latency != EncoderEngine::kDefaultCardLatencyMs)
        QCOMPARE(line.engine().control(QStringLiteral("latency %1").arg(latency)), QStringLiteral("ok"));
    for (const QByteArray& step : before)
        line.exchange(step);
    line.deliveries.clear();
    const qint64 writtenAt = line.clock.ticks();
    line.stream.write(frame);
    line.clock.advance(1000);
    QCOMPARE(line.deliveries.size(), 1);
    QCOMPARE(line.deliveries[0].bytes.size(), replyBytes);
    const double floor = EncoderEngine::replyFloorMs(static_cast<int>(frame.size()), replyBytes, latency);
    // The delivery time is the formula's floor rounded up to a whole ms; for example, a floor of
    // 7.3 ms gives a delivery after 8 ms.
    QCOMPARE(line.deliveries[0].at - writtenAt, static_cast<qint64>(std::ceil(floor)));
}

void TestEncoderEngine::repliesNeverOvertake()
{
    Line line;
    line.place();
    // A slow read followed at once by a fast identification: answers come in order.
    line.engine().setCardLatencyMs(40);
    line.stream.write(hex("02 02 52"));
    line.stream.write(hex("01 0E"));
    line.clock.advance(1000);
    // The slow request's reply still comes first.
    QCOMPARE(line.received(), hex("03 00 04 00 03 00 00 00"));

    // Nor does a reply overtake one held back by a slow fault.
    line.deliveries.clear();
    // The slow fault holds back the identification's reply by 300 ms; the beep's reply must wait
    // behind it.
    line.engine().control("fault slow 300");
    line.stream.write(hex("01 0E"));
    line.stream.write(hex("02 0B 0F"));
    line.clock.advance(1000);
    QCOMPARE(line.deliveries.size(), 2);
    QCOMPARE(line.deliveries[0].bytes, hex("03 00 00 00"));
    QCOMPARE(line.deliveries[1].bytes, hex("01 00"));
    QVERIFY(line.deliveries[1].at >= line.deliveries[0].at);
}

void TestEncoderEngine::frameMayArriveInPieces()
{
    Line line;
    line.place();
    // The request arrives a byte at a time, 30 ms apart; the engine keeps the partial frame and
    // answers once "52" completes it.
    line.stream.write(hex("02"));
    line.clock.advance(30);
    line.stream.write(hex("02"));
    line.clock.advance(30);
    QCOMPARE(line.exchange("52"), hex("03 00 04 00"));
}

void TestEncoderEngine::staleBytesAreDiscarded()
{
    Line line;
    line.place();
    line.stream.write(hex("02 02"));
    // The two bytes wait one ms longer than the inter-byte timeout and are discarded. Only then
    // does the following complete frame get parsed on its own rather than appended to them.
    line.clock.advance(EncoderEngine::kInterByteTimeoutMs + 1);
    QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
}

void TestEncoderEngine::faultDrop()
{
    Line line;
    line.place();
    QCOMPARE(line.engine().control("fault drop"), QStringLiteral("ok"));
    // The dropped reply leaves no delivery at all.
    QCOMPARE(line.exchange("02 02 52"), QByteArray());
    // The card still heard the request; only the answer was lost.
    QCOMPARE(line.exchange("01 03"), hex("05 00 0A 0B 0C 0D"));
}

void TestEncoderEngine::faultSplit()
{
    Line line;
    line.place();
    line.exchange("02 02 52");
    // The split fault strikes the anticollision reply, which then comes as "05 00" and the
    // remaining four bytes.
    line.engine().control("fault split");
    QCOMPARE(line.exchange("01 03"), hex("05 00 0A 0B 0C 0D"));
    QCOMPARE(line.deliveries.size(), 2);
    QCOMPARE(line.deliveries[0].bytes, hex("05 00"));
    QCOMPARE(line.deliveries[1].at - line.deliveries[0].at, EncoderEngine::kSplitGapMs);
    // The next frame is answered whole again in a single delivery.
    QCOMPARE(line.exchange("01 04").size(), 3);
    QCOMPARE(line.deliveries.size(), 1);
}

void TestEncoderEngine::faultGarbage()
{
    Line line;
    // No card is placed: the beep is the encoder's own command and is answered without one.
    line.engine().control("fault garbage");
    QCOMPARE(line.exchange("02 0B 0F"), hex("EE 01 00"));
    QCOMPARE(line.deliveries.size(), 2);
    QCOMPARE(line.deliveries[1].at - line.deliveries[0].at, EncoderEngine::kGarbageLeadMs);
    QCOMPARE(line.exchange("02 0B 0F"), hex("01 00"));
}

void TestEncoderEngine::faultPullAfter()
{
    Line line;
    line.place();
    // The first two replies come normally; after them the card is gone, so the select fails and
    // status reports no card.
    QCOMPARE(line.engine().control("fault pull-after 2"), QStringLiteral("ok"));
    QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
    QCOMPARE(line.exchange("01 03"), hex("05 00 0A 0B 0C 0D"));
    QCOMPARE(line.exchange("01 04"), hex("01 01"));
    QCOMPARE(line.engine().control("status"), QStringLiteral("ok none"));
}

void TestEncoderEngine::faultStatus()
{
    Line line;
    line.place();
    line.engine().control("fault status 16");
    // The status fault changes the next reply only, here the beep's; the request after it is
    // answered normally.
    QCOMPARE(line.exchange("02 0B 0F"), hex("01 10"));
    QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
}

void TestEncoderEngine::faultStrikesOnlyTheFrameItIsArmedFor_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Disturbance>("disturbance");
    QTest::newRow("drop") << "fault drop" << Disturbance::Drop;
    QTest::newRow("split") << "fault split" << Disturbance::Split;
    QTest::newRow("garbage") << "fault garbage" << Disturbance::Garbage;
    QTest::newRow("slow") << "fault slow 250" << Disturbance::Slow250;
    QTest::newRow("status") << "fault status 16" << Disturbance::Status16;
}

void TestEncoderEngine::faultStrikesOnlyTheFrameItIsArmedFor()
{
    QFETCH(QString, fault);
    QFETCH(Disturbance, disturbance);
    // The clean reference is taken once. Each n from 1 to 8 then arms the fault at frame n on a
    // fresh line and runs the same frames.
    const QList<Outcome> clean = cleanShortExchange();
    for (int n = 1; n <= kShortExchange.size(); ++n) {
        Line line;
        line.place();
        QCOMPARE(line.engine().control(QStringLiteral("%1 at %2").arg(fault).arg(n)), QStringLiteral("ok"));
        const QList<Outcome> outcomes = line.run(kShortExchange);
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const bool struck = i == n - 1;
            QVERIFY2(outcomes[i] == (struck ? disturbed(disturbance, clean[i]) : clean[i]),
                     qPrintable(QStringLiteral("armed at %1, frame %2").arg(n).arg(i + 1)));
        }
        // A fault that has struck is no longer armed.
        QVERIFY(!line.engine().armedFault());
        if (n == 1) {
            // Without "at" a fault strikes the next frame.
            Line plain;
            plain.place();
            QCOMPARE(plain.engine().control(fault), QStringLiteral("ok"));
            QCOMPARE(plain.run(kShortExchange), outcomes);
        }
    }
}

void TestEncoderEngine::pullAfterTheNthFrame()
{
    const QList<Outcome> clean = cleanShortExchange();
    for (int n = 1; n <= kShortExchange.size(); ++n) {
        Line line;
        line.place();
        QCOMPARE(line.engine().control(QStringLiteral("fault pull-after at %1").arg(n)),
                 QStringLiteral("ok"));
        const QList<Outcome> outcomes = line.run(kShortExchange);
        QCOMPARE(line.engine().control("status"), QStringLiteral("ok none"));
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const QString where = QStringLiteral("pulled after %1, frame %2").arg(n).arg(i + 1);
            // The first n replies come as in the clean run, including the n-th frame's own reply.
            if (i < n) {
                QVERIFY2(outcomes[i] == clean[i], qPrintable(where)); // the N-th reply still comes
                continue;
            }
            // The encoder still answers for itself; the card answers nothing.
            const bool forTheCard = EncoderEngine::touchesCard(static_cast<quint8>(kShortExchange[i][1]));
            QVERIFY2(outcomes[i].size() == 1, qPrintable(where));
            QCOMPARE(outcomes[i].first().second, forTheCard ? hex("01 01") : clean[i].first().second);
        }
        Line counted;
        counted.place();
        // The count form "pull-after N" must behave exactly like "pull-after at N".
        QCOMPARE(counted.engine().control(QStringLiteral("fault pull-after %1").arg(n)),
                 QStringLiteral("ok"));
        QCOMPARE(counted.run(kShortExchange), outcomes);
    }
    // 0 pulls the card at once, and like any fault takes the place of the one armed before.
    Line line;
    line.place();
    line.engine().control("fault drop");
    // Pulling after 0 frames removes the card at once, and replaces the drop fault armed before
    // it.
    QCOMPARE(line.engine().control("fault pull-after 0"), QStringLiteral("ok"));
    QCOMPARE(line.engine().control("status"), QStringLiteral("ok none"));
    QVERIFY(!line.engine().armedFault());
}

void TestEncoderEngine::oneFaultArmedAtATime()
{
    const QList<Outcome> clean = cleanShortExchange();
    Line line;
    line.place();
    // Arming again replaces the fault armed before, so the drop at 3 never strikes; only frame 2
    // gets garbage.
    line.engine().control("fault drop at 3");
    line.engine().control("fault garbage at 2");
    QList<Outcome> expected = clean;
    expected[1] = disturbed(Disturbance::Garbage, clean[1]);
    QCOMPARE(line.run(kShortExchange), expected);

    Line disarmed;
    disarmed.place();
    disarmed.engine().control("fault status 16 at 2");
    // "fault none" disarms the pending status fault, and the run matches the clean one.
    QCOMPARE(disarmed.engine().control("fault none"), QStringLiteral("ok"));
    QVERIFY(!disarmed.engine().armedFault());
    QCOMPARE(disarmed.run(kShortExchange), clean);
}

void TestEncoderEngine::frameLogCountsAnOperationForAFaultToWalk()
{
    Line counting;
    counting.place();
    // One identification is made before the reset, so the reset has a frame to clear.
    counting.exchange("01 0E");
    counting.engine().resetFrameLog();
    QCOMPARE(counting.engine().frameCount(), 0);
    const QList<Outcome> clean = counting.run(kShortExchange);
    const int frames = counting.engine().frameCount();
    QCOMPARE(frames, kShortExchange.size());
    const QList<EncoderEngine::FrameRecord> log = counting.engine().frameLog();
    QCOMPARE(log.size(), frames);
    for (int i = 0; i < frames; ++i) {
        QCOMPARE(log[i].frame, kShortExchange[i]);
        QCOMPARE(log[i].reply, clean[i].first().second);
        QCOMPARE(log[i].fault, EncoderEngine::Fault::Kind::None);
    }

    using Kind = EncoderEngine::Fault::Kind;
    for (int k = 1; k <= frames; ++k) {
        Line line;
        line.place();
        // armFault sets the frame directly. A drop takes no value, so 0 is passed.
        line.engine().armFault({Kind::Drop, 0}, k);
        QCOMPARE(line.engine().armedFault()->framesAhead, k);
        const QList<Outcome> outcomes = line.run(kShortExchange);
        const QList<EncoderEngine::FrameRecord> struck = line.engine().frameLog();
        for (int i = 0; i < frames; ++i) {
            QCOMPARE(struck[i].fault, i == k - 1 ? Kind::Drop : Kind::None);
            QCOMPARE(struck[i].reply, clean[i].first().second); // the encoder made its reply all the same
            QCOMPARE(outcomes[i].isEmpty(), i == k - 1);
        }
    }
}

void TestEncoderEngine::frameLogKeepsTheLatestFrames()
{
    EncoderEngine engine;
    const int extra = 5;
    // Frames go straight to receive with time i, with no stream or card. The beep's varying third
    // byte makes each frame different, so the oldest one kept can be told apart.
    for (int i = 0; i < EncoderEngine::kFrameLogCapacity + extra; ++i)
        engine.receive(hex("02 0B") + char(i % 256), i);
    QCOMPARE(engine.frameCount(), EncoderEngine::kFrameLogCapacity + extra);
    const QList<EncoderEngine::FrameRecord> log = engine.frameLog();
    QCOMPARE(log.size(), EncoderEngine::kFrameLogCapacity);
    // After capacity + 5 frames, the first five are gone, so the oldest frame kept is the one
    // numbered 5.
    QCOMPARE(log.first().frame, hex("02 0B") + char(extra));
    QCOMPARE(log.last().reply, hex("01 00"));
    engine.resetFrameLog();
    // The reset clears both the running count and the log.
    QCOMPARE(engine.frameCount(), 0);
    QVERIFY(engine.frameLog().isEmpty());
}

void TestEncoderEngine::slowLineDelaysEveryReply()
{
    const QList<Outcome> clean = cleanShortExchange();
    const auto shifted = [](Outcome outcome, qint64 ms) {
        for (auto& delivery : outcome)
            delivery.first += ms;
        return outcome;
    };
    Line line;
    line.place();
    // The slow line and the slow fault add up. The fifth frame (index 4, the authentication) comes
    // 140 ms later than in the clean run, and every other frame 40 ms later.
    QCOMPARE(line.engine().control("slow 40"), QStringLiteral("ok"));
    QCOMPARE(line.engine().control("fault slow 100 at 5"), QStringLiteral("ok"));
    const QList<Outcome> slow = line.run(kShortExchange);
    for (qsizetype i = 0; i < slow.size(); ++i)
        QCOMPARE(slow[i], shifted(clean[i], i == 4 ? 140 : 40));

    // Back to a normal line: the card is still selected, so only the encoder's own frames repeat.
    QCOMPARE(line.engine().control("slow 0"), QStringLiteral("ok"));
    // mid(6) keeps the last two frames, the beep and the identification.
    QCOMPARE(line.run(kShortExchange.mid(6)), clean.mid(6));
}

void TestEncoderEngine::unsolicitedBytesAndReports()
{
    Line line;
    // Bytes sent by control arrive unasked at the next tick of the clock.
    QCOMPARE(line.engine().control("send 01 02 03"), QStringLiteral("ok"));
    line.clock.advance(1);
    QCOMPARE(line.received(), hex("01 02 03"));

    line.deliveries.clear();
    const QByteArray image = hex("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F");
    QCOMPARE(line.engine().control(QStringLiteral("report ") + QString::fromLatin1(image.toHex())),
             QStringLiteral("ok"));
    line.clock.advance(1);
    // A report of a 32-byte image arrives as 0x22 (34), then 03, the image and 00: a length byte
    // counting the 34 bytes after it.
    QCOMPARE(line.received(), hex("22 03") + image + hex("00"));

    line.deliveries.clear();
    QCOMPARE(line.engine().control("report none"), QStringLiteral("ok"));
    line.clock.advance(1);
    QCOMPARE(line.received(), hex("03 03 01 01"));
}

void TestEncoderEngine::controlLanguage_data()
{
    // The lines go in order to a fresh engine, and only the answer to the last is compared.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("lastAnswer");
    QTest::newRow("status, empty field") << QStringList{"status"} << "ok none";
    QTest::newRow("place 1K with uid")
        << QStringList{"place factory1k uid=CAFEF00D"} << "ok uid=CAFEF00D kind=1k";
    QTest::newRow("place 4K, status")
        << QStringList{"place factory4k uid=01020304", "status"} << "ok uid=01020304 kind=4k";
    QTest::newRow("remove") << QStringList{"place factory1k", "remove", "status"} << "ok none";
    QTest::newRow("dump, empty field") << QStringList{"dump"} << "ok none";
    QTest::newRow("ident") << QStringList{"ident 4D01"} << "ok";
    QTest::newRow("ident, too short")
        << QStringList{"ident 4D"} << "error ident takes four hexadecimal digits";
    QTest::newRow("bad uid") << QStringList{"place factory1k uid=XYZ"}
                             << "error uid takes eight hexadecimal digits";
    QTest::newRow("missing file") << QStringList{"place /nonexistent/card.mfd"}
                                  << "error cannot read /nonexistent/card.mfd";
    // Saving is refused when no card lies in the field.
    QTest::newRow("save, empty field") << QStringList{"save /tmp/x.mfd"} << "error no card in the field";
    const QString faultUsage =
        QStringLiteral("error fault none, drop, drop-pull, split, garbage, slow MS, status N or "
                       "pull-after N, each but none optionally followed by at N");
    // "at N" must be the last word and needs a number from 1.
    const QString atUsage = QStringLiteral("error fault ... at N takes a frame number from 1, the last word");
    QTest::newRow("unknown fault") << QStringList{"fault melt"} << faultUsage;
    QTest::newRow("fault without kind") << QStringList{"fault"} << faultUsage;
    QTest::newRow("fault at N without kind") << QStringList{"fault at 2"} << faultUsage;
    QTest::newRow("status fault out of range")
        << QStringList{"fault status 256"} << "error fault status takes a number from 0 to 255";
    QTest::newRow("status fault without number")
        << QStringList{"fault status at 2"} << "error fault status takes a number from 0 to 255";
    QTest::newRow("drop with an argument")
        << QStringList{"fault drop 3"} << "error fault drop takes no argument";
    QTest::newRow("at without a number") << QStringList{"fault drop at"} << atUsage;
    QTest::newRow("at 0") << QStringList{"fault split at 0"} << atUsage;
    QTest::newRow("at, not a number") << QStringList{"fault garbage at x"} << atUsage;
    QTest::newRow("at, not last") << QStringList{"fault at 3 drop"} << atUsage;
    QTest::newRow("slow fault without milliseconds")
        << QStringList{"fault slow"} << "error fault slow takes milliseconds";
    QTest::newRow("slow fault, negative")
        << QStringList{"fault slow -5 at 2"} << "error fault slow takes milliseconds";
    // A slow fault over 60000 ms is refused.
    QTest::newRow("slow fault, over a minute")
        << QStringList{"fault slow 60001"} << "error fault slow takes milliseconds";
    QTest::newRow("pull-after, count and at") << QStringList{"fault pull-after 2 at 3"}
                                              << "error fault pull-after takes a number of frames or at N";
    QTest::newRow("pull-after, negative")
        << QStringList{"fault pull-after -1"} << "error fault pull-after takes a number of frames or at N";
    QTest::newRow("fault none at N") << QStringList{"fault none at 2"}
                                     << "error fault none takes no argument";
    // A slow fault with milliseconds accepts "at N" after them.
    QTest::newRow("fault slow at N") << QStringList{"fault slow 100 at 3"} << "ok";
    QTest::newRow("slow") << QStringList{"slow 25"} << "ok";
    QTest::newRow("slow off") << QStringList{"slow 0"} << "ok";
    QTest::newRow("slow without milliseconds")
        << QStringList{"slow"} << "error slow takes milliseconds (0 for a normal line)";
    QTest::newRow("slow, not a number")
        << QStringList{"slow fast"} << "error slow takes milliseconds (0 for a normal line)";
    QTest::newRow("slow, two numbers")
        << QStringList{"slow 10 20"} << "error slow takes milliseconds (0 for a normal line)";
    QTest::newRow("send, odd digits") << QStringList{"send 123"} << "error send takes hexadecimal bytes";
    // A report takes exactly 64 hexadecimal digits, the 32-byte image seen in
    // unsolicitedBytesAndReports, or "none".
    QTest::newRow("report, short") << QStringList{"report 0011"}
                                   << "error report takes 64 hexadecimal digits or none";
    QTest::newRow("latency") << QStringList{"latency 12"} << "ok";
    QTest::newRow("latency, negative") << QStringList{"latency -1"} << "error latency takes milliseconds";
    QTest::newRow("unknown") << QStringList{"explode"} << "error unknown command explode";
    QTest::newRow("empty") << QStringList{"  "} << "error empty command";
}

void TestEncoderEngine::controlLanguage()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, lastAnswer);
    EncoderEngine engine;
    QString answer;
    for (const QString& l : lines)
        answer = engine.control(l);
    QCOMPARE(answer, lastAnswer);
}

void TestEncoderEngine::faultLinesArm_data()
{
    using Kind = EncoderEngine::Fault::Kind;
    // Each row gives a control line and the kind, value and framesAhead it must arm. Without "at",
    // framesAhead is 1.
    QTest::addColumn<QString>("line");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("framesAhead");
    QTest::newRow("drop") << "fault drop" << Kind::Drop << 0 << 1;
    QTest::newRow("drop at 4") << "fault drop at 4" << Kind::Drop << 0 << 4;
    QTest::newRow("split at 2") << "fault split at 2" << Kind::Split << 0 << 2;
    QTest::newRow("garbage") << "fault garbage" << Kind::Garbage << 0 << 1;
    QTest::newRow("slow") << "fault slow 250" << Kind::Slow << 250 << 1;
    QTest::newRow("slow at 7") << "fault slow 250 at 7" << Kind::Slow << 250 << 7;
    QTest::newRow("status") << "fault status 16" << Kind::Status << 16 << 1;
    QTest::newRow("status at 3") << "fault status 0 at 3" << Kind::Status << 0 << 3;
    // "pull-after 6" and "pull-after at 6" both arm six frames ahead, and a bare "pull-after" arms
    // one.
    QTest::newRow("pull-after N") << "fault pull-after 6" << Kind::PullAfter << 0 << 6;
    QTest::newRow("pull-after at N") << "fault pull-after at 6" << Kind::PullAfter << 0 << 6;
    QTest::newRow("pull-after") << "fault pull-after" << Kind::PullAfter << 0 << 1;
    // Keywords are matched without regard to case.
    QTest::newRow("capitals") << "FAULT Drop AT 2" << Kind::Drop << 0 << 2;
}

void TestEncoderEngine::faultLinesArm()
{
    QFETCH(QString, line);
    QFETCH(EncoderEngine::Fault::Kind, kind);
    QFETCH(int, value);
    QFETCH(int, framesAhead);
    EncoderEngine engine;
    QCOMPARE(engine.control(line), QStringLiteral("ok"));
    const auto armed = engine.armedFault();
    QVERIFY(armed);
    QCOMPARE(armed->fault.kind, kind);
    QCOMPARE(armed->fault.value, value);
    QCOMPARE(armed->framesAhead, framesAhead);
}

void TestEncoderEngine::saveAndPlaceDumpFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("card.mfd");
    Line line;
    line.engine().control("place factory4k uid=11223344");
    line.engine().card()->setRawBlock(200, QByteArray(16, '\x7E'));
    const QString dump = line.engine().control("dump");
    // The dump answer is "ok " followed by two hexadecimal digits per byte of the 4096-byte image:
    // 3 + 8192 characters.
    QCOMPARE(dump.size(), 3 + 2 * 4096);
    QCOMPARE(line.engine().control("save " + file), QStringLiteral("ok"));
    // The saved file holds the raw image, 4096 bytes.
    QCOMPARE(QFileInfo(file).size(), 4096);

    EncoderEngine other;
    // Placing the saved file gives back the same uid and kind, and an identical dump.
    QCOMPARE(other.control("place " + file), QStringLiteral("ok uid=11223344 kind=4k"));
    QCOMPARE(other.control("dump"), dump);
    QCOMPARE(other.control("place " + file + " uid=55667788"), QStringLiteral("ok uid=55667788 kind=4k"));
    // With a new uid, block 0 starts with the new uid followed by 0xCC, the XOR of its four bytes
    // (0x55 ^ 0x66 ^ 0x77 ^ 0x88).
    QCOMPARE(other.card()->rawBlock(0).left(5), hex("55 66 77 88 CC"));
}

void TestEncoderEngine::portBehaviour()
{
    VirtualClock clock;
    ScopedClock use(clock);
    // One engine serves all three streams below, on the virtual clock installed above.
    EncoderEngine engine;
    {
        EmulatedStream refusing(engine);
        refusing.setOpenFails(true);
        QVERIFY(!refusing.open());
        QVERIFY(!refusing.errorString().isEmpty());
        // A stream whose open failed reports an error, and writing on it throws PortError.
        QVERIFY_THROWS_EXCEPTION(PortError, refusing.write(hex("01 0E")));
    }
    EmulatedStream stream(engine);
    QVERIFY(stream.open());
    int notifications = 0;
    QObject::connect(&stream, &ByteStream::readyRead, [&] { ++notifications; });
    stream.write(hex("01 0E"));
    // The port is closed before the reply arrives: nothing is heard.
    stream.close();
    // The reply falls due while the stream is closed. No notification comes, and the reopened
    // stream holds no bytes from it.
    clock.advance(100);
    QCOMPARE(notifications, 0);
    QVERIFY(stream.open());
    QCOMPARE(stream.bytesAvailable(), 0);
    stream.write(hex("01 0E"));
    clock.advance(100);
    QCOMPARE(notifications, 1);
    // A four-byte reply can be read in pieces: two bytes first, then the remaining two, even when
    // more are asked for.
    QCOMPARE(stream.read(2), hex("03 00"));
    QCOMPARE(stream.read(10), hex("00 00"));
    // A reply that falls due after the stream is gone is dropped safely.
    {
        EmulatedStream shortLived(engine);
        shortLived.open();
        shortLived.write(hex("01 0E"));
    }
    // This advance reaches the reply due for the stream already destroyed; the test passes when
    // nothing fails here.
    clock.advance(100);
}

QTEST_GUILESS_MAIN(TestEncoderEngine)
#include "TestEncoderEngine.moc"
