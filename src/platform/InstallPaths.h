#pragma once

#include <QString>

// Where the program's own files are, found at run time from the running executable: an installed
// program finds them beside its bin/ folder (PREFIX/share/tolvane, PREFIX/share/doc/tolvane), a
// program run from the build tree finds the same layout in the build folder (the folder holding
// CMakeCache.txt), where the build stages them. Nothing here is a path fixed at compile time, so
// the programs work wherever they are installed or copied.
namespace InstallPaths {

// The folder holding share/: the executable's parent folder when it holds
// share/tolvane/sys.ini, else the nearest build folder above the executable; empty when neither.
QString prefix();

// The installation data (sys.ini, SetCard.ini, skin.skn, ic.ini.<language>, bmp/, ico/):
// $TOLVANE_INSTALL_DATA when set, else PREFIX/share/tolvane; empty when not found.
QString dataDir();

// The manual and the other documents: $TOLVANE_DOC_DIR when set, else PREFIX/share/doc/tolvane.
QString docDir();

// The search above, from a given executable folder (the functions above use
// QCoreApplication::applicationDirPath()).
QString prefixFor(const QString& executableDir);

} // namespace InstallPaths
