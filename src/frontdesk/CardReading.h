#pragma once

// The card work of the desk after check-in, without windows: reading a guest card with its
// issue record, room change, stay change and cancellation with the card; cancellation of a
// guest card the guest kept; reading and resetting a card of any kind; the clock card.
//
// Each operation takes the card operations (on the encoder link) and the data module, and
// returns what happened: the "except" entry the operator reads (0 when it went through), the
// card as read or written and its record. Database errors of the direct record edits pass
// through as DatabaseError; the data module's own record keeping swallows its errors.

#include "card/CardResult.h"
#include "card/TCard.h"
#include "datastore/Records.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class CardOps;
class TDataM;
struct ExceptTable;

namespace CardReading {

// Date-times as the reading screens show them.
QString dateTimeText(const QDateTime& when);
// "label" 115 + k when exactly bit k of the door byte is set; empty otherwise.
QString doorOptionText(quint8 doorByte);

// --- guest cards ------------------------------------------------------------------------------

enum class Mode { Read, RoomChange, StayChange, Cancel };
// The reading screen's mode from its caption ("label" 27, "label" 28, "form" 5; anything else reads).
Mode modeForCaption(const QString& caption);

// How a guest-card operation reaches the encoder: on the port its screen holds open, or on a
// port it opens and closes for itself (the console).
enum class Port { HeldOpen, OwnPort };

// A guest card on the encoder and its active issue record.
struct GuestReading
{
    int except = 0;
    CardResult result = CardResult::NoCard;
    TCard card;                        // decoded; room number and holder from the record
    std::optional<IssueRecord> record; // the active record, when there is one
    QString kindName() const { return card.kindName; }
    qint64 nights() const { return card.start.date().daysTo(card.end.date()); }
    // Status panel 0: the guest card's kind name, or "no card" when the record names no room.
    QString kindText() const;
    // Status panel 2: "label" 26 + " : " + the serial.
    QString serialText() const;
};

struct ReadRequest
{
    Port port = Port::HeldOpen;
    const ExceptTable* table = nullptr; // default: the guest read's
    bool requireRecord = true;          // no active record: "except" 8
};
// Reads the card, decodes it and refuses what is not a guest card of this hotel (the table's
// entries by result, 40 for another kind), then finds its active record.
GuestReading ReadGuestCard(CardOps& cards, TDataM& data, const ReadRequest& request = {});

// What a change or cancellation of the card on the encoder did.
struct CardChange
{
    int except = 0;
    CardResult result = CardResult::Done; // of the step that decided
    GuestReading before;                  // the card as read before the change
    TCard card;                           // the card as written
};

struct CancelRequest
{
    Port port = Port::HeldOpen;
    bool verifiedErase = false;
    const ExceptTable* readTable = nullptr; // default: the guest read's
    bool requireRecord = true;
};
// Re-reads the card on the encoder (so it acts on the card lying there and its own record), checks
// the right (81), erases the card and cancels its record ("GC_ISCANCEL", room recounted); log type 3.
CardChange CancelGuestCard(CardOps& cards, TDataM& data, const CancelRequest& request = {});
// Moves the card to another room: rewritten for the room, record and both rooms' counts follow;
// log type 2. 13/17 for an empty or unknown room, 16 when the room is full. Runs in the
// process-wide critical section.
CardChange ChangeRoom(CardOps& cards, TDataM& data, const QString& newRoomNo);
// New check-out: the card's start becomes now minus 5 minutes, its end newEnd; the record's
// check-out follows (its check-in stays). Log type 2. Runs in the process-wide critical section.
CardChange ChangeStay(CardOps& cards, TDataM& data, const QDateTime& newEnd);

// --- cancellation without the card ------------------------------------------------------------

struct IssuedCard
{
    QString imageHex;
    qint64 serial = 0;
};
// Cancels the record of a card the guest kept ("GC_NOCARDCANCEL"; nothing when selected is empty),
// writes log type 3 and rewrites the room's count from its active guest cards: the room keeps its
// status while cards remain and becomes "room_empty" when none do.
void CancelWithoutCard(TDataM& data, const QString& roomNo, const std::optional<IssuedCard>& selected);

// --- cards of any kind ------------------------------------------------------------------------

// What the staff-card screen shows of a card, field by field.
struct CardView
{
    QString cardType;
    QString cardNo;
    QString building;
    QString floor;
    QString room;
    QString area;
    QString inTime;
    QString outTime;
    QString publishOperator;
    QString publishTime;
    QString holderName;
    QString remark;
    QString ownId;
    bool loss = false;
    QString label1; // door option, whole floor or whole building
};

// Where the staff-card display looks things up (the database, or a test's tables).
struct Lookups
{
    std::function<QString(quint8 building, quint8 floor, quint8 roomIndex)> roomAt;
    std::function<std::optional<IssueRecord>(const QString& imageHex, qint64 serial)> activeRecord;
    std::function<QString(quint8 workArea)> workAreaName;
};
Lookups databaseLookups(TDataM& data);

// The display rules per kind for a decoded card.
CardView describeCard(const TCard& card, const Lookups& lookups);

struct AnyCardReading
{
    int except = 0;
    CardResult result = CardResult::NoCard;
    TCard card;
    CardView view;
    // A card of this installation that no issue record knows (by serial and image, cancelled
    // records included): written by someone holding the keys, or while the records were lost.
    bool unrecorded = false;
};
// Reads the card on the encoder and describes it. Results 3 and 6 are no error: the card is not
// decoded and only its serial is shown.
AnyCardReading ReadAnyCard(CardOps& cards, TDataM& data, const Lookups& lookups);
// Re-reads the card on the encoder, resets it (every image byte 0xFF, factory Key A) and cancels
// the record of the image it carried, of whatever kind ("GC_ISCANCEL"); then switches rooms
// between vacant and occupied.
CardChange ResetAnyCard(CardOps& cards, TDataM& data);

// --- clock card -------------------------------------------------------------------------------

// The end a clock card carries: 1 January of 2000 + the ISO weekday of its start (Monday 2001 …
// Sunday 2007), which is how the locks learn the day of the week.
QDateTime clockCardEnd(const QDateTime& start);

struct ClockCardReading
{
    int except = 0;
    bool isClockCard = false;
    TCard card;
    QDateTime carried() const { return card.start; } // the time the card carries
};
ClockCardReading ReadClockCard(CardOps& cards);
// Re-reads the card (40 when it is not a clock card) and writes it with the new time and the
// weekday end. Nothing is recorded; the issue journal covers the card while it is written.
CardChange UpdateClockCard(CardOps& cards, TDataM& data, const QDateTime& newTime);

} // namespace CardReading
