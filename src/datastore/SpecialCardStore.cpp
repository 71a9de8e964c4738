/*
 * Read-only queries used when issuing special cards, each run through a small Select helper that
 * puts a DataSet on the data module's connection, binds its named parameters and opens it. Helper
 * readers turn the rows into WorkArea and Room records, with a null text read as an empty string.
 * Each call builds its own Select, so no result set is shared between calls or with the data
 * module's own sets.
 */
#include "datastore/SpecialCardStore.h"

#include "datastore/DataSet.h"
#include "datastore/TDataM.h"

namespace SpecialCardStore {
namespace {

// A select on the data module's connection with its parameters bound, opened.
class Select
{
public:
    // The DataSet lives inside the Select, so the reference returned by open is valid only while
    // the Select lives. For that reason callers that keep the rows hold the Select in a named
    // local.
    Select(TDataM& data, const QString& sql)
    {
        m_set.setConnection(&data.Conn);
        m_set.setSql(sql);
    }
    // Returns *this, so several binds can be chained before open.
    Select& bind(const char* name, const QVariant& value)
    {
        m_set.bindValue(QLatin1String(name), value);
        return *this;
    }
    DataSet& open()
    {
        m_set.open();
        return m_set;
    }

private:
    DataSet m_set;
};

QString text(const DataSet& set, int row, const char* field)
{
    const QVariant v = set.value(row, QLatin1String(field));
    // A null value gives a null QString rather than the text of a null variant.
    return v.isNull() ? QString() : v.toString();
}

WorkArea workAreaAt(const DataSet& set, int row)
{
    return {set.value(row, QStringLiteral("workarea_id")).toInt(), text(set, row, "code"),
            text(set, row, "descript")};
}

} // namespace

bool BuildingHasRooms(TDataM& data, int building)
{
    return !Select(data, QStringLiteral("select room_id from room where building_id = :building"))
                .bind("building", building)
                .open()
                .isEmpty();
}

bool FloorHasRooms(TDataM& data, int floor)
{
    return !Select(data, QStringLiteral("select room_id from room where floor = :floor"))
                .bind("floor", floor)
                .open()
                .isEmpty();
}

std::optional<QDateTime> LatestCheckinOfKind(TDataM& data, int kind)
{
    Select latest(data, QStringLiteral("select checkin_datetime from issue_card_log where card_type = "
                                       ":tmp_cardtype order by checkin_datetime DESC"));
    // The rows are sorted newest first, so row 0 is the latest check-in.
    const DataSet& rows = latest.bind("tmp_cardtype", kind).open();
    if (rows.isEmpty())
        return std::nullopt;
    const QDateTime checkin = rows.value(0, QStringLiteral("checkin_datetime")).toDateTime();
    // Only the top row is looked at. If its time is null or unreadable the result is nullopt, and
    // older rows are not tried.
    return checkin.isValid() ? std::optional<QDateTime>(checkin) : std::nullopt;
}

QList<WorkArea> WorkAreas(TDataM& data)
{
    Select all(data, QStringLiteral("select * from workarea order by workarea_id"));
    const DataSet& rows = all.open();
    QList<WorkArea> areas;
    for (int row = 0; row < rows.recordCount(); ++row)
        areas.append(workAreaAt(rows, row));
    return areas;
}

std::optional<WorkArea> FindWorkArea(TDataM& data, int id)
{
    Select one(data, QStringLiteral("select * from workarea where workarea_id = :area"));
    const DataSet& rows = one.bind("area", id).open();
    if (rows.isEmpty())
        return std::nullopt;
    return workAreaAt(rows, 0);
}

QList<Room> RoomsInOrder(TDataM& data)
{
    Select all(data, QStringLiteral("select * from room order by building_id,floor,room_no_id"));
    const DataSet& rows = all.open();
    QList<Room> rooms;
    for (int row = 0; row < rows.recordCount(); ++row) {
        Room r;
        r.number = text(rows, row, "room_no");
        // The number is narrowed to quint8, so values above 255 wrap around; 300, for example,
        // becomes 44. The same holds for floor and index.
        r.building = static_cast<quint8>(rows.value(row, QStringLiteral("building_id")).toInt());
        r.floor = static_cast<quint8>(rows.value(row, QStringLiteral("floor")).toInt());
        r.index = static_cast<quint8>(rows.value(row, QStringLiteral("room_no_id")).toInt());
        // A null card_num reads as 0.
        r.cardCount = rows.value(row, QStringLiteral("card_num")).toInt();
        r.status = text(rows, row, "room_status_code");
        rooms.append(r);
    }
    return rooms;
}

} // namespace SpecialCardStore
