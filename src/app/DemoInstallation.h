#pragma once

#include <QString>

// A ready installation folder for demonstrations, screenshots and GUI tests: the installation
// data (settings, texts in one language, card types, pictures, skin) and a database with a
// sample hotel and a first operator.
namespace DemoInstallation {

// Copies sys.ini, SetCard.ini and skin.skn, ic.ini.<language> as ic.ini ("en" or "zh"), and the
// pictures bmp/ and ico/ from the installation data (InstallPaths::dataDir()) into folder. Existing files are
// kept unless overwrite is set. Throws std::runtime_error when the data is not found or cannot be copied, or
// a picture folder is missing or empty.
void copyInstallData(const QString& folder, const QString& language, bool overwrite = false);

// Creates the SQLite database file with the sample hotel (two buildings) and the operator
// (group of every right). With showStates, a few rooms are occupied (with active guest
// cards), dirty, reserved, in own use, under repair and closed. Throws DatabaseError.
void createDatabase(const QString& file, const QString& operatorName, const QString& password,
                    bool showStates);

// Writes a site code into sys.ini when it has none (first byte 0x4D... chosen at random,
// never 0). Returns the first byte, which the encoder's identification must carry.
int ensureSiteCode(const QString& folder);

} // namespace DemoInstallation
