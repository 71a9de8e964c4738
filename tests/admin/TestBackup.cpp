// Backup and restore of the desk's database, on both engines: the day's file, copies taken while
// another program writes, a restore that brings the rooms back into a running desk, and everything
// that must be refused or fail without harm, each with its reason.
#include "AdminDb.h"
#include "SmallDisk.h"
#include "admin/Backup.h"
#include "admin/OperatorLogin.h"
#include "config/TextIds.h"
#include "datastore/BackupStore.h"
#include "datastore/ConnectionString.h"
#include "datastore/Schema.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Every backup below is named from kToday, and every restore is stamped with kNow; the dated name
// that the restore test looks for is built from this time of day.
const QDate kToday(2024, 5, 6);
const QDateTime kNow = WallClock::at(kToday, QTime(14, 30));

// Built afresh from the desk's open connection on each call, so the engine and file are read again
// after every restore; no helper keeps the result.
Backup::Database databaseOf(AdminDb& desk)
{
    return Backup::Database::of(desk.dm.Conn);
}

// What the database holds, in a few numbers.
// The log's rows of the type `leftOutLogType` are not counted.
QString contentOf(AdminDb& desk, int leftOutLogType = -1)
{
    // The four numbers go into one string, so a single QCOMPARE covers the whole database. Rows
    // with a null type are counted separately because `type <> x` is not true for null in SQL. The
    // default of -1 leaves out only rows whose type is -1. A sum over no rooms gives null, which
    // toInt turns into 0.
    return QStringLiteral("rooms %1, records %2, log %3, cards counted %4")
        .arg(desk.scalar(QStringLiteral("select count(*) from room")).toInt())
        .arg(desk.scalar(QStringLiteral("select count(*) from issue_card_log")).toInt())
        .arg(desk.scalar(QStringLiteral("select count(*) from log where type is null or type <> %1")
                             .arg(leftOutLogType))
                 .toInt())
        .arg(desk.scalar(QStringLiteral("select sum(card_num) from room")).toInt());
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are listed too, so leftover dot-named partial files show up in comparisons.
    // Sorting by name makes two listings compare in order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The folder of the embedded database (empty on the server).
QString databaseFolder(AdminDb& desk)
{
    // On the server there is no file, so an empty string is returned, and callers skip the folder
    // check when they get it.
    const Backup::Database db = databaseOf(desk);
    return db.engine == Engine::SQLite ? QFileInfo(db.file).absolutePath() : QString();
}

Backup::Result backUp(AdminDb& desk, const QString& folder, const QDate& day = kToday)
{
    // The day defaults to kToday, so repeated calls in one test aim at the same day's file name.
    return Backup::BackUp({databaseOf(desk), folder, day});
}

Backup::Result restore(AdminDb& desk, const QString& file, const QString& folder, bool force = false)
{
    // The desk's own data module goes with the request, so the restore can refresh the desk's
    // lists; the restore test reads Q_display and ActiveCardCount right after. `now` decides the
    // stamp in the name of the copy kept of the database restored over.
    Backup::RestoreRequest request;
    request.database = databaseOf(desk);
    request.backupFile = file;
    request.folder = folder;
    request.now = kNow;
    request.force = force;
    request.desk = &desk.dm;
    return Backup::Restore(request);
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    // QVERIFY returns only from this helper, so a failed open is reported while the calling test
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fileNameIsAPlainFileNameOfTheDay_data();
    void fileNameIsAPlainFileNameOfTheDay();
    void twoBackupsOnOneDayLeaveTheLater();
    void backupIsSoundWhileAnotherProgramWrites();
    void restoreBringsTheRoomsAndRecordsBackIntoTheRunningDesk();
    void restoreRefusesAFileThatIsNoSoundBackup_data();
    void restoreRefusesAFileThatIsNoSoundBackup();
    void restoreWaitsForTheOtherPrograms_data();
    void restoreWaitsForTheOtherPrograms();
    void backupsAndRestoresKeepTheDatabaseMode();
    void leftoversOfKilledBackupsAndRestoresAreRemoved();
    void backupFailsWithItsReason_data();
    void backupFailsWithItsReason();
    void backupOfAMissingDatabaseSaysSo();
    void loginCompactsTheConfiguredDatabaseFile();
};

// When AdminDb reports that its engine cannot be reached, the whole class stops here and hands
// over to POSTGRES_MISSING, so no test below runs against a missing server.
void TestBackup::initTestCase()
{
    if (AdminDb::skipWithoutEngine())
        POSTGRES_MISSING();
}

void TestBackup::fileNameIsAPlainFileNameOfTheDay_data()
{
    QTest::addColumn<QString>("locale");
    // Six locales, the plain "C" locale among them, each become one row of data.
    for (const char* name : {"en_US", "de_DE", "zh_CN", "fr_FR", "ja_JP", "C"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestBackup::fileNameIsAPlainFileNameOfTheDay()
{
    QFETCH(QString, locale);
    const QLocale l(locale);
    const QString name = Backup::FileName(kToday, Engine::SQLite, l);
    // No path separator of either platform and no drive colon may appear; comparing with
    // QFileInfo::fileName then proves that the name has no directory part.
    QVERIFY2(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':'), qPrintable(name));
    QCOMPARE(QFileInfo(name).fileName(), name);
    QVERIFY(name.endsWith(QStringLiteral(".mdb")));
    // The date text stays: each of its digits in order.
    const QString date = l.toString(kToday, QLocale::ShortFormat);
    QString digits;
    for (QChar c : date)
        if (c.isDigit())
            digits += c;
    QString kept;
    for (QChar c : name)
        if (c.isDigit())
            kept += c;
    QCOMPARE(kept, digits);
    // A different day must give a different name, so backups of two days never replace each other.
    QVERIFY(Backup::FileName(kToday.addDays(1), Engine::SQLite, l) != name);
    // The server's name is the same stem with ".bak" in place of ".mdb": chopped(4) removes the
    // four characters ".mdb".
    QCOMPARE(Backup::FileName(kToday, Engine::PostgreSQL, l), name.chopped(4) + QStringLiteral(".bak"));
}

void TestBackup::twoBackupsOnOneDayLeaveTheLater()
{
    AdminDb desk;
    QTemporaryDir folder;
    const Backup::Result first = backUp(desk, folder.path());
    QVERIFY2(first.ok(), qPrintable(first.detail));
    // This row exists only in the second backup, so a restore can tell the two apart.
    desk.insertLog(kNow, QStringLiteral("written between the two backups"));
    const Backup::Result second = backUp(desk, folder.path());
    QVERIFY2(second.ok(), qPrintable(second.detail));

    QCOMPARE(second.file, first.file);
    // The folder holds only the one day's file. The second backup replaced the first and left no
    // temporary file behind, hidden or not.
    QCOMPARE(filesIn(folder.path()), QStringList{QFileInfo(first.file).fileName()});
    QCOMPARE(Backup::List(folder.path(), databaseOf(desk).engine),
             QStringList{QFileInfo(first.file).fileName()});
    // The second argument is false for a backup and true for a restore, as everywhere in these
    // tests. A success gives exactly the BackupDone text, with no detail added.
    QCOMPARE(Backup::Message(second, false, cfg::texts()), cfg::texts().state(State::BackupDone));

    // The day's backup is the later one: restored, it holds what was written in between.
    const Backup::Result restored = restore(desk, second.file, folder.path());
    QVERIFY2(restored.ok(), qPrintable(restored.detail));
    QCOMPARE(desk.scalar(QStringLiteral(
                             "select count(*) from log where remark = 'written between the two backups'"))
                 .toInt(),
             1);
}

void TestBackup::backupIsSoundWhileAnotherProgramWrites()
{
    AdminDb desk;
    QTemporaryDir folder;
    QProcess writer;
    // The writer's error output goes straight to this test's output, so a crash of the writer can
    // be seen.
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QStringLiteral(TOLVANE_CRASH_WRITER), {desk.db->connectionString()});
    QVERIFY(writer.waitForStarted());
    // The guard kills the writer however the test ends, including through an early return of a
    // failed QVERIFY.
    auto stopWriter = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished();
    });
    int committed = 0;
    // The writer prints its running count of commits, one per line. Reading drains the pipe, and
    // only the last non-empty line matters; with nothing to read, `committed` keeps its value.
    auto readCommitted = [&] {
        const QList<QByteArray> lines = writer.readAllStandardOutput().trimmed().split('\n');
        if (!lines.isEmpty() && !lines.last().isEmpty())
            committed = lines.last().toInt();
    };
    // Five backups on five different days give five differently named files, which the final count
    // checks.
    for (int day = 0; day < 5; ++day) {
        // Wait until the writer has committed at least 20 more rows per round: 20 before the first
        // backup, 100 before the fifth. waitForReadyRead gives up after 30 s or when the writer
        // ends, which the next check catches.
        while (writer.waitForReadyRead(30000)) {
            readCommitted();
            if (committed >= 20 * (day + 1))
                break;
        }
        QVERIFY2(writer.state() == QProcess::Running, "the writer stopped");
        // This is the count known just before the copy starts; every one of these rows must be in
        // the copy.
        const int before = committed;
        const Backup::Result taken = backUp(desk, folder.path(), kToday.addDays(day));
        QVERIFY2(taken.ok(), qPrintable(Backup::Message(taken, false, cfg::texts())));
        readCommitted();
        if (databaseOf(desk).engine == Engine::SQLite) {
            // On the embedded engine the copy is first checked as a whole, then opened as a
            // database of its own to count the writer's rows in it.
            const BackupStore::Outcome sound = BackupStore::check(taken.file);
            QVERIFY2(sound.ok(), qPrintable(sound.detail));
            DbConnection copy;
            copy.openSqlite(taken.file);
            DataSet records;
            records.setConnection(&copy);
            records.setSql(
                QStringLiteral("select count(*) from issue_card_log where publish_operator = 'writer'"));
            records.open();
            const int held = records.value(0, 0).toInt();
            // The writer's lines still in the pipe when the copy ended.
            while (committed < held && writer.waitForReadyRead(5000))
                readCommitted();
            // Every record committed before the copy began, none beyond what was committed by its end.
            QVERIFY2(
                held >= before && held <= committed + 1,
                qPrintable(
                    QStringLiteral("%1 held, %2 before, %3 after").arg(held).arg(before).arg(committed)));
        } else {
            // On the server only the dump's soundness is checked; its rows are not counted.
            const BackupStore::Outcome sound = BackupStore::checkDump(taken.file);
            QVERIFY2(sound.ok(), qPrintable(sound.detail));
        }
    }
    QCOMPARE(Backup::List(folder.path(), databaseOf(desk).engine).size(), 5);
}

