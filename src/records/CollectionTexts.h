#pragma once

// The texts of the collection screens. The lock-opening screen takes its texts from the text
// tables; the access-control and patrol screens carry their own, in Chinese, as they always have.

#include "records/DataCardCollection.h"

#include <QString>

namespace DataCards {

// Where a count of records is shown while a card is read: the wording differs by the part of the
// card (four-block sectors of the first card, of later cards, sixteen-block sectors, the final
// block), and it is kept as the screens have always shown it.
enum class CountAt { FirstCardSmallSector, LaterCardSmallSector, LargeSector, FinalBlock };

// The ending's text and whether it goes into a message box (otherwise status panel 0).
QString endingText(Screen screen, Code code, int count);
bool endsInMessageBox(Code code);

QString questionTitle(Screen screen);
// The question before card `card` (2..6).
QString questionText(Screen screen, int card);
// Status panel 0 when card `card` (2..6) of the series is taken.
QString cardTakenText(Screen screen, int series, int card);
QString countText(Screen screen, CountAt where, int count);

QString clearingText(Screen screen);
// "OK" when every block was cleared; otherwise how many were not.
QString clearedText(Screen screen, const ClearResult& result);

// A collection that left blocks unread: each card with the blocks not read (runs of blocks as
// "from-to"), then the count of records read.
QString notReadText(const QList<UnreadBlocks>& notRead, int count);
QString blockRanges(const QList<int>& blocks);
// The card being read left the encoder.
QString cardAwayText(int card);
// A card other than data card `card` lies on the encoder.
QString otherCardText(int card, const QByteArray& uid);
// Why a card is refused as a data card.
QString notADataCardText();

QString nothingToPrintText(Screen screen);
QString printFailedText(Screen screen);

} // namespace DataCards
