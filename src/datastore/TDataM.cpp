/*
 * Shared data module: DataM() creates one TDataM on first use, which owns the main connection, two
 * CSV connections and many named DataSets, and carries out room, card, log, rights, opening-record
 * and guest-list work on them. OpenConnection opens the database, upgrades an existing schema, and
 * then ConnAfterConnect reopens the lists and the current operator, so it must run before the
 * lists are used. Q_select, Q_update, Q_Exec and Q_insert are reused by many methods, so each call
 * replaces the result left by the previous one. Card-record changes take a transaction with card
 * counting serialised, and the record keeping wrapped in swallow logs failures instead of
 * throwing.
 */
#include "datastore/TDataM.h"

#include "config/Settings.h"
#include "config/TextIds.h"
#include "datastore/ConnectionString.h"
#include "datastore/CsvTable.h"
#include "datastore/DatabaseError.h"
#include "datastore/LogStore.h"
#include "datastore/Schema.h"
#include "datastore/SqlValue.h"
#include "platform/Clock.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

// Messages of this category below info level are off unless the logging rules enable them.
Q_LOGGING_CATEGORY(lcDataM, "tolvane.datamodule", QtInfoMsg)

namespace {

const QString kAllRooms = QStringLiteral("select * from room order by building_id,floor,room_no_id");
const QString kTmpLogList = QStringLiteral("select * from tmp_unlock_log order by card_type_id,unlock_time");
const QString kUnlockLogList = QStringLiteral("select * from unlock_log order by unlock_time");

// Record keeping after a card write: the card is written whatever happens to its record.
template <typename Work> void swallow(const char* operation, Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        qCWarning(lcDataM) << operation << "failed, the error is ignored:" << e.what();
    }
}

// Owned by this file and deleted by destroyDataModule.
TDataM* g_dataModule = nullptr;

void destroyDataModule()
{
    delete g_dataModule;
    g_dataModule = nullptr;
}

} // namespace

TDataM& DataM()
{
    // On first use the module is created and destroyDataModule is registered with qAddPostRoutine,
    // so the module is deleted when the QCoreApplication is destroyed.
    if (!g_dataModule) {
        g_dataModule = new TDataM;
        qAddPostRoutine(destroyDataModule);
    }
    return *g_dataModule;
}

TDataM::TDataM()
{
    // Every listed set shares the main connection. The two guest lists get their own CSV
    // connections instead.
    for (DataSet* set : {&Q_Exec,
                         &Q_update,
                         &Q_insert,
                         &Q_select,
                         &Q_operator,
                         &Q_room,
                         &Q_display,
                         &Q_setroom,
                         &Q_curr_room,
                         &Q_issue_card,
                         &Q_curr_issue_card,
                         &Q_issue_card_log,
                         &Q_log,
                         &Q_czy,
                         &Q_workarea,
                         &Q_room_type,
                         &Q_tmp_log,
                         &Q_xgk,
                         &Q_selectcard,
                         &T_operator,
                         &T_opt_group,
                         &T_right,
                         &T_g_r})
        set->setConnection(&Conn);
    Q_csv.setConnection(&CsvConn);
    Q_csv_yfk.setConnection(&CsvYfkConn);

    // Lists that are reopened without anybody looking at them, read when first looked at: the whole
    // card history and system log at every connection, and the room list after every recorded card
    // (5000 rows to read in the middle of the desk's write, for a list only some screens walk).
    Q_issue_card_log.setFetch(DataSet::Fetch::OnFirstUse);
    Q_log.setFetch(DataSet::Fetch::OnFirstUse);
    Q_room.setFetch(DataSet::Fetch::OnFirstUse);

    // The table sets only receive their text here. They are opened in ConnAfterConnect.
    T_operator.setSql(QStringLiteral("select * from operator order by operator_id"));
    T_opt_group.setSql(QStringLiteral("select * from operator_group order by ID"));
    T_right.setSql(QStringLiteral("select * from g_right order by code"));
    T_g_r.setSql(QStringLiteral("select * from group_right where group_id = :group_id order by code"));
    // T_g_r follows the current row of T_opt_group through its ID field and the :group_id
    // parameter.
    T_g_r.setMaster(&T_opt_group, QStringLiteral("ID"), QStringLiteral("group_id"));
    T_g_r.setEditableFields({QStringLiteral("the_right")});
    T_opt_group.setEditableFields({QStringLiteral("g_name")});
}

