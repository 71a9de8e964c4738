#pragma once

#include "specialcards/SpecialIssue.h"

#include <QDateTime>
#include <QString>

class CardOps;
class TDataM;

// Issuing a power-switch card: a building card (kind 5), floor card (kind 3) or guest card
// (kind 0) for a room, marked by a start and end of 1 January 2040, 01:00, which makes the
// locks' power switches take it and every card reader report it as kind 115, 114 or 113. The
// record carries those kinds, so a room power card is no guest card of its room.
namespace PowerCards {

enum class Page { Building = 0, Floor = 1, Room = 2 };

struct Request
{
    Page page = Page::Building;
    QString building; // as typed
    QString floor;
    QString roomNo;
    QString holderName;
    QString holderId;
    QString remark;
};

using Result = SpecialIssue::Result;

Result Issue(CardOps& cards, TDataM& data, const Request& request);

// The mark: start and end of every power card.
QDateTime Mark();
// What each page writes and records.
int CardKindOf(Page page);
int RecordedKindOf(Page page);
QString PageCaption(Page page);
QString RecordedNameOf(Page page);
// The room number the record carries: the building, "building-floor", or the room.
QString LoggedRoomNo(const Request& request);

} // namespace PowerCards
