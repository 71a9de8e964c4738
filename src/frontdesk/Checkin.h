#pragma once

#include "card/CardResult.h"
#include "card/TCard.h"
#include "datastore/Records.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

class CardOps;
class TDataM;
class TextTables;

// Issuing a guest card (check-in): the one operation behind the console's check-in panel, its
// batch queue and the guest-card issue screen. In this order: the operator's right, the probe
// of the card on the encoder and every refusal (room, stay, full room), the lost-card
// cancellation of the room's cards, the verified write, the records.
namespace Checkin {

// Where the issue comes from: the result codes of the probe mean slightly different things.
enum class Caller { Panel, Batch, Screen };

// What the probe found on the encoder: the card as read, and its state (7 blank card of this
// installation, or one whose image is damaged: written whole like a blank one; 9 guest card of
// this installation, 8 another kind, refused).
struct Probe
{
    CardResult result = CardResult::NoCard;
    int except = 0; // the refusal, or 0
    int state = 0;
    TCard card;
    QString kindName() const { return card.kindName; }
};

// Reads the card on the encoder (opening the port for itself) and judges it for the caller.
Probe ProbeCard(CardOps& cards, Caller caller);

// The card's start: a lost-card replacement starts at the later of now and check-in; a check-in
// within tqsj hours starts tqsj hours early but not before the room's latest guest check-in up
// to now; a reservation (further ahead) starts tqsj hours early and is refused with 102 when it
// falls inside the room's latest active future stay (throws Eic).
QDateTime StartTime(TDataM& data, const QString& room, const QDateTime& checkin, bool lostCard, int tqsjHours,
                    const QDateTime& now);

// Door options k = 0..7 as a byte: option k sets bit k.
quint8 DoorByte(const std::array<bool, 8>& options);

struct Request
{
    Caller caller = Caller::Panel;
    QString room;
    QDateTime checkin;
    QDateTime checkout;
    // When the card on the encoder is a guest card and the check-out has already passed, the
    // check-out moves to this many nights from today (at the same time of day).
    std::optional<int> nightsWhenCheckoutPassed;
    bool lostCard = false;
    // A further card of a stay already issued (a duplicate key): it starts when the stay's cards
    // start, and that stay is no other reservation the new card could overlap.
    bool furtherCardOfIssuedStay = false;
    quint8 doorByte = 0;
    QString holderName = QStringLiteral("guest");
    QString holderId;
    QString remark;
    bool withAuxiliary = false; // the issue screen always encodes the auxiliary image too
    // The batch has probed the card already (to know a new card lies there).
    std::optional<Probe> probed;
};

struct Result
{
    int except = 0; // the refusal or failure the operator reads; 0 when the card was written
    CardResult writeResult = CardResult::Done;
    Probe probe;        // the card as it was before this issue
    TCard card;         // the card as written
    IssueRecord record; // its record
    bool written = false;
    // After a good write: false when the record could not be stored (the card works, nothing
    // knows it). recordError says why.
    bool recordStored = false;
    QString recordError;
};

Result CheckIn(CardOps& cards, TDataM& data, const Request& request);

// A stay longer than a year is most likely a typing slip: the desk asks before issuing it. The
// number of nights when it is, else nothing.
std::optional<qint64> NightsWhenLongerThanAYear(const QDateTime& checkin, const QDateTime& checkout);

// The room's active guest cards as the "drts" question counts them.
int ActiveGuestCards(TDataM& data, const QString& room);

// --- around the operation, the same at every desk that issues guest cards ---

// The stay a check-in form starts with at `now`: until the check-out time of today, or of
// tomorrow once now is past the day boundary (an arrival after it stays the night).
struct DefaultStay
{
    QDateTime checkin;
    QDateTime checkout;
    int nights = 0;
};
DefaultStay DefaultStayAt(const QDateTime& now, const QTime& dayBoundary, const QTime& checkoutTime);

// The question before a guest card for a room that already has valid guest cards, when the
// installation asks it (warnOccupied); empty when there is nothing to ask.
QString OccupiedRoomQuestion(TDataM& data, const TextTables& texts, bool warnOccupied, const QString& room);

// A card that was written while its record could not be stored: the text that names the card,
// its room and why, so that the record can be put right.
QString CardWithoutRecordText(const TextTables& texts, const Result& result);

} // namespace Checkin
