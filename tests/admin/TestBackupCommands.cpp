// tolvane-db backup and restore as a scheduled job runs them, on both engines: what the first line
// says, the exit status, and a restore that waits for the desk unless forced.
#include "DbTestEnv.h"
#include "SmallDisk.h"
#include "app/DemoInstallation.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "datastore/LogStore.h"
#include "platform/IniFile.h"
#include "platform/WallClock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    // -1 means the tool timed out or did not exit normally.
    int exitCode = -1;
    QStringList out;
    QStringList err;
    // A successful run's first line comes from standard output, a failed run's from standard
    // error.
    QString firstLine() const { return (exitCode == 0 ? out : err).value(0); }
};

// An installation folder with its texts, settings and database on the engine under test.
struct Installation
{
    QTemporaryDir home;
    std::unique_ptr<TestDatabase> db;
    // The engine under test decides whether the installation points at a server database or at a
    // file beside its settings.
    bool server = TestDatabase::engineUnderTest() == Engine::PostgreSQL;

    Installation()
    {
        DemoInstallation::copyInstallData(home.path(), QStringLiteral("en"), true);
        IniFile sys(path(QStringLiteral("sys.ini")));
        const Installer::SampleHotel hotel{1, 1, 3};
        if (server) {
            db = std::make_unique<TestDatabase>(&hotel);
            const DbConnection::PgSettings s = TestDatabase::postgresSettings(db->databaseName());
            // The server's address is written as host and port joined by a comma; the password is
            // left empty.
            sys.writeString(QStringLiteral("sys"), QStringLiteral("Data Source"),
                            s.host + u',' + QString::number(s.port));
            sys.writeString(QStringLiteral("sys"), QStringLiteral("Initial Catalog"), s.database);
            sys.writeString(QStringLiteral("sys"), QStringLiteral("User ID"), s.user);
            sys.writeString(QStringLiteral("sys"), QStringLiteral("password"), QString());
        } else {
            // The database name is relative, and the file is created in the installation folder
            // under that name.
            sys.writeString(QStringLiteral("sys"), QStringLiteral("database"), QStringLiteral("lodgex.db"));
            Installer::createSqliteFile(path(QStringLiteral("lodgex.db")),
                                        {QStringLiteral("admin"), QStringLiteral("pw")}, &hotel);
        }
        // The variable points this test process at the installation; the destructor removes it.
        qputenv("TOLVANE_HOME", home.path().toUtf8());
        // The texts are loaded here so that T() compares with the same texts the tool prints.
        TSystem::LoadSettings(); // the texts the tool prints
    }
    ~Installation() { qunsetenv("TOLVANE_HOME"); }

    QString path(const QString& name) const { return QDir(home.path()).filePath(name); }
    QString connectionString() const
    {
        // On the embedded engine this is a Jet-style string naming the installation's database
        // file.
        return server ? db->connectionString()
                      : QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") +
                            path(QStringLiteral("lodgex.db")) + u';';
    }