TDataM::~TDataM() = default;

// Every cancel time and log time in this module comes from the shared Clock.
QDateTime TDataM::now() const
{
    return Clock::instance().now();
}

QString TDataM::currentOperatorTrueName() const
{
    // Empty when no operator is open or the name matched no row, for example before anyone has
    // logged in.
    if (!Q_operator.isOpen() || Q_operator.isEmpty())
        return QString();
    return Q_operator.field(QStringLiteral("true_name")).toString();
}

// Works on any data set. Only when the set is Q_operator does it also pass the true name to Conn;
// an empty true name leaves the previous name there.
void TDataM::OpenOperator(DataSet& set, const QString& name)
{
    set.close();
    set.setSql(QStringLiteral("select * from OPERATOR where name = :name"));
    set.bindValue(QStringLiteral("name"), name);
    set.open();
    // The log rows of the desk's changes name whoever is the current operator now.
    if (&set == &Q_operator && !currentOperatorTrueName().isEmpty())
        Conn.setOperatorName(currentOperatorTrueName());
}

void TDataM::SetCurrentOperatorPassword(const QString& hash)
{
    // Edits the current row of Q_operator, which must be open on the logged-in operator. The same
    // hash goes into both password columns.
    Q_operator.edit();
    Q_operator.setField(QStringLiteral("pass_word"), hash);
    Q_operator.setField(QStringLiteral("passwd"), hash);
    Q_operator.post();
}

void TDataM::openList(DataSet& set, const QString& sql)
{
    // The set is closed before its text changes, so the next open runs the new statement.
    set.close();
    set.setSql(sql);
    set.open();
}

// --- connection -------------------------------------------------------------------------------------

void TDataM::OpenConnection(const QString& connectionString)
{
    Conn.close();
    Conn.open(connectionString);
    // A database without the schema is not upgraded; ConnAfterConnect runs in both cases. A
    // failure in open or upgrade throws, and the lists are then not reopened.
    if (Schema::exists(Conn))
        Schema::upgrade(Conn);
    ConnAfterConnect();
}

bool TDataM::ReconnectToServer()
{
    // The connection string is built from the system settings. Any std::exception is logged, the
    // connection closed and false returned.
    try {
        Conn.close();
        OpenConnection(ConnectionString::buildSqlServer(cfg::sys()));
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcDataM) << "Reconnection to the server failed:" << e.what();
        Conn.close();
        return false;
    }
}

void TDataM::ConnAfterConnect()
{
    T_operator.open();
    // T_opt_group is opened before T_g_r, which reads its current group.
    T_opt_group.open();
    T_g_r.open();

    openList(Q_room, kAllRooms);

    openList(Q_xgk, kUnlockLogList);
    openList(Q_log, QStringLiteral("select * from log order by id"));
    openList(Q_czy,
             QStringLiteral("select A.*,B.g_name from OPERATOR A left join operator_group B on A.power = "
                            "B.ID order by operator_id"));
    openList(Q_tmp_log, kTmpLogList);
    openList(Q_workarea, QStringLiteral("select * from workarea order by workarea_id"));
    ReopenRoomsWithTypes();
    openList(Q_room_type, QStringLiteral("select * from room_type order by id,code"));
    openList(Q_issue_card_log,
             QStringLiteral("select * from issue_card_log  order by card_type,publish_datetime DESC"));

    // The current operator is reopened on the new connection, which also sets Conn's operator name
    // for the log rows.
    OpenOperator(Q_operator, CurrentOperatorName);

    openList(Q_display, kAllRooms);

    // The guest lists fail quietly: a missing folder or file leaves them closed, and the issue screen
    // reports it when the operator searches.
    for (auto open : {&TDataM::OpenGuestList, &TDataM::OpenGuestListYfk}) {
        try {
            (this->*open)();
        } catch (const std::exception& e) {
            qCDebug(lcDataM) << "Guest list not opened:" << e.what();
        }
    }

    SetDisplayLabels();
}

