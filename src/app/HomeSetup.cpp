/*
 * Makes a new installation folder and finds an existing one. Create checks the request and refuses
 * any folder that is not empty. It then takes the site code from an old sys.ini or picks one at
 * random, copies the installation data, writes the settings into sys.ini and creates the database
 * with the first operator. An Undo made before the first write clears the folder again when any
 * later step throws; only a full run calls keep(). FindHome reads the path that RememberHome
 * stores in the user's QSettings file.
 */
#include "app/HomeSetup.h"

#include "app/DemoInstallation.h"
#include "datastore/DatabaseError.h"
#include "datastore/Installer.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

namespace HomeSetup {
namespace {

// Name of the section of sys.ini that holds the general settings.
const QString kSys = QStringLiteral("sys");
// Counted in QString characters (UTF-16 units), for both the operator's name and the password.
constexpr int kMaxLoginLength = 20;

// Returns the first problem found as a message for the user, or an empty string when the request
// can go ahead. The sys.ini check comes before Create's emptiness check, so an old installation
// gets its own message.
QString validate(const Request& r)
{
    if (r.folder.isEmpty())
        return QStringLiteral("no folder given for the installation");
    if (IsInstallation(r.folder))
        return QStringLiteral("%1 already holds an installation (sys.ini)").arg(r.folder);
    if (r.operatorName.trimmed().isEmpty() || r.password.isEmpty())
        return QStringLiteral("the first operator needs a name and a password");
    if (r.operatorName.size() > kMaxLoginLength || r.password.size() > kMaxLoginLength)
        return QStringLiteral("the operator's name and password have at most %1 characters")
            .arg(kMaxLoginLength);
    // Only these two, because copyInstallData picks the text file ic.ini.<language> by this value.
    if (r.language != u"en" && r.language != u"zh")
        return QStringLiteral("no texts for language \"%1\" (en, zh)").arg(r.language);
    // Only the host and the database name are required; the user and password may be empty.
    if (r.server && (r.server->host.isEmpty() || r.server->database.isEmpty()))
        return QStringLiteral("the server database needs a host and a database name");
    return {};
}

// What Create() made, removed again when a later step fails: the folder when it was made here,
// else everything written into the folder, which was empty.
class Undo
{
public:
    // Whether the folder existed must be decided here, before Create's mkpath; afterwards it
    // always exists and the whole folder would be kept.
    explicit Undo(const QString& folder) : m_folder(folder), m_madeFolder(!QFileInfo::exists(folder)) {}
    // Runs when Create leaves through either catch, because undo goes out of scope there.
    ~Undo()
    {
        if (m_done)
            return;
        QDir dir(m_folder);
        if (m_madeFolder) {
            dir.removeRecursively();
            return;
        }
        // Removes hidden entries too. This relies on Create having checked that the folder was
        // empty, so only what Create wrote is removed.
        for (const QFileInfo& entry :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
    void keep() { m_done = true; }

private:
    QString m_folder;
    bool m_madeFolder;
    bool m_done = false;
};

// A folder that does not exist yet counts as empty.
bool isEmptyFolder(const QString& folder)
{
    const QDir dir(folder);
    return !dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Adds to the sys.ini copied just before. Each byte i of the code goes to key sys_sqcode(i+1). A
// serial device sets com to 1 and the COM1 entry of the [ports] section.
void writeSettings(const QString& folder, const Request& r, const ::SiteCode::Code& code)
{
    IniFile sys(QDir(folder).filePath(QStringLiteral("sys.ini")));
    for (size_t i = 0; i < code.size(); ++i)
        sys.setInteger(kSys, QStringLiteral("sys_sqcode%1").arg(i + 1), code[i]);
    if (!r.hotelName.isEmpty())
        sys.setString(kSys, QStringLiteral("hotel_name"), r.hotelName);
    if (!r.encoderDevice.isEmpty()) {
        sys.setInteger(kSys, QStringLiteral("com"), 1);
        sys.setString(QStringLiteral("ports"), QStringLiteral("COM1"), r.encoderDevice);
    }
    if (r.server) {
        sys.setString(kSys, QStringLiteral("database"), QStringLiteral("SERVER"));
        sys.setString(kSys, QStringLiteral("Data Source"), r.server->host);
        sys.setString(kSys, QStringLiteral("Initial Catalog"), r.server->database);
        sys.setString(kSys, QStringLiteral("User ID"), r.server->user);
        sys.setString(kSys, QStringLiteral("password"), r.server->password);
    }
    sys.commit();
}

// User-scope INI file whose organisation and application names are both "tolvane".
QSettings rememberedHomes()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tolvane"),
                     QStringLiteral("tolvane"));
}

} // namespace

// An explicit TOLVANE_HOME wins outright: if it is set but holds no sys.ini, the result is empty
// and the other places are not tried.
QString FindHome()
{
    const QString named = qEnvironmentVariable("TOLVANE_HOME");
    if (!named.isEmpty())
        return IsInstallation(named) ? QDir(named).absolutePath() : QString();
    if (IsInstallation(QDir::currentPath()))
        return QDir::currentPath();
    // Stored as an absolute path by RememberHome. It is checked again, since the folder may have
    // been removed since.
    const QString remembered = rememberedHomes().value(QStringLiteral("home")).toString();
    if (!remembered.isEmpty() && IsInstallation(remembered))
        return remembered;
    if (IsInstallation(DefaultFolder()))
        return DefaultFolder();
    return {};
}

QString DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("tolvane"));
}

