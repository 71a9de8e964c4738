// What goes wrong around the database: missing or foreign files, compaction, power loss, a server
// that stops under the program.
#include "DbTestEnv.h"
#include "IssueRecordOf.h"
#include "SmallDisk.h"
#include "TestDir.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "datastore/ConnectionString.h"
#include "datastore/DatabaseError.h"
#include "datastore/Installer.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// Hashes the whole file with SHA-256, or returns an empty array when the file cannot be opened.
// Two missing files therefore compare equal, and the "missing" row of
// compactionFailsAndTouchesNothing relies on that.
QByteArray digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Lists the plain files in the same folder whose names begin with the file's own name. For
// lodgex.db this catches lodgex.db itself and any lodgex.db-wal, lodgex.db-shm or
// lodgex.db-journal, so a companion file left behind shows up as a changed list.
QStringList siblings(const QString& file)
{
    const QFileInfo info(file);
    return info.dir().entryList({info.fileName() + u'*'}, QDir::Files);
}

// Returns the integer in the first column of the first row. It returns -1 when the query fails or
// yields no row, so a broken query cannot pass for a real count(*), which is never negative.
int count(DbConnection& c, const QString& sql)
{
    QSqlQuery q(c.database());
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestDataStoreFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void missingFileIsNotCreated();
    void foreignFileIsRefusedUntouched_data();
    void foreignFileIsRefusedUntouched();
    void unwritableDatabaseSaysWhy_data();
    void unwritableDatabaseSaysWhy();
    void compactionShrinksAndKeepsContent();
    void compactionFailsAndTouchesNothing_data();
    void compactionFailsAndTouchesNothing();
    void committedRecordsSurvivePowerLoss();
    void serverStoppedDuringRefresh();

private:
    // Replaced in init before every test function, so each test owns a fresh installation until
    // the next one starts.
    std::unique_ptr<TestInstallation> m_inst;
};

// QtTest calls this before each test function and each data row. make_unique builds the new
// installation before the assignment destroys the previous one, and settings are then reloaded
// after it exists.
void TestDataStoreFaults::init()
{
    m_inst = std::make_unique<TestInstallation>();
    TSystem::LoadSettings();
}

// Opening a path that does not exist must throw a DatabaseError whose message names the path. The
// connection must stay closed, and the folder must stay empty, which rules out the database file
// and any journal beside it.
void TestDataStoreFaults::missingFileIsNotCreated()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lodgex.mdb"));
    TDataM dm;
    try {
        dm.OpenConnection(ConnectionString::buildJet(file));
        QFAIL("a missing file opened");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
    QVERIFY(!dm.Conn.isOpen());
    QVERIFY(QDir(dir.path()).isEmpty());
}

// Each row gives the bytes written to the file and a fragment the error message must contain. The
// text row is 37 bytes repeated 200 times, 7400 bytes in all. The header row passes its size so
// that the trailing NUL of the 16-byte SQLite header is kept; without the size the copy would stop
// at 15 bytes.
void TestDataStoreFaults::foreignFileIsRefusedUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("text file") << QByteArray("this is a guest list, not a database\n").repeated(200)
                               << "not a database";
    QTest::newRow("empty file") << QByteArray() << "not a Tolvane database";
    QTest::newRow("truncated header") << QByteArray("SQLite format 3\0", 16) << "not a";
}

// After the refusal, the file's hash must still equal the hash of what was written. The file must
// also be the only name in the folder, so the open attempt neither rewrote it nor left a journal
// or write-ahead log next to it.
void TestDataStoreFaults::foreignFileIsRefusedUntouched()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lodgex.mdb"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // An empty row still creates the file, because opening it WriteOnly creates it even when
    // nothing is written.
    f.write(content);
    f.close();
    TDataM dm;
    try {
        dm.OpenConnection(ConnectionString::buildJet(file));
        QFAIL("a foreign file opened");
    } catch (const DatabaseError& e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    QCOMPARE(digest(file), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
    QCOMPARE(siblings(file), QStringList{QStringLiteral("lodgex.mdb")});
}

// The expected DatabaseError::Reason is kept as an int and compared as an int against the caught
// error.
void TestDataStoreFaults::unwritableDatabaseSaysWhy_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<int>("reason");
    QTest::newRow("read-only disk") << "read-only" << int(DatabaseError::Reason::FileReadOnly);
    QTest::newRow("full disk") << "full" << int(DatabaseError::Reason::DiskFull);
}

