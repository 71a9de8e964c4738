/*
 * Checks, writes and reloads the desk's settings. Save parses the typed numbers through
 * readNumbers, checks that the room pictures exist and that both ini files are writable, writes
 * sys.ini and SetCard.ini, reloads the configuration and logs. Current builds Values from the
 * loaded configuration. Save calls it before writing and again after reloading, and changes
 * compares the two snapshots to log each key that differs. RangeOf supplies the bounds that
 * readNumbers enforces.
 */
#include "admin/SystemSetup.h"

#include "admin/Audit.h"
#include "config/Settings.h"
#include "config/TSystem.h"
#include "config/TextIds.h"
#include "datastore/OperatorStore.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/WinPath.h"

#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace SystemSetup {
namespace {

const QString kSys = QStringLiteral("sys");

// Only ASCII digits are accepted, at most nine of them, so toInt cannot overflow (999999999 fits
// in int). A sign, a blank or empty text gives no number.
std::optional<int> parseNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.toInt();
}

// Only the low eight bits are kept. Values already checked into ranges within 1..255 pass
// unchanged.
int lowByte(int value)
{
    return value & 0xFF;
}

// The numbers as they will be written, or the first field that holds none.
struct Numbers
{
    int maxCard = 0;
    int columns = 0;
    int pictureSize = 0;
    int advanceHours = 0;
    int auxSector = 0;
};

struct NumberProblem
{
    NumberField field;
    bool outOfRange;
};

std::optional<NumberProblem> readNumbers(const Values& v, Numbers* out)
{
    // The order of this list decides which field is reported when several are wrong. With
    // startEarly off, the typed hours are ignored and "0" is parsed instead, so a bad value there
    // never blocks saving.
    const std::pair<NumberField, QString> fields[] = {
        {NumberField::MaxCard, v.maxCard},
        {NumberField::Columns, v.columns},
        {NumberField::PictureSize, v.pictureSize},
        {NumberField::AdvanceHours, v.startEarly ? v.advanceHours : QStringLiteral("0")},
        {NumberField::AuxSector, v.auxSector}};
    // This list must stay in the same order as fields, because index i of both names the same
    // setting.
    int* targets[] = {&out->maxCard, &out->columns, &out->pictureSize, &out->advanceHours, &out->auxSector};
    for (size_t i = 0; i < std::size(fields); ++i) {
        const std::optional<int> n = parseNumber(fields[i].second);
        // A field that is not a number is reported before its range is looked at. out may already
        // hold the earlier fields when a problem is returned.
        if (!n)
            return NumberProblem{fields[i].first, false};
        const Range range = RangeOf(fields[i].first);
        if (*n < range.min || *n > range.max)
            return NumberProblem{fields[i].first, true};
        *targets[i] = *n;
    }
    return std::nullopt;
}

void setSys(IniFile& ini, const char* key, const QString& value)
{
    ini.setString(kSys, QLatin1String(key), value);
}

void setSys(IniFile& ini, const char* key, int value)
{
    ini.setInteger(kSys, QLatin1String(key), value);
}

void writeSysIni(const Values& v, const Numbers& n)
{
    IniFile ini(cfg::sysIniPath());
    setSys(ini, "isfgfk", v.coverValidCards ? 1 : 0);
    setSys(ini, "isxsxxdr", v.guestListLink ? 1 : 0);
    setSys(ini, "tqfk", v.startEarly ? 1 : 0);
    setSys(ini, "ishdxk", v.auxiliaryImage ? 1 : 0);
    setSys(ini, "drts", v.warnOccupied ? 1 : 0);
    setSys(ini, "tqsj", n.advanceHours);
    // max_card, cols_num and hdsq go through lowByte, while bgkd and tqsj are written as parsed.
    setSys(ini, "max_card", lowByte(n.maxCard));
    setSys(ini, "cols_num", lowByte(n.columns));
    setSys(ini, "bgkd", n.pictureSize);
    setSys(ini, "hdsq", lowByte(n.auxSector));
    setSys(ini, "checkout_time", TSystem::formatTime(v.checkoutTime));
    setSys(ini, "dayout_time", TSystem::formatTime(v.dayoutTime));
    setSys(ini, "csvpath", v.csvPath);
    setSys(ini, "csvname", v.csvName);
    // Each array gives five numbered keys, filename1..5 and filecaption1..5.
    for (size_t i = 0; i < 5; ++i)
        ini.setString(kSys, QStringLiteral("filename%1").arg(i + 1), v.columnNames[i]);
    for (size_t i = 0; i < 5; ++i)
        ini.setString(kSys, QStringLiteral("filecaption%1").arg(i + 1), v.captions[i]);
    ini.commit();
}

