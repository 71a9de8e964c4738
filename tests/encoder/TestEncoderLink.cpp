/*
 * Tests the encoder link from the reply buffer up. It covers ReplyBuffer's completion and overflow
 * rules, the TForm_Com commands against EncoderFixture's emulated encoder with faults injected
 * through control strings, the EncoderLease queue, and replay of a recorded wire trace. Timings
 * come from the fixture's virtual clock, so tick counts such as 550 and 1000 are compared exactly.
 * When a trace is replayed, ReplayStream stands in for the port: each write must match the next
 * Out line, and the In lines after it come back two ticks later through readyRead. readBlockFive
 * runs the same select, key load, authenticate and read sequence on both the fixture and the
 * replay.
 */
#include "EncoderFixture.h"
#include "encoder/EncoderLease.h"
#include "encoder/Frame.h"
#include "encoder/ReplyBuffer.h"
#include "platform/WireLog.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Plays a captured wire trace back as the encoder: each block written must be the next one the
// trace sent, and is answered with the bytes the trace received after it.
class ReplayStream final : public ByteStream
{
public:
    explicit ReplayStream(QList<WireLog::TraceLine> trace) : m_trace(std::move(trace)) {}

    // Opening always succeeds and only sets the flag; there is no device behind it.
    bool open() override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    void write(const QByteArray& bytes) override
    {
        // On a mismatch nothing is answered and m_next stays put, so a later write is compared
        // with the same expected Out line, and playedWhole reports false through m_mismatch.
        if (m_next >= m_trace.size() || m_trace[m_next].direction != WireLog::Direction::Out ||
            m_trace[m_next].bytes != bytes) {
            m_mismatch = bytes.toHex(' ');
            return;
        }
        QByteArray answer;
        // Consumes every In line up to the next Out line and joins them into one answer. For
        // example, the trace Out A, In B, In C, Out D gives the answer B+C and leaves m_next on D.
        for (++m_next; m_next < m_trace.size() && m_trace[m_next].direction == WireLog::Direction::In;
             ++m_next)
            answer += m_trace[m_next].bytes;
        // A matched write with no In lines after it is consumed without any reply.
        if (answer.isEmpty())
            return;
        // The answer is delivered two clock ticks later rather than inside write. The QPointer
        // drops the delivery if the stream has been destroyed by then.
        Clock::instance().callLater(2, [self = QPointer<ReplayStream>(this), answer] {
            if (!self)
                return;
            self->m_received += answer;
            Q_EMIT self->readyRead();
        });
    }
    qint64 bytesAvailable() const override { return m_received.size(); }
    QByteArray read(qint64 maxBytes) override
    {
        // Hands out at most maxBytes from the front and removes them, so the rest stays for the
        // next read.
        const QByteArray out = m_received.left(maxBytes);
        m_received.remove(0, out.size());
        return out;
    }
    // Clears only bytes already delivered; answers still pending on the clock arrive afterwards.
    void purge() override { m_received.clear(); }
    QString errorString() const override { return {}; }
    QString description() const override { return QStringLiteral("replayed trace"); }

    // True only when every trace line was consumed and no write ever mismatched.
    bool playedWhole() const { return m_next == m_trace.size() && m_mismatch.isEmpty(); }
    QByteArray mismatch() const { return m_mismatch; }

private:
    QList<WireLog::TraceLine> m_trace;
    qsizetype m_next = 0;
    QByteArray m_received;
    QByteArray m_mismatch;
    bool m_open = false;
};

// Selects the card, authenticates sector 1 with the factory key and reads block 5.
QByteArray readBlockFive(TForm_Com& com)
{
    // Each step stops at the first nonzero result and returns a text that cannot equal the 16 data
    // bytes.
    if (com.SelectCardSerial() != 0)
        return "no card";
    com.LoadSectorKey(Frame::KeyA, TForm_Com::factoryKey());
    // The card is selected again after the key is loaded and before authenticating, the same order
    // authenticateAndReadWithLoadedKeys uses.
    if (com.SelectCardSerial() != 0 || com.AuthenticateSector(Frame::KeyA) != 0)
        return "refused";
    if (com.ReadBlock(5) != 0)
        return "read failed";
    // The 16 block bytes start at offset 3 of the reply.
    return com.reply().bytes(3, 16);
}

} // namespace