    // The tool on this installation, or on the installation folder `otherHome`.
    Run tool(QStringList args, const QString& otherHome = QString()) const
    {
        // The options go right after the command, which is always the first argument. For example
        // {"backup","--to",X} becomes {"backup","--home",H,"--to",X}, with "--server" after H on
        // the server.
        args.insert(1, QStringLiteral("--home"));
        args.insert(2, otherHome.isEmpty() ? home.path() : otherHome);
        if (server)
            args.insert(3, QStringLiteral("--server"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the variable removed, the tool can find the installation only through --home.
        env.remove(QStringLiteral("TOLVANE_HOME"));
        return runTool(args, env);
    }
    // tolvane-db check on the installation's database: its journal and its log chain.
    Run check() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Unlike tool(), the check finds the installation through the environment variable.
        env.insert(QStringLiteral("TOLVANE_HOME"), home.path());
        return runTool({QStringLiteral("check"),
                        server ? QStringLiteral("--server") : path(QStringLiteral("lodgex.db"))},
                       env);
    }
    static Run runTool(const QStringList& args, const QProcessEnvironment& env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TOLVANE_DB_TOOL), args);
        Run run;
        // After 120 s without an exit, the run is returned with -1 and no output.
        if (!p.waitForFinished(120000))
            return run;
        run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Empty lines are skipped, so a trailing newline does not count as a line.
        run.out = QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.err = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return run;
    }

    int logEntries(const QString& remark)
    {
        // Each count opens a connection of its own, so it sees what the tool wrote in its own
        // process.
        DbConnection c;
        c.open(connectionString());
        DataSet q;
        q.setConnection(&c);
        q.setSql(QStringLiteral("select count(*) from log where remark = :remark"));
        q.bindValue(QStringLiteral("remark"), remark);
        q.open();
        return q.value(0, 0).toInt();
    }
    // Remark, operator and workstation of each row of the system log, oldest first.
    QStringList logRows()
    {
        DbConnection c;
        c.open(connectionString());
        DataSet q;
        q.setConnection(&c);
        // Ordered by id, so the last entry is the row written last.
        q.setSql(QStringLiteral("select remark, operator, workstation from log order by id"));
        q.open();
        QStringList rows;
        for (int row = 0; row < q.recordCount(); ++row)
            rows.append(QStringList{q.value(row, 0).toString(), q.value(row, 1).toString(),
                                    q.value(row, 2).toString()}
                            .join(QStringLiteral(" | ")));
        return rows;
    }
    void writeLog(const QString& remark)
    {
        DbConnection c;
        c.open(connectionString());
        // Rows written here carry the operator "job" and type 4, so they never look like the
        // tool's own rows.
        LogStore::InsertLogEntry(c, remark, QStringLiteral("job"), WallClock::fromSystem(), 4);
    }
};

const TextTables& T()
{
    return cfg::texts();
}

} // namespace

class TestBackupCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void backupSaysWhatItWroteAndExitsWithZero();
    void backupIntoAFolderThatCannotBeMadeFails();
    void backupOnAFullInstallationDiskFailsAndKeepsTheSettings();
    void restoreWaitsForTheDesk();
    void restoreRefusesAFileThatIsNoBackup();
    void backupAndRestoreLeaveTheirLogRows();
    void wrongArgumentsExitWithTwo_data();
    void wrongArgumentsExitWithTwo();
};

void TestBackupCommands::initTestCase()
{
    if (TestDatabase::engineUnderTest() == Engine::PostgreSQL && !TestDatabase::postgresAvailable())
        POSTGRES_MISSING();
}

void TestBackupCommands::backupSaysWhatItWroteAndExitsWithZero()
{
    Installation inst;
    QTemporaryDir folder;
    const Run run = inst.tool({QStringLiteral("backup"), QStringLiteral("--to"), folder.path()});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.firstLine(), T().state(State::BackupDone));
    // The second line of output is the path of the file written.
    const QString file = run.out.value(1);
    QCOMPARE(QFileInfo(file).absolutePath(), QDir(folder.path()).absolutePath());
    // The folder holds exactly that file, hidden ones included, so the tool left no partial file.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});

    // Without --to: the installation's backup folder "d:\TOLBAK\".
    const Run toDefault = inst.tool({QStringLiteral("backup")});
    QCOMPARE(toDefault.exitCode, 0);
    QVERIFY(toDefault.out.value(1).startsWith(inst.path(QStringLiteral("drives/d/TOLBAK/"))));
}