void writeSetCardIni(const Values& v)
{
    IniFile ini(cfg::setCardIniPath());
    // The value goes into section "0": 32 when ticked, 33 when not. Current reads any value except
    // 33 back as ticked.
    ini.setInteger(QStringLiteral("0"), QStringLiteral("card_status"), v.deadbolt ? 32 : 33);
    ini.commit();
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The settings that differ, as "key: before → after", named by their keys in the settings files.
QStringList changes(const Values& a, const Values& b)
{
    // Each entry holds a key with its before and after text. The numbers come from Current, which
    // formats the loaded integers, so a typed "007" that loads as 7 does not count as a change.
    QList<std::tuple<QString, QString, QString>> items{
        {QStringLiteral("checkout_time"), TSystem::formatTime(a.checkoutTime),
         TSystem::formatTime(b.checkoutTime)},
        {QStringLiteral("dayout_time"), TSystem::formatTime(a.dayoutTime), TSystem::formatTime(b.dayoutTime)},
        {QStringLiteral("max_card"), a.maxCard, b.maxCard},
        {QStringLiteral("cols_num"), a.columns, b.columns},
        {QStringLiteral("bgkd"), a.pictureSize, b.pictureSize},
        {QStringLiteral("tqsj"), a.advanceHours, b.advanceHours},
        {QStringLiteral("hdsq"), a.auxSector, b.auxSector},
        {QStringLiteral("card_status"), yesNo(a.deadbolt), yesNo(b.deadbolt)},
        {QStringLiteral("isfgfk"), yesNo(a.coverValidCards), yesNo(b.coverValidCards)},
        {QStringLiteral("drts"), yesNo(a.warnOccupied), yesNo(b.warnOccupied)},
        {QStringLiteral("tqfk"), yesNo(a.startEarly), yesNo(b.startEarly)},
        {QStringLiteral("ishdxk"), yesNo(a.auxiliaryImage), yesNo(b.auxiliaryImage)},
        {QStringLiteral("isxsxxdr"), yesNo(a.guestListLink), yesNo(b.guestListLink)},
        {QStringLiteral("csvpath"), a.csvPath, b.csvPath},
        {QStringLiteral("csvname"), a.csvName, b.csvName},
    };
    for (size_t i = 0; i < 5; ++i) {
        items.append({QStringLiteral("filename%1").arg(i + 1), a.columnNames[i], b.columnNames[i]});
        items.append({QStringLiteral("filecaption%1").arg(i + 1), a.captions[i], b.captions[i]});
    }
    QStringList changed;
    // Only keys whose text differs produce a line, formatted by Audit::Change.
    for (const auto& [key, before, after] : items)
        if (before != after)
            changed.append(key + QStringLiteral(": ") + Audit::Change(before, after));
    return changed;
}

} // namespace

Range RangeOf(NumberField field)
{
    switch (field) {
    case NumberField::MaxCard:
        return {1, 255};
    case NumberField::Columns:
        return {1, 100};
    case NumberField::PictureSize:
        return {16, 256};
    case NumberField::AdvanceHours:
        return {0, 24};
    case NumberField::AuxSector:
        break;
    }
    // AuxSector, and any value not matched above, gets 1..15.
    return {1, 15}; // the sectors of a card after its manufacturer's sector 0
}

QStringList PictureFiles()
{
    QStringList files;
    // The loops give nine .bmp files (0..8) and seven .ico files (0..6), sixteen paths in all.
    for (int n = 0; n <= 8; ++n)
        files.append(WinPath::toLocal(QStringLiteral(".\\bmp\\%1.bmp").arg(n)));
    for (int n = 0; n <= 6; ++n)
        files.append(WinPath::toLocal(QStringLiteral(".\\ico\\%1.ico").arg(n)));
    return files;
}

Values Current()
{
    const SysSettings& s = cfg::sys();
    Values v;
    v.checkoutTime = s.checkout_time;
    v.dayoutTime = s.dayout_time;
    v.maxCard = QString::number(s.max_card);
    v.columns = QString::number(s.cols_num);
    v.pictureSize = QString::number(s.bgkd);
    v.advanceHours = QString::number(s.tqsj);
    v.auxSector = QString::number(s.hdsq);
    // Any stored status other than 33 counts as ticked.
    v.deadbolt = cfg::guestCardStatus() != 33;
    // Only the value 1 turns a flag on. Any other number reads as off.
    v.coverValidCards = s.isfgfk == 1;
    v.warnOccupied = s.drts == 1;
    v.startEarly = s.tqfk == 1;
    v.auxiliaryImage = s.ishdxk == 1;
    v.guestListLink = s.isxsxxdr == 1;
    v.csvPath = s.csvpath;
    v.csvName = s.csvname;
    v.columnNames = s.filename;
    v.captions = s.filecaption;
    return v;
}

SaveResult Save(const Values& values, OperatorStore& log, const QString& actor)
{
    SaveResult result;
    Numbers numbers;
    // The checks run in order: numbers, then pictures, then read-only files. The first failure
    // returns before anything is written.
    if (const auto problem = readNumbers(values, &numbers)) {
        result.except = problem->outOfRange ? Except::SettingOutOfRange : Except::NumberInvalid;
        result.field = problem->field;
        return result;
    }
    for (const QString& picture : PictureFiles()) {
        if (!QFileInfo(picture).isFile()) {
            result.except = Except::PictureMissing;
            result.detail = picture;
            return result;
        }
    }
    for (const QString& file : {cfg::sysIniPath(), cfg::setCardIniPath()}) {
        if (IniFile::isReadOnly(file)) {
            result.except = Except::SettingsNotWritten;
            result.detail = file + QStringLiteral(": read-only");
            return result;
        }
    }
    // This snapshot is taken before writing, so the change log compares the old loaded settings
    // with those loaded after the reload.
    const Values before = Current();
    try {
        writeSysIni(values, numbers);
        writeSetCardIni(values);
    } catch (const std::runtime_error& e) {
        result.except = Except::SettingsNotWritten;
        result.detail = QString::fromUtf8(e.what());
        return result;
    }
    // Reloading before the second Current() makes the comparison reflect what the files now hold.
    TSystem::LoadSettings();
    log.writeLog(cfg::texts().log(LogText::SettingsSaved), actor, Clock::instance().now(),
                 LogType::SettingsSaved);
    // One SettingsSaved entry is written, then one SetupChange entry for each changed key, all
    // with the same actor.
    for (const QString& change : changes(before, Current()))
        log.writeLog(cfg::texts().log(LogText::SettingChanged) + change, actor, Clock::instance().now(),
                     LogType::SetupChange);
    return result;
}

} // namespace SystemSetup
