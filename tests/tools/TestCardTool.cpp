/*
 * Tests the tolvane-card command-line tool by running the built binary as a child process in a
 * fresh TestInstallation folder and checking its exit code and output lines. runTool gathers those
 * lines, and it can set TZ for the child. Tests that need an encoder build a Mifare Classic card
 * in memory with initialisedCard or issuedCard and write its dump into the folder. An
 * EmulatorProcess then has that dump placed on it, and its link is passed to the tool as --port.
 * Decode tests need only an image string and, where kind names matter, SetCard.ini. Most tool runs
 * print a first line "result N" that names the outcome.
 */
#include "EmulatorProcess.h"
#include "MifareClassic.h"
#include "TestDir.h"
#include "card/CardKeys.h"
#include "card/DesString.h"
#include "card/SiteCode.h"
#include "platform/IniFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <deque>

namespace {

// Site 4D 71 2C 09: Key A of issued cards 4D712C4D712C, check bytes 71 2C, encoder 4D00.
const QByteArray kSysIni = "[sys]\r\nsector=1\r\nsys_sqcode1=77\r\nsys_sqcode2=113\r\nsys_sqcode3=44\r\n"
                           "sys_sqcode4=9\r\n";
// Site byte 1 as two hex digits followed by "00". This is the form of the "ident" line that site
// and init-site print.
constexpr char kEncoderIdentification[] = "4D00";
// Equals sys_sqcode1=77 in kSysIni. initialisedCard signs the UID together with this byte.
constexpr quint8 kSiteByte1 = 0x4D;
// Site bytes 1 to 3 (77, 113, 44 in kSysIni) written twice. issuedCard puts this key into the
// sector 1 trailer.
const QByteArray kSiteKeyA = QByteArray::fromHex("4D712C4D712C");
// Must match the Uid passed to MifareClassic::factory in initialisedCard. As a number it is
// 168496141, the decimal shown on the serial line and stored as card_hard_no.
const QByteArray kUid = QByteArray::fromHex("0A0B0C0D");

// Guest card: room 1/2/3, door byte 05, 2024-05-06 14:30 to 2024-05-08 12:00, status 20,
// check bytes 71 2C, XOR 6A.
constexpr char kGuestImage[] = "00201805060E1E1805080C000102030500000000000000000000000000712C6A";

// exitCode stays -1 when the tool crashes or does not finish within 20 seconds. After a timeout,
// out and err are empty.
struct ToolRun
{
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Finds the binary through TOLVANE_BUILD_DIR. It waits up to 20 s and returns stdout and stderr as
// non-empty lines, so QStringList() means no output at all.
ToolRun runTool(const QStringList& args, const QString& workingDirectory, const QString& timeZone = QString())
{
    QProcess tool;
    tool.setWorkingDirectory(workingDirectory);
    // TZ is set only when a zone is given; otherwise the child inherits the test's environment
    // unchanged.
    if (!timeZone.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), timeZone);
        tool.setProcessEnvironment(env);
    }
    tool.start(qEnvironmentVariable("TOLVANE_BUILD_DIR") + "/tools/tolvane-card/tolvane-card", args);
    ToolRun run;
    if (!tool.waitForFinished(20000))
        return run;
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // SkipEmptyParts drops the empty piece left after the final newline, as well as any blank
    // lines.
    run.out = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(tool.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// Builds a 16-byte sector trailer in Mifare Classic order: Key A, then the access bytes, the
// general-purpose byte and the card's Key B.
QByteArray trailer(const QByteArray& keyA)
{
    return keyA + CardKeys::accessBytes() + char(CardKeys::kGeneralPurposeByte) + CardKeys::cardKeyB();
}

// A 1K card with sector 1 as card initialisation leaves it: the signature over UID + site
// byte 1, an image of 0xFF, factory Key A and the card Key B.
MifareClassic initialisedCard()
{
    auto card =
        MifareClassic::factory(MifareClassic::Kind::Classic1K, MifareClassic::Uid{0x0A, 0x0B, 0x0C, 0x0D});
    // DES encryption of the UID plus site byte 1 under the signature key. It is padded with zeros
    // to fill block 4.
    const QByteArray signature = EncryptString(kUid + char(kSiteByte1), CardKeys::signatureKey());
    card.setRawBlock(4, signature + QByteArray(8, '\0'));
    // Block 6 keeps the factory contents, which read back as zeros. That is why the "blank" row
    // expects 32 F digits followed by 32 zeros.
    card.setRawBlock(5, QByteArray(16, char(0xFF)));
    card.setRawBlock(7, trailer(CardKeys::factoryKey()));
    return card;
}

// The same card after a guest card was written with trailer mode 1.
MifareClassic issuedCard()
{
    auto card = initialisedCard();
    // 64 hex digits make 32 bytes: the first 16 go to block 5 and the rest to block 6.
    const QByteArray image = QByteArray::fromHex(kGuestImage);
    card.setRawBlock(5, image.left(16));
    card.setRawBlock(6, image.mid(16));
    card.setRawBlock(7, trailer(kSiteKeyA));
    return card;
}

} // namespace

// QTest runs the slots in declaration order. Each slot ending in _data supplies the rows for the
// test of the same name.
class TestCardTool : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesAnImage();
    void decodesKindNamesWithoutCardTypeTable_data();
    void decodesKindNamesWithoutCardTypeTable();
    void decodesTimesThatAZoneSkips_data();
    void decodesTimesThatAZoneSkips();
    void refusals_data();
    void refusals();
    void readsCardsOnTheEncoder_data();
    void readsCardsOnTheEncoder();
    void readSaysWhatTheRecordsKnow();
    void initialisesAFactoryCard();
    void initSiteWritesANewCode();
    void siteCodeAvoidsUnusableBytes();
    void sitePrintsTheIdentificationToSet();
};

