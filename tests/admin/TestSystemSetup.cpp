// System setup's save on both engines: every value written and loaded again (bytes wrapped, the
// advance hours cleared with their box, the deadbolt status of SetCard.ini), each file written
// whole, nothing written when any check fails, and the log entry of type 7.
#include "SetupDb.h"
#include "admin/SystemSetup.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/OperatorStore.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QTest>

namespace {

// An installation with its settings and pictures, on a database for the log.
struct SetupFiles : SetupDb
{
    // Copies the English demo installation into the fixture's root before loading the settings, so
    // that cfg::sys() and SystemSetup::Current() start from the copied sys.ini and SetCard.ini;
    // loading first would read the settings before those files exist.
    SetupFiles()
    {
        DemoInstallation::copyInstallData(inst.root(), QStringLiteral("en"), true);
        TSystem::LoadSettings();
    }
    // Opens an OperatorStore on the fixture's own connection for each save and saves as "admin",
    // so the log rows that settingsLogs() and count() read back are in the database the fixture
    // queries.
    SystemSetup::SaveResult save(const SystemSetup::Values& values)
    {
        OperatorStore log(connection);
        return SystemSetup::Save(values, log, QStringLiteral("admin"));
    }
    // Reads a key of section "sys" straight from the file on disk, not from cfg::sys(); a missing
    // key gives "-", which differs from every value the tests expect.
    QString sysValue(const char* key)
    {
        return IniFile(cfg::sysIniPath())
            .readString(QStringLiteral("sys"), QLatin1String(key), QStringLiteral("-"));
    }
    // Reads card_status of section "0" in SetCard.ini; -1 comes back when the key or the whole
    // file is absent, so a file that was never written cannot pass for 32 or 33.
    int cardStatus()
    {
        return IniFile(cfg::setCardIniPath())
            .readInteger(QStringLiteral("0"), QStringLiteral("card_status"), -1);
    }
    int settingsLogs() { return count(QStringLiteral("log where type = 7")); }
};

// Keeps only the three read bits and drops every write bit, so the next attempt to write the file
// fails; the read-only rows of nothingWrittenWhenACheckFails rely on this.
void makeReadOnly(const QString& file)
{
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace

class TestSystemSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void savesAndLoadsAgain();
    void deadboltStatus();
    void nothingWrittenWhenACheckFails_data();
    void nothingWrittenWhenACheckFails();
    void missingCardFileIsCreated();
    void eachChangedSettingIsLogged();
    void sysIniKeptFromOtherUsers();
};

// Skips the whole test case through POSTGRES_MISSING when engineMissing() reports the database
// engine absent.
void TestSystemSetup::initTestCase()
{
    if (engineMissing())
        POSTGRES_MISSING();
}

// Starts from Current(), changes almost every value, saves once, then checks each value twice: as
// text in sys.ini and as the reloaded field of cfg::sys().
void TestSystemSetup::savesAndLoadsAgain()
{
    SetupFiles f;
    SystemSetup::Values v = SystemSetup::Current();
    // The demo data starts at 10, which shows that the fixture loaded the copied files before
    // anything was changed.
    QCOMPARE(v.maxCard, QStringLiteral("10"));
    v.checkoutTime = QTime(11, 30);
    v.dayoutTime = QTime(5, 0);
    v.maxCard = QStringLiteral("44");
    v.columns = QStringLiteral("12");
    v.pictureSize = QStringLiteral("64");
    // With early start off, the 5 advance hours must not survive: tqsj and tqfk in the file,
    // s.tqsj and Current().advanceHours all come back as 0.
    v.startEarly = false;
    v.advanceHours = QStringLiteral("5");
    v.coverValidCards = true;
    v.warnOccupied = false;
    v.auxSector = QStringLiteral("2");
    v.guestListLink = true;
    v.csvPath = QStringLiteral("e:\\lists\\");
    // A name with Chinese letters, quotes and a percent sign must come back byte for byte from the
    // file.
    v.csvName = QStringLiteral("住客 'list' 100%.csv");
    v.captions[1] = QStringLiteral("姓名");
    const SystemSetup::SaveResult result = f.save(v);
    QCOMPARE(result.except, 0);

    QCOMPARE(f.sysValue("max_card"), QStringLiteral("44"));
    // hdsq is expected to hold the auxiliary sector "2" set above.
    QCOMPARE(f.sysValue("hdsq"), QStringLiteral("2"));
    QCOMPARE(f.sysValue("tqsj"), QStringLiteral("0"));
    QCOMPARE(f.sysValue("tqfk"), QStringLiteral("0"));
    // The check-out time is stored as "hh:mm:ss" text, so 11:30 becomes "11:30:00".
    QCOMPARE(f.sysValue("checkout_time"), QStringLiteral("11:30:00"));
    QCOMPARE(f.sysValue("csvname"), v.csvName);
    // No LoadSettings call comes between the save and these checks, so the save itself has to
    // bring cfg::sys() up to date.
    const SysSettings& s = cfg::sys();
    // The int() wrappers make QCOMPARE compare and print numbers whatever narrow type these fields
    // have.
    QCOMPARE(int(s.max_card), 44);
    QCOMPARE(int(s.cols_num), 12);
    QCOMPARE(s.bgkd, 64);
    QCOMPARE(s.tqsj, 0);
    QCOMPARE(s.checkout_time, QTime(11, 30));
    QCOMPARE(s.dayout_time, QTime(5, 0));
    // The three flags are expected to follow coverValidCards (true), warnOccupied (false) and
    // guestListLink (true).
    QCOMPARE(int(s.isfgfk), 1);
    QCOMPARE(int(s.drts), 0);
    QCOMPARE(int(s.isxsxxdr), 1);
    QCOMPARE(s.csvpath, v.csvPath);
    QCOMPARE(s.filecaption[1], QStringLiteral("姓名"));
    QCOMPARE(SystemSetup::Current().advanceHours, QStringLiteral("0"));
    // What the screen does not edit stays, comments and other sections too.
    QCOMPARE(f.sysValue("sector"), QStringLiteral("1"));
    // Reads the raw bytes, so the comment line and the [ports] section still present prove that
    // the file was rewritten around the keys it changed.
    const QByteArray sysIni = f.inst.read(QStringLiteral("sys.ini"));
    QVERIFY(sysIni.contains("; Site code: four bytes"));
    QVERIFY(sysIni.contains("[ports]"));
    // One save writes exactly one log row of type 7.
    QCOMPARE(f.settingsLogs(), 1);
    // That row carries the SettingsSaved text, bound as :p0, and the operator given to save().
    QCOMPARE(f.count(QStringLiteral("log where type = 7 and remark = :p0 and operator = 'admin'"),
                     {cfg::texts().log(LogText::SettingsSaved)}),
             1);
}

// Turns the deadbolt off and on again: each save writes card_status to SetCard.ini and updates the
// loaded settings without a reload.
void TestSystemSetup::deadboltStatus()
{
    SetupFiles f;
    SystemSetup::Values v = SystemSetup::Current();
    // The demo data starts with the deadbolt on, so the first change below is a real change.
    QVERIFY(v.deadbolt);
    v.deadbolt = false;
    QCOMPARE(f.save(v).except, 0);
    // Off gives 33 both in the file and in cfg::guestCardStatus().
    QCOMPARE(f.cardStatus(), 33);
    QCOMPARE(int(cfg::guestCardStatus()), 33);
    QVERIFY(!SystemSetup::Current().deadbolt);
    v.deadbolt = true;
    QCOMPARE(f.save(v).except, 0);
    // On gives 32.
    QCOMPARE(f.cardStatus(), 32);
    QVERIFY(SystemSetup::Current().deadbolt);
    // The kinds keep their names (the text table's: the shipped SetCard.ini names none).
    QCOMPARE(cfg::cardTypes()[1].card_name, cfg::texts().label(Label::FirstCardKindName + 1));
    // Two saves, two log rows of type 7.
    QCOMPARE(f.settingsLogs(), 2);
}

void TestSystemSetup::nothingWrittenWhenACheckFails_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<int>("except");
    QTest::newRow("most cards empty") << "maxCard=" << int(Except::NumberInvalid);
    QTest::newRow("columns empty") << "columns=" << int(Except::NumberInvalid);
    QTest::newRow("picture size empty") << "pictureSize=" << int(Except::NumberInvalid);
    // Outside its range a number would leave the desk unusable (no map column, a picture
    // larger than the screen) or be cut to its low byte.
    QTest::newRow("picture size 4") << "pictureSize=4" << int(Except::SettingOutOfRange);
    QTest::newRow("picture size 999") << "pictureSize=999" << int(Except::SettingOutOfRange);
    QTest::newRow("no map column") << "columns=0" << int(Except::SettingOutOfRange);
    QTest::newRow("300 cards a room") << "maxCard=300" << int(Except::SettingOutOfRange);
    QTest::newRow("no card a room") << "maxCard=0" << int(Except::SettingOutOfRange);
    QTest::newRow("a day and more early") << "advanceHours=25" << int(Except::SettingOutOfRange);
    QTest::newRow("advance hours empty") << "advanceHours=" << int(Except::NumberInvalid);
    QTest::newRow("letters") << "maxCard=1x" << int(Except::NumberInvalid);
    QTest::newRow("room picture missing") << "remove bmp/8.bmp" << int(Except::PictureMissing);
    QTest::newRow("icon missing") << "remove ico/6.ico" << int(Except::PictureMissing);
    QTest::newRow("sys.ini read-only") << "read-only sys.ini" << int(Except::SettingsNotWritten);
    QTest::newRow("SetCard.ini read-only") << "read-only SetCard.ini" << int(Except::SettingsNotWritten);
}

