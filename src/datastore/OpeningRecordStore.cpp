/*
 * Builds and runs the bound statements over issue_card_log, unlock_log and tmp_unlock_log for the
 * opening-record screens. Most functions make a fresh DataSet on the data module's connection.
 * EmptyUnlockLog and the two print functions instead reuse the module's own sets Q_Exec, Q_tmp_log
 * and Q_xgk, so whatever those sets held before is replaced. The PDA view goes through whereOf and
 * bindView, which must agree on parameter names for each Kind, so that DeleteShownRows removes
 * exactly the rows OpenView shows.
 */
#include "datastore/OpeningRecordStore.h"

#include "datastore/DataSet.h"
#include "datastore/TDataM.h"

namespace OpeningRecordStore {

namespace {

// Binds the parameters that whereOf writes into the statement for the same kind. All binds nothing
// because its statement has no condition. The room number is trimmed, so " 101 " selects room 101.
void bindView(DataSet& set, const UnlockLogView& view)
{
    switch (view.kind) {
    case UnlockLogView::Kind::All:
        break;
    case UnlockLogView::Kind::Room:
        set.bindValue(QStringLiteral("room"), view.roomNo.trimmed());
        break;
    case UnlockLogView::Kind::Period:
        set.bindValue(QStringLiteral("start"), view.start);
        set.bindValue(QStringLiteral("end"), view.end);
        break;
    }
}

// The condition starts with a space so it can follow the table name directly. For All it is empty,
// which selects or deletes every row. Both period bounds use >= and <=, so rows at exactly start
// or end are included.
QString whereOf(const UnlockLogView& view)
{
    switch (view.kind) {
    case UnlockLogView::Kind::Room:
        return QStringLiteral(" where room_no = :room");
    case UnlockLogView::Kind::Period:
        return QStringLiteral(" where unlock_time >= :start and unlock_time <= :end");
    case UnlockLogView::Kind::All:
        break;
    }
    return QString();
}

} // namespace

QList<IssueStay> IssueStaysOfCard(TDataM& data, int cardType, qint64 cardNo,
                                  const std::optional<QString>& roomNo)
{
    DataSet q;
    q.setConnection(&data.Conn);
    // The serial is compared as text: it is bound below as its decimal string, so 1234 becomes
    // "1234".
    QString sql = QStringLiteral("select id,checkin_datetime,checkout_datetime from issue_card_log "
                                 "where card_type = :cardtype and card_hard_no = :cardno");
    // The condition and the binding of :room must stay paired; adding one without the other would
    // leave an unbound or unused parameter.
    if (roomNo)
        sql += QStringLiteral(" and room_no = :room");
    q.setSql(sql + QStringLiteral(" order by id"));
    q.bindValue(QStringLiteral("cardtype"), cardType);
    q.bindValue(QStringLiteral("cardno"), QString::number(cardNo));
    if (roomNo)
        q.bindValue(QStringLiteral("room"), *roomNo);
    q.open();
    QList<IssueStay> stays;
    // recordCount is only meaningful after open, so the list is sized here.
    stays.reserve(q.recordCount());
    for (int row = 0; row < q.recordCount(); ++row)
        stays.append({q.value(row, 0).toInt(), q.value(row, 1).toDateTime(), q.value(row, 2).toDateTime()});
    return stays;
}

void EmptyUnlockLog(TDataM& data)
{
    // No condition: every row of unlock_log goes.
    data.Q_Exec.setSql(QStringLiteral("delete from unlock_log"));
    data.Q_Exec.execSql();
}

void OpenTmpLogForPrint(TDataM& data)
{
    data.Q_tmp_log.setSql(QStringLiteral("select * from tmp_unlock_log order by card_type_id,unlock_time"));
    data.Q_tmp_log.open();
}

void OpenPatrolLogForPrint(TDataM& data)
{
    data.Q_xgk.setSql(QStringLiteral("select * from unlock_log order by unlock_time"));
    data.Q_xgk.open();
}

int DeleteShownRows(TDataM& data, const UnlockLogView& view)
{
    DataSet q;
    q.setConnection(&data.Conn);
    // Uses the same condition and bindings as OpenView, and returns the row count that execSql
    // reports.
    q.setSql(QStringLiteral("delete from unlock_log") + whereOf(view));
    bindView(q, view);
    return q.execSql();
}

bool HasUnlockRow(TDataM& data, const PdaRow& row)
{
    DataSet q;
    q.setConnection(&data.Conn);
    q.setSql(QStringLiteral("select id from unlock_log where card_no = :cardno and room_no = :room and "
                            "card_type_id = :cardtype and unlock_time = :opened"));
    q.bindValue(QStringLiteral("cardno"), row.cardNo);
    q.bindValue(QStringLiteral("room"), row.roomNo);
    q.bindValue(QStringLiteral("cardtype"), row.cardTypeId);
    q.bindValue(QStringLiteral("opened"), row.unlockTime);
    q.open();
    // A row counts as present only when all four values match, including the exact opening time.
    return !q.isEmpty();
}

void InsertPdaRow(TDataM& data, const PdaRow& row)
{
    DataSet q;
    q.setConnection(&data.Conn);
    q.setSql(
        QStringLiteral("insert into unlock_log(card_no,room_no,card_type_id,card_type,unlock_time,get_time,"
                       "issue_log_id) values(:cardno,:room,:cardtype,:cardname,:opened,:collected,0)"));
    q.bindValue(QStringLiteral("cardno"), row.cardNo);
    q.bindValue(QStringLiteral("room"), row.roomNo);
    q.bindValue(QStringLiteral("cardtype"), row.cardTypeId);
    q.bindValue(QStringLiteral("cardname"), row.cardType);
    q.bindValue(QStringLiteral("opened"), row.unlockTime);
    q.bindValue(QStringLiteral("collected"), row.getTime);
    q.execSql();
}

void OpenView(TDataM& data, DataSet& set, const UnlockLogView& view)
{
    // The caller's set is pointed at the data module's connection before its statement and
    // bindings are set, then opened; rows come by kind, then opening time.
    set.setConnection(&data.Conn);
    set.setSql(QStringLiteral("select * from unlock_log") + whereOf(view) +
               QStringLiteral(" order by card_type_id,unlock_time"));
    bindView(set, view);
    set.open();
}

} // namespace OpeningRecordStore