class TestEncoderLink : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replyBufferCompletion_data();
    void replyBufferCompletion();
    void replyBufferNeverWritesPastItsEnd();
    void detectEncoder();
    void selectWithAndWithoutCard();
    void selectCardExTellsNoCardFromNoAnswer();
    void authenticateAndReadWithLoadedKeys();
    void readBlockFailureReplies();
    void openWithFactoryKeysReachesOtherSectors();
    void identification();
    void waitsEndWhenTheReplyIsComplete();
    void splitReplyCompletesOnlyWithItsSecondPiece();
    void statusSixteenNeverCompletes();
    void strayByteSpoilsTheReply();
    void portThatCannotOpen();
    void capturedTraceReplays();
    void leaseServesTheWaitingInOrder();
    void leaseGoneBeforeItsTurn();
};

void TestEncoderLink::replyBufferCompletion_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    // The first byte acts as a length L, and the reply is complete at exactly L+1 bytes. So 01 00
    // completes at two bytes, and 05 00 aa bb needs six.
    QTest::newRow("ok") << QByteArray::fromHex("0100") << true;
    QTest::newRow("failure is complete too") << QByteArray::fromHex("0101") << true;
    QTest::newRow("half of a serial") << QByteArray::fromHex("0500aabb") << false;
    QTest::newRow("serial") << QByteArray::fromHex("0500aabbccdd") << true;
    QTest::newRow("status 16") << QByteArray::fromHex("0110") << false;
    QTest::newRow("status 15") << QByteArray::fromHex("010f") << true;
    // Three bytes against L = 1 is not complete, because the count must equal L+1, not merely pass
    // it.
    QTest::newRow("longer than announced") << QByteArray::fromHex("010000") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestEncoderLink::replyBufferCompletion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    ReplyBuffer buffer;
    buffer.append(bytes);
    QCOMPARE(buffer.complete(), complete);
}

void TestEncoderLink::replyBufferNeverWritesPastItsEnd()
{
    ReplyBuffer buffer;
    // L = 0x7F would complete at 128 bytes; 200 bytes overflow it.
    QByteArray flood(200, char(0x33));
    flood[0] = char(0x7F);
    flood[1] = 0;
    // Appended in two pieces, so the overflow happens across appends.
    buffer.append(flood.left(100));
    buffer.append(flood.mid(100));
    QVERIFY(buffer.overflowed());
    QVERIFY(!buffer.complete());
    // Bytes up to index 128 hold the flood and index 129 reads zero, while count still reports all
    // 200 bytes received.
    QCOMPARE(buffer.at(128), quint8(0x33));
    QCOMPARE(buffer.at(129), quint8(0));
    QCOMPARE(buffer.count(), quint8(200));
    // L = 255 never completes, whatever the count.
    ReplyBuffer big;
    QByteArray many(256, 0);
    many[0] = char(0xFF);
    // 256 bytes would be L+1 for L = 255, yet the buffer stays incomplete.
    big.append(many);
    QVERIFY(!big.complete());
    // A complete 128-byte reply still fits exactly.
    ReplyBuffer exact;
    QByteArray full(128, 0);
    full[0] = char(127);
    exact.append(full);
    QVERIFY(exact.complete());
}

void TestEncoderLink::detectEncoder()
{
    EncoderFixture f;
    f.com.open();
    QCOMPARE(f.com.DetectEncoder(), 0);
    f.control("fault drop");
    const qint64 before = f.clock.ticks();
    QCOMPARE(f.com.DetectEncoder(), 1);
    QCOMPARE(f.clock.ticks() - before, 550); // the whole allowance when nobody answers
}

