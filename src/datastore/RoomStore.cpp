/*
 * Runs the SQL of room setup on one connection: reading and changing rooms, room types and work
 * areas. Most methods take a statement by its text through the inherited statement() and bind
 * named parameters. A reading method then opens the statement, reads rows by field name with
 * text() and integer(), and closes it. A writing method runs execSql() and returns or drops its
 * row count. The room insert has its own DataSet, given its SQL once in the constructor and
 * rebound on each call. renameRoom changes two tables and wraps both updates in one Transaction.
 */
#include "datastore/RoomStore.h"

#include "datastore/DbConnection.h"

// m_insertRoom is tied to the connection here, so insertRoom works straight after construction.
// With `on conflict (room_no) do nothing`, a duplicate number changes no row instead of failing.
RoomStore::RoomStore(DbConnection& connection) : StatementStore(connection)
{
    m_insertRoom.setConnection(&connection);
    m_insertRoom.setSql(QStringLiteral(
        "insert into room(building_id,floor,room_no_id,room_no,card_num,room_type_code,room_status_code,"
        "losttime) values(:tmp_build,:tmp_floor,:tmp_roomid,:tmp_roomno,:tmp_num,:tmp_type,:tmp_status,"
        ":tmp_lost) on conflict (room_no) do nothing"));
}

// --- rooms ------------------------------------------------------------------------------------------

QList<Room> RoomStore::rooms()
{
    DataSet& q = statement(
        QStringLiteral("select room_no,building_id,floor,room_no_id,card_num,room_status_code,room_type_code,"
                       "remark from room order by building_id,floor,room_no_id"));
    // After open() the whole result is available, and recordCount() both sizes the list and bounds
    // the loop.
    q.open();
    QList<Room> list;
    list.reserve(q.recordCount());
    for (int row = 0; row < q.recordCount(); ++row) {
        Room r;
        r.number = text(q, row, "room_no");
        // The casts narrow to 8 bits, so a stored value above 255 keeps only its low byte; for
        // example, 256 becomes 0.
        r.building = static_cast<quint8>(integer(q, row, "building_id"));
        r.floor = static_cast<quint8>(integer(q, row, "floor"));
        r.index = static_cast<quint8>(integer(q, row, "room_no_id"));
        r.cardCount = integer(q, row, "card_num");
        r.status = text(q, row, "room_status_code");
        r.typeCode = text(q, row, "room_type_code");
        r.remark = text(q, row, "remark");
        list.append(r);
    }
    q.close();
    return list;
}

QSet<QString> RoomStore::roomNumbers()
{
    DataSet& q = statement(QStringLiteral("select room_no from room"));
    q.open();
    QSet<QString> numbers;
    numbers.reserve(q.recordCount());
    for (int row = 0; row < q.recordCount(); ++row)
        numbers.insert(q.value(row, 0).toString());
    q.close();
    return numbers;
}

bool RoomStore::roomExists(const QString& number)
{
    DataSet& q = statement(QStringLiteral("select count(*) from room where room_no = :room"));
    q.bindValue(QStringLiteral("room"), number);
    q.open();
    // Any count above 0 means the number is present; duplicates are not told apart from a single
    // row.
    const bool exists = q.value(0, 0).toInt() > 0;
    q.close();
    return exists;
}

bool RoomStore::insertRoom(const Room& room, const QDateTime& created)
{
    m_insertRoom.bindValue(QStringLiteral("tmp_build"), room.building);
    m_insertRoom.bindValue(QStringLiteral("tmp_floor"), room.floor);
    m_insertRoom.bindValue(QStringLiteral("tmp_roomid"), room.index);
    m_insertRoom.bindValue(QStringLiteral("tmp_roomno"), room.number);
    // The card count is always stored as 0, whatever room.cardCount holds.
    m_insertRoom.bindValue(QStringLiteral("tmp_num"), 0);
    m_insertRoom.bindValue(QStringLiteral("tmp_type"), room.typeCode);
    m_insertRoom.bindValue(QStringLiteral("tmp_status"), room.status);
    // The creation time is stored in column losttime.
    m_insertRoom.bindValue(QStringLiteral("tmp_lost"), created);
    // execSql() gives the rows affected: 1 for a new room, and 0 when the number already existed,
    // because of the on-conflict clause.
    return m_insertRoom.execSql() > 0;
}

