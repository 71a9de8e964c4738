/*
 * Tests HomeSetup::Create, which builds an installation folder from a Request and must either
 * produce a complete home or fail with an error and leave the folder as it was. A complete home
 * has its settings files, its pictures, a database holding one operator, and a site code that
 * SiteCodeOf reads back from sys.ini. The request helper fills a request Create accepts, and each
 * test changes one field of it or prepares the folder before calling Create. The contents helper
 * lists the folder, so a refusal is checked by comparing the listing before and after the call.
 * Each test works under its own QTemporaryDir, which is removed when the test returns.
 */
#include "app/HomeSetup.h"
#include "datastore/DbConnection.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A new installation made in one step, or nothing at all.
class TestHomeSetup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createsAWorkingHome();
    void keepsTheSiteCodeOfAnOldInstallation();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void failedDatabaseLeavesNoHalfInstallation();
};

namespace {

// createsAWorkingHome shows that Create accepts this request, so each other test changes one thing
// from it and a failure comes from that change alone.
HomeSetup::Request request(const QString& folder)
{
    HomeSetup::Request r;
    r.folder = folder;
    r.operatorName = u"admin"_s;
    r.password = u"secret1"_s;
    r.hotelName = u"Harbour Inn"_s;
    // Create writes this device into sys.ini as the COM1 entry of the ports section, which the
    // first test reads back.
    r.encoderDevice = u"/dev/ttyUSB0"_s;
    return r;
}

QStringList contents(const QString& folder)
{
    // Hidden entries are listed too, so a dot-file left by a refused Create still shows as a
    // change; "." and ".." are left out because every listing has them.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

void TestHomeSetup::createsAWorkingHome()
{
    QTemporaryDir root;
    // The home lies two levels below the temporary root and does not exist yet, so Create has to
    // make the missing parent folders as well.
    const QString home = root.filePath(u"home/tolvane"_s);
    const HomeSetup::Result result = HomeSetup::Create(request(home));
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(HomeSetup::IsInstallation(home));
    for (const char* file : {"sys.ini", "ic.ini", "SetCard.ini", "bmp/0.bmp", "ico/0.ico", "lodgex.db"})
        QVERIFY2(QFile::exists(QDir(home).filePath(QLatin1String(file))), file);

    const IniFile sys(QDir(home).filePath(u"sys.ini"_s));
    // The code in the result must be the one stored in the new sys.ini, since SiteCodeOf reads it
    // from there.
    QCOMPARE(HomeSetup::SiteCodeOf(sys.path()), std::optional(result.siteCode));
    QVERIFY(result.siteCode[0] != 0);
    QCOMPARE(sys.readString(u"ports"_s, u"COM1"_s, {}), u"/dev/ttyUSB0"_s);
    QCOMPARE(sys.readString(u"sys"_s, u"hotel_name"_s, {}), u"Harbour Inn"_s);

    // The database named in the result must open and hold exactly one operator, the one given in
    // the request.
    DbConnection db;
    db.openSqlite(result.databaseFile);
    QSqlQuery q(db.database());
    QVERIFY(q.exec(u"SELECT COUNT(*) FROM operator"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestHomeSetup::keepsTheSiteCodeOfAnOldInstallation()
{
    QTemporaryDir root;
    const QString old = root.filePath(u"old-sys.ini"_s);
    IniFile oldSys(old);
    // The four sys_sqcode keys of the sys section hold the code one byte each; the values include
    // a zero and one above 127, so both ends of a byte's range have to come through unchanged.
    oldSys.writeIntegers(u"sys"_s, {{u"sys_sqcode1"_s, 0x4D},
                                    {u"sys_sqcode2"_s, 0x01},
                                    {u"sys_sqcode3"_s, 0xFE},
                                    {u"sys_sqcode4"_s, 0x00}});
    HomeSetup::Request r = request(root.filePath(u"home"_s));
    // With siteCodeFrom set, Create takes the code from that existing sys.ini instead of making a
    // new one.
    r.siteCodeFrom = old;
    const HomeSetup::Result result = HomeSetup::Create(r);
    QVERIFY2(result.ok(), qPrintable(result.error));
    const SiteCode::Code expected{0x4D, 0x01, 0xFE, 0x00};
    QCOMPARE(result.siteCode, expected);
    QCOMPARE(HomeSetup::SiteCodeOf(root.filePath(u"home/sys.ini"_s)), std::optional(expected));
}

void TestHomeSetup::refusalsWriteNothing_data()
{
    // Each row names one reason for Create to refuse; the if chain in the test sets up that reason
    // and nothing else.
    QTest::addColumn<QString>("case_");
    QTest::newRow("folder holds an installation") << u"installed"_s;
    QTest::newRow("folder holds other files") << u"not empty"_s;
    QTest::newRow("no password") << u"no password"_s;
    QTest::newRow("operator name too long") << u"long name"_s;
    QTest::newRow("old sys.ini without a site code") << u"no old code"_s;
    QTest::newRow("unknown language") << u"language"_s;
}

void TestHomeSetup::refusalsWriteNothing()
{
    QFETCH(QString, case_);
    QTemporaryDir root;
    const QString home = root.filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    HomeSetup::Request r = request(home);
    // Both cases leave one file in an otherwise empty home: sys.ini for "installed", notes.txt for
    // "not empty".
    if (case_ == u"installed"_s || case_ == u"not empty"_s) {
        QFile other(QDir(home).filePath(case_ == u"installed"_s ? u"sys.ini"_s : u"notes.txt"_s));
        // write returns the number of bytes written, 5 for "keep\n".
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("keep\n") == 5);
    } else if (case_ == u"no password"_s) {
        r.password.clear();
    } else if (case_ == u"long name"_s) {
        r.operatorName = QString(21, u'a');
    } else if (case_ == u"no old code"_s) {
        // The old ini has a sys section but none of the sys_sqcode keys, so it offers no code to
        // take.
        IniFile(root.filePath(u"old.ini"_s)).writeInteger(u"sys"_s, u"max_card"_s, 3);
        r.siteCodeFrom = root.filePath(u"old.ini"_s);
    } else if (case_ == u"language"_s) {
        // fr is neither en nor zh, the two languages the install texts exist in.
        r.language = u"fr"_s;
    }
    // The listing is taken after the setup above, so only what Create itself adds or removes makes
    // the comparison fail.
    const QStringList before = contents(home);
    const HomeSetup::Result result = HomeSetup::Create(r);
    QVERIFY(!result.ok());
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(contents(home), before);
}

void TestHomeSetup::failedDatabaseLeavesNoHalfInstallation()
{
    // A server that is not there: the data was already copied, and must go again.
    QTemporaryDir root;
    const QString home = root.filePath(u"home"_s);
    HomeSetup::Request r = request(home);
    // The server's first value is a path in the temporary root that nothing created, so the
    // database step fails.
    r.server = HomeSetup::Server{root.filePath(u"no-server"_s), u"lodgex"_s, u"tolvane"_s, {}};
    const HomeSetup::Result result = HomeSetup::Create(r);
    QVERIFY(!result.ok());
    // The home did not exist before the call, so Create must remove the folder itself and not only
    // the files it copied.
    QVERIFY(!QFileInfo::exists(home));
}

QTEST_GUILESS_MAIN(TestHomeSetup)
#include "TestHomeSetup.moc"
