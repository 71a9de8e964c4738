/*
 * Drives the card operations through an emulated encoder and an emulated MIFARE Classic card,
 * checking the result codes of reading, initialising, writing, erasing and resetting cards. Desk
 * sets the site code in the system settings and in the emulator, opens the port and loads the card
 * keys. Each test therefore starts with an open port and an empty field until placeFactory1k or
 * placeCard puts a card there. Fault tests first run an operation through learnFrames to find the
 * frame position of one step in the engine's frame log. They then arm a fault at that position
 * with control and run the operation again.
 */
#include "EncoderFixture.h"
#include "card/CardKeys.h"
#include "card/DesString.h"
#include "card/TCard.h"
#include "encoder/Frame.h"
#include "platform/WallClock.h"

#include <QTest>

namespace {
// The trailer's Key A is the first three bytes repeated twice, which the tests compare as
// 4D712C4D712C.
constexpr std::array<quint8, 4> kSite{0x4D, 0x71, 0x2C, 0x00};
// Sector 1 spans blocks 4 to 7: block 4 holds the signature, blocks 5 and 6 the 32-byte image, and
// block 7 the trailer.
constexpr int kSector = 1;
} // namespace

// A desk with the emulated encoder: site code 4D 71 2C, encoder identification 4D.
struct Desk : EncoderFixture
{
    TCard card;

    Desk()
    {
        cfg::sys().sys_sqcode = {kSite[0], kSite[1], kSite[2], kSite[3]};
        cfg::cardTypes() = {};
        // Kind 0 gets status 0x20, so guest cards written by these tests carry that status byte.
        cfg::cardTypes()[0].card_status = 0x20;
        com.setSiteCode(kSite);
        engine.setIdentification(kSite[0], 0x01);
        // The engine and the port are given the same identification bytes.
        com.setIdentification({kSite[0], 0x01});
        com.open();
        // Keys are loaded after the site code is set. Tests that change settings such as the
        // sector call LoadCardKeys again.
        cards.LoadCardKeys();
    }

    // Initialises the card in the field as the card-initialisation screen does.
    int initialise(quint8 identification) { return cards.InitialiseCard(identification); }

    void fillGuest()
    {
        // Starting from a default TCard drops anything an earlier read or write left in the
        // member.
        card = TCard{};
        card.kind = 0;
        card.PlaceInRoom("203", RoomAddress{1, 2, 3, 0});
        card.start = WallClock::at(QDate(2024, 5, 6), QTime(14, 30));
        card.end = WallClock::at(QDate(2024, 5, 8), QTime(12, 0));
        // Only Encode runs here. Block contents such as the site bytes and the check byte appear
        // once the card is written.
        card.Encode();
    }

    // EncoderFixture::card() is named in full because Desk's member card hides it. kSector * 4 + 3
    // is block 7.
    QByteArray trailer() { return this->EncoderFixture::card().rawBlock(kSector * 4 + 3); }

    // The position (1-based) of the n-th frame carrying the command in the last run, counted
    // from the frame log; so a test names the step it disturbs, not today's frame number.
    int frameOf(quint8 command, int n = 1) const
    {
        const QList<EncoderEngine::FrameRecord> log = engine.frameLog();
        for (int i = 0; i < log.size(); ++i) {
            // frame[1] is the command byte, and n counts down at each match, so n = 2 returns the
            // second matching frame. The result is -1 when fewer than n frames match.
            if (log[i].frame.size() > 1 && quint8(log[i].frame[1]) == command && --n == 0)
                return i + 1;
        }
        return -1;
    }
    // The same for a write of the block.
    int writeFrameOf(int block) const
    {
        const QList<EncoderEngine::FrameRecord> log = engine.frameLog();
        for (int i = 0; i < log.size(); ++i) {
            // frame[2] is the block number of a WriteBlock frame; only the first write of that
            // block is returned.
            if (log[i].frame.size() > 2 && quint8(log[i].frame[1]) == Frame::WriteBlock &&
                quint8(log[i].frame[2]) == block)
                return i + 1;
        }
        return -1;
    }
    // Runs work once undisturbed on a copy of the card to learn its frames, then puts the card back.
    template <typename Work> void learnFrames(Work&& work)
    {
        // The card is copied before the run and placed back after it, so the run that follows
        // meets the same card. The frame log of the learning run is what frameOf and writeFrameOf
        // read afterwards.
        const MifareClassic before = EncoderFixture::card();
        engine.resetFrameLog();
        work();
        engine.placeCard(before);
    }
};