void TDataM::SetDisplayLabels()
{
    const TextTables& t = cfg::texts();
    T_operator.setDisplayLabel(QStringLiteral("name"), t.label(Label::OperatorUserName));
    T_operator.setDisplayLabel(QStringLiteral("true_name"), t.label(Label::OperatorFullName));
    T_operator.setDisplayLabel(QStringLiteral("pass_word"), t.label(Label::OperatorPassword));
    T_operator.setDisplayLabel(QStringLiteral("passwd"), t.label(Label::ConfirmOperatorPassword));
    T_operator.setDisplayLabel(QStringLiteral("descript"), t.label(Label::Remark));
    T_operator.setDisplayLabel(QStringLiteral("group"), t.label(Label::OperatorGroup));
    Q_log.setDisplayLabel(QStringLiteral("remark"), t.label(Label::LogEvent));
    Q_log.setDisplayLabel(QStringLiteral("operator"), t.label(Label::LogOperator));
    Q_log.setDisplayLabel(QStringLiteral("the_time"), t.label(Label::LogTime));
}

// --- rooms and cards --------------------------------------------------------------------------------

void TDataM::CountRoomStatus()
{
    // The three counts of the status bar: rooms, occupied rooms, active guest cards. Counted by
    // the engine rather than by reading every row; the numbers are the same.
    RoomCount = UsedRoomCount = ActiveCardCount = 0;
    // Reuses Q_select; an empty result counts as 0.
    auto count = [this](const QString& sql) {
        openList(Q_select, sql);
        return Q_select.isEmpty() ? 0 : Q_select.value(0, 0).toInt();
    };
    RoomCount = count(QStringLiteral("select count(*) from room"));
    // The status codes are quoted into the statement text rather than bound; a quote inside a code
    // is doubled.
    UsedRoomCount = count(QStringLiteral("select count(*) from room where room_status_code=") +
                          SqlValue::quoted(cfg::codes().room_used));
    ActiveCardCount =
        count(QStringLiteral("select count(*) from issue_card_log where card_type=0 and card_status_code=") +
              SqlValue::quoted(cfg::codes().GC_AVAILABLE));
}

void TDataM::OpenRoomDisplay(bool oneBuilding, quint8 building)
{
    Q_display.close();
    if (oneBuilding) {
        // With oneBuilding the building number is bound; otherwise every room is listed in the
        // same order.
        Q_display.setSql(QStringLiteral(
            "select * from room where building_id = :buildno order by building_id,floor,room_no_id"));
        Q_display.bindValue(QStringLiteral("buildno"), building);
    } else {
        Q_display.setSql(kAllRooms);
    }
    Q_display.open();
}

void TDataM::OpenRoomByPosition(quint8 building, quint8 floor, quint8 roomIndex)
{
    // The room found is left in Q_select for the caller. The next user of Q_select, such as
    // CheckRight or CountRoomStatus, replaces it.
    Q_select.setSql(QStringLiteral(
        "select * from room where building_id = :buildno and  floor = :floorno and room_no_id = :roomno"));
    Q_select.bindValue(QStringLiteral("buildno"), building);
    Q_select.bindValue(QStringLiteral("floorno"), floor);
    Q_select.bindValue(QStringLiteral("roomno"), roomIndex);
    Q_select.open();
}

