#include "datastore/BackupStore.h"
#include "datastore/TDataM.h"

#include <QFileInfo>
#include <QLoggingCategory>

// A compaction skipped or stopped is routine (another desk has the file open); shown on request.
Q_LOGGING_CATEGORY(lcCompact, "tolvane.compact", QtWarningMsg)

bool CompactAccessFile(const QString& file, const QString& password)
{
    Q_UNUSED(password) // SQLite files carry no database password
    if (!QFileInfo(file).isFile())
        return false;
    // Compacted in place, by the engine and under its journal: the file keeps its identity, so nobody
    // is left writing into a file that was renamed away, and a crash leaves the old content.
    BackupStore::SoleUse sole(file);
    if (!sole.held()) {
        qCInfo(lcCompact) << "Compaction skipped:" << sole.outcome().detail;
        return false;
    }
    const BackupStore::Outcome done = sole.vacuum();
    if (!done.ok())
        qCInfo(lcCompact) << "Compaction stopped:" << done.detail;
    return done.ok();
}
