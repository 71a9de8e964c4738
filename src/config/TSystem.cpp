/*
 * Fills the process-wide configuration in cfg from three INI files. LoadSettings clears the
 * warnings and loads ic.ini's status codes and text tables through LoadTexts. It then reopens
 * sys.ini as the kept cfg::sysIni() and reads section [sys] into a local SysSettings, which
 * replaces cfg::sys() in one assignment. It ends with LoadCardTypes for SetCard.ini. Several
 * defaults come from the text tables, so those must be loaded before the settings and card names
 * that use them. readLockHandOver is separate and reads the hand-over file only when it is called.
 */
#include "config/TSystem.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>

namespace {

quint8 asByte(int value)
{
    // Keeps the low eight bits with no range check, so 300 gives 44 and -1 gives 255.
    return static_cast<quint8>(value & 0xFF);
}

QString sysSection()
{
    return QStringLiteral("sys");
}

QTime readTime(const IniFile& ini, const char* key, const QTime& fallback)
{
    // The default is the fallback written as text, so a missing key parses back to the fallback
    // without adding a warning.
    const QString text = ini.readString(sysSection(), QLatin1String(key), TSystem::formatTime(fallback));
    if (const auto t = TSystem::parseTime(text))
        return *t;
    cfg::loadWarnings().append(
        QStringLiteral("sys.ini: \"%1\" is not a valid time for %2; %3 is used instead.")
            .arg(text, QLatin1String(key), TSystem::formatTime(fallback)));
    return fallback;
}

// sys.ini keeps the PostgreSQL login's and the key link's passwords in clear (the programs must
// read them): other users of the machine must not.
void warnWhenPasswordsExposed(const IniFile& ini)
{
    // Looks at both the [sys] and the [interface] password; an empty value counts as none.
    const bool holdsPassword =
        !ini.readString(sysSection(), QStringLiteral("password"), QString()).isEmpty() ||
        !ini.readString(QStringLiteral("interface"), QStringLiteral("password"), QString()).isEmpty();
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // Any group or other read or write bit counts. There is no warning when the file does not
    // exist or holds no password.
    if (holdsPassword && ini.exists() && (QFile::permissions(ini.path()) & others))
        cfg::loadWarnings().append(cfg::texts().state(State::SysIniReadableByOthers) + ini.path());
}

} // namespace