void TestBackup::restoreBringsTheRoomsAndRecordsBackIntoTheRunningDesk()
{
    AdminDb desk;
    QTemporaryDir folder;
    // One card issued yesterday for room 10101 with the available status, and the room's count set
    // to 1 to match; this is the state the backup holds.
    desk.insertCard(kNow.addDays(-1), 0, QStringLiteral("10101"), cfg::codes().GC_AVAILABLE,
                    QStringLiteral("kept"));
    desk.exec(QStringLiteral("update room set card_num = 1 where room_no = '10101'"));
    const QString backedUp = contentOf(desk);
    const Backup::Result taken = backUp(desk, folder.path());
    QVERIFY2(taken.ok(), qPrintable(taken.detail));

    // Later the same day: a room is gone, the record cancelled, a count drifted, the log grew.
    desk.exec(QStringLiteral("delete from room where room_no = '10203'"));
    desk.exec(QStringLiteral("update issue_card_log set card_status_code = 'GC_ISCANCEL'"));
    desk.exec(QStringLiteral("update room set card_num = 7 where room_no = '10102'"));
    desk.insertLog(kNow, QStringLiteral("after the backup"));

    const Backup::Result restored = restore(desk, taken.file, folder.path());
    QVERIFY2(restored.ok(), qPrintable(Backup::Message(restored, true, cfg::texts())));
    QVERIFY(desk.dm.Conn.isOpen());
    // The desk's own lists follow at once: the room map's rooms, the counts of the status bar.
    QCOMPARE(desk.dm.Q_display.recordCount(), 6);
    QCOMPARE(desk.dm.ActiveCardCount, 1);
    // Beside what the backup held, the log has the restore's own row, naming the backup.
    QCOMPARE(contentOf(desk, LogType::DataMaintenance), backedUp);
    QVERIFY(
        desk.scalar(QStringLiteral("select remark from log where type = %1").arg(LogType::DataMaintenance))
            .toString()
            .endsWith(taken.file));
    // 10101 keeps its count of 1, which matches the available card in the restored records.
    QCOMPARE(desk.scalar(QStringLiteral("select card_num from room where room_no = '10101'")).toInt(), 1);
    QVERIFY(Backup::Message(restored, true, cfg::texts()).startsWith(cfg::texts().state(State::Restored)));

    // The database restored over is kept, as it was, under a dated name.
    QVERIFY(QFileInfo::exists(restored.file));
    // The kept copy's name carries kNow as year, month, day, then hours, minutes and seconds.
    QVERIFY2(restored.file.contains(QStringLiteral("20240506-143000")), qPrintable(restored.file));
    Backup::RestoreRequest back;
    back.database = databaseOf(desk);
    back.backupFile = restored.file;
    back.folder = folder.path();
    // One minute later, so the copy kept by this second restore gets a stamp different from
    // restored.file, which is the very file being restored from.
    back.now = kNow.addSecs(60);
    back.desk = &desk.dm;
    const Backup::Result undone = Backup::Restore(back);
    QVERIFY2(undone.ok(), qPrintable(undone.detail));
    // Restoring the kept copy brings back the state just before the first restore: the room gone,
    // the later log row present, the record cancelled.
    QCOMPARE(desk.scalar(QStringLiteral("select count(*) from room where room_no = '10203'")).toInt(), 0);
    QCOMPARE(
        desk.scalar(QStringLiteral("select count(*) from log where remark = 'after the backup'")).toInt(), 1);
    QCOMPARE(desk.scalar(QStringLiteral("select card_status_code from issue_card_log")).toString(),
             QStringLiteral("GC_ISCANCEL"));
    // Room 10102 was set to 7 before that restore, yet the sum is 0. The counts follow the
    // records, and the only record is cancelled.
    QCOMPARE(desk.scalar(QStringLiteral("select sum(card_num) from room")).toInt(), 0); // recounted again
}