class TestCardOps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void threeCardStates();
    void issuedCardReadsBack();
    void cardOfAnotherInstallation();
    void serviceMarker();
    void siteCheckBytes_data();
    void siteCheckBytes();
    void tornCardIsOursAndDamaged_data();
    void tornCardIsOursAndDamaged();
    void trailerModeOneEnforcesKeyB();
    void kindTwelveSwapsTrailerModes();
    void writeCardModeZeroLeavesTheTrailer();
    void verifiedWriteWithoutCard();
    void verifiedWriteDetectsAPulledCard();
    void staleReadBackNeverVouches();
    void eraseAndReset();
    void auxiliaryTrailerHoldsReversedKey();
    void checkSignature();
    void signatureWithIdentificationZero();
    void parseCardReport();
    void readWithClosedPort();
    void unansweredSelectionIsNoCard();
    void cardLeavingBetweenTheImageReads();
    void initFailsWhenTheSerialIsLost_data();
    void initFailsWhenTheSerialIsLost();
    void aLateReplyNeverAnswersTheNextCommand();
    void readFailsWithoutItsFirstImageBlock();
    void initFailsWhenTheTrailerWriteIsNotConfirmed();
    void sectorsAbove31UseTheirOwnBlocks();
    void refusedSignatureReadIsAForeignCard();
    void auxiliarySectorEndToEnd();
};

void TestCardOps::threeCardStates()
{
    Desk d;
    QCOMPARE(code(d.cards.ReadCard(d.card)), 1); // nothing in the field
    d.placeFactory1k();
    QCOMPARE(code(d.cards.ReadCard(d.card)), 3); // factory card: Key B refused
    QCOMPARE(d.initialise(kSite[0]), 0);
    QCOMPARE(code(d.cards.ReadCard(d.card)), 7); // initialised, blank
    d.fillGuest();
    // Mode 1 is the trailer mode used for issuing; the card then reads back as issued (0).
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 0);
    QVERIFY(!d.com.isOpen()); // the probe closes its port
}

void TestCardOps::issuedCardReadsBack()
{
    Desk d;
    d.placeFactory1k(0x0A0B0C0D);
    d.initialise(kSite[0]);
    d.fillGuest();
    d.card.doorByte = 0;
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    const QString written = d.card.contentHex;
    // The written image carries the second and third site bytes in D(30) and D(31). D(32) is the
    // XOR of D(1) to D(31).
    QCOMPARE(d.card.D(30), kSite[1]);
    QCOMPARE(d.card.D(31), kSite[2]);
    quint8 x = 0;
    for (int i = 1; i <= 31; ++i)
        x ^= d.card.D(i);
    QCOMPARE(d.card.D(32), x);
    // WriteCardVerified leaves the port closed, and ReadCard uses the port as it finds it (4 when
    // closed), so it is opened first.
    d.com.open();
    QCOMPARE(code(d.cards.ReadCard(d.card)), 0);
    QCOMPARE(d.card.contentHex, written);
    // The serial comes from the value given to placeFactory1k.
    QCOMPARE(d.card.serial, qint64(0x0A0B0C0D));
    d.card.Decode();
    QCOMPARE(d.card.start, WallClock::at(QDate(2024, 5, 6), QTime(14, 30)));
    QCOMPARE(d.card.end, WallClock::at(QDate(2024, 5, 8), QTime(12, 0)));
    // roomIndex comes back as the third RoomAddress value given in fillGuest.
    QCOMPARE(d.card.roomIndex, quint8(3));
    // The trailer carries the site Key A and the card Key B.
    const QByteArray trailer = d.trailer();
    QCOMPARE(trailer.left(6), QByteArray::fromHex("4D712C4D712C"));
    QCOMPARE(trailer.mid(6, 4), QByteArray::fromHex("78778869"));
    QCOMPARE(trailer.mid(10), CardKeys::cardKeyB());
}

