/*
 * Checks IniFile against settings files written into a TestInstallation folder. Reads match
 * section and key names without regard to case, trim blanks and strip surrounding quotes, and any
 * integer that is malformed or out of range falls back to the default. Writes change only the
 * touched lines and keep line endings, a byte-order mark, and the file's GBK or UTF-8 encoding.
 * The write calls save at once, while the set calls wait in memory until commit. A read-only file,
 * a missing folder or a full disk makes the save throw and leaves the file byte for byte as it
 * was.
 */
#include "SmallDisk.h"
#include "TestDir.h"
#include "platform/FileSafety.h"
#include "platform/IniFile.h"
#include "platform/WallClock.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>
#include <sys/stat.h>

class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsLikeWindows();
    void integers_data();
    void integers();
    void writesKeepTheRestOfTheFile();
    void writeAddsKeysAndSections();
    void severalKeysInOneSave();
    void changesWaitForCommit();
    void readOnlyFileIsNeverReplaced();
    void fullDiskLeavesTheFileAsItWas_data();
    void fullDiskLeavesTheFileAsItWas();
    void bomIsToleratedAndKept();
    void gbkFilesReadAndWriteBackAsGbk();
    void encodingIsDecidedPerFile_data();
    void encodingIsDecidedPerFile();
    void missingFileIsEmptyAndCreatedOnWrite();
    void dateTimes();
};

void TestIniFile::readsLikeWindows()
{
    TestInstallation inst;
    // The fixture mixes a comment, padded key and value, a quoted value, a line without '=', an
    // empty value, and a second section with the same key, so a lookup must stay inside its own
    // section.
    inst.write("a.ini", QStringLiteral("; comment\r\n[SYS]\r\n  User ID = sa2 \r\nPassword=\"it's\"\r\n"
                                       "garbage line without equals\r\nempty=\r\n[other]\r\nuser id=no\r\n"));
    IniFile ini(inst.path("a.ini"));
    // "sys" and "user id" find "[SYS]" and "  User ID = sa2 ": names ignore case, and the value
    // loses its blanks.
    QCOMPARE(ini.readString("sys", "user id", "x"), QStringLiteral("sa2"));
    // The surrounding double quotes are removed while the apostrophe inside is kept.
    QCOMPARE(ini.readString("Sys", "PASSWORD", "x"), QStringLiteral("it's"));
    // A key that is present but empty gives an empty string, not the default.
    QCOMPARE(ini.readString("sys", "empty", "x"), QString());
    QCOMPARE(ini.readString("sys", "missing", "dflt"), QStringLiteral("dflt"));
    QCOMPARE(ini.readString("nosection", "user id", "dflt"), QStringLiteral("dflt"));
    QVERIFY(ini.sectionExists("Other"));
    // Keys come back in file order with their own spelling; the line without '=' is not counted as
    // a key.
    QCOMPARE(ini.keys("sys"), (QStringList{"User ID", "Password", "empty"}));
}

void TestIniFile::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Every row reads key k with default 77, so an expected 77 means the text was rejected.
    QTest::newRow("plain") << "300" << 300;
    QTest::newRow("blanks") << "  12 " << 12;
    QTest::newRow("negative") << "-5" << -5;
    // Hexadecimal is accepted with a "$" or "0x" prefix: $1F is 31 and 0x10 is 16.
    QTest::newRow("hex dollar") << "$1F" << 31;
    QTest::newRow("hex 0x") << "0x10" << 16;
    QTest::newRow("not a number") << "ten" << 77;
    QTest::newRow("trailing junk") << "12abc" << 77;
    QTest::newRow("huge") << "99999999999999999999" << 77;
    // 4294967296 is 2^32: out-of-range values give the default rather than wrapping.
    QTest::newRow("beyond 32 bits") << "4294967296" << 77;
    QTest::newRow("empty") << "" << 77;
    QTest::newRow("double sign") << "--3" << 77;
}

void TestIniFile::integers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    TestInstallation inst;
    // This fixture uses bare \n line endings, so parsing must not depend on CRLF.
    inst.write("a.ini", QStringLiteral("[s]\nk=") + text + u'\n');
    QCOMPARE(IniFile(inst.path("a.ini")).readInteger("s", "k", 77), expected);
}