void TestBackup::restoreRefusesAFileThatIsNoSoundBackup_data()
{
    QTest::addColumn<QString>("kind");
    // The outcome is stored as an int and compared as one, so the enum needs no registration with
    // QTest.
    QTest::addColumn<int>("outcome");
    QTest::newRow("a text file") << "text" << int(Backup::Outcome::NotOurDatabase);
    QTest::newRow("an empty file") << "empty" << int(Backup::Outcome::NotOurDatabase);
    QTest::newRow("a database of another program") << "foreign" << int(Backup::Outcome::NotOurDatabase);
    // These files carry every table name of the schema but wrong columns, so matching names alone
    // must not be enough to pass.
    QTest::newRow("the schema's table names with other columns")
        << "other columns" << int(Backup::Outcome::NotOurDatabase);
    QTest::newRow("a backup cut short") << "truncated" << int(Backup::Outcome::Damaged);
    // A dump keeps its table of contents at its beginning: only reading the rows back finds this out.
    QTest::newRow("a backup without its last block") << "end cut" << int(Backup::Outcome::Damaged);
}

void TestBackup::restoreRefusesAFileThatIsNoSoundBackup()
{
    QFETCH(QString, kind);
    QFETCH(int, outcome);
    AdminDb desk;
    QTemporaryDir folder;
    const Engine engine = databaseOf(desk).engine;
    // The file carries the engine's own suffix, so only its content can show that it is not a
    // backup.
    const QString chosen = QDir(folder.path()).filePath(QStringLiteral("chosen") + Backup::Suffix(engine));
    if (kind == QStringLiteral("text")) {
        writeFile(chosen, QByteArray("room,guest\n10101,Ann\n").repeated(500));
    } else if (kind == QStringLiteral("empty")) {
        writeFile(chosen, QByteArray());
    } else if (kind == QStringLiteral("foreign") || kind == QStringLiteral("other columns")) {
        // Every table of the schema by name, or a single table of its own.
        const QStringList tables =
            kind == QStringLiteral("foreign") ? QStringList{QStringLiteral("guests")} : Schema::tableNames();
        if (engine == Engine::SQLite) {
            DbConnection other;
            other.openSqlite(chosen, DbConnection::SqliteMode::CreateNew);
            for (const QString& table : tables)
                other.exec(QStringLiteral("create table %1(id integer, name text)").arg(table));
        } else {
            // On the server a separate database is made and dumped to `chosen`, so the refusal is
            // tested on a real dump of foreign tables.
            const QString name = desk.db->databaseName() + QStringLiteral("_other");
            DbConnection maintenance;
            maintenance.openPostgres(TestDatabase::postgresSettings(QStringLiteral("postgres")));
            maintenance.exec(QStringLiteral("create database \"%1\"").arg(name));
            // The guard drops the extra database with force however the test ends, ending any
            // session still on it.
            auto drop = qScopeGuard([&] {
                maintenance.exec(QStringLiteral("drop database if exists \"%1\" with (force)").arg(name));
            });
            {
                DbConnection other;
                other.openPostgres(TestDatabase::postgresSettings(name));
                for (const QString& table : tables)
                    other.exec(QStringLiteral("create table %1(id integer, name text)").arg(table));
            }
            const BackupStore::Outcome dumped =
                BackupStore::dumpServer(TestDatabase::postgresSettings(name), chosen);
            QVERIFY2(dumped.ok(), qPrintable(dumped.detail));
        }
    } else {
        // A real backup is cut short. "end cut" drops the last 4096 bytes, and "truncated" keeps
        // two thirds: a 30000-byte file keeps 20000. The original is removed, so `chosen` is the
        // only file in the folder.
        const Backup::Result taken = backUp(desk, folder.path());
        QVERIFY2(taken.ok(), qPrintable(taken.detail));
        QFile file(taken.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        QFile::remove(taken.file);
        writeFile(chosen,
                  kind == QStringLiteral("end cut") ? whole.chopped(4096) : whole.left(whole.size() * 2 / 3));
    }
    // The snapshot after this row shows that a refused restore loses nothing written since the
    // backup.
    desk.insertLog(kNow, QStringLiteral("not to be lost"));
    const QString before = contentOf(desk);
    const QStringList backupsBefore = filesIn(folder.path());
    // Files beside the embedded database are listed too, so a refused restore must leave no kept
    // copy or leftover there either.
    const QString databaseFolderPath = databaseFolder(desk);
    const QStringList databaseFilesBefore =
        databaseFolderPath.isEmpty() ? QStringList() : filesIn(databaseFolderPath);

    const Backup::Result refused = restore(desk, chosen, folder.path());
    // A refusal must keep the desk connected, keep the data as it was, and add or remove no file
    // in either folder.
    QCOMPARE(int(refused.outcome), outcome);
    const QString message = Backup::Message(refused, true, cfg::texts());
    QVERIFY2(!message.startsWith(cfg::texts().state(State::Restored)), qPrintable(message));
    QVERIFY(desk.dm.Conn.isOpen());
    QCOMPARE(contentOf(desk), before);
    QCOMPARE(filesIn(folder.path()), backupsBefore);
    if (!databaseFolderPath.isEmpty())
        QCOMPARE(filesIn(databaseFolderPath), databaseFilesBefore);
}

void TestBackup::restoreWaitsForTheOtherPrograms_data()
{
    QTest::addColumn<QString>("journal");
    // Two journal modes of the other program's connection; the server runs only the first row.
    QTest::newRow("another program, write-ahead log") << "wal";
    QTest::newRow("another program, rollback journal") << "delete";
}

void TestBackup::restoreWaitsForTheOtherPrograms()
{
    QFETCH(QString, journal);
    AdminDb desk;
    QTemporaryDir folder;
    const Engine engine = databaseOf(desk).engine;
    if (engine == Engine::PostgreSQL && journal != QStringLiteral("wal"))
        QSKIP("a server has no journal modes");
    const Backup::Result taken = backUp(desk, folder.path());
    QVERIFY2(taken.ok(), qPrintable(taken.detail));
    desk.insertLog(kNow, QStringLiteral("after the backup"));

    // The other program: a desk of its own on the same database.
    QProcess program;
    // On the server, a second session opened by this test is the other user of the database.
    DbConnection otherSession;
    if (engine == Engine::SQLite) {
        desk.dm.Conn.close(); // the file's journal mode changes only for its one connection
        // The helper keeps the database open in the given journal mode and prints "ready" once it
        // holds it; the desk reconnects only after that.
        program.start(QStringLiteral(TOLVANE_DATABASE_USER),
                      {QStringLiteral("hold"), desk.db->file(), journal});
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readAllStandardOutput().trimmed(), QByteArray("ready"));
        desk.dm.OpenConnection(desk.db->connectionString());
    } else {
        otherSession.open(desk.db->connectionString());
    }
    const QString before = contentOf(desk);
    const Backup::Result refused = restore(desk, taken.file, folder.path());
    // Without force, any other user makes the restore refuse with InUse, and the data stays as it
    // was.
    QCOMPARE(int(refused.outcome), int(Backup::Outcome::InUse));
    QVERIFY(
        Backup::Message(refused, true, cfg::texts()).startsWith(cfg::texts().state(State::DatabaseInUse)));
    QVERIFY(desk.dm.Conn.isOpen());
    QCOMPARE(contentOf(desk), before);

    if (engine == Engine::SQLite) {
        // The other program would go on writing into the file replaced: force changes nothing, and the
        // refusal names the program.
        const Backup::Result forced = restore(desk, taken.file, folder.path(), true);
        QCOMPARE(int(forced.outcome), int(Backup::Outcome::InUse));
        // The refusal's detail carries the holding program's process id in the form "(pid N)".
        QVERIFY2(forced.detail.contains(QStringLiteral("(pid %1)").arg(program.processId())),
                 qPrintable(forced.detail));
        QCOMPARE(contentOf(desk), before);
        // Closing its input is expected to end the helper, which waitForFinished checks before the
        // next restore.
        program.closeWriteChannel();
        QVERIFY(program.waitForFinished(30000));
    }
    // With force the restore now succeeds. On the embedded engine the holder is gone; on the
    // server otherSession is still open, and force goes ahead anyway.
    const Backup::Result restored = restore(desk, taken.file, folder.path(), true);
    QVERIFY2(restored.ok(), qPrintable(restored.detail));
    // The row written after the backup is gone, which shows that the backup's content replaced the
    // database.
    QCOMPARE(
        desk.scalar(QStringLiteral("select count(*) from log where remark = 'after the backup'")).toInt(), 0);
}

