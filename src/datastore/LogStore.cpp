#include "datastore/LogStore.h"

#include "datastore/DataSet.h"
#include "datastore/DbConnection.h"
#include "datastore/PagedQuery.h"

namespace LogStore {

void OpenLog(DataSet& log, const QDateTime& begin, const QDateTime& end)
{
    log.close();
    log.setSql(QStringLiteral(
        "select * from log where the_time between :tmp_begin_time and :tmp_end_time order by id"));
    log.bindValue(QStringLiteral("tmp_begin_time"), begin);
    log.bindValue(QStringLiteral("tmp_end_time"), end);
    log.open();
}

void InsertLogEntry(DbConnection& connection, const QString& remark, const QString& operatorName,
                    const QDateTime& when, int type)
{
    DataSet insert;
    insert.setConnection(&connection);
    insert.setSql(QStringLiteral(
        "insert into log(remark,operator,the_time,type) values(:remark,:operator,:the_time,:type)"));
    insert.bindValue(QStringLiteral("remark"), remark);
    insert.bindValue(QStringLiteral("operator"), operatorName);
    insert.bindValue(QStringLiteral("the_time"), when);
    insert.bindValue(QStringLiteral("type"), type);
    insert.execSql();
}

std::unique_ptr<PagedQuery> CardHistory(DbConnection& connection, const CardFilter& filter)
{
    QString sql = QStringLiteral("select * from issue_card_log  where ") +
                  QStringLiteral(" publish_datetime >= :tmp_publish_datetime1 ") +
                  QStringLiteral(" and publish_datetime <= :tmp_publish_datetime2 ");
    PagedQuery::Parameters parameters{{QStringLiteral("tmp_publish_datetime1"), filter.from},
                                      {QStringLiteral("tmp_publish_datetime2"), filter.to}};
    if (filter.cardType) {
        sql += QStringLiteral(" and card_type = :tmp_card_type");
        parameters.append({QStringLiteral("tmp_card_type"), *filter.cardType});
    }
    if (filter.room) {
        sql += QStringLiteral(" and room_no = :tmp_roomno");
        parameters.append({QStringLiteral("tmp_roomno"), *filter.room});
    }
    if (filter.status) {
        sql += QStringLiteral(" and card_status_code = :tmp_card_status");
        parameters.append({QStringLiteral("tmp_card_status"), *filter.status});
    }
    auto query = std::make_unique<PagedQuery>(
        connection, sql, parameters, QStringList{QStringLiteral("publish_datetime"), QStringLiteral("id")});
    query->open();
    return query;
}

int DeleteInactiveRecords(DbConnection& connection, const QDateTime& begin, const QDateTime& end,
                          const QString& activeCode)
{
    DataSet remove;
    remove.setConnection(&connection);
    remove.setSql(QStringLiteral("delete from issue_card_log where publish_datetime <= :edate and "
                                 "publish_datetime>=:bdate and card_status_code <> :tmp_avail  "));
    remove.bindValue(QStringLiteral("edate"), end);
    remove.bindValue(QStringLiteral("bdate"), begin);
    remove.bindValue(QStringLiteral("tmp_avail"), activeCode);
    return remove.execSql();
}

} // namespace LogStore