void TestCardOps::cardOfAnotherInstallation()
{
    Desk d;
    d.placeFactory1k();
    // This card is initialised with identification 0x99 instead of the desk's 0x4D.
    // ReadCardOwnPort then answers 5.
    QCOMPARE(d.initialise(0x99), 0);
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 5);
    // A signature made for another serial does not match this card.
    d.EncoderFixture::card().setRawBlock(
        4, EncryptString(QByteArray::fromHex("DEADBEEF") + char(kSite[0]), CardKeys::signatureKey()) +
               QByteArray(8, 0));
    // Block 4 now holds a signature over the serial DEADBEEF followed by the desk's identification
    // byte. It does not match this card's serial, and the answer is 2.
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 2);
}

void TestCardOps::serviceMarker()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    // Put the service marker into bytes 30 and 31, as the service tools write it.
    QByteArray block2 = d.EncoderFixture::card().rawBlock(6);
    // Index 13 of block 6 is image byte 30, since the second image block starts at byte 17.
    block2[13] = char(CardKeys::kServiceMarker[0]);
    block2[14] = char(CardKeys::kServiceMarker[1]);
    d.EncoderFixture::card().setRawBlock(6, block2);
    d.com.open();
    QCOMPARE(code(d.cards.ReadCard(d.card)), 0);
    // ReadCard still returns 0 with the marker present, while ReadCardOwnPort answers 5.
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 5);
}

void TestCardOps::siteCheckBytes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QByteArray>("keyA");
    QTest::addColumn<int>("result");
    const QByteArray siteKey = QByteArray::fromHex("4D712C4D712C");
    const QByteArray otherSiteKey = QByteArray::fromHex("5A127B5A127B");
    // With this installation's keys the card is ours, whatever its image says: damaged (8).
    QTest::newRow("byte 31, site key") << "31" << siteKey << 8;
    QTest::newRow("bytes 30 and 31, site key") << "30 31" << siteKey << 8;
    QTest::newRow("check byte, site key") << "32" << siteKey << 8;
    QTest::newRow("bytes 30 and 31, factory key") << "30 31" << CardKeys::factoryKey() << 8;
    // Another installation's Key A: its site bytes are its own (5 before 6).
    QTest::newRow("byte 31, another site's key") << "31" << otherSiteKey << 6;
    QTest::newRow("bytes 30 and 31, another site's key") << "30 31" << otherSiteKey << 5;
    QTest::newRow("nothing, site key") << "" << siteKey << 0;
}

void TestCardOps::siteCheckBytes()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, keyA);
    QFETCH(int, result);
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    QByteArray block2 = d.EncoderFixture::card().rawBlock(6);
    for (const QString& byte : change.split(u' ', Qt::SkipEmptyParts))
        block2[byte.toInt() - 17] = char(block2[byte.toInt() - 17] ^ 0x5A);
    d.EncoderFixture::card().setRawBlock(6, block2);
    QByteArray trailer = d.trailer();
    // Key A is replaced directly in the emulated card's raw trailer, leaving the access bytes and
    // Key B as written.
    trailer.replace(0, 6, keyA);
    d.EncoderFixture::card().setRawBlock(kSector * 4 + 3, trailer);
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), result);
}

// A write stopped after the first image block: the card holds the new first half and the old second
// half. It is still this installation's card, and check-in writes it whole again.
void TestCardOps::tornCardIsOursAndDamaged_data()
{
    QTest::addColumn<bool>("issuedBefore");
    QTest::newRow("first issue: blank before, factory Key A") << false;
    QTest::newRow("re-issue: guest card before, site Key A") << true;
}

