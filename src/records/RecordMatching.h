#pragma once

#include "datastore/OpeningRecordStore.h"

#include <QDateTime>
#include <QList>

class TDataM;

namespace DataCards {

// The issue record an opening record belongs to, among the issue rows of its card: the one row
// when there is one; among several, the last whose stay strictly contains the opening time
// (a time equal to a check-in or check-out belongs to neither); 0 when none does.
int pickIssueRow(const QList<OpeningRecordStore::IssueStay>& stays, const QDateTime& opened);

// The issue rows of the card (kind, serial; a guest card, kind 0, also of the room given) and the
// pick among them.
int matchIssueRecord(TDataM& data, int cardType, qint64 cardNo, const QString& roomNo,
                     const QDateTime& opened);

} // namespace DataCards