void TestIniFile::writesKeepTheRestOfTheFile()
{
    TestInstallation inst;
    const QByteArray original =
        "; keep me\r\n[sys]\r\ncom=5\r\n  odd line\r\nmax_card=10\r\n\r\n[ports]\r\nCOM1=/dev/x\r\n";
    inst.write("sys.ini", original);
    IniFile ini(inst.path("sys.ini"));
    ini.writeInteger("SYS", "COM", 1);
    QByteArray expected = original;
    // Only the changed line differs: the key takes the caller's spelling "COM", while the section
    // header, comment, odd line and blank line stay as they were.
    expected.replace("com=5", "COM=1");
    QCOMPARE(inst.read("sys.ini"), expected);
    // A fresh IniFile reads from disk, so this checks the saved file rather than memory.
    QCOMPARE(IniFile(inst.path("sys.ini")).readInteger("sys", "com", 0), 1);
}

void TestIniFile::writeAddsKeysAndSections()
{
    TestInstallation inst;
    inst.write("sys.ini", QByteArray("[sys]\ncom=5\n\n[b]\nx=1\n"));
    IniFile ini(inst.path("sys.ini"));
    ini.writeString("sys", "lastbackup", "2024-05-06");
    ini.writeString("new", "k", "v");
    // The new key goes after the last key of its section, before the blank line; the new section
    // is appended at the end, after a blank line.
    QCOMPARE(inst.read("sys.ini"),
             QByteArray("[sys]\ncom=5\nlastbackup=2024-05-06\n\n[b]\nx=1\n\n[new]\nk=v\n"));
}

void TestIniFile::severalKeysInOneSave()
{
    TestInstallation inst;
    inst.write("s.ini",
               QStringLiteral("; site\r\n[sys]\r\ncom=3\r\nsys_sqcode1=7\r\n[ports]\r\nCOM3=/dev/x\r\n"));
    IniFile ini(inst.path("s.ini"));
    // One save both updates the existing key in place and adds the missing one right after it, in
    // CRLF like the rest.
    ini.writeIntegers("sys", {{"sys_sqcode1", 26}, {"sys_sqcode2", 27}});
    QCOMPARE(
        inst.read("s.ini"),
        QByteArray(
            "; site\r\n[sys]\r\ncom=3\r\nsys_sqcode1=26\r\nsys_sqcode2=27\r\n[ports]\r\nCOM3=/dev/x\r\n"));
    // A file that cannot be written is left as it was, every key of the save with it.
    IniFile lost(inst.path("gone/s.ini"));
    // The folder does not exist, so the save throws and creates neither the folder nor the file.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, lost.writeIntegers("sys", {{"a", 1}, {"b", 2}}));
    QVERIFY(!QFile::exists(inst.path("gone/s.ini")));
}

void TestIniFile::changesWaitForCommit()
{
    TestInstallation inst;
    const QByteArray original = "[sys]\r\ncom=5\r\n";
    inst.write("sys.ini", original);
    IniFile ini(inst.path("sys.ini"));
    ini.setInteger("sys", "com", 2);
    ini.setString("sys", "csvname", "a b.csv");
    ini.setString("room", "len_room", "2");
    // The set calls change only memory: the file is still the original, while reads through the
    // same object already see the new value.
    QCOMPARE(inst.read("sys.ini"), original);
    QCOMPARE(ini.readInteger("sys", "com", 0), 2);
    ini.commit();
    QCOMPARE(inst.read("sys.ini"),
             QByteArray("[sys]\r\ncom=2\r\ncsvname=a b.csv\r\n\r\n[room]\r\nlen_room=2\r\n"));
    // No temporary or backup file may remain next to the settings file after the save.
    QCOMPARE(QDir(inst.root()).entryList(QDir::Files), QStringList{"sys.ini"}); // no file left beside it
}