void TestCardOps::tornCardIsOursAndDamaged()
{
    QFETCH(bool, issuedBefore);
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    if (issuedBefore) {
        d.fillGuest();
        QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    }
    TCard next;
    next.kind = 0;
    next.PlaceInRoom("305", RoomAddress{1, 3, 5, 0});
    next.start = WallClock::at(QDate(2024, 6, 1), QTime(15, 0));
    next.end = WallClock::at(QDate(2024, 6, 9), QTime(11, 0));
    next.Encode();
    // PrepareImage completes next.image. Only its first 16 bytes go into block 5, and block 6
    // keeps what it held before.
    d.cards.PrepareImage(next);
    d.EncoderFixture::card().setRawBlock(kSector * 4 + 1,
                                         QByteArray(reinterpret_cast<const char*>(next.image.data()), 16));
    // The port is opened only if it is closed; when issuedBefore is true, the verified write has
    // already closed it.
    if (!d.com.isOpen())
        d.com.open();
    QCOMPARE(code(d.cards.ReadCard(d.card)), 8);
    // The card's own keys are loaded again: a full write and read go through.
    QCOMPARE(code(d.cards.WriteCardVerified(next, 1)), 0);
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 0);
}

void TestCardOps::trailerModeOneEnforcesKeyB()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    MifareClassic& c = d.EncoderFixture::card();
    MifareClassic::Key siteA{};
    MifareClassic::Key keyB{};
    for (int i = 0; i < 6; ++i) {
        // i % 3 repeats the three site bytes to build the six-byte site Key A.
        siteA[size_t(i)] = kSite[size_t(i % 3)];
        keyB[size_t(i)] = quint8(CardKeys::cardKeyB()[i]);
    }
    QVERIFY(c.authenticate(kSector, MifareClassic::KeyType::A, siteA));
    QVERIFY(c.read(5).has_value());
    // After a mode-1 write, Key A can read block 5 but not write it; only Key B can write, and the
    // transport key no longer authenticates.
    QVERIFY(!c.write(5, QByteArray(16, 1)));
    QVERIFY(c.authenticate(kSector, MifareClassic::KeyType::B, keyB));
    QVERIFY(c.write(5, QByteArray(16, 1)));
    QVERIFY(!c.authenticate(kSector, MifareClassic::KeyType::A, MifareClassic::kTransportKey));
}

void TestCardOps::kindTwelveSwapsTrailerModes()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.card.Clear();
    d.card.kind = 12;
    d.card.start = WallClock::at(QDate(2024, 1, 1), QTime(0, 0));
    d.card.end = WallClock::at(QDate(2025, 1, 1), QTime(0, 0));
    // EncodeKind and EncodeTimes fill the kind and time bytes without the room fields that Encode
    // adds.
    d.card.EncodeKind();
    d.card.EncodeTimes();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    QCOMPARE(d.trailer().left(6), CardKeys::factoryKey()); // mode 1 became mode 2
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 2)), 0);
    QCOMPARE(d.trailer().left(6), QByteArray::fromHex("4D712C4D712C")); // mode 2 became mode 1
}

void TestCardOps::writeCardModeZeroLeavesTheTrailer()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    const QByteArray before = d.trailer();
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCard(d.card, 0)), 0);
    QCOMPARE(d.trailer(), before);
    // Mode 0 still writes the first image block as shown, while the trailer stays byte for byte as
    // initialisation left it.
    QCOMPARE(d.EncoderFixture::card().rawBlock(5),
             QByteArray(reinterpret_cast<const char*>(d.card.image.data()), 16));
}

void TestCardOps::verifiedWriteWithoutCard()
{
    Desk d;
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 11);
    // A failed verified write also leaves the port closed.
    QVERIFY(!d.com.isOpen());
}