void TestCardTool::decodesAnImage()
{
    TestInstallation home;
    // Section [0] names kind 0 "Guest", which replaces the built-in "Guest Card".
    home.write("SetCard.ini", QByteArray("[0]\r\ncard_name=Guest\r\n"));
    // The image is given in lower case. The "image" line must still echo it in upper case.
    const ToolRun run = runTool({"decode", QString(kGuestImage).toLower()}, home.root());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringList());
    QCOMPARE(run.out.value(0), "result 0");
    // Traced from kGuestImage: byte 00 is the kind and 20 the flags. 18 05 06 0E 1E is 2024-05-06
    // 14:30 (0x18 is 24, 0x0E is 14, 0x1E is 30). 01 02 03 are building, floor and room index, and
    // 05 is the door byte.
    for (const char* line : {"kind 0 Guest", "flags 20", "building 1", "floor 2", "room-index 3",
                             "door-byte 05", "start 2024-05-06 14:30", "end 2024-05-08 12:00", "checksum ok"})
        QVERIFY2(run.out.contains(line), line);
    QVERIFY(run.out.contains(QStringLiteral("image ") + kGuestImage));
}

void TestCardTool::decodesKindNamesWithoutCardTypeTable_data()
{
    QTest::addColumn<QString>("kindByte"); // image byte 1: the kind in its upper four bits
    QTest::addColumn<QString>("line");
    QTest::newRow("guest") << "00"
                           << "kind 0 Guest Card";
    QTest::newRow("floor") << "30"
                           << "kind 3 Floor Card";
    QTest::newRow("time") << "A0"
                          << "kind 10 Time Card";
    QTest::newRow("gate") << "E0"
                          << "kind 14 Gate Card";
}

void TestCardTool::decodesKindNamesWithoutCardTypeTable()
{
    // A folder without SetCard.ini: the kind's built-in name, never another kind's.
    QFETCH(QString, kindByte);
    QFETCH(QString, line);
    TestInstallation home;
    // Only the first byte is replaced. For example, A0 gives kind 0xA0 >> 4 = 10.
    const ToolRun run = runTool({"decode", kindByte + QString(kGuestImage).mid(2)}, home.root());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(line), qPrintable(run.out.join(u'|')));
}

