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

QString nothingToPrintText(Screen screen);
QString printFailedText(Screen screen);

} // namespace DataCards