void TestBackup::backupsAndRestoresKeepTheDatabaseMode()
{
    AdminDb desk;
    if (databaseOf(desk).engine != Engine::SQLite)
        QSKIP("a file of the embedded engine");
    QTemporaryDir folder;
    const QString live = databaseOf(desk).file;
    // Only the permission bits are compared; a failed stat gives 0, which then fails the
    // comparison.
    const auto modeOf = [](const QString& file) {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    QVERIFY(::chmod(QFile::encodeName(live).constData(), 0600) == 0);
    const Backup::Result taken = backUp(desk, folder.path());
    QVERIFY2(taken.ok(), qPrintable(taken.detail));
    // The backup takes the live file's 0600 mode, not a default one.
    QCOMPARE(modeOf(taken.file), 0600u);

    // A backup made readable by others does not make the database so.
    QVERIFY(::chmod(QFile::encodeName(taken.file).constData(), 0644) == 0);
    const Backup::Result restored = restore(desk, taken.file, folder.path());
    QVERIFY2(restored.ok(), qPrintable(restored.detail));
    // The restored database keeps its own 0600 even though the backup was made 0644.
    QCOMPARE(modeOf(live), 0600u);
    QCOMPARE(modeOf(restored.file), 0600u); // the database replaced, kept beside it
}

void TestBackup::leftoversOfKilledBackupsAndRestoresAreRemoved()
{
    AdminDb desk;
    if (databaseOf(desk).engine != Engine::SQLite)
        QSKIP("a file of the embedded engine");
    QTemporaryDir folder;
    // The pid of a process that has already ended, so the leftovers below name a program that is
    // no longer running.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted());
    const qint64 pid = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString dayFile = Backup::FileName(kToday, Engine::SQLite);
    // A partial backup named after the day's file and the dead pid, hidden by its leading dot.
    const QString deadBackup =
        QDir(folder.path()).filePath(QStringLiteral(".%1.partial-%2-0").arg(dayFile).arg(pid));
    const QString liveName = QFileInfo(databaseOf(desk).file).fileName();
    // A restore's leftover beside the live database, named after it and the dead pid.
    const QString deadRestore =
        QDir(databaseFolder(desk)).filePath(QStringLiteral(".%1.restoring-%2-0").arg(liveName).arg(pid));
    writeFile(deadBackup, QByteArray(100000, 'b'));
    writeFile(deadRestore, QByteArray(100000, 'r'));

    const Backup::Result taken = backUp(desk, folder.path());
    QVERIFY2(taken.ok(), qPrintable(taken.detail));
    // A backup removes the dead partial file from its folder, and only the day's file is left
    // there.
    QVERIFY(!QFileInfo::exists(deadBackup));
    QCOMPARE(filesIn(folder.path()), QStringList{dayFile});

    // A backup leaves the restore's leftover alone; only the following restore removes it.
    QVERIFY(QFileInfo::exists(deadRestore));
    const Backup::Result restored = restore(desk, taken.file, folder.path());
    QVERIFY2(restored.ok(), qPrintable(restored.detail));
    QVERIFY(!QFileInfo::exists(deadRestore));
}

void TestBackup::backupFailsWithItsReason_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("outcome");
    QTest::newRow("folder cannot be made") << "missing" << int(Backup::Outcome::FolderMissing);
    QTest::newRow("folder nobody may write to") << "read-only" << int(Backup::Outcome::NoPermission);
    QTest::newRow("disk full") << "full" << int(Backup::Outcome::DiskFull);
}

