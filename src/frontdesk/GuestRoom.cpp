/*
 * Rejects an empty room number, looks the room up in the data and places the card in it by number
 * and the room's address.
 */
#include "frontdesk/GuestRoom.h"

#include "card/TCard.h"
#include "config/Eic.h"
#include "config/TextIds.h"
#include "datastore/TDataM.h"

void placeInGuestRoom(TDataM& data, TCard& card, const QString& roomNo)
{
    if (roomNo.isEmpty())
        throw Eic(Except::RoomNumberMissing);
    const auto room = data.FindRoom(roomNo);
    if (!room)
        throw Eic(Except::RoomNotFound);
    card.PlaceInRoom(roomNo, room->address());
}