void RoomStore::renameRoom(const QString& oldNumber, const QString& newNumber,
                           const std::optional<QString>& typeCode, const QString& activeCode)
{
    // commit() is reached only after both updates have run, so the room and its records change
    // within the same transaction.
    Transaction transaction(connection());
    // Choosing between two statement texts means that without typeCode the room_type_code column
    // is left out of the update, rather than being set from an unbound value.
    DataSet& room = statement(
        typeCode ? QStringLiteral(
                       "update room set room_no = :newno, room_type_code = :type where room_no = :oldno")
                 : QStringLiteral("update room set room_no = :newno where room_no = :oldno"));
    room.bindValue(QStringLiteral("newno"), newNumber);
    if (typeCode)
        room.bindValue(QStringLiteral("type"), *typeCode);
    room.bindValue(QStringLiteral("oldno"), oldNumber);
    room.execSql();

    // Only guest-card records (card_type 0) that still carry activeCode move to the new number; a
    // record of another type or status keeps oldNumber.
    DataSet& records = statement(
        QStringLiteral("update issue_card_log set room_no = :newno where room_no = :oldno and card_type = 0 "
                       "and card_status_code = :avail"));
    records.bindValue(QStringLiteral("newno"), newNumber);
    records.bindValue(QStringLiteral("oldno"), oldNumber);
    records.bindValue(QStringLiteral("avail"), activeCode);
    records.execSql();
    transaction.commit();
}

int RoomStore::setRoomType(const QString& number, const QString& typeCode)
{
    DataSet& q = statement(QStringLiteral("update room set room_type_code = :type where room_no = :room"));
    q.bindValue(QStringLiteral("type"), typeCode);
    q.bindValue(QStringLiteral("room"), number);
    // Returns 0 when no room has that number.
    return q.execSql();
}

int RoomStore::deleteRoom(const QString& number)
{
    DataSet& q = statement(QStringLiteral("delete from room where room.room_no = :room"));
    q.bindValue(QStringLiteral("room"), number);
    return q.execSql();
}

int RoomStore::deleteAllRooms()
{
    // Deletes every room row with no condition and returns how many were removed.
    return statement(QStringLiteral("delete from room")).execSql();
}

// --- room types -------------------------------------------------------------------------------------

QList<RoomType> RoomStore::roomTypes()
{
    DataSet& q = statement(QStringLiteral("select id,code,descript from room_type order by id,code"));
    q.open();
    QList<RoomType> types;
    for (int row = 0; row < q.recordCount(); ++row)
        types.append({integer(q, row, "id"), text(q, row, "code"), text(q, row, "descript")});
    q.close();
    return types;
}

std::optional<QString> RoomStore::typeCodeOf(const QString& name)
{
    // Several types may share a name. Ordering by id makes row 0 the one with the lowest id, and
    // an empty result leaves the optional empty.
    DataSet& q = statement(QStringLiteral("select code from room_type where descript = :name order by id"));
    q.bindValue(QStringLiteral("name"), name);
    q.open();
    std::optional<QString> code;
    if (!q.isEmpty())
        code = text(q, 0, "code");
    q.close();
    return code;
}

void RoomStore::addRoomType(const QString& code, const QString& name)
{
    DataSet& q = statement(QStringLiteral("insert into room_type(code,descript) values(:code,:name)"));
    q.bindValue(QStringLiteral("code"), code);
    q.bindValue(QStringLiteral("name"), name);
    q.execSql();
}

bool RoomStore::roomTypeInUse(const QString& code)
{
    // Counts the rooms that use the code. deleteRoomType removes by id and makes no such check
    // itself.
    DataSet& q = statement(QStringLiteral("select count(*) from room where room_type_code = :code"));
    q.bindValue(QStringLiteral("code"), code);
    q.open();
    const bool used = q.value(0, 0).toInt() > 0;
    q.close();
    return used;
}

void RoomStore::deleteRoomType(int id)
{
    DataSet& q = statement(QStringLiteral("delete from room_type where id = :id"));
    q.bindValue(QStringLiteral("id"), id);
    q.execSql();
}

// --- work areas -------------------------------------------------------------------------------------

QList<WorkArea> RoomStore::workAreas()
{
    // Rows come in workarea_id order.
    DataSet& q =
        statement(QStringLiteral("select workarea_id,code,descript from workarea order by workarea_id"));
    q.open();
    QList<WorkArea> areas;
    for (int row = 0; row < q.recordCount(); ++row)
        areas.append({integer(q, row, "workarea_id"), text(q, row, "code"), text(q, row, "descript")});
    q.close();
    return areas;
}

void RoomStore::addWorkArea(const QString& code, const QString& description)
{
    // code is bound to :tmp_build and description to :tmp_roomid; only the names bound below have
    // to match these placeholders.
    DataSet& q =
        statement(QStringLiteral("insert into workarea(code,descript)  values(:tmp_build,:tmp_roomid)"));
    q.bindValue(QStringLiteral("tmp_build"), code);
    q.bindValue(QStringLiteral("tmp_roomid"), description);
    q.execSql();
}

void RoomStore::deleteWorkArea(int id)
{
    DataSet& q = statement(QStringLiteral("delete from workarea where workarea_id = :id"));
    q.bindValue(QStringLiteral("id"), id);
    q.execSql();
}