void TestCardTool::decodesTimesThatAZoneSkips_data()
{
    QTest::addColumn<QString>("zone");
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"})
        QTest::newRow(zone) << QString::fromLatin1(zone);
}

void TestCardTool::decodesTimesThatAZoneSkips()
{
    // 2024-03-10 02:30 to 2024-03-31 02:30: each a reading that one of the zones skips.
    QFETCH(QString, zone);
    TestInstallation home;
    // Start is 18 03 0A 02 1E and end is 18 03 1F 02 1E. The 40 zeros bring the image to 64
    // digits. The times must print as stored, whatever TZ says.
    const ToolRun run = runTool({"decode", QStringLiteral("002018030A021E18031F021E") + QString(40, u'0')},
                                home.root(), zone);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(QStringLiteral("start 2024-03-10 02:30")), qPrintable(run.out.join(u'|')));
    QVERIFY(run.out.contains(QStringLiteral("end 2024-03-31 02:30")));
}

void TestCardTool::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("reason");

    QString thirtyFebruary = kGuestImage;
    // Hex digits 6 to 9 are image bytes 3 and 4, the start month and day.
    thirtyFebruary.replace(6, 4, "021E"); // start month 2, day 30
    // 63 digits.
    QTest::newRow("odd length") << QStringList{"decode", QString(kGuestImage).chopped(1)} << "odd";
    // Position 10 lies inside image byte 5, the start hour.
    QTest::newRow("not hex") << QStringList{"decode", QString(kGuestImage).replace(10, 1, "G")}
                             << "hexadecimal";
    QTest::newRow("62 digits") << QStringList{"decode", QString(kGuestImage).chopped(2)} << "64";
    QTest::newRow("30 February") << QStringList{"decode", thirtyFebruary} << "2024-02-30";
    QTest::newRow("no such device") << QStringList{"--port", "/nonexistent/encoder", "read"} << "cannot open";
    // Refused because kSysIni already holds a site code.
    QTest::newRow("site code set") << QStringList{"init-site"} << "--force";
}

void TestCardTool::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, reason);
    TestInstallation home;
    home.write("sys.ini", kSysIni);
    const ToolRun run = runTool(args, home.root());
    // Every refusal exits non-zero, prints nothing on stdout and gives exactly one stderr line
    // that names the reason. sys.ini is left byte for byte as it was.
    QVERIFY(run.exitCode != 0);
    QCOMPARE(run.out, QStringList());
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err[0].contains(reason), qPrintable(run.err[0]));
    QCOMPARE(home.read("sys.ini"), kSysIni);
}

void TestCardTool::readsCardsOnTheEncoder_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("lines");

    // UID in hex, then the same value in decimal (0x0A0B0C0D = 168496141).
    const QString serial = "serial 0A0B0C0D 168496141";
    // The rows give the tool's outcomes: 3 for a factory card, 7 for an initialised blank, 0 for
    // an issued card and 8 for a half-written image.
    QTest::newRow("factory") << MifareClassic::factory(MifareClassic::Kind::Classic1K).dump() << 3
                             << QStringList{};
    QTest::newRow("blank") << initialisedCard().dump() << 7
                           << QStringList{serial, "image " + QString(32, 'F') + QString(32, '0')};
    QTest::newRow("issued") << issuedCard().dump() << 0
                            << QStringList{serial,
                                           "kind 0 Guest Card",
                                           "building 1",
                                           "floor 2",
                                           "room-index 3",
                                           "door-byte 05",
                                           "start 2024-05-06 14:30",
                                           "end 2024-05-08 12:00",
                                           "flags 20",
                                           QStringLiteral("image ") + kGuestImage};
    // A first issue stopped after its first image block: the new half beside the blank card's.
    MifareClassic torn = initialisedCard();
    // Block 6 still holds the zeros of the blank card.
    torn.setRawBlock(5, QByteArray::fromHex(kGuestImage).left(16));
    QTest::newRow("damaged") << torn.dump() << 8
                             << QStringList{serial, QStringLiteral("image ") + QString(kGuestImage).left(32) +
                                                        QString(32, '0')};
}