// A sound database the desk may not write is reported as such, never as "not a database" (which invites a
// restore over a healthy file).
void TestDataStoreFaults::unwritableDatabaseSaysWhy()
{
    QFETCH(QString, disk);
    QFETCH(int, reason);
    QTemporaryDir dir;
    // If the constrained disk cannot be set up here, the test skips with the reason SmallDisk
    // reports instead of failing.
    SmallDisk small(dir.path(), 2048);
    if (!small.usable())
        QSKIP(SmallDisk::whyNot());
    const QString file = dir.filePath(QStringLiteral("lodgex.db"));
    // The database is created before the disk is made read-only or filled. The file is therefore
    // sound, and only writing to it is blocked.
    Installer::createSqliteFile(file, {QStringLiteral("admin"), QStringLiteral("pw")}, nullptr);
    QVERIFY(QFileInfo::exists(file));
    if (disk == QStringLiteral("read-only"))
        QVERIFY(small.makeReadOnly());
    else
        small.fill();
    TDataM dm;
    try {
        dm.OpenConnection(ConnectionString::buildJet(file));
        QFAIL("an unwritable database opened");
    } catch (const DatabaseError& e) {
        // Three checks: the reason must match the row, the wording must avoid "not a", and the
        // message must carry the path so the desk knows which file is affected.
        QCOMPARE(int(e.reason()), reason);
        QVERIFY2(!e.message().contains(QStringLiteral("not a")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(file), qPrintable(e.message()));
    }
    QVERIFY(!dm.Conn.isOpen());
}

// Writes 3000 log rows of 200 characters, about 600,000 characters, then deletes all but the first
// 10 ids. Most pages become free, so compaction must at least halve the size while keeping every
// row, the rights table, integrity and WAL mode.
void TestDataStoreFaults::compactionShrinksAndKeepsContent()
{
    TestDatabase db;
    QTemporaryDir tmp; // the system's temporary folder for the compaction: nothing may be left in it
    {
        // The block ends before compaction so that this connection no longer holds the file.
        // compactionFailsAndTouchesNothing shows that a second open connection makes compaction
        // fail.
        TDataM dm;
        dm.OpenConnection(db.connectionString());
        for (int i = 0; i < 3000; ++i)
            dm.WriteLog(QString(200, QChar(u'a' + i % 26)), 4);
        dm.Q_Exec.setSql(QStringLiteral("delete from log where id > 10"));
        dm.Q_Exec.execSql();
    }
    // The write-ahead log is counted too, because freshly written pages may still sit there.
    // QFileInfo reports 0 for a -wal file that does not exist.
    const qint64 before = QFileInfo(db.file()).size() + QFileInfo(db.file() + QStringLiteral("-wal")).size();
    // TMPDIR points at an empty private folder so that any scratch file the compaction leaves
    // behind is caught by the emptiness check. It is unset afterwards so later steps use the usual
    // folder.
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QVERIFY(CompactAccessFile(db.file(), QString()));
    qunsetenv("TMPDIR");
    QVERIFY(QDir(tmp.path()).isEmpty());
    QVERIFY2(QFileInfo(db.file()).size() < before / 2,
             qPrintable(QString::number(QFileInfo(db.file()).size())));
    QVERIFY(!QFileInfo::exists(db.file() + QStringLiteral("-wal")));

    TDataM dm;
    dm.OpenConnection(db.connectionString());
    // Exactly the 10 rows that survived the delete must remain, and the rights table must still
    // hold the whole catalogue.
    QCOMPARE(count(dm.Conn, QStringLiteral("select count(*) from log")), 10);
    QCOMPARE(count(dm.Conn, QStringLiteral("select count(*) from g_right")),
             Installer::rightsCatalogue().size());
    QSqlQuery q(dm.Conn.database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
}

// Each situation is one in which compaction must refuse and leave the database, its companion
// files and the temporary folder exactly as they were.
void TestDataStoreFaults::compactionFailsAndTouchesNothing_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("not a database") << "foreign";
    QTest::newRow("held open by another connection") << "open";
    QTest::newRow("in a read transaction elsewhere") << "reading";
    // An idle connection of another program holds no lock at all in rollback-journal mode.
    QTest::newRow("idle in another program, rollback journal") << "program-rollback";
    QTest::newRow("idle in another program, write-ahead log") << "program-wal";
}

void TestDataStoreFaults::compactionFailsAndTouchesNothing()
{
    QFETCH(QString, situation);
    TestDatabase db;
    QTemporaryDir tmp;
    QString file = db.file();
    // These are declared outside the branches so that the second connection, its open read
    // transaction and the holding program all stay alive across the compaction call.
    DbConnection other;
    QSqlQuery reading;
    QProcess program;
    if (situation.startsWith(QStringLiteral("program-"))) {
        // mid(8) strips "program-". "program-wal" passes "wal", while "program-rollback" yields
        // "rollback" and so passes "delete".
        program.start(
            QStringLiteral(TOLVANE_DATABASE_USER),
            {QStringLiteral("hold"), file,
             situation.mid(8) == QStringLiteral("wal") ? QStringLiteral("wal") : QStringLiteral("delete")});
        // Waits up to 30 s, and the program must print exactly "ready" after trimming. Compaction
        // is only tried once the other program holds the file.
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("ready"));
    } else if (situation == QStringLiteral("missing")) {
        // The ".gone" path does not exist, so digest gives an empty array both before and after.
        file += QStringLiteral(".gone");
    } else if (situation == QStringLiteral("foreign")) {
        // Overwrites the test database with 21 bytes of text. The QFile closes at the end of this
        // block, before the digest is taken.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a database at all");
    } else {
        // Covers "open" and "reading". For "reading", BEGIN followed by a select leaves a read
        // transaction open, because the query object outlives this block.
        other.openSqlite(file);
        if (situation == QStringLiteral("reading")) {
            reading = QSqlQuery(other.database());
            QVERIFY(reading.exec(QStringLiteral("BEGIN")));
            QVERIFY(reading.exec(QStringLiteral("select count(*) from room")));
        }
    }
    const QByteArray before = digest(file);
    // Watches the real database's name, so even the "missing" row checks that no companion of
    // lodgex.db appeared.
    const QStringList filesBefore = siblings(db.file());
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    QVERIFY(!CompactAccessFile(file, QString()));
    qunsetenv("TMPDIR");
    QCOMPARE(digest(file), before);
    QCOMPARE(siblings(db.file()), filesBefore);
    QVERIFY(QDir(tmp.path()).isEmpty());
    // Closes the program's standard input and then requires it to finish within 30 s with exit
    // code 0.
    if (program.state() == QProcess::Running) {
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
    }
    // The reading query is dropped before the second connection runs its count. The database must
    // then still answer with the full rights catalogue.
    if (other.isOpen()) {
        reading = QSqlQuery();
        QCOMPARE(count(other, QStringLiteral("select count(*) from g_right")),
                 Installer::rightsCatalogue().size());
    }
}