void TDataM::OpenCurrentRoom(const QString& roomNo)
{
    // Failures are logged and dropped, so callers never see an exception from this lookup.
    swallow("OpenCurrentRoom", [&] {
        Q_curr_room.setSql(QStringLiteral("select * from room where   room_no = :tmp_roomno  "));
        Q_curr_room.bindValue(QStringLiteral("tmp_roomno"), roomNo);
        Q_curr_room.open();
    });
}

void TDataM::OpenRoomGuestCards(const QString& roomNo)
{
    Q_issue_card.close();
    // The room's active guest cards only, card type 0.
    Q_issue_card.setSql(
        QStringLiteral("select * from issue_card_log where room_no = :room_no and  card_status_code "
                       "= :tmp_avail and  card_type = 0 "));
    Q_issue_card.bindValue(QStringLiteral("room_no"), roomNo);
    Q_issue_card.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
    Q_issue_card.open();
}

void TDataM::OpenRoomList()
{
    openList(Q_room, kAllRooms);
}

void TDataM::ReopenRoomsWithTypes()
{
    // The position is kept across the reopen. Only a row above 0 and inside the new row count is
    // moved back to; a closed set gives -1, which is skipped.
    const int row = Q_setroom.isOpen() ? Q_setroom.recNo() : -1;
    openList(Q_setroom,
             QStringLiteral("select A.*,B.descript from room A left join room_type B on "
                            "A.room_type_code=B.code order by A.building_id,A.floor,A.room_no_id"));
    if (row > 0 && row < Q_setroom.recordCount())
        Q_setroom.moveTo(row);
}

void TDataM::SetRoomStatus(const QString& roomNo, const QString& status)
{
    // A local data set, so none of the shared ones is disturbed. It runs outside any transaction
    // of its own.
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("update room set room_status_code = :status where room_no = :room"));
    q.bindValue(QStringLiteral("status"), status);
    q.bindValue(QStringLiteral("room"), roomNo);
    q.execSql();
}

// Leaves Q_curr_issue_card on the matching record, which cancelActiveCard then reads. The serial
// is bound as decimal text. A failed lookup is swallowed and reads as not found.
bool TDataM::FindActiveCard(const QString& cardHex, qint64 cardSerial)
{
    bool found = false;
    swallow("FindActiveCard", [&] {
        Q_curr_issue_card.setSql(
            QStringLiteral("select * from issue_card_log where card_date_hex=:carddatehex and "
                           "card_hard_no=:cardno and card_status_code=:tmp_avail"));
        Q_curr_issue_card.bindValue(QStringLiteral("carddatehex"), cardHex);
        Q_curr_issue_card.bindValue(QStringLiteral("cardno"), QString::number(cardSerial));
        Q_curr_issue_card.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
        Q_curr_issue_card.open();
        found = !Q_curr_issue_card.isEmpty();
    });
    return found;
}

void TDataM::CancelRoomCards(const QString& roomNo)
{
    swallow("CancelRoomCards", [&] {
        // Both updates share one transaction with card counting serialised. Commit is reached only
        // when both succeed; a failure is logged and the cancel is not committed.
        Transaction transaction(Conn);
        Conn.serialiseCardCounting();
        Q_update.setSql(QStringLiteral(
            "update issue_card_log set card_status_code = :tmp_cancel, cancel_datetime = :cancel_time, "
            "cancel_operator = :Current_Operator where room_no = :roomid and card_status_code = :tmp_avail "
            "and card_type = 0"));
        Q_update.bindValue(QStringLiteral("tmp_cancel"), cfg::codes().GC_LOSSCANCEL);
        Q_update.bindValue(QStringLiteral("cancel_time"), now());
        Q_update.bindValue(QStringLiteral("Current_Operator"), currentOperatorTrueName());
        Q_update.bindValue(QStringLiteral("roomid"), roomNo);
        Q_update.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
        Q_update.execSql();

        Q_update.setSql(QStringLiteral(
            "update room set card_num = 0, room_status_code = :roomstatus where room_no = :roomid "));
        Q_update.bindValue(QStringLiteral("roomstatus"), cfg::codes().room_empty);
        Q_update.bindValue(QStringLiteral("roomid"), roomNo);
        Q_update.execSql();
        transaction.commit();
    });
}