std::optional<QTime> TSystem::parseTime(const QString& text)
{
    const QString t = text.trimmed();
    // The text is trimmed first and the formats are tried in order, first valid wins. "14:30"
    // fails H:mm:ss and matches H:mm; "2:30 PM" matches h:mm AP; " 6:00:00 " is accepted.
    for (const char* format : {"H:mm:ss", "H:mm", "H:mm:ss.zzz", "h:mm:ss AP", "h:mm AP"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

QString TSystem::formatTime(const QTime& time)
{
    // The hour has no leading zero, so 06:00 becomes "6:00:00", a form parseTime reads back.
    return time.toString(QStringLiteral("H:mm:ss"));
}

void TSystem::LoadSettings()
{
    // Cleared first so the list holds only this load's problems.
    cfg::loadWarnings().clear();
    LoadTexts(); // first: the warnings and the captions' defaults are texts of the installation
    // Replaced before reading, so later writes through cfg::sysIni() go to the file just read.
    cfg::replaceSysIni(std::make_unique<IniFile>(cfg::sysIniPath()));
    const IniFile& ini = cfg::sysIni();
    warnWhenPasswordsExposed(ini);
    // Built locally from the defaults and copied into cfg::sys() in one step after all keys are
    // read.
    SysSettings s;
    const QString sec = sysSection();
    auto integer = [&](const QString& key, int fallback) { return ini.readInteger(sec, key, fallback); };
    // The fallback also passes through asByte, like a value read from the file.
    auto byte = [&](const QString& key, int fallback) { return asByte(integer(key, fallback)); };
    auto string = [&](const QString& key, const QString& fallback) {
        return ini.readString(sec, key, fallback);
    };

    s.checkout_time = readTime(ini, "checkout_time", s.checkout_time);
    s.dayout_time = readTime(ini, "dayout_time", s.dayout_time);
    s.max_card = byte("max_card", 10);
    s.database = string("database", QString());
    s.cols_num = byte("cols_num", 20);
    s.bgkd = integer("bgkd", 48);
    s.xp = byte("xp", 0);
    s.font_size = byte("font_size", 10);
    s.com = byte("com", 1);
    s.ishdxk = byte("ishdxk", 0);
    s.hdsq = byte("hdsq", 0);
    s.sys_num = byte("sys_num", 0);
    s.sys_type = byte("sys_type", 0);
    s.IssueBackDays = integer("IssueBackDays", 30);
    s.password = string("password", QString());
    s.userId = string("User ID", s.userId);
    s.initialCatalog = string("Initial Catalog", s.initialCatalog);
    s.dataSource = string("Data Source", s.dataSource);
    s.workstationId = string("WorkstationID", s.workstationId);
    // Keys sys_sqcode1 to sys_sqcode4 fill indices 0 to 3 as full ints.
    for (int i = 0; i < 4; ++i)
        s.sys_sqcode[static_cast<size_t>(i)] = integer(QStringLiteral("sys_sqcode%1").arg(i + 1), 0);
    s.sector = byte("sector", 1);
    s.isfgfk = byte("isfgfk", 0);
    s.tqfk = byte("tqfk", 1);
    s.tqsj = integer("tqsj", 2);
    s.drts = byte("drts", 1);
    s.isxsxxdr = byte("isxsxxdr", 0);
    s.csvpath = string("csvpath", s.csvpath);
    s.csvname = string("csvname", s.csvname);
    s.csvpath_yfk = string("csvpath_yfk", s.csvpath_yfk);
    s.csvname_yfk = string("csvname_yfk", s.csvname_yfk);
    const std::array<int, 5> captions{Label::GuestListCaptionStaffNo, Label::GuestListCaptionName,
                                      Label::GuestListCaptionGroup, Label::GuestListCaptionCheckout,
                                      Label::GuestListCaptionRoomNo};
    // filename1 to filename5 keep SysSettings' names as defaults. Each filecaption defaults to its
    // label, 380 for index 0 up to 384 for index 4.
    for (size_t i = 0; i < 5; ++i) {
        s.filename[i] = string(QStringLiteral("filename%1").arg(i + 1), s.filename[i]);
        s.filecaption[i] =
            string(QStringLiteral("filecaption%1").arg(i + 1), cfg::texts().label(captions[i]));
    }
    s.lastbackup = string("lastbackup", QString());
    // Always reset: no sys.ini key sets the backup folder.
    s.backupFolder = QStringLiteral("d:\\TOLBAK\\");
    cfg::sys() = s;
    // Runs after the texts are loaded, so card names can fall back on the text tables.
    LoadCardTypes();
}

void TSystem::LoadTexts()
{
    // Without the installation's text table the texts are the built-in English ones, never the
    // entries' keys.
    const QString installed = cfg::icIniPath();
    const IniFile ini(QFileInfo::exists(installed) ? installed : QStringLiteral(":/tolvane/ic.ini.en"));
    StatusCodes& c = cfg::codes();
    const QString code = QStringLiteral("code");
    auto read = [&](QString& field, const char* key) {
        // A missing key stores the key's own name as the code, for example room_empty.
        field = ini.readString(code, QLatin1String(key), QLatin1String(key));
    };
    read(c.room_empty, "room_empty");
    read(c.room_used, "room_used");
    read(c.room_dirty, "room_dirty");
    read(c.room_reserve, "room_reserve");
    read(c.room_self, "room_self");
    read(c.room_repair, "room_repair");
    read(c.room_closed, "room_closed");
    read(c.GC_AVAILABLE, "GC_AVAILABLE");
    read(c.GC_ISCANCEL, "GC_ISCANCEL");
    read(c.GC_NOCARDCANCEL, "GC_NOCARDCANCEL");
    read(c.GC_AUTOCANCEL, "GC_AUTOCANCEL");
    read(c.GC_LOSSCANCEL, "GC_LOSSCANCEL");

    TextTables tables;
    // Every index below the table's size is read with its decimal number as key and the built-in
    // text as default. The new tables replace cfg::texts() only once they are complete.
    for (int t = 0; t < TextTables::TableCount; ++t) {
        const auto table = static_cast<TextTables::Table>(t);
        const QString section = TextTables::sectionName(table);
        for (int i = 0; i < TextTables::size(table); ++i)
            tables.set(table, i,
                       ini.readString(section, QString::number(i), TextTables::defaultText(table, i)));
    }
    cfg::texts() = tables;
}

void TSystem::LoadCardTypes()
{
    const IniFile ini(cfg::setCardIniPath());
    auto& types = cfg::cardTypes();
    // Reads sections "0" to "21", one per card kind.
    for (int i = 0; i < cfg::kCardTypeCount; ++i) {
        const QString section = QString::number(i);
        Rcards r;
        r.card_type = ini.readInteger(section, QStringLiteral("card_type"), 0);
        r.card_status = ini.readInteger(section, QStringLiteral("card_status"), 0);
        // The name in the installation's language, unless SetCard.ini gives the hotel's own: the
        // card's kind number decides what a card is, and its name must say the same.
        r.card_name = ini.readString(section, QStringLiteral("card_name"),
                                     cfg::texts().label(Label::FirstCardKindName + i));
        r.card_memo = ini.readInteger(section, QStringLiteral("card_memo"), 0);
        r.card_info = ini.readString(section, QStringLiteral("card_info"), QString());
        r.card_right = ini.readInteger(section, QStringLiteral("card_right"), 0);
        types[static_cast<size_t>(i)] = r;
    }
    // A card_status of 0x1A5 gives 0xA5.
    cfg::guestCardStatus() = static_cast<quint8>(types[0].card_status & 0xFF);
}

std::optional<LockHandOver> readLockHandOver(const QDateTime& now)
{
    const QString path = cfg::lockIniPath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const IniFile ini(path);
    const QString section = QStringLiteral("brimtal");
    LockHandOver h;
    h.room_no = ini.readString(section, QStringLiteral("room_no"), QString());
    // A missing end_time becomes one day after now.
    h.end_time = ini.readDateTime(section, QStringLiteral("end_time"), now.addDays(1));
    h.guest_name = ini.readString(section, QStringLiteral("guest_name"), QStringLiteral("guest"));
    return h;
}
