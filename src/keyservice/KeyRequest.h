#pragma once

#include "card/TCard.h"
#include "datastore/Records.h"
#include "specialcards/StaffCards.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A request of a hotel system (or of the command line) for keys, whatever carried it, and what
// became of it. Both are values: the link and the command line build the request, the key service
// runs it on the desk's operations and hands back one outcome per card.

enum class KeyAction {
    New,        // a guest card for a room and stay
    Duplicate,  // one more card of the room's current stay
    Delete,     // the card on the encoder, or (withoutCard) every guest card of the room
    Read,       // what the card on the encoder is
    ModifyStay, // a new check-out for the guest card on the encoder
    Issue,      // a staff or function card
};

struct KeyRequest
{
    KeyAction action = KeyAction::New;
    QString room;
    std::optional<QDateTime> checkin; // now when not given
    QDateTime checkout;
    QString guestName;
    int keys = 1;    // cards written one after another
    int encoder = 1; // the encoder number, mapped to a serial port by the settings
    quint8 doorByte = 0;
    bool withoutCard = false;
    StaffCards::Request staff;
    // Echoed in the answers of the link.
    QString workstation;
    QString reservation;
    // The operator whose group's rights the request uses.
    QString operatorName;
    QString password;
    // A guest or holder name given longer than its record keeps; the answer says it was cut.
    bool nameCut = false;

    // The name as the record keeps it: trimmed, its first ColumnWidth::kHolderName characters.
    QString keepName(const QString& given)
    {
        const QString name = given.trimmed();
        nameCut = name.size() > ColumnWidth::kHolderName;
        return name.left(ColumnWidth::kHolderName);
    }
};

// What one card of a request came to.
struct KeyOutcome
{
    int except = 0;    // the "except" entry of the refusal or failure; 0 when done
    QString detail;    // said after the entry's text (the field a refusal names)
    QString fixedText; // a refusal with a fixed text in place of an entry
    int doneText = 0;  // the "state" entry said when done
    int card = 1;      // which card of the request (1 .. keys)
    bool written = false;
    TCard onCard; // the card as written or read
    std::optional<IssueRecord> record;
    QString kindName;   // read: the kind of the card
    int roomCards = -1; // after a guest card was written or cancelled: the room's active cards

    bool ok() const { return except == 0 && fixedText.isEmpty(); }
    // The text the operator or the hotel system reads (the text tables' language).
    QString text() const;
};
