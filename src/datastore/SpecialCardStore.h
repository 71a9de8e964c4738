#pragma once

#include "datastore/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TDataM;

// A row of table workarea.
struct WorkArea
{
    int id = 0; // workarea_id
    QString code;
    QString description; // descript
};

// The reads of the special-card issue (staff, function, setting and power-switch cards). Every
// typed value is bound as a parameter. Throw DatabaseError.
namespace SpecialCardStore {

// True when some room lies in this building, or on this floor (of any building).
bool BuildingHasRooms(TDataM& data, int building);
bool FloorHasRooms(TDataM& data, int floor);
// The check-in of the card of this kind recorded last by check-in time, whatever its status.
std::optional<QDateTime> LatestCheckinOfKind(TDataM& data, int kind);
// Every work area, by number.
QList<WorkArea> WorkAreas(TDataM& data);
std::optional<WorkArea> FindWorkArea(TDataM& data, int id);
// Every room in the canonical order (building, floor, index).
QList<Room> RoomsInOrder(TDataM& data);

} // namespace SpecialCardStore