// Breaks one thing, then shows that the save reports the expected error and leaves both files, the
// loaded settings and the log as they were.
void TestSystemSetup::nothingWrittenWhenACheckFails()
{
    QFETCH(QString, breakage);
    QFETCH(int, except);
    SetupFiles f;
    SystemSetup::Values v = SystemSetup::Current();
    // Columns 9 and the deadbolt off would change both sys.ini and SetCard.ini if the save went
    // through, so unchanged files below prove that nothing was written.
    v.columns = QStringLiteral("9");
    v.deadbolt = false;
    if (breakage.startsWith(QLatin1String("maxCard=")))
        v.maxCard = breakage.section(u'=', 1);
    else if (breakage.startsWith(QLatin1String("columns=")))
        v.columns = breakage.section(u'=', 1);
    else if (breakage.startsWith(QLatin1String("pictureSize=")))
        v.pictureSize = breakage.section(u'=', 1);
    else if (breakage.startsWith(QLatin1String("advanceHours=")))
        v.advanceHours = breakage.section(u'=', 1);
    else if (breakage.startsWith(QLatin1String("remove ")))
        QVERIFY(QFile::remove(f.inst.path(breakage.mid(7))));
    else
        makeReadOnly(f.inst.path(breakage.section(u' ', 1)));
    // Snapshots of both files before the save, compared byte for byte afterwards.
    const QByteArray sysBefore = f.inst.read(QStringLiteral("sys.ini"));
    const QByteArray cardsBefore = f.inst.read(QStringLiteral("SetCard.ini"));
    const SystemSetup::SaveResult result = f.save(v);
    QCOMPARE(result.except, except);
    // Missing pictures and failed writes must name what failed in detail; number errors are not
    // required to.
    if (except != Except::NumberInvalid && except != Except::SettingOutOfRange)
        QVERIFY(!result.detail.isEmpty());
    QCOMPARE(f.inst.read(QStringLiteral("sys.ini")), sysBefore);
    QCOMPARE(f.inst.read(QStringLiteral("SetCard.ini")), cardsBefore);
    // 20 is the column count loaded from the demo data; the 9 set above must not reach memory.
    QCOMPARE(int(cfg::sys().cols_num), 20);
    QCOMPARE(f.settingsLogs(), 0);
}