// A separate writer adds records and prints progress lines until at least 300 have arrived, and is
// then killed with SIGKILL. Everything it reported as done must still be in an intact database.
void TestDataStoreFaults::committedRecordsSurvivePowerLoss()
{
    if (TestDatabase::engineUnderTest() != Engine::SQLite)
        QSKIP("the file engine's durability");
    const Installer::SampleHotel hotel{1, 1, 2};
    TestDatabase db(&hotel);
    QProcess writer;
    // Standard error passes straight to the test's output, while standard output is captured for
    // the progress lines.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(TOLVANE_CRASH_WRITER), {db.file()});
    QVERIFY(writer.waitForStarted());
    QByteArray printed;
    // One read may deliver several lines or part of one, so newlines are counted over everything
    // gathered so far.
    while (printed.count('\n') < 300) {
        QVERIFY2(writer.waitForReadyRead(30000), "the writer stopped printing");
        printed += writer.readAllStandardOutput();
    }
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL); // no chance to close the file
    writer.waitForFinished();
    // Collects output printed before the kill but not yet read. If the last line was cut
    // mid-number, toInt gives a smaller value or 0, which only loosens the stored >= lastReported
    // check.
    printed += writer.readAllStandardOutput();
    const QList<QByteArray> lines = printed.trimmed().split('\n');
    const int lastReported = lines.last().toInt();

    TDataM dm;
    dm.OpenConnection(db.connectionString());
    QSqlQuery q(dm.Conn.database());
    QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    const int stored = count(dm.Conn, QStringLiteral("select count(*) from issue_card_log"));
    QVERIFY2(stored >= lastReported,
             qPrintable(QStringLiteral("%1 stored, %2 reported").arg(stored).arg(lastReported)));
    // The highest card_hard_no must equal the row count; for example, 412 rows must end at number
    // 412.
    QCOMPARE(count(dm.Conn, QStringLiteral("select max(cast(card_hard_no as integer)) from issue_card_log")),
             stored);
    // Each record came with its room count; at most the one in flight may lack it.
    const int counted = count(dm.Conn, QStringLiteral("select card_num from room where room_no = '10101'"));
    QVERIFY(counted == stored || counted == stored - 1);
}