// sync() forces the write so that status() reports a failure to write now, not later.
bool RememberHome(const QString& folder)
{
    QSettings settings = rememberedHomes();
    settings.setValue(QStringLiteral("home"), QDir(folder).absolutePath());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool IsInstallation(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("sys.ini")));
}

// Takes the path of a sys.ini file, not of a folder.
std::optional<::SiteCode::Code> SiteCodeOf(const QString& sysIni)
{
    if (!QFileInfo::exists(sysIni))
        return std::nullopt;
    const IniFile sys(sysIni);
    const ::SiteCode::Code code = ::SiteCode::read(sys);
    if (code[0] == 0)
        return std::nullopt;
    return code;
}

Result Create(const Request& request)
{
    Result result;
    result.error = validate(request);
    if (!result.ok())
        return result;
    // Only a new or empty folder: a failed step removes what is in it.
    if (!isEmptyFolder(request.folder)) {
        result.error = QStringLiteral("%1 is not empty; choose a new or empty folder").arg(request.folder);
        return result;
    }
    // Site code errors are reported before anything is written, so no Undo is needed yet.
    if (!request.siteCodeFrom.isEmpty()) {
        const std::optional<::SiteCode::Code> old = SiteCodeOf(request.siteCodeFrom);
        if (!old) {
            result.error = QStringLiteral("%1 holds no site code (sys_sqcode1 .. sys_sqcode4)")
                               .arg(request.siteCodeFrom);
            return result;
        }
        result.siteCode = *old;
    } else {
        result.siteCode = ::SiteCode::choose(::SiteCode::systemRandom());
    }

    // Made only after every refusal, so a refused request leaves an existing empty folder
    // untouched.
    Undo undo(request.folder);
    try {
        // mkpath also returns true for an existing folder, so a given empty folder passes.
        if (!QDir().mkpath(request.folder))
            throw std::runtime_error(("cannot create " + request.folder).toStdString());
        DemoInstallation::copyInstallData(request.folder, request.language);
        writeSettings(request.folder, request, result.siteCode);
        // The name is stored trimmed, as validate checked it; the password is kept exactly as
        // typed.
        const Installer::Operator first{request.operatorName.trimmed(), request.password};
        if (request.server) {
            DbConnection::PgSettings pg;
            pg.host = request.server->host;
            pg.database = request.server->database;
            pg.user = request.server->user;
            pg.password = request.server->password;
            Installer::initialisePostgres(pg, first, nullptr);
        } else {
            // Set before the database is created so the path is known. It is cleared again below
            // when a step fails, because Undo deletes the file.
            result.databaseFile = QDir(request.folder).filePath(QStringLiteral("lodgex.db"));
            Installer::createSqliteFile(result.databaseFile, first, nullptr);
        }
    } catch (const DatabaseError& e) {
        result.error = e.message();
        result.databaseFile.clear();
        return result;
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
        result.databaseFile.clear();
        return result;
    }
    // Past this point the destructor leaves the folder as written.
    undo.keep();
    return result;
}

} // namespace HomeSetup