void TDataM::CancelCardRecord(const QString& cardHex, qint64 cardSerial)
{
    // Cancels with GC_ISCANCEL and recounts only the card's own room.
    cancelActiveCard(cardHex, cardSerial, cfg::codes().GC_ISCANCEL, false);
}

void TDataM::CancelCardRecordNoCard(const QString& cardHex, qint64 cardSerial)
{
    // Cancels with GC_NOCARDCANCEL, then also recounts every room and refreshes every status.
    cancelActiveCard(cardHex, cardSerial, cfg::codes().GC_NOCARDCANCEL, true);
}

void TDataM::cancelActiveCard(const QString& cardHex, qint64 cardSerial, const QString& cancelCode,
                              bool recountAll)
{
    swallow("CancelCardRecord", [&] {
        // Declared outside the block so the room survives the transaction for the reopen at the
        // end.
        QString roomNo;
        {
            Transaction transaction(Conn);
            Conn.serialiseCardCounting();
            // The lookup runs after counting is serialised, so no other desk changes the record
            // between the lookup and the update. When no card is found the lambda returns: nothing
            // is committed and nothing is reopened.
            if (!FindActiveCard(cardHex, cardSerial))
                return;
            roomNo = Q_curr_issue_card.field(QStringLiteral("room_no")).toString();
            const int cardType = Q_curr_issue_card.field(QStringLiteral("card_type")).toInt();

            Q_update.setSql(QStringLiteral(
                "update issue_card_log set card_status_code = :tmp_cancel, cancel_datetime = :cancel_time, "
                "cancel_operator = :Current_Operator where card_date_hex = :carddatehex and card_status_code "
                "= "
                ":tmp_avail and card_hard_no=:tmp_cardno"));
            Q_update.bindValue(QStringLiteral("tmp_cancel"), cancelCode);
            Q_update.bindValue(QStringLiteral("cancel_time"), now());
            Q_update.bindValue(QStringLiteral("Current_Operator"), currentOperatorTrueName());
            Q_update.bindValue(QStringLiteral("carddatehex"), cardHex);
            Q_update.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
            // card_hard_no is text: the serial compared as its decimal text, the same on both engines.
            Q_update.bindValue(QStringLiteral("tmp_cardno"), QString::number(cardSerial));
            Q_update.execSql();
            if (cardType == 0) // staff and function cards touch no room
                recountRoom(roomNo, CountRule::KeepEmptyAtZero);
            transaction.commit();
        }
        // These run after the block has ended, and RecountRoomCards opens its own transaction.
        if (recountAll) {
            RecountRoomCards();
            RefreshRoomStatus();
        }
        // Refreshes Q_issue_card to the room of the cancelled card.
        OpenRoomGuestCards(roomNo);
    });
}

