// The data module's typed reads and writes of rooms and card records.

#include "config/Settings.h"
#include "datastore/DatabaseError.h"
#include "datastore/SqlValue.h"
#include "datastore/TDataM.h"
#include "platform/Clock.h"

#include <QLoggingCategory>

// Only declared here; InsertIssueLog writes its failures to this category.
Q_DECLARE_LOGGING_CATEGORY(lcDataM)

namespace {

// A NULL cell becomes a null QString, so a missing name or remark can still be told apart from an
// empty one.
QString text(const DataSet& set, const char* field)
{
    const QVariant v = set.field(QLatin1String(field));
    return v.isNull() ? QString() : v.toString();
}

// Reads the current row of an opened, non-empty set. NULL numbers read as 0. Building, floor and
// index are cast to quint8, so a stored 300 would wrap to 44.
Room roomOf(const DataSet& set)
{
    Room r;
    r.number = text(set, "room_no");
    r.building = static_cast<quint8>(set.field(QStringLiteral("building_id")).toInt());
    r.floor = static_cast<quint8>(set.field(QStringLiteral("floor")).toInt());
    r.index = static_cast<quint8>(set.field(QStringLiteral("room_no_id")).toInt());
    r.cardCount = set.field(QStringLiteral("card_num")).toInt();
    r.status = text(set, "room_status_code");
    r.typeCode = text(set, "room_type_code");
    r.remark = text(set, "remark");
    return r;
}

// Maps the current row of an issue_card_log result. The serial is stored as text and read with
// toLongLong, which gives 0 for text that is not a number. yn_loss counts as lost only when it is
// exactly 1.
IssueRecord recordOf(const DataSet& set)
{
    IssueRecord r;
    r.id = set.field(QStringLiteral("id")).toInt();
    r.serial = text(set, "card_hard_no").toLongLong();
    r.imageHex = text(set, "card_date_hex");
    r.publishTime = set.field(QStringLiteral("publish_datetime")).toDateTime();
    r.publishOperator = text(set, "publish_operator");
    r.status = text(set, "card_status_code");
    r.checkin = set.field(QStringLiteral("checkin_datetime")).toDateTime();
    r.checkout = set.field(QStringLiteral("checkout_datetime")).toDateTime();
    r.holderName = text(set, "own_name");
    r.holderId = text(set, "own_id");
    r.remark = text(set, "remark");
    r.cardType = set.field(QStringLiteral("card_type")).toInt();
    r.cardTypeName = text(set, "card_type_name");
    r.roomNo = text(set, "room_no");
    r.lostCard = set.field(QStringLiteral("yn_loss")).toInt() == 1;
    r.cancelTime = set.field(QStringLiteral("cancel_datetime")).toDateTime();
    r.cancelOperator = text(set, "cancel_operator");
    return r;
}

} // namespace

// When several rows share the number, only the first row the engine returns is used. No row gives
// nullopt.
std::optional<Room> TDataM::FindRoom(const QString& roomNo)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("select * from room where room_no = :room"));
    q.bindValue(QStringLiteral("room"), roomNo);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return roomOf(q);
}

// Matches the same three columns that roomOf reads into building, floor and index.
std::optional<Room> TDataM::FindRoomAt(quint8 building, quint8 floor, quint8 roomIndex)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral(
        "select * from room where building_id = :buildno and floor = :floorno and room_no_id = :roomno"));
    q.bindValue(QStringLiteral("buildno"), building);
    q.bindValue(QStringLiteral("floorno"), floor);
    q.bindValue(QStringLiteral("roomno"), roomIndex);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return roomOf(q);
}

// Each building that has at least one room, once and in ascending order. An empty room table gives
// an empty list.
QList<int> TDataM::BuildingNumbers()
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("select building_id from room group by building_id order by building_id"));
    q.open();
    QList<int> numbers;
    for (int row = 0; row < q.recordCount(); ++row)
        numbers.append(q.value(row, 0).toInt());
    return numbers;
}

// A work area without a row gives a null QString.
QString TDataM::WorkAreaName(quint8 workArea)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("select descript from workarea where workarea_id = :area"));
    q.bindValue(QStringLiteral("area"), workArea);
    q.open();
    return q.isEmpty() ? QString() : text(q, "descript");
}

// recordOf reads the current row of Q_curr_issue_card, and it is read only after FindActiveCard
// reports a hit.
std::optional<IssueRecord> TDataM::FindActiveRecord(const QString& cardHex, qint64 cardSerial)
{
    if (!FindActiveCard(cardHex, cardSerial))
        return std::nullopt;
    return recordOf(Q_curr_issue_card);
}

