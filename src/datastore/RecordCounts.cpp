/*
 * Counts rows of issue_card_log that match a condition: records issued after a time, and records
 * of a period whose status differs from a given code. Both public functions hand a fixed WHERE
 * fragment and its named values to one helper, which builds, binds and opens a fresh DataSet on
 * each call.
 */
#include "datastore/RecordCounts.h"

#include "datastore/DataSet.h"

#include <QList>
#include <QPair>
#include <QVariant>

namespace RecordCounts {
namespace {

// The condition is appended to the query text as it stands, so callers pass only fixed text and
// put every value in `values`, named like its placeholder without the colon.
int countCardRecords(DbConnection& connection, const QString& condition,
                     const QList<QPair<QString, QVariant>>& values)
{
    DataSet count;
    count.setConnection(&connection);
    count.setSql(QStringLiteral("select count(*) from issue_card_log where ") + condition);
    for (const auto& [name, value] : values)
        count.bindValue(name, value);
    count.open();
    // count(*) always yields one row and one column, so cell (0, 0) holds the count even when
    // nothing matches.
    return count.value(0, 0).toInt();
}

} // namespace

int IssuedAfter(DbConnection& connection, const QDateTime& since)
{
    return countCardRecords(connection, QStringLiteral("publish_datetime > :since"),
                            {{QStringLiteral("since"), since}});
}

int InactiveIssuedIn(DbConnection& connection, const QDateTime& begin, const QDateTime& end,
                     const QString& activeCode)
{
    return countCardRecords(
        connection,
        QStringLiteral(
            "publish_datetime <= :edate and publish_datetime >= :bdate and card_status_code <> :tmp_avail"),
        {{QStringLiteral("edate"), end},
         {QStringLiteral("bdate"), begin},
         {QStringLiteral("tmp_avail"), activeCode}});
}

} // namespace RecordCounts
