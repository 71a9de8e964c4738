/*
 * Builds the status, question and message texts of the data-card collection screens from the
 * configured text tables. endingText() chooses between a counted summary, a fixed text from
 * kEndingTexts, or a wrong-card text naming the card's place. notReadText() lists each card's
 * unread blocks as runs. The lock-opening screen gets its own wording through lockWording().
 */
#include "records/CollectionTexts.h"

#include "config/Settings.h"
#include "config/TextIds.h"

namespace DataCards {

namespace {

const TextTables& T()
{
    return cfg::texts();
}

// The lock-opening screen words its summary, questions and progress its own way; the access-control
// and patrol screens share theirs.
bool lockWording(Screen screen)
{
    return screen == Screen::LockOpening;
}

QString recordCount(int count, const char* end)
{
    // Example: count 12 with end "!" gives the RecordCount label followed by ":12!".
    return T().label(RecordText::RecordCount) + u':' + QString::number(count) + QLatin1String(end);
}

// The text of an ending with a text of its own (the wrong-card endings name the card's place).
struct EndingTexts
{
    Code code;
    int stateEntry;
};
// Searched in order, and the first matching code gives the text; HeaderUnreadable and NotADataCard
// share one text.
constexpr EndingTexts kEndingTexts[] = {
    {Code::NoCard, RecordText::NoDataCard},
    {Code::CardNotIdentified, RecordText::CardNotIdentified},
    {Code::KeyRefused, RecordText::KeyRefused},
    {Code::NotFirstCard, RecordText::NotFirstCard},
    {Code::NotSecondCard, RecordText::NotSecondCard},
    {Code::Stopped, RecordText::StoppedByOperator},
    {Code::NotThirdCard, RecordText::NotThirdCard},
    {Code::HeaderUnreadable, RecordText::CardUnreadable},
    {Code::NotADataCard, RecordText::CardUnreadable},
    {Code::Failed, RecordText::GetDataError},
};

// The place in its set of the card that a wrong-card ending names (1..6), or 0.
int wrongCard(Code code)
{
    // Tries places 1 to 6 through wrongCardCode, so a code that is no wrong-card ending gives 0.
    for (int card = 1; card <= 6; ++card)
        if (wrongCardCode(card) == code)
            return card;
    return 0;
}

QString countedText(Screen screen, Code code, int count)
{
    // On the lock-opening screen, completion gives the Completed text and then the count, while
    // FinalBlockEmpty gives the count alone. Other screens fill the count into RetrievalCompleted
    // or CardsReadCount.
    if (code == Code::Completed)
        return lockWording(screen) ? T().state(RecordText::Completed) + recordCount(count, "!")
                                   : T().state(RecordText::RetrievalCompleted).arg(count);
    return lockWording(screen) ? recordCount(count, "!") : T().state(RecordText::CardsReadCount).arg(count);
}

} // namespace

QString endingText(Screen screen, Code code, int count)
{
    switch (code) {
    case Code::Completed:
    case Code::FinalBlockEmpty:
        return countedText(screen, code, count);
    case Code::SeriesNotCollected:
    case Code::RecordsNotRead: // named block by block: notReadText
        // SeriesNotCollected also gets empty text.
        return QString();
    default:
        break;
    }
    for (const EndingTexts& t : kEndingTexts)
        if (t.code == code)
            return T().state(t.stateEntry);
    // NotFirstCard to NotThirdCard have table entries, so this serves the later places:
    // NotFifthCard fills 5 into NotThatCard.
    if (const int card = wrongCard(code))
        return T().state(RecordText::NotThatCard).arg(card);
    return QString();
}

// Only completion, an operator stop, an empty final block and an uncollected series go to status
// panel 0.
bool endsInMessageBox(Code code)
{
    switch (code) {
    case Code::Completed:
    case Code::Stopped:
    case Code::FinalBlockEmpty:
    case Code::SeriesNotCollected:
        return false;
    default:
        return true;
    }
}

QString questionTitle()
{
    return T().label(RecordText::QuestionTitle);
}

QString questionText(Screen screen, int card)
{
    // On the lock-opening screen, card 2 gets AskSecondCard and card 3 gets AskThirdCard.
    // Otherwise AskNextCard receives the previous and the asked card, so card 4 gives 3 and 4.
    if (lockWording(screen) && card <= 3)
        return T().state(card == 2 ? RecordText::AskSecondCard : RecordText::AskThirdCard);
    return T().state(RecordText::AskNextCard).arg(card - 1).arg(card);
}

QString cardTakenText(Screen screen, int series, int card)
{
    if (lockWording(screen))
        return T().state(RecordText::ReadingNextCard);
    const QString text = T().state(RecordText::ReadingCard).arg(card);
    // A full stop follows card 6, and also card 3 on the patrol screen or in series 0.
    const bool withStop = card == 6 || (card == 3 && (screen == Screen::Patrol || series == 0));
    return withStop ? text + u'.' : text;
}

QString countText(int count)
{
    return recordCount(count, ".");
}

QString clearingText()
{
    return T().button(RecordText::ClearCard);
}

QString clearedText(const ClearResult& result)
{
    if (result.ok())
        return T().state(RecordText::CardCleared);
    // The count of blocks left uncleared is appended directly after the text.
    return T().state(RecordText::BlocksNotCleared) + QString::number(result.notCleared);
}

QString blockRanges(const QList<int>& blocks)
{
    QStringList runs;
    // Groups ascending consecutive numbers in the given order: [4,5,6,8,10,11] gives "4-6, 8,
    // 10-11". A repeat or a descent starts a new run, and an empty list gives empty text.
    for (qsizetype i = 0; i < blocks.size();) {
        qsizetype j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1)
            ++j;
        runs.append(j == i ? QString::number(blocks[i])
                           : QString::number(blocks[i]) + u'-' + QString::number(blocks[j]));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

QString notReadText(const QList<UnreadBlocks>& notRead, int count)
{
    QStringList parts;
    for (const UnreadBlocks& u : notRead) {
        // A whole card is named by its place alone; otherwise the place, the serial in upper-case
        // hex and the block runs fill BlocksNotRead.
        if (u.wholeCard)
            parts.append(T().state(RecordText::CardNotRead).arg(u.card));
        else
            parts.append(T().state(RecordText::BlocksNotRead)
                             .arg(u.card)
                             .arg(QString::fromLatin1(u.uid.toHex().toUpper()), blockRanges(u.blocks)));
    }
    // The record count always closes the text, even when no card is listed.
    parts.append(recordCount(count, "."));
    return parts.join(u' ');
}

QString cardAwayText(int card)
{
    return T().state(RecordText::PutCardBack).arg(card);
}

QString otherCardText(int card, const QByteArray& uid)
{
    // The serial fills the lowest placeholder and the card's place the next.
    return T().state(RecordText::OtherCardLaid).arg(QString::fromLatin1(uid.toHex().toUpper())).arg(card);
}

QString notADataCardText()
{
    return T().state(RecordText::NotADataCard);
}

QString nothingToPrintText()
{
    return T().state(RecordText::NothingToPrint);
}

QString printFailedText()
{
    return T().state(RecordText::PrintFailed);
}

} // namespace DataCards
