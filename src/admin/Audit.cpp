/*
 * Writes system-log rows through LogStore. Record builds each entry from the configured log text
 * followed by the description of the change, stamps it with the clock's current time, and appends
 * it on the given connection. The other functions fix the log type and log text for setup changes,
 * backups, restores and tidies.
 */
#include "admin/Audit.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/LogStore.h"
#include "platform/Clock.h"

namespace Audit {

void Record(DbConnection& connection, int logText, const QString& what, int type, const QString& roomNo)
{
    LogStore::LogEntry entry;
    // A longer remark is cut at 250 characters rather than refused, so a long description loses
    // its end instead of failing the write.
    entry.remark = (cfg::texts().log(logText) + what).left(250); // the remark column's width
    entry.when = Clock::instance().now();
    entry.type = type;
    entry.roomNo = roomNo;
    LogStore::Append(connection, entry);
}

void SetupChanged(DbConnection& connection, int logText, const QString& what, const QString& roomNo)
{
    Record(connection, logText, what, LogType::SetupChange, roomNo);
}

void BackedUp(DbConnection& connection, const QString& backupFile)
{
    Record(connection, LogText::DatabaseBackedUp, backupFile, LogType::DataMaintenance);
}

void Restored(DbConnection& connection, const QString& backupFile)
{
    Record(connection, LogText::DatabaseRestored, backupFile, LogType::DataMaintenance);
}

void Tidied(DbConnection& connection, const QDateTime& begin, const QDateTime& end, int deleted)
{
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    // Example: 12 rows deleted gives "12 (2024-01-01 00:00 – 2024-02-01 00:00)".
    Record(connection, LogText::RecordsTidied,
           QStringLiteral("%1 (%2 – %3)").arg(deleted).arg(begin.toString(format), end.toString(format)),
           LogType::DataMaintenance);
}

QString Change(const QString& before, const QString& after)
{
    return before + QStringLiteral(" → ") + after;
}

} // namespace Audit
