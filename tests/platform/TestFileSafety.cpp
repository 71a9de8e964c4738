/*
 * Exercises FileSafety on real files in temporary folders. It checks that a whole-file write
 * replaces the content, keeps the old file's permission bits and leaves no second file beside it.
 * On a full disk the old file must stay as it was and the failure must name the file. It also
 * checks that copies carry the source's mode, that leftover removal takes only the program's own
 * temporary names whose process has ended, and that openHolders counts and names other processes
 * that hold a file open. The helpers read a file's mode and content, create a file, and find the
 * id of a process that has ended.
 */
#include "SmallDisk.h"
#include "platform/FileSafety.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Only the permission bits are returned, since 07777 masks out the file-type bits, so results
// compare directly with 0600; a failed stat gives 0.
unsigned modeOf(const QString& file)
{
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray contentOf(const QString& file)
{
    QFile f(file);
    // An unreadable or missing file yields an empty array, which never equals the expected
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void touch(const QString& file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The full-disk test compares against this exact text to prove the old file was never touched.
    f.write("left behind");
}

// The id of a process that has ended.
qint64 endedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    // The id is read before waiting, because processId() gives 0 once the process has finished.
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

} // namespace

class TestFileSafety : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void wholeFileKeepsTheModeOfTheFileItReplaces();
    void wholeFileOnAFullDiskLeavesTheOldFile();
    void copiesKeepTheMode();
    void leftoversOfEndedProcessesOnlyAreRemoved();
    void holdersAreNamed();
};

void TestFileSafety::wholeFileKeepsTheModeOfTheFileItReplaces()
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("lodgex.ini"));
    touch(file);
    // Setting a mode other than the usual default lets the check below show that writeWhole
    // carried it over rather than creating the file afresh.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    const FileSafety::Outcome written = FileSafety::writeWhole(file, "new");
    QVERIFY2(written.ok(), qPrintable(written.detail));
    QCOMPARE(contentOf(file), QByteArray("new"));
    QCOMPARE(modeOf(file), 0600u);
    // Hidden files are listed too, so any temporary file used for the write would show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("lodgex.ini")});
}

void TestFileSafety::wholeFileOnAFullDiskLeavesTheOldFile()
{
    QTemporaryDir dir;
    SmallDisk disk(dir.path(), 64);
    if (!disk.usable())
        QSKIP(SmallDisk::whyNot());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("report.pdf"));
    touch(file);
    // The test is skipped wherever SmallDisk cannot set up such a disk; fill() then uses up its
    // free space.
    disk.fill();
    const FileSafety::Outcome written = FileSafety::writeWhole(file, QByteArray(20000, 'p'));
    QCOMPARE(int(written.failure), int(FileSafety::Failure::DiskFull));
    QVERIFY2(written.detail.contains(file), qPrintable(written.detail));
    QCOMPARE(contentOf(file), QByteArray("left behind"));
    // Only the filler and the untouched target may remain, so no partly written temporary file is
    // left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".filler"), QStringLiteral("report.pdf")}));
}

void TestFileSafety::copiesKeepTheMode()
{
    QTemporaryDir dir;
    const QString from = QDir(dir.path()).filePath(QStringLiteral("lodgex.db"));
    const QString to = QDir(dir.path()).filePath(QStringLiteral("copy.db"));
    touch(from);
    QVERIFY(::chmod(QFile::encodeName(from).constData(), 0600) == 0);
    // copyNew creates the copy with the source's mode; copyMode then restores 0600 after the copy
    // was widened to 0644.
    QVERIFY(FileSafety::copyNew(from, to).ok());
    QCOMPARE(modeOf(to), 0600u);
    QVERIFY(::chmod(QFile::encodeName(to).constData(), 0644) == 0);
    QVERIFY(FileSafety::copyMode(from, to).ok());
    QCOMPARE(modeOf(to), 0600u);
}

void TestFileSafety::leftoversOfEndedProcessesOnlyAreRemoved()
{
    QTemporaryDir dir;
    const QString ended = QString::number(endedProcess());
    const QString running = QString::number(QCoreApplication::applicationPid());
    // Every name here carries the ended process's id, including the journal and wal companions.
    const QStringList gone{
        QStringLiteral(".5-6-24.mdb.partial-%1-0").arg(ended),
        QStringLiteral(".5-6-24.mdb.partial-%1-0-journal").arg(ended),
        QStringLiteral(".lodgex.db.restoring-%1-3").arg(ended),
        QStringLiteral(".lodgex.db.restoring-%1-3-wal").arg(ended),
        QStringLiteral(".sys.ini.writing-%1-7").arg(ended),
    };
    // These must survive: the running test's own work, ordinary files, and an unfamiliar suffix
    // even under an ended process.
    const QStringList kept{
        QStringLiteral(".lodgex.db.restoring-%1-0").arg(running), // a restore at work now
        QStringLiteral(".5-6-24.mdb.partial-%1-1").arg(running),
        QStringLiteral("5-6-24.mdb"),
        QStringLiteral("lodgex.db"),
        QStringLiteral(".lodgex.db.copy-%1-0").arg(ended), // not a name this program makes
    };
    for (const QString& name : gone + kept)
        touch(QDir(dir.path()).filePath(name));
    QStringList removed = FileSafety::removeLeftovers(dir.path());
    // Both lists are sorted because removeLeftovers returns names in no order the test relies on.
    removed.sort();
    QStringList expected = gone;
    expected.sort();
    QCOMPARE(removed, expected);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList keptSorted = kept;
    keptSorted.sort();
    left.sort();
    QCOMPARE(left, keptSorted);
}

void TestFileSafety::holdersAreNamed()
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("lodgex.db"));
    touch(file);
    QProcess holder;
    // A shell that keeps the file open on a descriptor of its own until its input closes.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; read x"), file});
    // The shell prints "ready" only after opening the file on descriptor 3, so openHolders cannot
    // run too early.
    QVERIFY(holder.waitForReadyRead(10000));
    const FileSafety::Holders holders = FileSafety::openHolders(file);
    // The test's own QFile from touch() was closed when the helper returned, so this process holds
    // nothing.
    QCOMPARE(holders.ownProcess, 0);
    QCOMPARE(holders.otherProcesses, 1);
    QCOMPARE(holders.others, QStringList{QStringLiteral("sh (pid %1)").arg(holder.processId())});
    // Closing the shell's input ends its read, so the shell exits and drops the descriptor, which
    // the last check confirms.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(FileSafety::openHolders(file).otherProcesses, 0);
}

QTEST_GUILESS_MAIN(TestFileSafety)
#include "TestFileSafety.moc"
