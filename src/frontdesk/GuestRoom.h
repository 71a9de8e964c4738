#pragma once

#include <QString>

class TCard;
class TDataM;

// Places a guest card in its room as the room table gives it (building, floor, index and the
// room's count of active cards). Throws Eic 13 for an empty room number, 17 for one that is not
// in the table.
void placeInGuestRoom(TDataM& data, TCard& card, const QString& roomNo);