void TestBackup::backupFailsWithItsReason()
{
    QFETCH(QString, situation);
    QFETCH(int, outcome);
    AdminDb desk;
    QTemporaryDir root;
    // The backup folder does not exist yet; each case decides whether it can be made and written
    // to.
    QString folder = QDir(root.path()).filePath(QStringLiteral("TOLBAK"));
    std::unique_ptr<SmallDisk> disk;
    const QString dayFile = Backup::FileName(kToday, databaseOf(desk).engine);
    if (situation == QStringLiteral("missing")) {
        // Its parent is a file: no folder can be made there.
        writeFile(QDir(root.path()).filePath(QStringLiteral("d")), "a file");
        folder = QDir(root.path()).filePath(QStringLiteral("d/TOLBAK"));
    } else if (situation == QStringLiteral("read-only")) {
        // Running as root gets past file permissions, so a read-only SmallDisk is mounted instead;
        // other users get a folder with mode 0555.
        if (::geteuid() == 0) {
            disk = std::make_unique<SmallDisk>(folder, 1024, true);
            if (!disk->usable())
                QSKIP(SmallDisk::whyNot());
        } else {
            QDir().mkpath(folder);
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        }
    } else {
        // Room for a page or two: less than the copy of either engine needs.
        disk = std::make_unique<SmallDisk>(folder, databaseOf(desk).engine == Engine::SQLite ? 48 : 8);
        if (!disk->usable())
            QSKIP(SmallDisk::whyNot());
        // The day's earlier backup, which a failed one must leave alone.
        writeFile(QDir(folder).filePath(dayFile), QByteArray("earlier backup"));
    }
    const QStringList before = filesIn(folder);

    const Backup::Result failed = backUp(desk, folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(int(failed.outcome), outcome);
    const QString message = Backup::Message(failed, false, cfg::texts());
    QVERIFY2(!message.contains(cfg::texts().state(State::BackupDone)), qPrintable(message));
    // Each outcome maps to the state text that the message must begin with.
    const int reason = outcome == int(Backup::Outcome::FolderMissing)  ? State::BackupFolderMissing
                       : outcome == int(Backup::Outcome::NoPermission) ? State::NoPermission
                                                                       : State::DiskFull;
    // The message is the state text, a line break, then the detail.
    QVERIFY2(message.startsWith(cfg::texts().state(reason) + u'\n'), qPrintable(message));
    // A failed backup neither adds nor removes a file, partial files included.
    QCOMPARE(filesIn(folder), before);
    if (situation == QStringLiteral("full")) {
        QFile earlier(QDir(folder).filePath(dayFile));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier backup"));
    }
}

void TestBackup::backupOfAMissingDatabaseSaysSo()
{
    if (TestDatabase::engineUnderTest() != Engine::SQLite)
        QSKIP("a file of the embedded engine");
    TestInstallation installation;
    // Loading the settings of the new installation makes cfg::texts() available for the message
    // below.
    TSystem::LoadSettings();
    QTemporaryDir folder;
    const Backup::Result failed = Backup::BackUp(
        {Backup::Database::embedded(installation.path(QStringLiteral("gone.db"))), folder.path(), kToday});
    QCOMPARE(int(failed.outcome), int(Backup::Outcome::DatabaseMissing));
    QVERIFY(
        Backup::Message(failed, false, cfg::texts()).startsWith(cfg::texts().state(State::DatabaseMissing)));
    // A missing database must not leave even an empty backup in the folder.
    QVERIFY(filesIn(folder.path()).isEmpty());
}

void TestBackup::loginCompactsTheConfiguredDatabaseFile()
{
    if (TestDatabase::engineUnderTest() != Engine::SQLite)
        QSKIP("a file of the embedded engine");
    TestInstallation installation;
    // The database is named relative to the installation, and the next check shows that the
    // configured file resolves there.
    IniFile(installation.path(QStringLiteral("sys.ini")))
        .writeString(QStringLiteral("sys"), QStringLiteral("database"), QStringLiteral("hotel.db"));
    TSystem::LoadSettings();
    const QString file = installation.path(QStringLiteral("hotel.db"));
    QCOMPARE(OperatorLogin::configuredDatabaseFile(), file);
    Installer::createSqliteFile(file, {QStringLiteral("admin"), QStringLiteral("secret")}, nullptr);
    {
        TDataM dm;
        dm.OpenConnection(ConnectionString::buildJet(file));
        // 2000 rows of 240 characters each, then all deleted, leave the file large but mostly
        // free; closing the block closes the connection.
        for (int i = 0; i < 2000; ++i)
            dm.WriteLog(QString(240, QChar(u'a' + i % 26)), 4);
        dm.Q_Exec.setSql(QStringLiteral("delete from log"));
        dm.Q_Exec.execSql();
    }
    // The size before counts the write-ahead file too, so rows still held there are not missed.
    const qint64 before = QFileInfo(file).size() + QFileInfo(file + QStringLiteral("-wal")).size();
    OperatorLogin::openDatabase();
    // The guard closes the shared DataM connection that openDatabase opened, however the test
    // ends.
    auto close = qScopeGuard([] { DataM().Conn.close(); });
    // After login the main file must be under half the size before, which is only possible if the
    // free space was given back.
    QVERIFY2(QFileInfo(file).size() < before / 2, qPrintable(QString::number(QFileInfo(file).size())));
    QVERIFY(DataM().Conn.isOpen());
}

QTEST_GUILESS_MAIN(TestBackup)
#include "TestBackup.moc"