void TestBackupCommands::backupIntoAFolderThatCannotBeMadeFails()
{
    Installation inst;
    QFile blocker(inst.path(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Run run = inst.tool(
        {QStringLiteral("backup"), QStringLiteral("--to"), inst.path(QStringLiteral("a-file/TOLBAK"))});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.firstLine(), T().state(State::BackupFolderMissing));
    // A failed backup prints nothing on standard output, so a job never mistakes it for a file
    // written.
    QVERIFY(run.out.isEmpty());
}

void TestBackupCommands::backupOnAFullInstallationDiskFailsAndKeepsTheSettings()
{
    Installation inst;
    QTemporaryDir diskHome;
    SmallDisk disk(diskHome.path(), 512);
    if (!disk.usable())
        QSKIP(SmallDisk::whyNot());
    // The installation's settings on the small disk, its database where it is.
    for (const QString& name : QDir(inst.home.path()).entryList(QDir::Files)) {
        if (name != QStringLiteral("lodgex.db"))
            QVERIFY(QFile::copy(inst.path(name), QDir(diskHome.path()).filePath(name)));
    }
    const QString sysIni = QDir(diskHome.path()).filePath(QStringLiteral("sys.ini"));
    // On the embedded engine the copied settings name the database at its full path, so only the
    // settings sit on the full disk.
    if (!inst.server)
        IniFile(sysIni).writeString(QStringLiteral("sys"), QStringLiteral("database"),
                                    inst.path(QStringLiteral("lodgex.db")));
    QFile settings(sysIni);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray before = settings.readAll();
    settings.close();
    disk.fill();

    QTemporaryDir folder; // another disk, with room
    const Run run =
        inst.tool({QStringLiteral("backup"), QStringLiteral("--to"), folder.path()}, diskHome.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.firstLine(), T().state(State::DiskFull));
    // The error must name the settings file, and the settings must stay byte for byte as they
    // were.
    QVERIFY2(run.err.join(u'\n').contains(sysIni), qPrintable(run.err.join(u'\n')));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), before);
}

void TestBackupCommands::restoreWaitsForTheDesk()
{
    Installation inst;
    QTemporaryDir folder;
    const Run taken = inst.tool({QStringLiteral("backup"), QStringLiteral("--to"), folder.path()});
    QCOMPARE(taken.exitCode, 0);
    inst.writeLog(QStringLiteral("after the backup"));

    {
        // This open connection is the desk; it stays open until the block ends.
        DbConnection desk; // a desk working on the database
        desk.open(inst.connectionString());
        const Run refused = inst.tool({QStringLiteral("restore"), taken.out.value(1)});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.firstLine(), T().state(State::DatabaseInUse));
        // The refusal changed nothing: the row written after the backup is still there.
        QCOMPARE(inst.logEntries(QStringLiteral("after the backup")), 1);

        // A program that keeps the file open would go on writing into the replaced file: no force
        // helps there. A server's restore runs in one transaction, which force may go ahead with.
        const Run forced =
            inst.tool({QStringLiteral("restore"), QStringLiteral("--force"), taken.out.value(1)});
        if (inst.server) {
            QCOMPARE(forced.exitCode, 0);
            QCOMPARE(forced.firstLine(), T().state(State::Restored));
        } else {
            QCOMPARE(forced.exitCode, 1);
            QCOMPARE(forced.firstLine(), T().state(State::DatabaseInUse));
            // The holder by name: this test program.
            const QString holder = QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid());
            QVERIFY2(forced.err.join(u'\n').contains(holder), qPrintable(forced.err.join(u'\n')));
            QCOMPARE(inst.logEntries(QStringLiteral("after the backup")), 1);
        }
    }
    // The desk's connection is closed at the end of the block, so the embedded restore now goes
    // through without force.
    if (!inst.server) {
        const Run restored = inst.tool({QStringLiteral("restore"), taken.out.value(1)});
        QCOMPARE(restored.exitCode, 0);
    }
    // On both engines the row written after the backup is now gone.
    QCOMPARE(inst.logEntries(QStringLiteral("after the backup")), 0);

    inst.writeLog(QStringLiteral("after the restore"));
    const Run restored = inst.tool({QStringLiteral("restore"), taken.out.value(1)});
    QCOMPARE(restored.exitCode, 0);
    QCOMPARE(restored.firstLine(), T().state(State::Restored));
    // A restore over a database keeps the old one and says so on its second line.
    QVERIFY(restored.out.value(1).startsWith(T().state(State::PreviousDatabaseKept)));
    QCOMPARE(inst.logEntries(QStringLiteral("after the restore")), 0);
}

