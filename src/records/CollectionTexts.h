#pragma once

// The texts of the collection screens, from the text tables. The lock-opening screen words its
// summary, questions and progress its own way; the access-control and patrol screens share theirs.

#include "records/DataCardCollection.h"

#include <QString>

namespace DataCards {

// The ending's text and whether it goes into a message box (otherwise status panel 0).
QString endingText(Screen screen, Code code, int count);
bool endsInMessageBox(Code code);

QString questionTitle();
// The question before card `card` (2..6).
QString questionText(Screen screen, int card);
// Status panel 0 when card `card` (2..6) of the series is taken.
QString cardTakenText(Screen screen, int series, int card);
// The count of records met so far, while the cards are read.
QString countText(int count);

QString clearingText();
// "OK" when every block was cleared; otherwise how many were not.
QString clearedText(const ClearResult& result);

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

QString nothingToPrintText();
QString printFailedText();

} // namespace DataCards
