/*
 * Starts the encoder emulator as a separate program with a link path, a control path and an
 * identification, then drives it from two sides. Control lines are sent by a second copy of the
 * program run with --send. Frames are written on the link through SerialByteStream, and each reply
 * is gathered until its leading length byte says it is whole. Between exchanges, control lines
 * place a card, arm a one-frame status fault, slow the line and remove the card. Closing and
 * reopening the port, then terminating the emulator, check that the link outlives the client and
 * that both paths are gone at exit.
 */
#include "platform/Clock.h"
#include "platform/SerialByteStream.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray hex(const char* text)
{
    // Spaces are dropped, so frames can be written in readable groups.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QString emulatorProgram()
{
    return qEnvironmentVariable("TOLVANE_BUILD_DIR") + QStringLiteral("/tools/emulator/tolvane-encoder-emu");
}

// The program's end of the line over the pseudo-terminal, at 9600 8N1.
struct SerialEnd
{
    SerialByteStream port;
    QByteArray received;

    explicit SerialEnd(const QString& path) : port(path)
    {
        // Each readyRead appends everything available, so a reply arriving in pieces is still
        // gathered in received.
        QObject::connect(&port, &ByteStream::readyRead,
                         [this] { received += port.read(port.bytesAvailable()); });
    }
    QByteArray exchange(const char* frameHex)
    {
        // Clears the old reply, writes the frame, then waits up to 2000 ms until the first byte
        // plus that many further bytes have come. For example, "03 00 4D 01" is whole at four
        // bytes. On timeout, whatever arrived is returned.
        received.clear();
        port.write(hex(frameHex));
        Clock::instance().waitUntil(
            [this] { return !received.isEmpty() && received.size() >= 1 + quint8(received[0]); }, 2000);
        return received;
    }
};

} // namespace

class TestEncoderEmuProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cardExchangeOverAPseudoTerminal();
};

void TestEncoderEmuProcess::cardExchangeOverAPseudoTerminal()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("encoder");
    const QString control = dir.filePath("control");
    QProcess emulator;
    emulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --ident 4D01 is echoed in the identification reply below, and --slow 0 starts a line without
    // added delay.
    emulator.start(emulatorProgram(),
                   {"--link", link, "--control", control, "--ident", "4D01", "--slow", "0"});
    QVERIFY2(emulator.waitForStarted(5000), qPrintable(emulatorProgram()));
    QByteArray banner;
    // Standard output is read until the banner's newline appears, or until five seconds pass
    // without output.
    while (!banner.contains('\n') && emulator.waitForReadyRead(5000))
        banner += emulator.readAllStandardOutput();
    QCOMPARE(banner.trimmed(), QStringLiteral("ready link=%1 control=%2").arg(link, control).toUtf8());
    QVERIFY(QFileInfo(link).isSymLink());

    // Each control line runs a one-shot client against the control path. The client's exit code
    // and trimmed standard output are returned.
    const auto send = [&](const QString& line) {
        QProcess client;
        client.start(emulatorProgram(), {"--control", control, "--send", line});
        client.waitForFinished(5000);
        return std::pair{client.exitCode(), QString::fromUtf8(client.readAllStandardOutput()).trimmed()};
    };
    QCOMPARE(send("place factory1k uid=CAFEF00D"), std::pair(0, QStringLiteral("ok uid=CAFEF00D kind=1k")));
    // An unknown fault is refused, and the client exits with 1.
    QCOMPARE(send("fault melt").first, 1);

    {
        SerialEnd line(link);
        QVERIFY2(line.port.open(), qPrintable(line.port.errorString()));
        // The identification reply carries 4D 01 from --ident. The anticollision reply below
        // carries the uid CAFEF00D placed above.
        QCOMPARE(line.exchange("01 0E"), hex("03 00 4D 01"));
        QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
        QCOMPARE(line.exchange("01 03"), hex("05 00 CA FE F0 0D"));
        QCOMPARE(line.exchange("01 04"), hex("02 00 08"));
        QCOMPARE(line.exchange("09 06 60 01 FFFFFFFFFFFF"), hex("01 00"));
        QCOMPARE(line.exchange("04 05 60 01 04"), hex("01 00"));
        QCOMPARE(line.exchange("02 08 07"), hex("11 00 000000000000 FF078069 FFFFFFFFFFFF"));
        // A fault armed for the second frame from now spares the first.
        QCOMPARE(send("fault status 16 at 2"), std::pair(0, QStringLiteral("ok")));
        QCOMPARE(line.exchange("01 0E"), hex("03 00 4D 01"));
        // The second frame after arming carries status 0x10, which is 16; the frames before and
        // after it keep status 00.
        QCOMPARE(line.exchange("01 0E"), hex("03 10 4D 01"));
        QCOMPARE(line.exchange("01 0E"), hex("03 00 4D 01"));
        QCOMPARE(send("slow 30"), std::pair(0, QStringLiteral("ok")));
        // A 30 ms slow line still answers well inside the 2000 ms wait, with the same bytes.
        QCOMPARE(line.exchange("02 08 06"), hex("11 00") + QByteArray(16, '\0'));
        QCOMPARE(send("slow 0").first, 0);
        line.port.close();
        // The line survives the program closing its port.
        QVERIFY(line.port.open());
        QCOMPARE(line.exchange("02 02 52"), hex("03 00 04 00"));
        QCOMPARE(send("remove").first, 0);
        // After the card is removed, the request fails with "01 01".
        QCOMPARE(line.exchange("02 02 52"), hex("01 01"));
    }

    // After terminate, a normal exit with code 0 and no link or control file left show that the
    // emulator cleans up on termination.
    emulator.terminate();
    QVERIFY(emulator.waitForFinished(5000));
    QCOMPARE(emulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(emulator.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(control));
}

QTEST_GUILESS_MAIN(TestEncoderEmuProcess)
#include "TestEncoderEmuProcess.moc"
