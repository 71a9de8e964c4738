#pragma once

#include <QDateTime>
#include <QString>

class DbConnection;

// The audit trail: a system-log row for every change an operator makes, naming the connection's
// operator and desk, what changed, and the time. Every function throws DatabaseError when the
// row cannot be written.
namespace Audit {

// The log text (a LogText entry) followed by what changed, of the log type given.
// roomNo: the room the change is about, when it is about one.
void Record(DbConnection& connection, int logText, const QString& what, int type,
            const QString& roomNo = QString());

// A change of the setup (rooms, types, areas, groups and rights, operators, settings).
void SetupChanged(DbConnection& connection, int logText, const QString& what,
                  const QString& roomNo = QString());

// Backup, restore and data tidy.
void BackedUp(DbConnection& connection, const QString& backupFile);
void Restored(DbConnection& connection, const QString& backupFile);
void Tidied(DbConnection& connection, const QDateTime& begin, const QDateTime& end, int deleted);

// "before → after".
QString Change(const QString& before, const QString& after);

} // namespace Audit