// active holds %1 and is filled with 1 and 2, giving the distinct parameters tmp_avail1 and
// tmp_avail2 because the subquery appears twice. With KeepEmptyAtZero a card_num of 0 stays 0,
// while a card_num of 3 with 2 active records left becomes 2. The status is kept while any active
// record remains and becomes room_empty otherwise.
void TDataM::recountRoom(const QString& roomNo, CountRule rule)
{
    // One statement from the room's active guest records, inside the caller's transaction that
    // serialises counting: the room keeps its own state (repair, reserve) while cards remain,
    // and becomes vacant when none do.
    const QString active = QStringLiteral(
        "(select count(*) from issue_card_log c where c.room_no = room.room_no and c.card_status_code = "
        ":tmp_avail%1 and c.card_type = 0)");
    const QString count =
        rule == CountRule::KeepEmptyAtZero
            ? QStringLiteral("case when card_num <= 0 then 0 else ") + active.arg(1) + QStringLiteral(" end")
            : active.arg(1);
    // A local data set, so it cannot replace the statement the caller just ran in Q_update.
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("update room set card_num = ") + count +
             QStringLiteral(", room_status_code = case when ") + active.arg(2) +
             QStringLiteral(" > 0 then room_status_code else :tmp_empty end where room_no = :roomid"));
    q.bindValue(QStringLiteral("tmp_avail1"), cfg::codes().GC_AVAILABLE);
    q.bindValue(QStringLiteral("tmp_avail2"), cfg::codes().GC_AVAILABLE);
    q.bindValue(QStringLiteral("tmp_empty"), cfg::codes().room_empty);
    q.bindValue(QStringLiteral("roomid"), roomNo);
    q.execSql();
}

void TDataM::RecountRoomCards()
{
    // Every room gets the number of its active guest records, 0 when it has none. Statuses are
    // left alone; RefreshRoomStatus handles those.
    swallow("RecountRoomCards", [&] {
        // Every room at once, while no other desk changes a card record.
        Transaction transaction(Conn);
        Conn.serialiseCardCounting();
        Q_Exec.setSql(QStringLiteral("update room set card_num = (select count(*) from issue_card_log c "
                                     "where c.room_no = room.room_no "
                                     "and c.card_status_code = :tmp_avail and c.card_type = 0)"));
        Q_Exec.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
        Q_Exec.execSql();
        transaction.commit();
    });
}

void TDataM::RefreshRoomStatus()
{
    const StatusCodes& codes = cfg::codes();
    // The first update turns used rooms with no cards empty; the second turns empty rooms that
    // hold cards used. Their card_num conditions exclude each other, so no row is changed twice.
    // Other statuses such as repair are untouched, and no transaction is taken.
    Q_Exec.setSql(QStringLiteral(
        "update room set room_status_code = :tmp_empty where card_num = 0 and room_status_code = :tmp_used"));
    Q_Exec.bindValue(QStringLiteral("tmp_empty"), codes.room_empty);
    Q_Exec.bindValue(QStringLiteral("tmp_used"), codes.room_used);
    Q_Exec.execSql();

    Q_Exec.setSql(QStringLiteral(
        "update room set room_status_code = :tmp_used where card_num > 0 and room_status_code = :tmp_empty"));
    Q_Exec.bindValue(QStringLiteral("tmp_empty"), codes.room_empty);
    Q_Exec.bindValue(QStringLiteral("tmp_used"), codes.room_used);
    Q_Exec.execSql();
}

// --- log, rights, opening records -------------------------------------------------------------------

void TDataM::WriteLog(const QString& remark, int type, const QString& roomNo, const QString& guestName)
{
    LogStore::LogEntry entry;
    entry.remark = remark;
    entry.operatorName = currentOperatorTrueName();
    entry.when = now();
    entry.type = type;
    entry.roomNo = roomNo;
    entry.guestName = guestName;
    // Not wrapped in swallow, so a failure to append the log throws to the caller.
    LogStore::Append(Conn, entry);
}

int TDataM::CheckRight(const QString& code)
{
    // Group 0 is used when no operator is open.
    int group = 0;
    if (Q_operator.isOpen() && !Q_operator.isEmpty())
        group = Q_operator.field(QStringLiteral("power")).toInt();
    // The result is the_right of the first row found, or 0 when there is none.
    Q_select.setSql(QStringLiteral(
        "select * from group_right A,operator_group B where A.group_id = :group_id and A.code = :code"));
    Q_select.bindValue(QStringLiteral("group_id"), group);
    Q_select.bindValue(QStringLiteral("code"), code);
    Q_select.open();
    if (Q_select.isEmpty())
        return 0;
    return Q_select.field(QStringLiteral("the_right")).toInt();
}