void TestCardOps::verifiedWriteDetectsAPulledCard()
{
    // Each pass builds a new Desk, so the pull fault armed with control applies to that pass only.
    // Pulls after 3, 4, 5 or 6 frames all end in 11.
    for (int framesBeforePull = 3; framesBeforePull <= 6; ++framesBeforePull) {
        Desk d;
        d.placeFactory1k();
        d.initialise(kSite[0]);
        d.fillGuest();
        d.control(QStringLiteral("fault pull-after %1").arg(framesBeforePull));
        QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 11);
    }
}

void TestCardOps::staleReadBackNeverVouches()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    // The same image again, but the card has gone: the earlier read-back must not count.
    d.engine.removeCard();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 11);
}

void TestCardOps::eraseAndReset()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    d.com.open();
    // The port is opened again because the verified write closed it.
    QCOMPARE(code(d.cards.EraseCard(d.card)), 0);
    // Erasing writes FF into both site bytes and recomputes the check byte over the new image.
    // ReadCard then sees a blank card (7).
    QCOMPARE(d.card.D(30), quint8(0xFF));
    QCOMPARE(d.card.D(31), quint8(0xFF));
    quint8 x = 0;
    for (int i = 1; i <= 31; ++i)
        x ^= d.card.D(i);
    QCOMPARE(d.card.D(32), x);
    QCOMPARE(code(d.cards.ReadCard(d.card)), 7); // blank again
    QCOMPARE(code(d.cards.ResetCard(d.card)), 0);
    // Resetting returns Key A to the factory key and fills block 5 with FF, and the card still
    // reads as blank.
    QCOMPARE(d.trailer().left(6), CardKeys::factoryKey());
    QCOMPARE(d.EncoderFixture::card().rawBlock(5), QByteArray(16, char(0xFF)));
    QCOMPARE(code(d.cards.ReadCard(d.card)), 7);
}

void TestCardOps::auxiliaryTrailerHoldsReversedKey()
{
    Desk d;
    cfg::sys().hdsq = 3;
    d.placeFactory1k();
    // Authenticate the auxiliary sector with its transport key so that the trailer may be written.
    d.com.LoadKey(Frame::KeyA, 3, CardKeys::factoryKey());
    d.com.send(Frame::request());
    d.com.waitReply(1000);
    QCOMPARE(d.com.SelectCardSerial(), 0);
    d.com.send(Frame::authenticate(Frame::KeyA, 3));
    QVERIFY(d.com.waitReply(1000));
    QCOMPARE(code(d.cards.WriteTrailer(3)), 0);
    QByteArray keyA = CardKeys::auxKeyA();
    std::reverse(keyA.begin(), keyA.end());
    // Sector 3's trailer is block 15: Key A is stored reversed in its first six bytes and Key B in
    // the last six.
    const QByteArray trailer = d.EncoderFixture::card().rawBlock(3 * 4 + 3);
    QCOMPARE(trailer.left(6), keyA);
    QCOMPARE(trailer.mid(10), CardKeys::auxKeyB());
}

void TestCardOps::checkSignature()
{
    Desk d;
    d.com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    // With no card in the field the check answers 1.
    QCOMPARE(CheckSignature(d.com, Frame::KeyA), 1);
    d.placeFactory1k();
    QCOMPARE(CheckSignature(d.com, Frame::KeyA), 2); // a new card carries no signature
    d.initialise(kSite[0]);
    d.com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    // After initialisation the factory Key A still opens the sector, and the check answers 7.
    QCOMPARE(CheckSignature(d.com, Frame::KeyA), 7);
    d.cards.LoadCardKeys();
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    d.com.open();
    d.com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    // After issuing, the factory Key A no longer authenticates and the check answers 3; with Key B
    // it answers 0.
    QCOMPARE(CheckSignature(d.com, Frame::KeyA), 3); // Key A is the site key now
    QCOMPARE(CheckSignature(d.com, Frame::KeyB), 0);
}

