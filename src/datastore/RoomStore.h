#pragma once

#include "datastore/Records.h"
#include "datastore/StatementStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class DbConnection;

// A row of table room_type.
struct RoomType
{
    int id = 0;
    QString code; // four digits, "0001"
    QString name; // descript
};

// A row of table workarea.
struct WorkArea
{
    int id = 0; // workarea_id
    QString code;
    QString description;
};

// The statements of room setup: rooms by number and position, room types and work areas. Every
// typed value is bound as a parameter, so a quote or a percent sign in a number or a name is
// stored and found literally. Throws DatabaseError.
class RoomStore : public StatementStore
{
public:
    explicit RoomStore(DbConnection& connection);

    // --- rooms ---
    // Every room in the canonical order (building, floor, index).
    QList<Room> rooms();
    QSet<QString> roomNumbers();
    bool roomExists(const QString& number);
    // Inserts the room (card count 0) unless a room has its number; true when it was inserted.
    // The statement is prepared once and reused, so a generation runs it cheaply per room.
    bool insertRoom(const Room& room, const QDateTime& created);
    // The room gets the new number and type (without one it keeps its own), and the room's valid
    // guest-card records (card type 0 with the active code) follow it; other records keep the old
    // number. One transaction.
    void renameRoom(const QString& oldNumber, const QString& newNumber,
                    const std::optional<QString>& typeCode, const QString& activeCode);
    // Rows changed.
    int setRoomType(const QString& number, const QString& typeCode);
    int deleteRoom(const QString& number);
    int deleteAllRooms();

    // --- room types ---
    // By id, then code.
    QList<RoomType> roomTypes();
    // The code of the first type of that name.
    std::optional<QString> typeCodeOf(const QString& name);
    void addRoomType(const QString& code, const QString& name);
    bool roomTypeInUse(const QString& code);
    void deleteRoomType(int id);

    // --- work areas ---
    // By workarea_id.
    QList<WorkArea> workAreas();
    void addWorkArea(const QString& code, const QString& description);
    void deleteWorkArea(int id);

private:
    // Prepared once for a whole generation.
    DataSet m_insertRoom;
};