void TDataM::ClearTmpUnlockLog()
{
    // Every row is deleted. Q_tmp_log is not reopened here.
    Q_Exec.setSql(QStringLiteral("delete from tmp_unlock_log"));
    Q_Exec.execSql();
}

void TDataM::insertOpeningRecord(const QString& table, DataSet& list, const QString& listSql, quint8 roomId,
                                 const QString& roomNo, int issueLogId, const QDateTime& getTime,
                                 const QDateTime& unlockTime, const QString& cardTypeName, quint8 cardTypeId,
                                 qint64 cardNo)
{
    // The parameter names are historical; each value lands in the column at its position.
    Q_insert.setSql(
        QStringLiteral("insert into ") + table +
        QStringLiteral("(card_no,room_id,room_no,card_type_id,card_type,unlock_time,get_time,issue_"
                       "log_id)  values(:tmp_build,:tmp_floor,:tmp_roomid,:tmp_roomno,:tmp_num,:tmp_"
                       "type,:tmp_time,:tmp_logid)"));
    // By position: cardNo goes to card_no, roomId to room_id, cardTypeId to card_type_id,
    // cardTypeName to card_type, and unlockTime to unlock_time.
    Q_insert.bindValue(QStringLiteral("tmp_build"), cardNo);
    Q_insert.bindValue(QStringLiteral("tmp_floor"), roomId);
    Q_insert.bindValue(QStringLiteral("tmp_roomid"), roomNo);
    Q_insert.bindValue(QStringLiteral("tmp_roomno"), cardTypeId);
    Q_insert.bindValue(QStringLiteral("tmp_num"), cardTypeName);
    Q_insert.bindValue(QStringLiteral("tmp_type"), unlockTime);
    Q_insert.bindValue(QStringLiteral("tmp_time"), getTime);
    Q_insert.bindValue(QStringLiteral("tmp_logid"), issueLogId);
    Q_insert.execSql();
    // The list is reopened and moved to its last row in the list's own order, which sorts by
    // unlock time rather than by insertion.
    openList(list, listSql);
    list.last();
}

void TDataM::InsertTmpUnlockLog(quint8 roomId, const QString& roomNo, int issueLogId,
                                const QDateTime& getTime, const QDateTime& unlockTime,
                                const QString& cardTypeName, quint8 cardTypeId, qint64 cardNo)
{
    // Temporary records go to tmp_unlock_log and Q_tmp_log, the permanent ones to unlock_log and
    // Q_xgk.
    insertOpeningRecord(QStringLiteral("tmp_unlock_log"), Q_tmp_log, kTmpLogList, roomId, roomNo, issueLogId,
                        getTime, unlockTime, cardTypeName, cardTypeId, cardNo);
}

void TDataM::InsertUnlockLog(quint8 roomId, const QString& roomNo, int issueLogId, const QDateTime& getTime,
                             const QDateTime& unlockTime, const QString& cardTypeName, quint8 cardTypeId,
                             qint64 cardNo)
{
    insertOpeningRecord(QStringLiteral("unlock_log"), Q_xgk, kUnlockLogList, roomId, roomNo, issueLogId,
                        getTime, unlockTime, cardTypeName, cardTypeId, cardNo);
}

// --- guest lists ------------------------------------------------------------------------------------