void TestCardOps::signatureWithIdentificationZero()
{
    Desk d;
    d.placeFactory1k();
    d.com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    try {
        WriteSignature(d.com, 0, Frame::KeyA);
        QFAIL("an identification byte of 0 cannot sign a card");
    } catch (const CipherError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Error: the last char is NULL char."));
    }
}

void TestCardOps::parseCardReport()
{
    Desk d;
    // The reply buffer is still empty here, and ParseCardReport answers 1.
    QCOMPARE(code(d.cards.ParseCardReport(d.card)), 1);
    QByteArray image(32, 0);
    image[0] = 0x00;
    image[1] = char(0x12);
    image[2] = char(0x34);
    d.com.ClearReply(); // the screen that waits for a report starts from an empty buffer
    d.control(QStringLiteral("report ") + QString::fromLatin1(image.toHex()));
    d.com.waitReply(100);
    QCOMPARE(code(d.cards.ParseCardReport(d.card)), 0);
    // Report bytes 1 and 2 form the serial, and serialHex is written without leading zeros.
    QCOMPARE(d.card.serial, qint64(0x1234));
    QCOMPARE(d.card.serialHex, QStringLiteral("1234"));
    d.com.ClearReply();
    d.control("report none");
    d.com.waitReply(100);
    QCOMPARE(code(d.cards.ParseCardReport(d.card)), 2);
    d.com.ClearReply();
    image[0] = char(0xFF);
    d.control(QStringLiteral("report ") + QString::fromLatin1(image.toHex()));
    d.com.waitReply(100);
    // A first report byte of 0xFF instead of 0x00 gives 7.
    QCOMPARE(code(d.cards.ParseCardReport(d.card)), 7);
}

void TestCardOps::readWithClosedPort()
{
    Desk d;
    d.com.close();
    // With the port closed, ReadCard answers 4 rather than opening the port.
    QCOMPARE(code(d.cards.ReadCard(d.card)), 4);
    d.breakPort();
    // After breakPort, the operations that open the port themselves also return 4.
    QCOMPARE(code(d.cards.ReadCardOwnPort(d.card)), 4);
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 4);
}

void TestCardOps::unansweredSelectionIsNoCard()
{
    Desk d;
    d.placeFactory1k();
    // Request and anticollision answer, the selection does not: no card was confirmed.
    int frames = 0;
    // The lambda counts replies to the request and the anticollision frame, and reacts on the
    // second.
    QObject::connect(&d.com, &TForm_Com::replyChanged, &d.com, [&] {
        if (++frames == 2)
            d.control("fault drop"); // the reply to the anticollision arms a drop of the select
    });
    QCOMPARE(code(d.cards.SelectCard(d.card)), 1);
}

void TestCardOps::cardLeavingBetweenTheImageReads()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(code(d.cards.WriteCardVerified(d.card, 1)), 0);
    d.com.open();
    // select (3 frames), authenticate, signature block, first image block: then the card is gone.
    d.control("fault pull-after 6");
    QCOMPARE(code(d.cards.ReadCard(d.card)), 1);
}

void TestCardOps::initFailsWhenTheSerialIsLost_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("no reply") << "drop";
    QTest::newRow("a stray byte") << "garbage";
    QTest::newRow("a late reply") << "slow 1200";
}

void TestCardOps::initFailsWhenTheSerialIsLost()
{
    QFETCH(QString, fault);
    Desk d;
    d.placeFactory1k();
    d.learnFrames([&] { d.initialise(kSite[0]); });
    // This is the anticollision frame's position in the learned run; the fault is armed at that
    // frame of the next initialise.
    const int anticollision = d.frameOf(Frame::Anticollision);
    QVERIFY(anticollision > 0);
    d.control(QStringLiteral("fault %1 at %2").arg(fault).arg(anticollision));
    QCOMPARE(d.initialise(kSite[0]), 1); // failed at the step that failed: no card selected
    // Block 4, the signature block, stays zero because the failed initialisation never reached
    // signing.
    QCOMPARE(d.EncoderFixture::card().rawBlock(kSector * 4), QByteArray(16, '\0')); // never signed
    // The fault hits one frame only, so the second attempt on the same card succeeds.
    QCOMPARE(d.initialise(kSite[0]), 0);                                            // the next try works
    QCOMPARE(code(d.cards.ReadCard(d.card)), 7);
}

