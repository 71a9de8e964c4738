#pragma once

// Collecting opening records from a lock's set of data cards on the encoder, and clearing a data
// card for its next use: the one engine behind the lock-opening, access-control and patrol
// screens and the technicians' command line. No windows: what the operator sees and answers goes
// through a CollectionDesk.
//
// A collection: the first card's header (sequence byte, lock clock, lock address), its records;
// then for each further card of the series a Yes/No question, the wait for that card (the one
// whose sequence byte comes next) and its records; the last card ends with one final block.
// Every non-empty record is decoded, matched with the card-issue history, stored and counted, one
// by one, so an ending at any point keeps what was stored before it.

#include "records/DataCardLayout.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class IniFile;
class TForm_Com;
class TDataM;

namespace DataCards {

// How a collection ended. The numbers are the screens' own codes (and the command line's exit
// status).
enum class Code : int {
    Completed = 0,
    NoCard = 1,            // the select found no card
    CardNotIdentified = 2, // the select was not answered
    KeyRefused = 3,        // the factory key refused on a card just taken
    NotFirstCard = 4,      // wrong sequence byte on the first card
    NotSecondCard = 5,
    Stopped = 6, // the operator answered No
    NotThirdCard = 7,
    HeaderUnreadable = 9, // block 1 could not be read at the start
    NotADataCard = 10,    // the card carries no data-card header (a blank card, another system's card)
    RecordsNotRead = 11,  // blocks of a card of the set were not read: it left and did not come back,
                          // or they stayed unreadable; the records read are kept
    FinalBlockEmpty = 12, // the last card's final block holds no record
    NotFourthCard = 14,
    NotFifthCard = 15,
    NotSixthCard = 16,
    SeriesNotCollected = 20, // patrol: a first card of another series (ends without a word)
    Failed = 99,             // any other error: a date the calendar refuses, the database, the port
};

// The code for a card of the wrong sequence byte at this place of the set (2..6).
Code wrongCardCode(int card);

// The blocks of one card of the set that were not read: some, or the whole card.
struct UnreadBlocks
{
    int card = 0;   // its place in the set, from 1
    QByteArray uid; // its serial, four bytes; empty when the card was never on the encoder
    QList<int> blocks;
    bool wholeCard = false;

    bool operator==(const UnreadBlocks&) const = default;
};

// How long a data card that left the encoder in the middle of its reading, or the next card of the
// set, is awaited before the collection ends without the blocks not read.
constexpr int kDefaultCardReturnSeconds = 60;
// The installation's choice: key datacard_wait of section [sys] of sys.ini (seconds, 0 or more).
int cardReturnSeconds(const IniFile& sysIni);

// What the operator asked for while the collection waits for the next card.
enum class WaitRequest { KeepWaiting, Quit, ClearCard };

// One opening record as stored (a row of tmp_unlock_log, or unlock_log on the patrol screen).
struct OpeningRecord
{
    qint64 cardNo = 0;
    int roomId = 0;
    QString roomNo;
    int cardTypeId = 0;
    QString cardType;
    QDateTime unlockTime;
    QDateTime getTime;
    int issueLogId = 0;