void TestEncoderLink::selectWithAndWithoutCard()
{
    EncoderFixture f;
    f.com.open();
    QCOMPARE(f.com.SelectCardSerial(), 1);
    f.placeFactory1k(0xA1B2C3D4);
    QCOMPARE(f.com.SelectCardSerial(), 0);
    // The serial comes back as the placed UID, and serialText gives its four bytes in the same
    // order.
    QCOMPARE(f.com.serial(), 0xA1B2C3D4u);
    QCOMPARE(f.com.serialText(), QByteArray::fromHex("A1B2C3D4"));
}

void TestEncoderLink::selectCardExTellsNoCardFromNoAnswer()
{
    EncoderFixture f;
    f.com.open();
    QCOMPARE(f.com.SelectCardEx(), 2); // the encoder answers the request with 01 01
    f.control("fault drop");
    QCOMPARE(f.com.SelectCardEx(), 1); // the request is not answered at all
    f.placeFactory1k();
    QCOMPARE(f.com.SelectCardEx(), 0);
}

void TestEncoderLink::authenticateAndReadWithLoadedKeys()
{
    EncoderFixture f;
    f.com.open();
    f.placeFactory1k();
    QCOMPARE(f.com.SelectCardSerial(), 0);
    QCOMPARE(f.com.AuthenticateSector(Frame::KeyA), 1); // no key loaded yet
    f.com.LoadSectorKey(Frame::KeyA, TForm_Com::factoryKey());
    QCOMPARE(f.com.SelectCardSerial(), 0);
    QCOMPARE(f.com.AuthenticateSector(Frame::KeyA), 0);
    f.card().setRawBlock(5, QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    QCOMPARE(f.com.ReadBlock(5), 0);
    QCOMPARE(f.com.reply().bytes(3, 16), QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    // Loading a different key into slot 1 for KeyA makes the next authentication fail.
    f.com.LoadKey(Frame::KeyA, 1, QByteArray::fromHex("010203040506"));
    QCOMPARE(f.com.SelectCardSerial(), 0);
    QCOMPARE(f.com.AuthenticateSector(Frame::KeyA), 1); // wrong key now
}

void TestEncoderLink::readBlockFailureReplies()
{
    EncoderFixture f;
    f.com.open();
    f.placeFactory1k();
    QCOMPARE(f.com.ReadBlock(4), 1); // not authenticated: 01 01
    f.control("fault drop");
    QCOMPARE(f.com.ReadBlock(4), 1); // no reply
    // A one-byte success reply carries no data.
    f.control("fault status 0");
    QCOMPARE(f.com.ReadBlock(4), 1);
}

void TestEncoderLink::openWithFactoryKeysReachesOtherSectors()
{
    EncoderFixture f;
    f.com.open();
    f.engine.placeCard(MifareClassic::factory(MifareClassic::Kind::Classic4K));
    // This is block 163. On a 4K card the 32 four-block sectors fill blocks 0 to 127, and sectors
    // of 16 blocks follow, so sector 34 starts at 128 + 16*2 = 160 and this is its fourth block.
    f.card().setRawBlock(128 + 16 * 2 + 3, QByteArray(16, char(0x5A)));
    QCOMPARE(f.com.SelectCardSerial(), 0);
    // Authenticates sector 34 without any LoadSectorKey call first.
    QCOMPARE(f.com.OpenWithFactoryKeys(34), 0);
    QCOMPARE(f.com.ReadBlock(128 + 16 * 2 + 3), 0);
    QCOMPARE(f.com.reply().bytes(3, 16), QByteArray(16, char(0x5A)));
    f.engine.removeCard();
    QCOMPARE(f.com.OpenWithFactoryKeys(1), 1);
}

void TestEncoderLink::identification()
{
    EncoderFixture f;
    f.com.open();
    // The emulator is told to report the bytes 12 AB, which are read back as the first two
    // identification bytes.
    f.control("ident 12AB");
    f.com.ReadIdentification();
    QCOMPARE(f.com.identification()[0], quint8(0x12));
    QCOMPARE(f.com.identification()[1], quint8(0xAB));
}

void TestEncoderLink::waitsEndWhenTheReplyIsComplete()
{
    EncoderFixture f;
    f.com.open();
    f.placeFactory1k();
    const qint64 t0 = f.clock.ticks();
    QCOMPARE(f.com.SelectCardSerial(), 0);
    // Elapsed time is checked against the sum of the three exchanges' minimum times plus 3 ms, so
    // waiting until a timeout would fail this check.
    const qint64 elapsed = f.clock.ticks() - t0;
    // Three exchanges: 3+4, 2+6 and 2+3 bytes on the wire plus the card's latency each.
    const double floor = EncoderEngine::replyFloorMs(3, 4, f.engine.cardLatencyMs()) +
                         EncoderEngine::replyFloorMs(2, 6, f.engine.cardLatencyMs()) +
                         EncoderEngine::replyFloorMs(2, 3, f.engine.cardLatencyMs());
    QVERIFY2(elapsed <= floor + 3,
             qPrintable(QStringLiteral("took %1 ms, floor %2").arg(elapsed).arg(floor)));
}

void TestEncoderLink::splitReplyCompletesOnlyWithItsSecondPiece()
{
    EncoderFixture f;
    f.com.open();
    f.placeFactory1k(0x01020304);
    // The request frame is sent before connecting, so only the anticollision reply's deliveries
    // are counted.
    f.com.send(Frame::request());
    QVERIFY(f.com.waitReply(1000));
    int deliveries = 0;
    bool completeAfterFirst = true;
    QObject::connect(&f.com, &TForm_Com::replyChanged, [&] {
        if (++deliveries == 1)
            completeAfterFirst = f.com.ReplyComplete();
    });
    f.control("fault split");
    f.com.send(Frame::anticollision());
    QVERIFY(f.com.waitReply(1000));
    QCOMPARE(deliveries, 2);
    QVERIFY(!completeAfterFirst);
    // After the second piece the serial is whole: bytes 3 to 6 are the placed UID 01020304.
    QCOMPARE(f.com.reply().bytes(3, 4), QByteArray::fromHex("01020304"));
}

void TestEncoderLink::statusSixteenNeverCompletes()
{
    EncoderFixture f;
    f.com.open();
    f.placeFactory1k();
    f.control("fault status 16");
    const qint64 t0 = f.clock.ticks();
    QCOMPARE(f.com.AuthenticateSector(Frame::KeyB), 1);
    // Exactly the 1000-tick allowance passes, since a 0x10 status never completes the buffer.
    QCOMPARE(f.clock.ticks() - t0, 1000); // timed out
}

void TestEncoderLink::strayByteSpoilsTheReply()
{
    EncoderFixture f;
    f.com.open();
    f.control("fault garbage");
    QCOMPARE(f.com.DetectEncoder(), 1);
    QCOMPARE(f.com.DetectEncoder(), 0); // the next exchange is clean again
}

void TestEncoderLink::portThatCannotOpen()
{
    EncoderFixture f;
    f.breakPort();
    // Opening throws PortError and leaves the link closed, and a command on the closed link throws
    // too.
    QVERIFY_THROWS_EXCEPTION(PortError, f.com.open());
    QVERIFY(!f.com.isOpen());
    QVERIFY_THROWS_EXCEPTION(PortError, f.com.DetectEncoder());
}

void TestEncoderLink::leaseServesTheWaitingInOrder()
{
    using Holder = EncoderLease::Holder;
    EncoderLease lease;
    QStringList served;
    bool secondSawTheEncoderFree = false;
    bool thirdRanWhileSecondHeld = false;
    {
        // Constructed without a holder, it takes the lease for Desk.
        const EncoderLease::Hold console(lease);
        QVERIFY(console.acquired());
        QVERIFY(lease.held());
        QCOMPARE(lease.holder(), Holder::Desk);
        // A second Hold while one is held does not wait; it is refused outright.
        const EncoderLease::Hold second(lease, Holder::KeyInterface);
        QVERIFY(!second.acquired()); // refused, and the console still holds it
        QCOMPARE(lease.holder(), Holder::Desk);

        // Callbacks queued while the lease is held run only after the console's Hold leaves scope,
        // in the order they were queued.
        lease.whenFree([&] { served << "first"; });
        lease.whenFree([&] {
            // Takes the encoder and waits for replies with the event loop running: the one
            // behind it must not start meanwhile.
            const EncoderLease::Hold request(lease, Holder::KeyInterface);
            secondSawTheEncoderFree = request.acquired();
            served << "second";
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            served << "second done";
        });
        lease.whenFree([&] {
            // Runs only after the second callback and its Hold have ended, so the lease reads as
            // free here.
            thirdRanWhileSecondHeld = lease.held();
            served << "third";
        });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY(served.isEmpty()); // nothing while the console holds the encoder
    }
    // QTRY_COMPARE spins the event loop until the queued callbacks have all run.
    QTRY_COMPARE(served, (QStringList{"first", "second", "second done", "third"}));
    QVERIFY(secondSawTheEncoderFree);
    QVERIFY(!thirdRanWhileSecondHeld);
    QVERIFY(!lease.held());

    // Asked while nobody holds it: from the event loop, not on the caller's stack.
    bool ran = false;
    // With the lease free, the callback is posted to the event loop, so ran stays false until
    // QTRY_VERIFY spins it.
    lease.whenFree([&] { ran = true; });
    QVERIFY(!ran);
    QTRY_VERIFY(ran);
}

void TestEncoderLink::leaseGoneBeforeItsTurn()
{
    bool ran = false;
    {
        EncoderLease lease;
        // The callback waits for the event loop; destroying the lease first cancels it, as the
        // loop below shows.
        lease.whenFree([&] { ran = true; });
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestEncoderLink)
#include "TestEncoderLink.moc"

void TestEncoderLink::capturedTraceReplays()
{
    const QByteArray data = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    QTemporaryDir dir;
    const QString tracePath = dir.filePath(QStringLiteral("wire.log"));
    {
        EncoderFixture f;
        // Every exchange is logged to the file until the target is set back to empty, which
        // happens before the fixture is destroyed.
        WireLog::setTarget(tracePath);
        f.com.open();
        f.placeFactory1k();
        f.card().setRawBlock(5, data);
        QCOMPARE(readBlockFive(f.com), data);
        WireLog::setTarget(QString());
    }
    QFile file(tracePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<WireLog::TraceLine> trace = WireLog::parseTrace(QString::fromLatin1(file.readAll()));
    QVERIFY(trace.size() >= 8);

    // The capture, played back without the emulator, gives the same block.
    VirtualClock clock;
    // The replay's two-tick deliveries run on this virtual clock.
    const ScopedClock useClock{clock};
    auto replayRead = [](const QList<WireLog::TraceLine>& lines, bool* playedWhole) {
        TForm_Com com;
        ReplayStream* replay = nullptr;
        // The factory runs when com.open() asks for a stream and keeps a raw pointer to it while
        // the stream goes to com. replay stays null if no stream is ever asked for.
        com.setStreamFactory([&](int) {
            auto stream = std::make_unique<ReplayStream>(lines);
            replay = stream.get();
            return stream;
        });
        com.open();
        const QByteArray result = readBlockFive(com);
        *playedWhole = replay && replay->playedWhole();
        return result;
    };
    bool playedWhole = false;
    QCOMPARE(replayRead(trace, &playedWhole), data);
    QVERIFY(playedWhole);

    // A reply the trace spoils (the read's status turned to failure) fails the read as on the wire.
    QList<WireLog::TraceLine> spoiled = trace;
    // The last line is taken as the read's reply. 01 01 is a complete failure reply, so ReadBlock
    // fails while every write still matches and the whole trace is still consumed.
    spoiled.last().bytes = QByteArray::fromHex("0101");
    QCOMPARE(replayRead(spoiled, &playedWhole), QByteArray("read failed"));
    QVERIFY(playedWhole);
}