void TestCardOps::aLateReplyNeverAnswersTheNextCommand()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::Done);
    const auto written = d.card.image;
    d.com.open();
    // Every frame of a read in turn answers late: no later reply is taken for another's.
    d.learnFrames([&] { d.cards.ReadCard(d.card); });
    const int frames = d.engine.frameCount();
    for (int k = 1; k <= frames; ++k) {
        // Each k delays the reply to the k-th frame by 1200. The read that follows must not take
        // that reply for its own and must return the written image.
        d.control(QStringLiteral("fault slow 1200 at %1").arg(k));
        TCard late;
        QVERIFY(d.cards.ReadCard(late) != CardResult::Done);
        TCard next;
        QCOMPARE(d.cards.ReadCard(next), CardResult::Done);
        QVERIFY(next.image == written);
    }
}

void TestCardOps::readFailsWithoutItsFirstImageBlock()
{
    Desk d;
    d.placeFactory1k();
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::Done);
    d.com.open();
    d.learnFrames([&] { d.cards.ReadCard(d.card); });
    // n = 2 selects the second ReadBlock, because the first reads the signature block.
    const int firstImageRead = d.frameOf(Frame::ReadBlock, 2); // after the signature block
    d.control(QStringLiteral("fault drop at %1").arg(firstImageRead));
    TCard read;
    QCOMPARE(read.building, quint8(0));
    QCOMPARE(d.cards.ReadCard(read), CardResult::NoCard);
    // The failed read leaves contentHex empty.
    QVERIFY(read.contentHex.isEmpty());
}

void TestCardOps::initFailsWhenTheTrailerWriteIsNotConfirmed()
{
    for (const char* fault : {"drop", "pull-after"}) {
        Desk d;
        d.placeFactory1k();
        d.learnFrames([&] { d.initialise(kSite[0]); });
        const int trailerWrite = d.writeFrameOf(kSector * 4 + 3);
        QVERIFY(trailerWrite > 0);
        // pull-after: the card leaves before the trailer is written; drop: its reply is lost.
        const int frame = QLatin1String(fault) == QLatin1String("drop") ? trailerWrite : trailerWrite - 1;
        d.control(QStringLiteral("fault %1 at %2").arg(QLatin1String(fault)).arg(frame));
        // Both faults make initialisation answer 2.
        QCOMPARE(d.initialise(kSite[0]), 2);
    }
}

void TestCardOps::sectorsAbove31UseTheirOwnBlocks()
{
    Desk d;
    cfg::sys().sector = 33;
    d.cards.LoadCardKeys();
    d.engine.placeCard(
        MifareClassic::factory(MifareClassic::Kind::Classic4K, MifareClassic::Uid{1, 2, 3, 4}));
    d.engine.resetFrameLog();
    QCOMPARE(d.initialise(kSite[0]), 0);
    const MifareClassic& c = d.EncoderFixture::card();
    // Sector 33 is blocks 0x90..0x9F; sector 32 (0x80..0x8F) stays as delivered.
    QCOMPARE(c.rawBlock(0x91), QByteArray(16, char(0xFF)));
    QCOMPARE(c.rawBlock(0x9F).mid(10), CardKeys::cardKeyB());
    QCOMPARE(c.rawBlock(0x81), QByteArray(16, '\0'));
    QCOMPARE(c.rawBlock(0x8F).mid(6, 3), QByteArray::fromHex("FF0780"));
    bool authenticatedSector33 = false;
    for (const EncoderEngine::FrameRecord& f : d.engine.frameLog())
        authenticatedSector33 |= f.frame == QByteArray::fromHex("04056021") + char(0x90);
    QVERIFY(authenticatedSector33);
    d.fillGuest();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::Done);
    d.com.open();
    TCard read;
    QCOMPARE(d.cards.ReadCard(read), CardResult::Done);
    QVERIFY(read.image == d.card.image);
    // The second image block, 0x92, holds image bytes 16 to 31.
    QCOMPARE(c.rawBlock(0x92).left(16),
             QByteArray(reinterpret_cast<const char*>(d.card.image.data()) + 16, 16));
}

