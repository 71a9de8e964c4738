// The installer tool, run as the installation runs it.
#include "DbTestEnv.h"
#include "TestDir.h"
#include "UnwritableDatabase.h"
#include "card/PasswordHash.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/IssueJournal.h"
#include "datastore/TDataM.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Drives the tool as a separate process. The tests expect exit code 0 on success, 1 when a request
// is refused and 2 on bad arguments.
class TestTolvaneDb : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createsSqliteFileReadyForLogin();
    void refusesExistingFile();
    void badArguments_data();
    void badArguments();
    void initialisesServerDatabase();
    void journalListNamesKindAndRoom();
    void databaseThatCannotBeWrittenSaysWhy_data();
    void databaseThatCannotBeWrittenSaysWhy();

private:
    int run(const QStringList& args, const QString& home = QString(), QByteArray* err = nullptr,
            QByteArray* out = nullptr);
};

// TOLVANE_HOME is set only when a home is given; otherwise the tool inherits the environment. It
// returns -1 on a 120 s timeout or a crash, so a hung or crashed tool never matches 0, 1 or 2.
// Output streams are read only when the caller asks for them.
int TestTolvaneDb::run(const QStringList& args, const QString& home, QByteArray* err, QByteArray* out)
{
    QProcess tool;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANE_HOME"), home);
        tool.setProcessEnvironment(env);
    }
    tool.start(QStringLiteral(TOLVANE_DB_TOOL), args);
    if (!tool.waitForFinished(120000))
        return -1;
    if (err)
        *err = tool.readAllStandardError();
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

void TestTolvaneDb::createsSqliteFileReadyForLogin()
{
    TestInstallation inst;
    TSystem::LoadSettings();
    const QString file = inst.path(QStringLiteral("lodgex.mdb"));
    // The apostrophe in the password checks that it reaches the stored hash unaltered. The sample
    // options give 3 × 4 × 5 = 60 rooms, as the display count below expects.
    QCOMPARE(run({QStringLiteral("create"), file, QStringLiteral("--operator"), QStringLiteral("boss"),
                  QStringLiteral("--password"), QStringLiteral("Pa'ss"), QStringLiteral("--sample"),
                  QStringLiteral("--buildings"), QStringLiteral("3"), QStringLiteral("--floors"),
                  QStringLiteral("4"), QStringLiteral("--rooms"), QStringLiteral("5")}),
             0);
    TDataM dm;
    // Set before opening, since the checks that follow expect Q_operator to hold exactly this
    // operator's one record.
    dm.CurrentOperatorName = QStringLiteral("boss");
    dm.OpenConnection(ConnectionString::buildJet(file));
    QCOMPARE(dm.Q_operator.recordCount(), 1);
    const QString stored = dm.Q_operator.field(QStringLiteral("pass_word")).toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::matches(stored, QStringLiteral("Pa'ss")));
    // The created operator must hold every right in the catalogue.
    for (const Installer::Right& right : Installer::rightsCatalogue())
        QVERIFY(dm.CheckRight(right.code) != 0);
    QCOMPARE(dm.Q_display.recordCount(), 60);
    QCOMPARE(dm.Q_room_type.recordCount(), 3);
    QCOMPARE(dm.Q_workarea.recordCount(), 3);
    // The open leaves T_right closed, so it is opened here explicitly before counting.
    QCOMPARE(dm.T_right.isOpen(), false);
    dm.T_right.open();
    QCOMPARE(dm.T_right.recordCount(), Installer::rightsCatalogue().size());
    dm.CountRoomStatus();
    QCOMPARE(dm.UsedRoomCount, 0);
}

// A second create on the same path must exit with 1 and say "already exists", and the file's bytes
// must be identical to those after the first create.
void TestTolvaneDb::refusesExistingFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lodgex.mdb"));
    const QStringList args{QStringLiteral("create"),     file,
                           QStringLiteral("--operator"), QStringLiteral("a"),
                           QStringLiteral("--password"), QStringLiteral("b")};
    QCOMPARE(run(args), 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    QByteArray err;
    QCOMPARE(run(args, QString(), &err), 1);
    QVERIFY2(err.contains("already exists"), err.constData());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestTolvaneDb::databaseThatCannotBeWrittenSaysWhy_data()
{
    // The rows supply the "kind" and "state" columns read below.
    UnwritableDatabase::addRows();
}

// A sound database the tool may not write is named for what stops it, in the installation's language,
// never "not a database" (which invites a restore over a healthy file); the file stays as it was.
void TestTolvaneDb::databaseThatCannotBeWrittenSaysWhy()
{
    // The tool runs with the installation's root as TOLVANE_HOME, so its message comes from that
    // installation's texts.
    QFETCH(int, kind);
    QFETCH(int, state);
    TestInstallation inst;
    TSystem::LoadSettings();
    QTemporaryDir folder;
    UnwritableDatabase db(
        folder.path(), UnwritableDatabase::Kind(kind),
        [](const QString& file) {
            Installer::createSqliteFile(file, {QStringLiteral("admin"), QStringLiteral("pw")}, nullptr);
        },
        QStringLiteral(TOLVANE_DATABASE_USER));
    // Skips when the unwritable condition cannot be produced on this machine.
    if (!db.usable())
        QSKIP(SmallDisk::whyNot());
    QFile file(db.file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QByteArray err;
    QCOMPARE(run({QStringLiteral("rooms"), QStringLiteral("list"), db.file()}, inst.root(), &err), 1);
    const QString said = QString::fromUtf8(err);
    // The first line of standard error must be exactly "tolvane-db: " followed by the text for the
    // row's state; the file path follows later.
    QVERIFY2(said.startsWith(QStringLiteral("tolvane-db: ") + cfg::texts().state(state) + u'\n'),
             qPrintable(said));
    QVERIFY2(said.contains(db.file()), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("not a")), qPrintable(said));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

// Each row must exit with 2 and create nothing.
void TestTolvaneDb::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"drop", "x.mdb", "--operator", "a", "--password", "b"};
    QTest::newRow("no operator") << QStringList{"create", "x.mdb", "--password", "b"};
    QTest::newRow("file and server") << QStringList{"create", "x.mdb",      "--server", "--operator",
                                                    "a",      "--password", "b"};
    QTest::newRow("neither file nor server") << QStringList{"create", "--operator", "a", "--password", "b"};
    QTest::newRow("bad sample size") << QStringList{"create",     "x.mdb", "--operator", "a",
                                                    "--password", "b",     "--rooms",    "0"};
}

