#pragma once

// The statements of the opening records: matching a lock's record with the card-issue history,
// the lists the collection screens print, and the PDA screen's view of unlock_log. Every value
// is bound. Statements that fail throw DatabaseError.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class DataSet;
class TDataM;

namespace OpeningRecordStore {

// An issue_card_log row as the matching needs it.
struct IssueStay
{
    int id = 0;
    QDateTime checkin;
    QDateTime checkout;
};

// The issue rows of a card: its kind and serial, and for a guest card (kind 0) also the room, in
// the order they were written.
QList<IssueStay> IssueStaysOfCard(TDataM& data, int cardType, qint64 cardNo,
                                  const std::optional<QString>& roomNo);

// The patrol screen's table, emptied when it closes.
void EmptyUnlockLog(TDataM& data);
// The lists the collection screens print: Q_tmp_log by kind and time, Q_xgk by time.
void OpenTmpLogForPrint(TDataM& data);
void OpenPatrolLogForPrint(TDataM& data);

// What the PDA screen shows of unlock_log: every row, the rows of one room, or the rows opened
// within a period (both ends included); always by kind, then opening time.
struct UnlockLogView
{
    enum class Kind { All, Room, Period };
    Kind kind = Kind::All;
    QString roomNo;
    QDateTime start;
    QDateTime end;
};

// One row of unlock_log written by the PDA import.
struct PdaRow
{
    qint64 cardNo = 0;
    QString roomNo;
    int cardTypeId = 0;
    QString cardType;
    QDateTime unlockTime;
    QDateTime getTime;
};

// Deletes the rows the view shows; the number deleted.
int DeleteShownRows(TDataM& data, const UnlockLogView& view);
// True when unlock_log already holds a row with this card number, room, kind and opening time.
bool HasUnlockRow(TDataM& data, const PdaRow& row);
void InsertPdaRow(TDataM& data, const PdaRow& row);
// Opens the set (on the data module's connection) on the rows of the view.
void OpenView(TDataM& data, DataSet& set, const UnlockLogView& view);

} // namespace OpeningRecordStore
