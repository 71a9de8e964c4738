#include "platform/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The program's files are found from where the executable lies: an installed tree
// (PREFIX/bin beside PREFIX/share/tolvane) or the build folder above it.
class TestInstallPaths : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void prefixOfTheExecutable_data();
    void prefixOfTheExecutable();
    void environmentOverridesTheSearch();
};

namespace {

void touch(const QDir& root, const QString& relative)
{
    QVERIFY(root.mkpath(QFileInfo(root.filePath(relative)).path()));
    QFile file(root.filePath(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

void TestInstallPaths::prefixOfTheExecutable_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("executableDir");
    QTest::addColumn<QString>("expected"); // relative to the root; "-" for none

    QTest::newRow("installed") << QStringList{u"usr/share/tolvane/sys.ini"_s, u"usr/bin/.keep"_s}
                               << u"usr/bin"_s << u"usr"_s;
    QTest::newRow("build tree, program in a subfolder")
        << QStringList{u"build/CMakeCache.txt"_s, u"build/tools/tolvane-db/.keep"_s}
        << u"build/tools/tolvane-db"_s << u"build"_s;
    QTest::newRow("build tree, program at the top")
        << QStringList{u"build/CMakeCache.txt"_s} << u"build"_s << u"build"_s;
    // An installation made from a build folder lies inside it: the installed layout wins.
    QTest::newRow("installed inside a build folder")
        << QStringList{u"build/CMakeCache.txt"_s, u"build/stage/share/tolvane/sys.ini"_s,
                       u"build/stage/bin/.keep"_s}
        << u"build/stage/bin"_s << u"build/stage"_s;
    // A share/tolvane without its data is not an installation.
    QTest::newRow("empty share folder")
        << QStringList{u"usr/share/tolvane/.keep"_s, u"usr/bin/.keep"_s} << u"usr/bin"_s << u"-"_s;
    QTest::newRow("copied elsewhere")
        << QStringList{u"somewhere/bin/.keep"_s} << u"somewhere/bin"_s << u"-"_s;
}

void TestInstallPaths::prefixOfTheExecutable()
{
    QFETCH(QStringList, files);
    QFETCH(QString, executableDir);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QDir dir(root.path());
    for (const QString& file : files)
        touch(dir, file);
    const QString found = InstallPaths::prefixFor(dir.filePath(executableDir));
    if (expected == u"-"_s) {
        // Nothing of the temporary tree; a build folder above the temporary folder is not there.
        QVERIFY2(!found.startsWith(root.path()), qPrintable(found));
        return;
    }
    QCOMPARE(QDir(found).canonicalPath(), QDir(dir.filePath(expected)).canonicalPath());
}

void TestInstallPaths::environmentOverridesTheSearch()
{
    qputenv("TOLVANE_INSTALL_DATA", "/opt/data");
    qputenv("TOLVANE_DOC_DIR", "/opt/doc");
    QCOMPARE(InstallPaths::dataDir(), u"/opt/data"_s);
    QCOMPARE(InstallPaths::docDir(), u"/opt/doc"_s);
    qunsetenv("TOLVANE_INSTALL_DATA");
    qunsetenv("TOLVANE_DOC_DIR");
    // The test program runs in the build tree, which stages the data as an installation does.
    QVERIFY(QFile::exists(InstallPaths::dataDir() + u"/sys.ini"_s));
    QVERIFY(QFile::exists(InstallPaths::dataDir() + u"/bmp/0.bmp"_s));
}

QTEST_GUILESS_MAIN(TestInstallPaths)
#include "TestInstallPaths.moc"
