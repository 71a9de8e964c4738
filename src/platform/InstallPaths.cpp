/*
 * Finds the program's install prefix at run time, starting from the executable's folder. The
 * parent of that folder is used when it holds share/tolvane/sys.ini; otherwise the nearest folder
 * holding CMakeCache.txt is used. dataDir() and docDir() let an environment variable take the
 * place of the prefix-based path, and give empty text when no prefix is found.
 */
#include "platform/InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace InstallPaths {
namespace {

const QString kDataSubdir = QStringLiteral("share/tolvane");
const QString kDocSubdir = QStringLiteral("share/doc/tolvane");

bool holdsData(const QDir& prefix)
{
    return QFileInfo::exists(prefix.filePath(kDataSubdir + QStringLiteral("/sys.ini")));
}

QString underPrefix(const char* variable, const QString& subdir)
{
    const QString fromEnv = qEnvironmentVariable(variable);
    // A set variable is returned as written, without checking that the folder exists.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString base = prefix();
    return base.isEmpty() ? QString() : QDir(base).filePath(subdir);
}

} // namespace

QString prefixFor(const QString& executableDir)
{
    QDir installed(executableDir);
    // The parent is tried first, so an installed bin/ beside share/ wins over any build folder
    // further up.
    if (installed.cdUp() && holdsData(installed))
        return installed.absolutePath();
    // The build tree: programs sit in subfolders of the build folder (src/, tools/NAME/, tests/...).
    QDir dir(executableDir);
    // The executable's own folder and up to five parents are checked. For example,
    // build/tools/NAME reaches build at depth 2.
    for (int depth = 0; depth < 6; ++depth) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt"))))
            return dir.absolutePath();
        if (!dir.cdUp())
            break;
    }
    return {};
}

QString prefix()
{
    return prefixFor(QCoreApplication::applicationDirPath());
}

QString dataDir()
{
    return underPrefix("TOLVANE_INSTALL_DATA", kDataSubdir);
}

QString docDir()
{
    return underPrefix("TOLVANE_DOC_DIR", kDocSubdir);
}

} // namespace InstallPaths