void TestIniFile::readOnlyFileIsNeverReplaced()
{
    TestInstallation inst;
    const QByteArray original = "[sys]\r\ncom=5\r\n";
    inst.write("sys.ini", original);
    const QString path = inst.path("sys.ini");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QVERIFY(IniFile::isReadOnly(path));
    // A missing file is not read-only, since it can still be created.
    QVERIFY(!IniFile::isReadOnly(inst.path("missing.ini")));
    IniFile ini(path);
    ini.setInteger("sys", "com", 2);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.commit());
    // The failed writeInteger keeps its value pending: the later commit saves com=3.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.writeInteger("sys", "com", 3));
    QCOMPARE(inst.read("sys.ini"), original);
    // Restoring write permission lets the pending changes go out and lets the temporary folder be
    // removed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ini.commit(); // the changes waited
    QCOMPARE(IniFile(path).readInteger("sys", "com", 0), 3);
}

void TestIniFile::fullDiskLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QString>("how");
    // Each row takes a different save path into the same full-disk check.
    QTest::newRow("one key") << "writeString";
    QTest::newRow("several keys at once") << "writeIntegers";
    QTest::newRow("pending changes") << "commit";
}

void TestIniFile::fullDiskLeavesTheFileAsItWas()
{
    QFETCH(QString, how);
    TestInstallation inst;
    const QString folder = inst.path("disk");
    SmallDisk disk(folder, 64);
    if (!disk.usable())
        QSKIP(SmallDisk::whyNot());
    const QString path = QDir(folder).filePath("sys.ini");
    // Larger than a write buffer, so that a buffered writer would have put part of it out already.
    QByteArray original = "[sys]\r\nsys_sqcode1=12345\r\n";
    for (int i = 0; i < 1000; ++i)
        original += "remark" + QByteArray::number(i) + "=a line of the installation's settings\r\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The fixture is written with QFile directly so that it is complete before the disk is
        // filled.
        QCOMPARE(file.write(original), original.size());
    }
    // 0600 differs from a fresh file's usual mode, so the mode check afterwards proves the file
    // was kept or its mode carried over.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    IniFile ini(path);
    disk.fill();

    try {
        if (how == "writeString") {
            ini.writeString("sys", "lastbackup", "d:\\TOLBAK\\5-6-24.mdb");
        } else if (how == "writeIntegers") {
            ini.writeIntegers("sys", {{"sys_sqcode1", 1}, {"sys_sqcode2", 2}});
        } else {
            ini.setInteger("room", "len_room", 2);
            ini.commit();
        }
        // Reaching this line means the save did not throw.
        QFAIL("a write on a full disk reported success");
    } catch (const FileSafety::WriteError& e) {
        QCOMPARE(int(e.failure()), int(FileSafety::Failure::DiskFull));
        // The message must name the file's path so the user can see which file was not saved.
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
    QCOMPARE(inst.read("disk/sys.ini"), original);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Beside the filler, only the settings file may remain: no partial copy.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{".filler", "sys.ini"}));
}

void TestIniFile::bomIsToleratedAndKept()
{
    TestInstallation inst;
    // The file starts with the UTF-8 byte-order mark, which must not become part of the first
    // section's name.
    inst.write("ic.ini", QByteArray("\xEF\xBB\xBF[label]\r\n1=用户名\r\n"));
    IniFile ini(inst.path("ic.ini"));
    QCOMPARE(ini.readString("label", "1", ""), QStringLiteral("用户名"));
    ini.writeString("label", "2", "密码");
    // The mark is still first after the write, with the first line unchanged.
    QVERIFY(inst.read("ic.ini").startsWith("\xEF\xBB\xBF[label]\r\n1="));
    QCOMPARE(IniFile(inst.path("ic.ini")).readString("label", "2", ""), QStringLiteral("密码"));
}

void TestIniFile::gbkFilesReadAndWriteBackAsGbk()
{
    QStringEncoder gbk("GBK");
    // A missing converter fails the test rather than skipping it.
    QVERIFY2(gbk.isValid(), "GBK converter missing");
    TestInstallation inst;
    const QByteArray bytes = gbk.encode(QStringLiteral("[sys]\r\ncsvname=数据文件样例.csv\r\n"));
    inst.write("sys.ini", bytes);
    IniFile ini(inst.path("sys.ini"));
    QCOMPARE(ini.readString("sys", "csvname", ""), QStringLiteral("数据文件样例.csv"));
    ini.writeInteger("sys", "com", 2);
    QCOMPARE(inst.read("sys.ini"),
             gbk.encode(QStringLiteral("[sys]\r\ncsvname=数据文件样例.csv\r\ncom=2\r\n")));
}

