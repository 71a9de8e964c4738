/*
 * Links an opening record to the issue row of the card that made it. The store supplies the card's
 * issue stays, and pickIssueRow chooses among them by the opening time.
 */
#include "records/RecordMatching.h"

namespace DataCards {

int pickIssueRow(const QList<OpeningRecordStore::IssueStay>& stays, const QDateTime& opened)
{
    if (stays.size() == 1)
        return stays.front().id;
    int id = 0;
    for (const auto& stay : stays)
        if (stay.checkin < opened && stay.checkout > opened)
            id = stay.id;
    return id;
}

int matchIssueRecord(TDataM& data, int cardType, qint64 cardNo, const QString& roomNo,
                     const QDateTime& opened)
{
    const std::optional<QString> room = cardType == 0 ? std::optional<QString>(roomNo) : std::nullopt;
    return pickIssueRow(OpeningRecordStore::IssueStaysOfCard(data, cardType, cardNo, room), opened);
}

} // namespace DataCards