void TestTolvaneDb::badArguments()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    // Rewrites "x.mdb" in place into the temporary folder, so the emptiness check below covers the
    // spot where a file would have appeared.
    for (QString& a : args)
        if (a == QStringLiteral("x.mdb"))
            a = dir.filePath(a);
    QCOMPARE(run(args), 2);
    QVERIFY(QDir(dir.path()).isEmpty());
}

// The catalogue name carries the process id, for example tolvane_tool_4242, so concurrent runs do
// not collide. The sys.ini is written with CRLF line ends under a [sys] section.
void TestTolvaneDb::initialisesServerDatabase()
{
    if (!TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
    TestInstallation inst;
    const QString catalog = QStringLiteral("tolvane_tool_%1").arg(QCoreApplication::applicationPid());
    const DbConnection::PgSettings s = TestDatabase::postgresSettings(catalog);
    // arg fills the lowest remaining markers in turn: host into %1, port into %2, and then user
    // and catalogue into %3 and %4.
    inst.write(QStringLiteral("sys.ini"),
               QStringLiteral("[sys]\r\nData Source=%1,%2\r\nUser ID=%3\r\nInitial Catalog=%4\r\n")
                   .arg(s.host)
                   .arg(s.port)
                   .arg(s.user, catalog));
    const QStringList args{QStringLiteral("create"),     QStringLiteral("--server"),
                           QStringLiteral("--operator"), QStringLiteral("admin"),
                           QStringLiteral("--password"), QStringLiteral("pw"),
                           QStringLiteral("--sample")};
    QCOMPARE(run(args, inst.root()), 0);
    // Registered only after the first create succeeded. It drops the catalogue through a
    // connection to the postgres database, and WITH (FORCE) drops it even while sessions remain.
    auto dropDatabase = qScopeGuard([&] {
        DbConnection maintenance;
        maintenance.openPostgres(TestDatabase::postgresSettings(QStringLiteral("postgres")));
        maintenance.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(catalog));
    });
    QByteArray err;
    // Running the same create against a server that was already set up must exit with 1.
    QCOMPARE(run(args, inst.root(), &err), 1); // already initialised
    QVERIFY2(err.contains("already holds"), err.constData());

    TSystem::LoadSettings();
    TDataM dm;
    dm.CurrentOperatorName = QStringLiteral("admin");
    QVERIFY(dm.ReconnectToServer()); // the same sys.ini settings the program falls back to
    QCOMPARE(dm.Q_display.recordCount(), 200);
    QVERIFY(dm.CheckRight(QStringLiteral("070101")) != 0);
    QVERIFY(TDataM::RunStoredProcedure(ConnectionString::buildSqlServer(cfg::sys()),
                                       QStringLiteral("Auto_count_cardnum")));
}

// Two pending journal entries are begun directly, a floor card and an erase of a guest card.
// "journal list" must print the pending count followed by one line per entry in the order they
// were begun.
void TestTolvaneDb::journalListNamesKindAndRoom()
{
    TestInstallation inst;
    TSystem::LoadSettings();
    const QString file = inst.path(QStringLiteral("lodgex.mdb"));
    QCOMPARE(run({QStringLiteral("create"), file, QStringLiteral("--operator"), QStringLiteral("boss"),
                  QStringLiteral("--password"), QStringLiteral("pw")}),
             0);
    {
        TDataM dm;
        dm.OpenConnection(ConnectionString::buildJet(file));
        IssueJournal journal(dm.Conn);
        IssueRecord floorCard;
        floorCard.serial = 4711;
        floorCard.cardType = 3;
        floorCard.cardTypeName = QStringLiteral("Floor Card");
        floorCard.roomNo = QStringLiteral("1-3");
        floorCard.imageHex = QString(64, u'3');
        journal.begin(floorCard, QStringLiteral("desk"));
        IssueRecord guestCard;
        guestCard.serial = 4712;
        guestCard.roomNo = QStringLiteral("10105");
        guestCard.imageHex = QString(64, u'0');
        // The guest card has no cardTypeName, and the listing is expected to print "guest card"
        // for it.
        journal.begin(guestCard, QStringLiteral("desk"), IssueJournal::Operation::Erase);
        // Closed inside the block so that the tool reads the file after this process has let go of
        // it.
        dm.Conn.close();
    }
    QByteArray out;
    QCOMPARE(run({QStringLiteral("journal"), QStringLiteral("list"), file}, QString(), nullptr, &out), 0);
    // Empty lines are dropped, so the trailing newline adds no blank entry and value(0) is the
    // header.
    const QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QStringLiteral("journal 2 pending"));
    QVERIFY2(lines.value(1).contains(QLatin1String("Floor Card card 4711 room 1-3")),
             qPrintable(lines.value(1)));
    QVERIFY2(lines.value(2).contains(QLatin1String("erase of guest card card 4712 room 10105")),
             qPrintable(lines.value(2)));
}

QTEST_GUILESS_MAIN(TestTolvaneDb)
#include "TestTolvaneDb.moc"