// With SetCard.ini deleted, a save must create it, holding the card_status for the deadbolt turned
// off (33).
void TestSystemSetup::missingCardFileIsCreated()
{
    SetupFiles f;
    QVERIFY(QFile::remove(f.inst.path(QStringLiteral("SetCard.ini"))));
    SystemSetup::Values v = SystemSetup::Current();
    v.deadbolt = false;
    QCOMPARE(f.save(v).except, 0);
    QCOMPARE(f.cardStatus(), 33);
}

// Changes three values and expects one SetupChange row for each, in the order max_card,
// card_status, csvname, each reading "key: old → new", for example "max_card: 10 → 11".
void TestSystemSetup::eachChangedSettingIsLogged()
{
    SetupFiles f;
    SystemSetup::Values v = SystemSetup::Current();
    const QString maxCard = v.maxCard;
    const QString csvName = v.csvName;
    v.maxCard = QString::number(maxCard.toInt() + 1);
    // The deadbolt is logged as card_status 0 or 1, not as the 32 or 33 that the file holds.
    v.deadbolt = !v.deadbolt;
    v.csvName = QStringLiteral("guests-2.csv");
    QCOMPARE(f.save(v).except, 0);
    const QString changed = cfg::texts().log(LogText::SettingChanged);
    QCOMPARE(f.column(QStringLiteral("select remark from log where type = :p0 order by id"),
                      {int(LogType::SetupChange)}),
             (QStringList{changed + QStringLiteral("max_card: %1 → %2").arg(maxCard, v.maxCard),
                          changed + (v.deadbolt ? QStringLiteral("card_status: 0 → 1")
                                                : QStringLiteral("card_status: 1 → 0")),
                          changed + QStringLiteral("csvname: %1 → guests-2.csv").arg(csvName)}));
    // Saved again unchanged: nothing more to log.
    QCOMPARE(f.save(v).except, 0);
    // A second save with nothing changed adds no row, so the count stays at 3.
    QCOMPARE(f.count(QStringLiteral("log where type = :p0"), {int(LogType::SetupChange)}), 3);
}