void TDataM::openCsv(DataSet& set, DbConnection& connection, const QString& folder, const QString& name,
                     const QString& where, const QList<QPair<QString, QString>>& conditions)
{
    // The set is closed and its text cleared before the CSV file is loaded again into the
    // connection, under its file name as the table name.
    set.close();
    set.setSql(QString());
    QString windowsFolder = folder;
    // A separator is added unless the folder is empty or already ends with one, so "guests" and
    // "list.csv" give "guests\list.csv", which WinPath::toLocal then converts.
    if (!windowsFolder.isEmpty() && !windowsFolder.endsWith(u'\\') && !windowsFolder.endsWith(u'/'))
        windowsFolder += u'\\';
    Csv::load(connection, WinPath::toLocal(windowsFolder + name), name);
    set.setSql(QStringLiteral("Select   *   from  ") + name + where);
    // The typed text matches literally: its own '%', '_' and backslash are escaped, only the
    // surrounding '%' are wildcards.
    for (int i = 0; i < conditions.size(); ++i) {
        QString literal = conditions[i].second;
        // The backslash is escaped first so that the ones added for '%' and '_' are not doubled
        // again. For example 50%_a\b is bound as %50\%\_a\\b%.
        literal.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'%', QStringLiteral("\\%"))
            .replace(u'_', QStringLiteral("\\_"));
        // The parameters p0, p1, … follow the order of the conditions, matching the names written
        // by OpenGuestListSearch.
        set.bindValue(QStringLiteral("p%1").arg(i), u'%' + literal + u'%');
    }
    set.open();
}

void TDataM::OpenGuestList()
{
    openCsv(Q_csv, CsvConn, cfg::sys().csvpath, cfg::sys().csvname);
}

void TDataM::OpenGuestListYfk()
{
    openCsv(Q_csv_yfk, CsvYfkConn, cfg::sys().csvpath_yfk, cfg::sys().csvname_yfk);
}

void TDataM::OpenGuestListSearch(const QList<QPair<QString, QString>>& conditions)
{
    // 1=1 lets each condition append with "and". Two conditions give " where 1=1 and <col0> like
    // :p0 escape '\' and <col1> like :p1 escape '\'", and with none every row is listed.
    QString where = QStringLiteral(" where 1=1");
    for (int i = 0; i < conditions.size(); ++i)
        where += QStringLiteral(" and ") + Csv::quotedIdentifier(conditions[i].first) +
                 QStringLiteral(" like :p") + QString::number(i) + QStringLiteral(" escape '\\'");
    openCsv(Q_csv, CsvConn, cfg::sys().csvpath, cfg::sys().csvname, where, conditions);
}

// --- the closing screen's procedure -----------------------------------------------------------------

bool TDataM::RunStoredProcedure(const QString& connectionString, const QString& procedure)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // The name is pasted into the statement text, so anything other than a plain identifier
    // returns false without connecting.
    if (!identifier.match(procedure).hasMatch())
        return false;
    try {
        // A separate connection built from the given string; Conn is not touched.
        DbConnection connection;
        connection.open(connectionString);
        if (connection.engine() == Engine::PostgreSQL) {
            connection.exec(QStringLiteral("CALL ") + procedure + QStringLiteral("()"));
            return true;
        }
        // SQLite keeps no procedures: the one the program calls is run from here, with the same statements
        // the server's procedure holds.
        if (procedure.compare(QStringLiteral("Auto_count_cardnum"), Qt::CaseInsensitive) != 0)
            return false;
        WriteBatch batch(connection);
        const QString active = SqlValue::quoted(cfg::codes().GC_AVAILABLE);
        // Every room is zeroed first, then only rooms with at least one active guest record get
        // their count, so rooms with none stay at 0.
        connection.exec(QStringLiteral("UPDATE room SET card_num = 0 WHERE card_num <> 0"));
        connection.exec(
            QStringLiteral("UPDATE room SET card_num = (SELECT count(*) FROM issue_card_log c WHERE "
                           "c.room_no = room.room_no AND c.card_status_code = ") +
            active +
            QStringLiteral(" AND c.card_type = 0) WHERE room_no IN (SELECT room_no FROM "
                           "issue_card_log WHERE card_status_code = ") +
            active + QStringLiteral(" AND card_type = 0)"));
        return true;
    } catch (const std::exception& e) {
        // Any std::exception from connecting or executing is logged and reported as false.
        qCWarning(lcDataM) << "Stored procedure" << procedure << "failed:" << e.what();
        return false;
    }
}
