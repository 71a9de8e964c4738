/*
 * Wraps one card write in an issue-journal entry. run() opens the entry, sends the write through
 * the caller's callback, and when the result is not Done uses the count of changing frames and a
 * read-back to decide whether the entry closes as failed or stays open. close() marks the entry
 * done once the record is stored.
 */
#include "frontdesk/JournaledWrite.h"

#include "card/CardOps.h"
#include "card/TCard.h"
#include "datastore/TDataM.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcJournaledWrite, "tolvane.journal", QtInfoMsg)

JournaledWrite::JournaledWrite(CardOps& cards, TDataM& data, const QString& workstation)
    : m_cards(cards), m_journal(data.Conn), m_workstation(workstation)
{}

CardResult JournaledWrite::run(const Target& target, TCard& card, const std::function<CardResult()>& write)
{
    m_entry = m_journal.begin(target.record, m_workstation, target.operation, target.imageBefore);
    m_open = true;
    // Zeroed before the write, so that changingFramesSent() afterwards counts only the frames this
    // write sent.
    m_cards.resetChangingFrames();
    const CardResult result = write();
    if (result == CardResult::Done)
        return result;
    if (m_cards.changingFramesSent() == 0) {
        // Nothing that changes a card was sent: the card is as it was.
        m_journal.finish(m_entry, IssueJournal::State::Failed);
        m_open = false;
        return result;
    }
    QString found;
    switch (m_cards.ReadBackAfterDoubt(card, target.serial, target.trailerMode, &found)) {
    case CardOps::Holding::Intended:
        qCInfo(lcJournaledWrite) << "Card" << target.serial << "read back after result" << code(result)
                                 << ": it holds the image written";
        return CardResult::Done;
    case CardOps::Holding::Other:
        // Only a card back at its prior image proves the write failed; any other content keeps the
        // entry open.
        if (found == target.imageBefore) {
            m_journal.finish(m_entry, IssueJournal::State::Failed);
            m_open = false;
        }
        break;
    case CardOps::Holding::Unknown:
        break;
    }
    if (m_open)
        qCWarning(lcJournaledWrite) << "Card" << target.serial
                                    << "may hold part or all of the image: journal entry" << m_entry
                                    << "stays open";
    return result;
}

void JournaledWrite::close()
{
    if (m_open)
        m_journal.finish(m_entry, IssueJournal::State::Done);
    m_open = false;
}