void TestIniFile::encodingIsDecidedPerFile_data()
{
    // The iconv target for the fixture's bytes; gbk is the detection that isGbk must report.
    QTest::addColumn<QString>("encoding"); // of the file, as iconv names it
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("gbk");
    // 前台 in GBK is C7 B0 CC A8, which is valid UTF-8 as well ("ǰ̨").
    QTest::newRow("short GBK value, also valid UTF-8") << "GBK" << QStringLiteral("前台") << true;
    QTest::newRow("GBK value with ASCII around it") << "GBK" << QStringLiteral("A座前台1") << true;
    QTest::newRow("longer GBK text") << "GBK" << QStringLiteral("数据文件样例.csv") << true;
    QTest::newRow("Chinese in UTF-8") << "UTF-8" << QStringLiteral("前台") << false;
    QTest::newRow("accented Latin in UTF-8") << "UTF-8" << QStringLiteral("Réception Zürich") << false;
    // Plain ASCII is expected to count as UTF-8.
    QTest::newRow("plain ASCII") << "UTF-8" << QStringLiteral("FRONT-DESK-1") << false;
}

// Fixtures are converted by iconv, the way an older installation's files were written.
void TestIniFile::encodingIsDecidedPerFile()
{
    QFETCH(QString, encoding);
    QFETCH(QString, value);
    QFETCH(bool, gbk);
    TestInstallation inst;
    const QString text = QStringLiteral("[sys]\r\nWorkstationID=") + value + QStringLiteral("\r\ncom=1\r\n");
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"),
                {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), encoding});
    if (!iconv.waitForStarted())
        QSKIP("iconv is not installed");
    iconv.write(text.toUtf8());
    iconv.closeWriteChannel();
    QVERIFY(iconv.waitForFinished());
    QCOMPARE(iconv.exitCode(), 0);
    const QByteArray bytes = iconv.readAllStandardOutput();
    inst.write("sys.ini", bytes);

    IniFile ini(inst.path("sys.ini"));
    QCOMPARE(ini.readString("sys", "WorkstationID", ""), value);
    QCOMPARE(ini.isGbk(), gbk);
    // Written back in its own encoding: the other lines stay byte for byte.
    ini.writeInteger("sys", "com", 2);
    QByteArray expected = bytes;
    // A plain byte replace works because "com=1" has the same ASCII bytes in both encodings.
    expected.replace("com=1", "com=2");
    QCOMPARE(inst.read("sys.ini"), expected);
}

void TestIniFile::missingFileIsEmptyAndCreatedOnWrite()
{
    TestInstallation inst;
    IniFile ini(inst.path("none.ini"));
    // The missing file reads as empty, so reads give their defaults, and the first write creates
    // it.
    QVERIFY(!ini.exists());
    QCOMPARE(ini.readInteger("sys", "com", 3), 3);
    ini.writeInteger("sys", "com", 1);
    QCOMPARE(IniFile(inst.path("none.ini")).readInteger("sys", "com", 3), 1);
}

void TestIniFile::dateTimes()
{
    TestInstallation inst;
    inst.write("lock.ini",
               QByteArray("[brimtal]\nend_time=2024-05-08 12:00:00\nbad=someday\nshort=2024-5-8 9:05\n"));
    IniFile ini(inst.path("lock.ini"));
    const QDateTime fallback = WallClock::at(QDate(2000, 1, 1), QTime(0, 0));
    QCOMPARE(ini.readDateTime("brimtal", "end_time", fallback),
             WallClock::at(QDate(2024, 5, 8), QTime(12, 0)));
    // The short form is accepted: "2024-5-8 9:05" gives 8 May 2024 at 09:05.
    QCOMPARE(ini.readDateTime("brimtal", "short", fallback), WallClock::at(QDate(2024, 5, 8), QTime(9, 5)));
    // Unparsable text returns the caller's fallback unchanged.
    QCOMPARE(ini.readDateTime("brimtal", "bad", fallback), fallback);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "TestIniFile.moc"