void TestBackupCommands::restoreRefusesAFileThatIsNoBackup()
{
    Installation inst;
    const QString chosen = inst.path(QStringLiteral("guests.csv"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A CSV-like text repeated 100 times, given to restore as if it were a backup.
    file.write(QByteArray("WorkID,Name\n1,Ann\n").repeated(100));
    file.close();
    inst.writeLog(QStringLiteral("kept"));
    const Run refused = inst.tool({QStringLiteral("restore"), chosen});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.firstLine(), T().state(State::NotOurDatabase));
    // The refused restore left the database untouched.
    QCOMPARE(inst.logEntries(QStringLiteral("kept")), 1);
}

// As at the desk: the backup's row in the database backed up, the restore's in the database restored
// (after the rows the backup brought back), each naming the tool, the workstation and the file; the
// log's chain holds across both.
void TestBackupCommands::backupAndRestoreLeaveTheirLogRows()
{
    Installation inst;
    IniFile(inst.path(QStringLiteral("sys.ini")))
        .writeString(QStringLiteral("sys"), QStringLiteral("WorkstationID"), QStringLiteral("NIGHT-DESK"));
    QTemporaryDir folder;
    const Run taken = inst.tool({QStringLiteral("backup"), QStringLiteral("--to"), folder.path()});
    QCOMPARE(taken.exitCode, 0);
    const QString backupFile = taken.out.value(1);
    // The backup's remark is the log text followed by the file's path.
    const QString backedUp = T().log(LogText::DatabaseBackedUp) + backupFile;
    const Run restored = inst.tool({QStringLiteral("restore"), backupFile});
    QCOMPARE(restored.exitCode, 0);

    const QString backupRow =
        QStringList{backedUp, QStringLiteral("tolvane-db"), QStringLiteral("NIGHT-DESK")}.join(
            QStringLiteral(" | "));
    const QString restoreRow = QStringList{T().log(LogText::DatabaseRestored) + backupFile,
                                           QStringLiteral("tolvane-db"), QStringLiteral("NIGHT-DESK")}
                                   .join(QStringLiteral(" | "));
    // The backup's row is written once the copy is taken, so the restored database holds none.
    QStringList written = inst.logRows();
    QCOMPARE(written.count(backupRow), 0);
    // The restore's row is the last one in the restored database.
    QCOMPARE(written.value(written.size() - 1), restoreRow);

    const Run again = inst.tool({QStringLiteral("backup"), QStringLiteral("--to"), folder.path()});
    QCOMPARE(again.exitCode, 0);
    written = inst.logRows();
    // A new backup adds its row last in the live database.
    QCOMPARE(written.value(written.size() - 1), backupRow);

    const Run checked = inst.check();
    QVERIFY2(checked.exitCode == 0, qPrintable((checked.out + checked.err).join(u'\n')));
    // The check must report no breaks in the log chain across the backup, the restore and the new
    // backup.
    QVERIFY2(checked.out.join(u'\n').contains(QLatin1String(", 0 breaks")),
             qPrintable(checked.out.join(u'\n')));
}

void TestBackupCommands::wrongArgumentsExitWithTwo_data()
{
    QTest::addColumn<QStringList>("args");
    // Each row is a command line the tool must reject with exit status 2: restore with no file,
    // restore with two files, backup given a file, and an unknown option.
    QTest::newRow("restore without a file") << QStringList{"restore"};
    QTest::newRow("restore of two files") << QStringList{"restore", "a.mdb", "b.mdb"};
    QTest::newRow("backup of a file") << QStringList{"backup", "a.mdb"};
    QTest::newRow("an unknown option") << QStringList{"backup", "--into", "x"};
}

void TestBackupCommands::wrongArgumentsExitWithTwo()
{
    QFETCH(QStringList, args);
    Installation inst;
    QCOMPARE(inst.tool(args).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestBackupCommands)
#include "TestBackupCommands.moc"
