/*
 * Reports the release string built in as TOLVANE_VERSION. It registers the string with
 * QCoreApplication and prints it when --version is the first argument.
 */
#include "platform/Release.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace Release {

QString text()
{
    return QStringLiteral(TOLVANE_VERSION);
}

bool answer(const QStringList& arguments)
{
    QCoreApplication::setApplicationVersion(text());
    // Only the first argument after the program name is looked at.
    if (arguments.size() < 2 || arguments.at(1) != QLatin1String("--version"))
        return false;
    const QString program = QFileInfo(arguments.first()).fileName();
    std::printf("%s %s\n", qPrintable(program), qPrintable(text()));
    return true;
}

} // namespace Release