// The record and, for card type 0, its room count are written inside one transaction, and the
// commit is reached only after both statements succeed. Any exception is caught, logged and
// reported through the return value and the optional error text instead of propagating.
bool TDataM::InsertIssueLog(const IssueRecord& record, QString* error)
{
    try {
        Transaction transaction(Conn);
        DataSet insert;
        insert.setConnection(&Conn);
        insert.setSql(QStringLiteral(
            "insert into "
            "issue_card_log(card_hard_no,publish_datetime,publish_operator,card_status_code,checkin_"
            "datetime,checkout_datetime,own_name,own_id,remark,card_type,card_type_name,room_no,yn_loss,card_"
            "date_hex) "
            "values(:cardnum,:publishtime,:operator,:status,:checkin,:checkout,:ownname,:ownid,:rem,:"
            "cardtype,:cardname,:roomno,:loss,:cardhex)"));
        // The serial is stored as decimal text, the same form that HasRecordOf, KnowsCard,
        // MoveCardRecord and ChangeCardStay compare against.
        insert.bindValue(QStringLiteral("cardnum"), QString::number(record.serial));
        // The publish time is the moment of storing, not a time from the record. The status below
        // always starts as available, whatever record.status holds.
        insert.bindValue(QStringLiteral("publishtime"), now());
        insert.bindValue(QStringLiteral("operator"), record.publishOperator);
        insert.bindValue(QStringLiteral("status"), cfg::codes().GC_AVAILABLE);
        insert.bindValue(QStringLiteral("checkin"), record.checkin);
        insert.bindValue(QStringLiteral("checkout"), record.checkout);
        insert.bindValue(QStringLiteral("ownname"), record.holderName);
        insert.bindValue(QStringLiteral("ownid"), record.holderId);
        insert.bindValue(QStringLiteral("rem"), record.remark);
        insert.bindValue(QStringLiteral("cardtype"), record.cardType);
        insert.bindValue(QStringLiteral("cardname"), record.cardTypeName);
        insert.bindValue(QStringLiteral("roomno"), record.roomNo);
        // Stored as 1 or 0; recordOf reads it back as lost only for 1.
        insert.bindValue(QStringLiteral("loss"), record.lostCard ? 1 : 0);
        insert.bindValue(QStringLiteral("cardhex"), record.imageHex);
        insert.execSql();
        // Only type 0, the guest cards that CountActiveGuestCards and the stay queries look at,
        // changes a room's count and status.
        if (record.cardType == 0) {
            // Counted in the statement itself: two desks issuing for one room never lose a count.
            // A room number that is not in the room table gets the record but no count.
            DataSet count;
            count.setConnection(&Conn);
            count.setSql(
                QStringLiteral("update room set card_num = card_num + 1, room_status_code = :roomstatus "
                               "where room_no = :roomid"));
            count.bindValue(QStringLiteral("roomstatus"), cfg::codes().room_used);
            count.bindValue(QStringLiteral("roomid"), record.roomNo);
            count.execSql();
        }
        // The commit is reached only when the insert and, for guest cards, the count both ran
        // without throwing.
        transaction.commit();
        return true;
    } catch (const std::exception& e) {
        // The serial and room go to the log so that a failed issue can be traced to its card.
        qCCritical(lcDataM).noquote() << "The record of card" << record.serial << "for room" << record.roomNo
                                      << "could not be stored:" << e.what();
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

// Moves an available card's record to newRoom, with the new card image, the current operator and
// the current time. It then adds one to newRoom's count and takes one from oldRoom's, all in one
// transaction. Exceptions propagate, and the commit runs only after all three statements. The
// record must match the old image, the serial and the available status, but the two room updates
// run whether or not a record matched.
void TDataM::MoveCardRecord(const QString& cardHex, qint64 cardSerial, const QString& oldRoom,
                            const QString& newRoom, const QString& newCardHex)
{
    Transaction transaction(Conn);
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral(
        "update issue_card_log set publish_datetime = :pub, publish_operator = :op, room_no = :room, "
        "card_date_hex = :newhex where card_date_hex = :hex and card_hard_no = :serial and "
        "card_status_code = :avail"));
    q.bindValue(QStringLiteral("pub"), now());
    q.bindValue(QStringLiteral("op"), currentOperatorTrueName());
    q.bindValue(QStringLiteral("room"), newRoom);
    q.bindValue(QStringLiteral("newhex"), newCardHex);
    q.bindValue(QStringLiteral("hex"), cardHex);
    q.bindValue(QStringLiteral("serial"), QString::number(cardSerial));
    q.bindValue(QStringLiteral("avail"), cfg::codes().GC_AVAILABLE);
    q.execSql();

    // setSql with a new text clears the previous parameters, so each value is bound again.
    q.setSql(QStringLiteral(
        "update room set card_num = card_num + 1, room_status_code = :used where room_no = :room"));
    q.bindValue(QStringLiteral("used"), cfg::codes().room_used);
    q.bindValue(QStringLiteral("room"), newRoom);
    q.execSql();

    // Takes one from the old room without going below zero. Both case expressions see the count
    // from before the update: a count of 1 becomes 0 and the status empty, 3 becomes 2 and keeps
    // its status, and 0 stays 0.
    q.setSql(QStringLiteral(
        "update room set room_status_code = case when card_num = 1 then :empty else room_status_code end, "
        "card_num = case when card_num > 0 then card_num - 1 else 0 end where room_no = :room"));
    q.bindValue(QStringLiteral("empty"), cfg::codes().room_empty);
    q.bindValue(QStringLiteral("room"), oldRoom);
    q.execSql();
    transaction.commit();
}

// Changes the check-out and card image of an available card and stamps the operator and time, in a
// single statement. Room counts are not touched because the room does not change. A record that
// does not match the old image, the serial and the available status is left as it is.
void TDataM::ChangeCardStay(const QString& cardHex, qint64 cardSerial, const QDateTime& newCheckout,
                            const QString& newCardHex)
{
    DataSet q;
    q.setConnection(&Conn);
    // checkin_datetime keeps the check-in of the first issue.
    q.setSql(
        QStringLiteral("update issue_card_log set publish_datetime = :pub, publish_operator = :op, "
                       "checkout_datetime = :out, "
                       "card_date_hex = :newhex where card_date_hex = :hex and card_hard_no = :serial and "
                       "card_status_code = :avail"));
    q.bindValue(QStringLiteral("pub"), now());
    q.bindValue(QStringLiteral("op"), currentOperatorTrueName());
    q.bindValue(QStringLiteral("out"), newCheckout);
    q.bindValue(QStringLiteral("newhex"), newCardHex);
    q.bindValue(QStringLiteral("hex"), cardHex);
    q.bindValue(QStringLiteral("serial"), QString::number(cardSerial));
    q.bindValue(QStringLiteral("avail"), cfg::codes().GC_AVAILABLE);
    q.execSql();
}

// True when the serial has a record with exactly this image, or any record published at or after
// since, whatever its status. count(*) gives one row; the isEmpty test covers a set that read no
// rows.
bool TDataM::HasRecordOf(qint64 cardSerial, const QString& cardHex, const QDateTime& since)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral("select count(*) from issue_card_log where card_hard_no = :serial and "
                            "(card_date_hex = :hex or publish_datetime >= :since)"));
    q.bindValue(QStringLiteral("serial"), QString::number(cardSerial));
    q.bindValue(QStringLiteral("hex"), cardHex);
    q.bindValue(QStringLiteral("since"), since);
    q.open();
    return !q.isEmpty() && q.value(0, 0).toInt() > 0;
}

