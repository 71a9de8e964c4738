/*
 * Copies an older installation's sys.ini and SetCard.ini into this one, merging each with the
 * current file. For each name the older file is loaded. The current file's keys are copied into it
 * where it lacks them or where staysCurrent holds. The current file is then copied aside and the
 * merged text written over it as UTF-8.
 */
#include "config/SettingsImport.h"

#include "platform/FileSafety.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SettingsImport {
namespace {

// The file of that name in the folder, whatever the case of its letters (older installations came from
// Windows, "SETCARD.INI").
QString findIn(const QString& folder, const QString& name)
{
    // No QDir::CaseSensitive filter is given, so the pattern matches any case; among several
    // matches the first in case-insensitive name order wins.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return found.isEmpty() ? QString() : QDir(folder).filePath(found.first());
}

// Keys that name this installation's own database: the older installation's (an Access file, a SQL Server)
// are not the database this program works on.
bool staysCurrent(const QString& name, const QString& section, const QString& key)
{
    static const QStringList databaseKeys{QStringLiteral("database"), QStringLiteral("data source"),
                                          QStringLiteral("initial catalog"), QStringLiteral("user id"),
                                          QStringLiteral("password")};
    // Applies only to sys.ini's [sys] section, in any case. The key is trimmed and lowercased
    // first, so "Data Source" matches "data source".
    return name == QStringLiteral("sys.ini") &&
           section.compare(QStringLiteral("sys"), Qt::CaseInsensitive) == 0 &&
           databaseKeys.contains(key.trimmed().toLower());
}

} // namespace

QStringList fileNames()
{
    return {QStringLiteral("sys.ini"), QStringLiteral("SetCard.ini")};
}

Result Import(const QString& folder, const QString& home)
{
    Result result;
    for (const QString& name : fileNames()) {
        const QString from = findIn(folder, name);
        if (from.isEmpty())
            continue;
        IniFile older(from);
        const QString target = findIn(home, name).isEmpty() ? QDir(home).filePath(name) : findIn(home, name);
        const IniFile current(target);
        for (const QString& section : current.sections()) {
            for (const QString& key : current.keys(section)) {
                // Keys that only the older file has keep the older values.
                if (!older.value(section, key) || staysCurrent(name, section, key))
                    older.setString(section, key, current.readString(section, key, QString()));
            }
        }
        File file{name, from, older.isGbk(), QString()};
        if (current.exists()) {
            file.keptAs = target + QStringLiteral(".before-import");
            // Removes a copy left by an earlier import, so the kept file is the one from just
            // before this import.
            QFile::remove(file.keptAs);
            if (const FileSafety::Outcome kept = FileSafety::keepCopy(target, file.keptAs); !kept.ok()) {
                result.error = kept.detail;
                return result;
            }
        }
        // On failure the files before this one in fileNames() are already written and listed in
        // imported.
        if (const FileSafety::Outcome written = FileSafety::writeWhole(target, older.contents().toUtf8());
            !written.ok()) {
            result.error = written.detail;
            return result;
        }
        result.imported.append(file);
    }
    return result;
}

} // namespace SettingsImport
