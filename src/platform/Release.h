#pragma once

#include <QString>
#include <QStringList>

// The release of the programs, shown by --version and in the About box.
namespace Release {

// "3.5.1"
QString text();

// Names the running program's release: sets QCoreApplication's application version (which
// QCommandLineParser's --version prints) and, when the first argument is --version, prints
// "<program> <version>" on stdout and returns true: the program then ends with status 0.
bool answer(const QStringList& arguments);

} // namespace Release
