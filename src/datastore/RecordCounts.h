#pragma once

#include <QDateTime>
#include <QString>

class DbConnection;

// How many card records a step that cannot be undone concerns, for the question asked before it.
// Each throws DatabaseError.
namespace RecordCounts {

// Card records issued after `since` (a restore of a backup of that time loses them).
int IssuedAfter(DbConnection& connection, const QDateTime& since);
// Card records issued in the period, both bounds included, whose status is not `activeCode`: the records a
// data tidy of the period deletes.
int InactiveIssuedIn(DbConnection& connection, const QDateTime& begin, const QDateTime& end,
                     const QString& activeCode);

} // namespace RecordCounts