// A card of this installation read whole: what the issue records say of it, from the database the
// installation names; a card no record knows is said to be suspect.
void TestCardTool::readSaysWhatTheRecordsKnow()
{
    TestInstallation home;
    const QString database = home.path("lodgex.db");
    QProcess create;
    create.start(qEnvironmentVariable("TOLVANE_BUILD_DIR") + "/tools/tolvane-db/tolvane-db",
                 {"create", database, "--operator", "admin", "--password", "admin"});
    QVERIFY(create.waitForFinished(20000));
    QCOMPARE(create.exitCode(), 0);
    // The database key points the tool at the issue records it checks the card against.
    home.write("sys.ini", kSysIni + "database=" + database.toUtf8() + "\r\n");
    home.write("card.dump", issuedCard().dump());
    EmulatorProcess emulator({"--ident", kEncoderIdentification});
    QVERIFY(emulator.ready());
    // The emulator's control reply begins with "ok" once the dump is on the reader.
    QVERIFY(emulator.control("place " + home.path("card.dump")).startsWith("ok"));

    ToolRun run = runTool({"--port", emulator.link(), "read"}, home.root());
    QCOMPARE(run.exitCode, 0);
    // With no matching record the read still exits 0. It adds the record line and exactly one
    // warning on stderr.
    QVERIFY2(run.out.contains("record none"), qPrintable(run.out.join('\n')));
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err[0].contains("no issue record knows this card"), qPrintable(run.err[0]));

    {
        // The scope ends the QSqlDatabase object before removeDatabase. Qt warns when a connection
        // is removed while still in use.
        QSqlDatabase records =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("records"));
        records.setDatabaseName(database);
        QVERIFY(records.open());
        QSqlQuery insert(records);
        // arg(int) writes the UID in decimal, 168496141, which is the form the tool matches
        // against card_hard_no.
        QVERIFY(insert.exec(
            QStringLiteral("insert into issue_card_log(card_hard_no, card_status_code, card_type, "
                           "card_date_hex) values('%1', 'GC_AVAILABLE', 0, '%2')")
                .arg(0x0A0B0C0D)
                .arg(QLatin1String(kGuestImage))));
        records.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("records"));
    run = runTool({"--port", emulator.link(), "read"}, home.root());
    QVERIFY2(run.out.contains("record active"), qPrintable(run.out.join('\n')));
    QCOMPARE(run.err, QStringList());
}

void TestCardTool::readsCardsOnTheEncoder()
{
    QFETCH(QByteArray, dump);
    QFETCH(int, result);
    QFETCH(QStringList, lines);
    TestInstallation home;
    home.write("sys.ini", kSysIni);
    home.write("card.dump", dump);
    EmulatorProcess emulator({"--ident", kEncoderIdentification});
    QVERIFY(emulator.ready());
    QVERIFY(emulator.control("place " + home.path("card.dump")).startsWith("ok"));

    const ToolRun run = runTool({"--port", emulator.link(), "read"}, home.root());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QStringList());
    QCOMPARE(run.out.value(0), QStringLiteral("result %1").arg(result));
    for (const QString& line : lines)
        QVERIFY2(run.out.contains(line), qPrintable(line + " missing from:\n" + run.out.join('\n')));
    // A failed read must print no decoded fields, only serial and image lines.
    if (result != 0)
        QCOMPARE(run.out.filter(QRegularExpression("^(kind|start|building) ")), QStringList());
}