    bool operator==(const OpeningRecord&) const = default;
};

// What clearing a data card did: the blocks it meant to clear and those whose write the encoder
// did not confirm (a sector whose authentication failed counts with all its blocks).
struct ClearResult
{
    int blocks = 0;
    int notCleared = 0;
    bool ok() const { return notCleared == 0; }
};

// The operator's side of a collection: the screens implement it with their widgets, the
// command line with the terminal.
class CollectionDesk
{
public:
    virtual ~CollectionDesk() = default;
    // The Yes/No question before card `card` (2, 3, ...); true for Yes.
    virtual bool confirmNextCard(int card, const QString& title, const QString& text) = 0;
    // The wait for card `card` begins (waiting) and ends; in between, waitRequest is asked before
    // every probe of the encoder (the event loop runs meanwhile).
    virtual void waitingForCard(int /*card*/, bool /*waiting*/) {}
    virtual WaitRequest waitRequest() { return WaitRequest::KeepWaiting; }
    // The card being read left the encoder (away) and came back or is no longer awaited. While it
    // is away waitRequest is asked before every probe; Quit ends the collection without the card.
    virtual void cardAway(int /*card*/, bool /*away*/) {}
    // A card other than the awaited one lies on the encoder: told once for each such card.
    virtual void otherCardLaid(int /*card*/, const QByteArray& /*uid*/) {}
    // True when the collection is to end at the next block, as if the card had left for good
    // (the command line when it is told to stop).
    virtual bool interrupted() { return false; }
    // A Clear Card asked for during the wait has run.
    virtual void clearedWhileWaiting(const ClearResult&) {}
    virtual void showStatus(const QString&) {}
    virtual void showProgress(int /*position*/, int /*maximum*/) {}
    // The room-number box: set from the lock's address, read when each record is stored.
    virtual QString roomBox() const = 0;
    virtual void setRoomBox(const QString& roomNo) = 0;
    // The lock-time pickers: set from the lock clock, read when each record is stored.
    virtual QDateTime lockTime() const = 0;
    virtual void setLockTime(const QDateTime& when) = 0;
    virtual void recordStored(const OpeningRecord&) {}
};

struct Request
{
    Screen screen = Screen::LockOpening;
    int cardReturnSeconds = kDefaultCardReturnSeconds;
};

struct Result
{
    Code code = Code::Completed;
    QString text;              // what the screen shows for the ending (empty for SeriesNotCollected)
    bool inMessageBox = false; // a message box; otherwise status panel 0
    QString detail;            // for Failed: what went wrong
    int series = -1;           // 0, 3 or 6 once the first card was read
    int cardsRead = 0;         // cards whose records were read
    int counted = 0;           // non-empty records met
    QList<OpeningRecord> stored;
    int alreadyStored = 0;       // records met that were stored before (same card, room, kind and time)
    QList<UnreadBlocks> notRead; // for RecordsNotRead: what was not read, card by card
    LockAddress address;
    bool addressRead = false;
    bool signatureMatches = false; // block 2 deciphered against the card's serial (not acted on)
};

// Gets the data cards of one lock, card after card. The port must be open; the encoder holds the
// factory keys for the card sector (PrepareEncoder).
//
// Nothing read is lost without a word: a block whose read fails is read again after the card is
// selected anew; a card that left the encoder is awaited (the same serial) for
// request.cardReturnSeconds and read on from the first block not read; what still was not read
// ends the collection with RecordsNotRead, naming the cards and blocks. The next card of the set is
// awaited as long: when the time has passed with no card on the encoder, it and the later cards
// are named as not read; a card lying there is checked as after Quit (a wrong card's code). A record already
// stored (the same card number, room, card kind and opening time) is not stored again.
Result Collect(TForm_Com& com, TDataM& data, CollectionDesk& desk, const Request& request);

// Writes 16 bytes 0xFF into every data block of sectors 1-10, 12-31 and 32-39 of the card on the
// encoder; sector 0, sector 11 and the trailers keep their contents, so a cleared card keeps its
// place in its set. progress (may be empty) follows block by block.
ClearResult ClearCard(TForm_Com& com, const std::function<void(int position, int maximum)>& progress = {});

// The factory Key A and Key B for the card sector, as the screens load them on opening; and
// back to the factory Key A and the card Key B on closing. Pauses 50 ms after each.
void PrepareEncoder(TForm_Com& com);
void RestoreEncoder(TForm_Com& com);

// The table a screen stores into, emptied when the screen closes: tmp_unlock_log, or unlock_log
// on the patrol screen.
void EmptyCollectedTable(TDataM& data, Screen screen);

} // namespace DataCards