// A commit of sys.ini must clear the group and others read bits even when they were set before,
// and a later load reports a file that others can read again.
void TestSystemSetup::sysIniKeptFromOtherUsers()
{
    SetupFiles f;
    const QString sys = cfg::sysIniPath();
    // Group and others get read access first, so that clearing those bits has to be done by the
    // commit.
    QFile::setPermissions(sys, QFile::permissions(sys) | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    IniFile ini(sys);
    // A password in section "interface" is the kind of value that must not be readable by other
    // users.
    ini.setString(QStringLiteral("interface"), QStringLiteral("password"), QStringLiteral("pms-secret"));
    ini.commit();
    QCOMPARE(QFile::permissions(sys) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // One made readable by others behind the program's back is reported at the next start.
    QFile::setPermissions(sys, QFile::permissions(sys) | QFileDevice::ReadOther);
    // Reloading with others' read bit set yields exactly one warning: the state text followed by
    // the file's path.
    TSystem::LoadSettings();
    QCOMPARE(cfg::loadWarnings(), QStringList{cfg::texts().state(State::SysIniReadableByOthers) + sys});
    // Owner read and write only: the next load warns of nothing.
    QFile::setPermissions(sys, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TSystem::LoadSettings();
    QVERIFY(cfg::loadWarnings().isEmpty());
}

QTEST_GUILESS_MAIN(TestSystemSetup)
#include "TestSystemSetup.moc"