void TestCardTool::initialisesAFactoryCard()
{
    TestInstallation home;
    home.write("sys.ini", kSysIni);
    // The emulator starts with a factory 1K card already on the reader.
    EmulatorProcess emulator({"--ident", kEncoderIdentification, "--card", "factory1k"});
    QVERIFY(emulator.ready());

    const ToolRun init = runTool({"--port", emulator.link(), "init"}, home.root());
    QCOMPARE(init.exitCode, 0);
    QCOMPARE(init.out.value(0), "result 0");
    const ToolRun read = runTool({"--port", emulator.link(), "read"}, home.root());
    // After init the card reads as the initialised blank, result 7.
    QCOMPARE(read.out.value(0), "result 7");
    // Its data blocks now take writes with Key B only: a second initialisation is refused.
    const ToolRun again = runTool({"--port", emulator.link(), "init"}, home.root());
    QCOMPARE(again.out.value(0), "result 2");
    QVERIFY(again.exitCode != 0);

    QVERIFY(emulator.control("remove").startsWith("ok"));
    const ToolRun noCard = runTool({"--port", emulator.link(), "init"}, home.root());
    // After removal the reader is empty, which gives result 1.
    QCOMPARE(noCard.out.value(0), "result 1");
    QVERIFY(noCard.exitCode != 0);
}

void TestCardTool::initSiteWritesANewCode()
{
    TestInstallation home;
    // The comment line, com and [ports] must survive the rewrite. sys_sqcode1=0 counts as no site
    // code.
    const QByteArray before =
        "; desk 2\r\n[sys]\r\ncom=3\r\nsys_sqcode1=0\r\n[ports]\r\nCOM3=/dev/ttyUSB0\r\n";
    home.write("sys.ini", before);
    const ToolRun run = runTool({"init-site"}, home.root());
    QCOMPARE(run.exitCode, 0);

    const IniFile ini(home.path("sys.ini"));
    const SiteCode::Code code = SiteCode::read(ini);
    QVERIFY(code[0] != 0x00 && code[0] != 0xFF);
    QCOMPARE(run.out.value(0), "site-code " + SiteCode::text(code));
    QCOMPARE(run.out.value(1),
             "ident " + QString::number(code[0], 16).rightJustified(2, '0').toUpper() + "00");
    QCOMPARE(ini.readInteger("sys", "com", 0), 3);
    QCOMPARE(ini.readString("ports", "COM3", ""), "/dev/ttyUSB0");
    QVERIFY(home.read("sys.ini").startsWith("; desk 2\r\n"));

    // A second run keeps the code; --force replaces it.
    QVERIFY(runTool({"init-site"}, home.root()).exitCode != 0);
    QCOMPARE(SiteCode::read(IniFile(home.path("sys.ini"))), code);
    QCOMPARE(runTool({"init-site", "--force"}, home.root()).exitCode, 0);
}

void TestCardTool::siteCodeAvoidsUnusableBytes()
{
    // 00 and FF are refused as byte 1; A5 5A in bytes 2 and 3 would be the service marker.
    std::deque<quint8> bytes{0x00, 0xFF, 0x4D, CardKeys::kServiceMarker[0], CardKeys::kServiceMarker[1], 0x01,
                             0x71, 0x2C, 0x09};
    const SiteCode::Code code = SiteCode::choose([&bytes] {
        const quint8 b = bytes.front();
        bytes.pop_front();
        return b;
    });
    QCOMPARE(code, (SiteCode::Code{0x4D, 0x71, 0x2C, 0x09}));
    QVERIFY(bytes.empty());
}

void TestCardTool::sitePrintsTheIdentificationToSet()
{
    TestInstallation home;
    // sys_sqcode1=0 means no site code, so site must fail.
    home.write("sys.ini", QByteArray("[sys]\r\nsys_sqcode1=0\r\n"));
    QVERIFY(runTool({"site"}, home.root()).exitCode != 0); // no site code yet
    home.write(
        "sys.ini",
        QByteArray("[sys]\r\nsys_sqcode1=26\r\nsys_sqcode2=113\r\nsys_sqcode3=44\r\nsys_sqcode4=9\r\n"));
    const ToolRun run = runTool({"site"}, home.root());
    QCOMPARE(run.exitCode, 0);
    // 26, 113, 44 and 9 in hex.
    QCOMPARE(run.out.value(0), "site-code 1A 71 2C 09");
    QCOMPARE(run.out.value(1), "ident 1A00");
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCardTool)
#include "TestCardTool.moc"