// Runs a private PostgreSQL cluster and loads a sample hotel, then halts the server. Reads must
// throw DatabaseError, the issue log insert must return false, and reconnecting must fail and
// leave the connection closed. After a restart, the same TDataM must reconnect and see the rooms
// again.
void TestDataStoreFaults::serverStoppedDuringRefresh()
{
    if (!TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
    // A cluster of its own, so stopping it disturbs no other test. It lives in the system's
    // temporary folder: the server user must reach it, and its socket path must stay short.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tolvane-pgfault-XXXXXX"));
    const QString script =
        qEnvironmentVariable("TOLVANE_SOURCE_DIR") + QStringLiteral("/scripts/pg-test-cluster.sh");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANE_PG_DIR"), dir.path());
    // The port is not taken from the surrounding environment; it is read back from the "port" file
    // in the cluster folder.
    env.remove(QStringLiteral("TOLVANE_PG_PORT"));
    // Succeeds only if the script finishes within 120 s and exits with 0. Its output is forwarded
    // to the test's own output.
    auto cluster = [&](const QString& command) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("bash"), {script, command});
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    QVERIFY(cluster(QStringLiteral("start")));
    // The guard stops the cluster however the function leaves, including when a QVERIFY fails and
    // returns early.
    auto stopCluster = qScopeGuard([&] { cluster(QStringLiteral("stop")); });
    QFile portFile(dir.filePath(QStringLiteral("port")));
    QVERIFY(portFile.open(QIODevice::ReadOnly));
    DbConnection::PgSettings s;
    // A host that is a directory path makes libpq connect through the socket in that folder, which
    // is why the folder path must stay short.
    s.host = dir.path();
    s.port = portFile.readAll().trimmed().toInt();
    s.user = QStringLiteral("postgres");
    s.database = QStringLiteral("lodgex");
    const Installer::SampleHotel hotel{1, 2, 2};
    Installer::initialisePostgres(s, {QStringLiteral("admin"), QStringLiteral("pw")}, &hotel);

    // Written as "<folder>,<port>" before ReconnectToServer, which is expected to connect with
    // these settings.
    cfg::sys().dataSource = s.host + u',' + QString::number(s.port);
    cfg::sys().userId = s.user;
    cfg::sys().initialCatalog = s.database;
    TDataM dm;
    QVERIFY(dm.ReconnectToServer());
    dm.CountRoomStatus();
    QCOMPARE(dm.RoomCount, 4);

    QVERIFY(cluster(QStringLiteral("halt"))); // the server goes away in the middle of a refresh
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.OpenRoomDisplay(false, 0));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dm.CountRoomStatus());
    // A failed write is expected as a false result, while the reads above are expected to throw.
    QVERIFY(!dm.InsertIssueLog(issueRecordOf(1, QStringLiteral("admin"), QStringLiteral("AB"), false,
                                             QStringLiteral("10101"), QStringLiteral("GuestCard"), 0,
                                             QString(), QString(), QString(), Clock::instance().now(),
                                             Clock::instance().now()))); // reported, not thrown
    QVERIFY(!dm.ReconnectToServer());
    QVERIFY(!dm.Conn.isOpen());

    // No new TDataM is made after the restart; the same object must recover and refill Q_display
    // with the 4 rooms.
    QVERIFY(cluster(QStringLiteral("start")));
    QVERIFY(dm.ReconnectToServer());
    dm.CountRoomStatus();
    QCOMPARE(dm.RoomCount, 4);
    QCOMPARE(dm.Q_display.recordCount(), 4);
}

QTEST_GUILESS_MAIN(TestDataStoreFaults)
#include "TestDataStoreFaults.moc"