void TestCardOps::refusedSignatureReadIsAForeignCard()
{
    Desk d;
    d.placeFactory1k(0x0A0B0C0D);
    d.initialise(kSite[0]);
    d.fillGuest();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::Done);
    // The issued image on another card: same keys, another serial, and access bits that forbid
    // reading the signature block (data group 0 never readable).
    MifareClassic copy = d.EncoderFixture::card();
    QByteArray block0 = copy.rawBlock(0);
    block0[0] = char(0x0E);
    // After the first serial byte changes, byte 4 is recomputed as the XOR of bytes 0 to 3.
    block0[4] = char(block0[0] ^ block0[1] ^ block0[2] ^ block0[3]);
    copy.setRawBlock(0, block0);
    QByteArray trailer = copy.rawBlock(kSector * 4 + 3);
    const auto access = encodeAccessBits({7, 4, 4, 3});
    for (int i = 0; i < 3; ++i)
        trailer[6 + i] = char(access[size_t(i)]);
    copy.setRawBlock(kSector * 4 + 3, trailer);
    d.engine.placeCard(copy);
    d.com.open();
    TCard read;
    QCOMPARE(d.cards.ReadCard(read), CardResult::ForeignSignature);
    // Both ReadCard and ReadCardOwnPort report the copy as ForeignSignature.
    QCOMPARE(d.cards.ReadCardOwnPort(read), CardResult::ForeignSignature);
}

void TestCardOps::auxiliarySectorEndToEnd()
{
    Desk d;
    // Setting ishdxk to 1 turns on the auxiliary sector, and hdsq = 3 places it in sector 3.
    cfg::sys().ishdxk = 1;
    cfg::sys().hdsq = 3;
    d.placeFactory1k();
    // Card initialisation gives the auxiliary sector its keys.
    QCOMPARE(d.initialise(kSite[0]), 0);
    QByteArray reversedA = CardKeys::auxKeyA();
    std::reverse(reversedA.begin(), reversedA.end());
    QCOMPARE(d.EncoderFixture::card().rawBlock(3 * 4 + 3).left(6), reversedA);
    QCOMPARE(d.EncoderFixture::card().rawBlock(3 * 4 + 3).mid(10), CardKeys::auxKeyB());
    d.fillGuest();
    d.card.EncodeAux();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::Done);
    const MifareClassic& c = d.EncoderFixture::card();
    // Blocks 12 and 13, the data blocks of sector 3, hold the 32 auxiliary bytes from EncodeAux.
    QCOMPARE(c.rawBlock(12) + c.rawBlock(13),
             QByteArray(reinterpret_cast<const char*>(d.card.aux.data()), 32));
    d.com.open();
    TCard read;
    QCOMPARE(d.cards.ReadCard(read), CardResult::Done);
    QVERIFY(read.image == d.card.image);
    // A card initialised without the auxiliary keys cannot take the auxiliary image: 11, not 0.
    cfg::sys().ishdxk = 0;
    d.placeFactory1k(0x01010101);
    // ishdxk is 0 during this initialisation, so sector 3 keeps its factory trailer. It is set
    // back to 1 before the write.
    QCOMPARE(d.initialise(kSite[0]), 0);
    cfg::sys().ishdxk = 1;
    d.fillGuest();
    d.card.EncodeAux();
    QCOMPARE(d.cards.WriteCardVerified(d.card, 1), CardResult::ReadBackDiffers);
}

QTEST_GUILESS_MAIN(TestCardOps)
#include "TestCardOps.moc"