// Needs an exact match of serial and image; status and times play no part.
bool TDataM::KnowsCard(qint64 cardSerial, const QString& cardHex)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral(
        "select count(*) from issue_card_log where card_hard_no = :serial and card_date_hex = :hex"));
    q.bindValue(QStringLiteral("serial"), QString::number(cardSerial));
    q.bindValue(QStringLiteral("hex"), cardHex);
    q.open();
    return !q.isEmpty() && q.value(0, 0).toInt() > 0;
}

// Guest cards (type 0) of the room that are still available. No such record gives 0.
int TDataM::CountActiveGuestCards(const QString& roomNo)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(
        QStringLiteral("select count(*) from issue_card_log where room_no = :room_no and card_status_code = "
                       ":tmp_avail and card_type = 0"));
    q.bindValue(QStringLiteral("room_no"), roomNo);
    q.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
    q.open();
    return q.isEmpty() ? 0 : q.value(0, 0).toInt();
}

// The newest check-in of a guest card for the room that is not later than now, whatever the card's
// status. Rows come newest first and only the first is read. A date-time that does not convert
// gives nullopt as well.
std::optional<QDateTime> TDataM::LatestGuestCheckin(const QString& roomNo, const QDateTime& now)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(
        QStringLiteral("select checkin_datetime from issue_card_log where room_no = :room and card_type = 0 "
                       "and checkin_datetime <= :tmp_date order by checkin_datetime DESC"));
    q.bindValue(QStringLiteral("room"), roomNo);
    q.bindValue(QStringLiteral("tmp_date"), now);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    const QDateTime previous = q.field(QStringLiteral("checkin_datetime")).toDateTime();
    return previous.isValid() ? std::optional<QDateTime>(previous) : std::nullopt;
}

// Among available guest cards that check in after now, the one with the latest check-in. For
// example, cards checking in tomorrow and next week give next week's check-in and check-out.
std::optional<Stay> TDataM::LatestFutureStay(const QString& roomNo, const QDateTime& now)
{
    DataSet q;
    q.setConnection(&Conn);
    q.setSql(QStringLiteral(
        "select checkin_datetime, checkout_datetime from issue_card_log where room_no = :room and card_type "
        "= 0 "
        "and checkin_datetime > :tmp_date and card_status_code = :tmp_avail order by checkin_datetime DESC"));
    q.bindValue(QStringLiteral("room"), roomNo);
    q.bindValue(QStringLiteral("tmp_date"), now);
    q.bindValue(QStringLiteral("tmp_avail"), cfg::codes().GC_AVAILABLE);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return Stay{q.field(QStringLiteral("checkin_datetime")).toDateTime(),
                q.field(QStringLiteral("checkout_datetime")).toDateTime()};
}

// serialiseCardCounting is called inside the transaction and before the recount, and the recount
// is committed with it.
void TDataM::RecountRoomFromActiveCards(const QString& roomNo)
{
    Transaction transaction(Conn);
    Conn.serialiseCardCounting();
    recountRoom(roomNo, CountRule::FromRecords);
    transaction.commit();
}
