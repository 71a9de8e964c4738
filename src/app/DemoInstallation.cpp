/*
 * Prepares a demonstration site. copyInstallData copies the shipped ini files, language texts and
 * pictures into a folder. createDatabase builds a sample SQLite database and can give sample rooms
 * states and guest cards. ensureSiteCode makes sure the folder's sys.ini has a nonzero first
 * site-code byte. createDatabase reads ic.ini beside the database file, so copyInstallData is
 * expected to have run on that folder first.
 */
#include "app/DemoInstallation.h"

#include "card/TEncrypt.h"
#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/DbConnection.h"
#include "datastore/Installer.h"
#include "datastore/SqlValue.h"
#include "platform/Clock.h"
#include "platform/FileSafety.h"
#include "platform/IniFile.h"
#include "platform/InstallPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <stdexcept>

namespace DemoInstallation {
namespace {

// An existing target is left alone unless overwrite is set, in which case it is removed before
// copying. Afterwards the owner may read and write, and group and others may read.
void copyFile(const QString& from, const QString& to, bool overwrite)
{
    if (QFile::exists(to)) {
        if (!overwrite)
            return;
        QFile::remove(to);
    }
    if (const FileSafety::Outcome copied = FileSafety::copyNew(from, to); !copied.ok())
        throw std::runtime_error(("cannot copy " + from + " to " + copied.detail).toStdString());
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace

void copyInstallData(const QString& folder, const QString& language, bool overwrite)
{
    const QString data = InstallPaths::dataDir();
    if (data.isEmpty())
        throw std::runtime_error("the installation data is not found beside the program (share/tolvane); "
                                 "TOLVANE_INSTALL_DATA names it");
    const QDir source(data);
    const QDir target(folder);
    // mkpath also creates the folder itself when it is missing.
    if (!target.mkpath(QStringLiteral("bmp")) || !target.mkpath(QStringLiteral("ico")))
        throw std::runtime_error(("cannot create " + folder).toStdString());
    for (const char* name : {"sys.ini", "SetCard.ini", "skin.skn"})
        copyFile(source.filePath(QLatin1String(name)), target.filePath(QLatin1String(name)), overwrite);
    // The chosen language's file, such as ic.ini.en for "en", is installed under the plain name
    // ic.ini.
    copyFile(source.filePath(QStringLiteral("ic.ini.") + language), target.filePath(QStringLiteral("ic.ini")),
             overwrite);
    for (const char* sub : {"bmp", "ico"}) {
        const QDir pictures(source.filePath(QLatin1String(sub)));
        const QStringList files = pictures.entryList(QDir::Files);
        // An empty source picture folder throws, and files copied before it stay in place.
        if (files.isEmpty())
            throw std::runtime_error(
                ("no pictures in " + pictures.path() + " (the build draws them)").toStdString());
        for (const QString& file : files)
            copyFile(pictures.filePath(file), target.filePath(QLatin1String(sub) + u'/' + file), overwrite);
    }
}

namespace {

// The guest card's kind name in the language of the installation beside the database.
QString guestCardName(const QString& databaseFile)
{
    // The name is read from section "label" with the numeric label id as key. When the file or key
    // is missing, it falls back to the loaded configuration's text.
    const IniFile texts(QFileInfo(databaseFile).dir().filePath(QStringLiteral("ic.ini")));
    return texts.readString(QStringLiteral("label"), QString::number(Label::FirstCardKindName),
                            cfg::texts().label(Label::FirstCardKindName));
}

} // namespace

void createDatabase(const QString& file, const QString& operatorName, const QString& password,
                    bool showStates)
{
    const Installer::SampleHotel hotel{2, 4, 12};
    Installer::createSqliteFile(file, {operatorName, password}, &hotel);
    // Without showStates, the database holds only what the installer created.
    if (!showStates)
        return;
    DbConnection db;
    db.openSqlite(file);
    const QDateTime now = Clock::instance().now();
    // Each sample card takes the next serial, so the eight cards get 0x3A000001..0x3A000008.
    int serial = 0x3A000001;
    const struct
    {
        int floor;
        int index;
        const char* status;
        int cards;
    } rooms[] = {{1, 2, "room_used", 1},  {1, 5, "room_used", 3},   {2, 1, "room_used", 2},
                 {2, 7, "room_used", 1},  {3, 3, "room_used", 1},   {1, 8, "room_dirty", 0},
                 {2, 4, "room_dirty", 0}, {3, 9, "room_repair", 0}, {4, 2, "room_reserve", 0},
                 {4, 6, "room_self", 0},  {4, 11, "room_closed", 0}};
    const QStringList guests{"Ana Ruiz", "Tomas Berg", "Li Wei", "Sara Kaya", "Jon Eliassen", "Mira Novak"};
    // g runs across all rooms and wraps over the six names, so the seventh and eighth cards reuse
    // the first two names.
    int g = 0;
    const QString kindName = guestCardName(file);
    for (const auto& r : rooms) {
        // All the sample states are placed in building 1.
        const QString room = Installer::sampleRoomNumber(1, r.floor, r.index);
        Installer::setSampleRoomState(db, room, QLatin1String(r.status), r.cards);
        for (int c = 0; c < r.cards; ++c)
            Installer::addSampleGuestCard(db, room, serial++, guests[g++ % guests.size()], operatorName,
                                          kindName, now);
    }
    db.close();
}

int ensureSiteCode(const QString& folder)
{
    IniFile sys(QDir(folder).filePath(QStringLiteral("sys.ini")));
    // Only the low byte counts, so a stored 256 reads as 0 and triggers new codes.
    int first = sys.readInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode1"), 0) & 0xFF;
    if (first != 0)
        return first;
    auto* random = QRandomGenerator::global();
    // bounded excludes its upper end, so the first byte lies in 1..254 and bytes 2..4 lie in
    // 0..255.
    first = static_cast<int>(random->bounded(1, 255)); // never 0: a first byte of 0 cannot sign cards
    sys.writeInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode1"), first);
    for (int i = 2; i <= 4; ++i)
        sys.writeInteger(QStringLiteral("sys"), QStringLiteral("sys_sqcode%1").arg(i),
                         static_cast<int>(random->bounded(0, 256)));
    return first;
}

} // namespace DemoInstallation
