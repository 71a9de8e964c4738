#include "datastore/LogStore.h"

#include "datastore/DataSet.h"
#include "datastore/DatabaseError.h"
#include "datastore/DbConnection.h"
#include "datastore/PagedQuery.h"
#include "datastore/SqlValue.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace LogStore {
namespace {

// The connection's desk and operator where the entry names none; the desk's name, the room and
// the guest cut to their columns (a remark or operator too long is refused, as for any row).
LogEntry completed(LogEntry e, const DbConnection& connection)
{
    if (e.workstation.isEmpty())
        e.workstation = connection.workstation();
    if (e.operatorName.isEmpty())
        e.operatorName = connection.operatorName();
    e.workstation.truncate(50);
    e.roomNo.truncate(50);
    e.guestName.truncate(20);
    return e;
}

// A transaction of Append's own unless the caller already holds one. SQLite's takes the write
// lock at once; PostgreSQL's locks the log against other writers until it ends.
class AppendTransaction
{
public:
    explicit AppendTransaction(DbConnection& connection)
        : m_connection(connection), m_own(!connection.inTransaction())
    {
        if (m_own)
            m_connection.exec(m_connection.engine() == Engine::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                      : QStringLiteral("BEGIN"));
        if (m_connection.engine() == Engine::PostgreSQL)
            m_connection.exec(QStringLiteral("LOCK TABLE log IN EXCLUSIVE MODE"));
    }
    ~AppendTransaction()
    {
        if (m_own && !m_done) {
            try {
                m_connection.exec(QStringLiteral("ROLLBACK"));
            } catch (const DatabaseError&) {
                // The statement that failed has ended the transaction already.
            }
        }
    }
    AppendTransaction(const AppendTransaction&) = delete;
    AppendTransaction& operator=(const AppendTransaction&) = delete;
    void commit()
    {
        m_done = true;
        if (m_own)
            m_connection.exec(QStringLiteral("COMMIT"));
    }

private:
    DbConnection& m_connection;
    bool m_own;
    bool m_done = false;
};

QSqlQuery read(DbConnection& connection, const QString& sql)
{
    QSqlQuery q(connection.database());
    if (!q.exec(sql))
        throw DatabaseError(sql + QStringLiteral(": ") + q.lastError().text());
    return q;
}

} // namespace

QString ChainHash(const QString& previousHash, const LogEntry& e)
{
    // Fields joined by the unit separator, which none of them holds, so no two rows hash alike by
    // moving text from one field to the next.
    const QChar separator(0x1F);
    const QString when = e.when.isValid() ? SqlValue::canonical(e.when) : QString();
    const QString text = QStringList{previousHash,  e.remark, e.operatorName, when, QString::number(e.type),
                                     e.workstation, e.roomNo, e.guestName}
                             .join(separator);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void Append(DbConnection& connection, const LogEntry& entry)
{
    const LogEntry e = completed(entry, connection);
    AppendTransaction transaction(connection);
    // The row goes in first: on SQLite a write before any read takes the write lock even inside a
    // caller's transaction, where a read first could no longer become a write once another desk
    // wrote. Nobody else can add a row now, so the highest key is the new row, the one below it
    // the row it follows.
    DataSet insert;
    insert.setConnection(&connection);
    insert.setSql(
        QStringLiteral("insert into log(remark,operator,the_time,type,workstation,room_no,guest_name) "
                       "values(:remark,:operator,:the_time,:type,:workstation,:room_no,:guest_name)"));
    insert.bindValue(QStringLiteral("remark"), e.remark);
    insert.bindValue(QStringLiteral("operator"), e.operatorName);
    insert.bindValue(QStringLiteral("the_time"), e.when);
    insert.bindValue(QStringLiteral("type"), e.type);
    insert.bindValue(QStringLiteral("workstation"), e.workstation);
    insert.bindValue(QStringLiteral("room_no"), e.roomNo);
    insert.bindValue(QStringLiteral("guest_name"), e.guestName);
    insert.execSql();
    QSqlQuery last = read(connection, QStringLiteral("select id,row_hash from log order by id desc limit 2"));
    if (!last.next())
        throw DatabaseError(QStringLiteral("The new log row cannot be read back"));
    const qlonglong id = last.value(0).toLongLong();
    const QString previous = last.next() ? last.value(1).toString() : QString();
    last.finish();
    DataSet chain;
    chain.setConnection(&connection);
    chain.setSql(
        QStringLiteral("update log set prev_hash = :prev_hash, row_hash = :row_hash where id = :id"));
    chain.bindValue(QStringLiteral("prev_hash"), previous);
    chain.bindValue(QStringLiteral("row_hash"), ChainHash(previous, e));
    chain.bindValue(QStringLiteral("id"), id);
    chain.execSql();
    transaction.commit();
}

ChainReport Check(DbConnection& connection)
{
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select id,remark,operator,the_time,type,workstation,room_no,guest_name,"
                               "prev_hash,row_hash from log order by id")))
        throw DatabaseError(QStringLiteral("The system log cannot be read: ") + q.lastError().text());
    ChainReport report;
    bool chained = false;
    bool linkUnknown = false; // the row before lost its hashes: its link cannot be checked
    QString previousHash;
    while (q.next()) {
        ++report.rows;
        const int id = q.value(0).toInt();
        const QString prevHash = q.value(8).toString();
        const QString rowHash = q.value(9).toString();
        if (rowHash.isEmpty()) {
            if (chained) {
                report.breaks.append({id, ChainBreak::Kind::Unchained});
                linkUnknown = true;
            } else {
                ++report.unchained;
            }
            continue;
        }
        LogEntry e;
        e.remark = q.value(1).toString();
        e.operatorName = q.value(2).toString();
        e.when = SqlValue::fromResult(q.value(3), q.isNull(3), true).toDateTime();
        e.type = q.value(4).toInt();
        e.workstation = q.value(5).toString();
        e.roomNo = q.value(6).toString();
        e.guestName = q.value(7).toString();
        if (ChainHash(prevHash, e) != rowHash)
            report.breaks.append({id, ChainBreak::Kind::Altered});
        else if (!linkUnknown && prevHash != (chained ? previousHash : QString())) // the first follows none
            report.breaks.append({id, ChainBreak::Kind::RowsMissing});
        chained = true;
        linkUnknown = false;
        previousHash = rowHash;
    }
    return report;
}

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
    LogEntry entry;
    entry.remark = remark;
    entry.operatorName = operatorName;
    entry.when = when;
    entry.type = type;
    Append(connection, entry);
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
