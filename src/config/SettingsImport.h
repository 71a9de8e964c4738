#pragma once

#include <QString>
#include <QStringList>

// The settings of an older installation taken into this one: sys.ini (site code, database, desk
// settings) and SetCard.ini (card types and the room-number rule in section `room`). Each file is read in
// its own encoding (GBK or UTF-8, decided per file) and written as UTF-8. The older file's keys win, but
// for the keys that name the database (sys.ini `database` and the server settings), which stay this
// installation's; keys only the current file has (sections newer programs added) are kept. The file replaced
// stays beside it as NAME.before-import.
namespace SettingsImport {

// The files taken, in this order.
QStringList fileNames();

struct File
{
    QString name; // as the current installation names it ("sys.ini")
    QString from; // the older installation's file
    bool wasGbk = false;
    QString keptAs; // the current file before the import, empty when there was none
};

struct Result
{
    QList<File> imported;
    QString error; // the file and the system's text when a file could not be written
    bool ok() const { return error.isEmpty(); }
};

// From the folder of the older installation into the installation folder `home`. A file the older
// installation lacks is left as it is. Stops at the first file that cannot be written.
Result Import(const QString& folder, const QString& home);

} // namespace SettingsImport
