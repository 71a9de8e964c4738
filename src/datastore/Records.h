#pragma once

#include "card/TCard.h"

#include <QDateTime>
#include <QString>

// Rows of the data store as the operations use them. Times are wall-clock readings.

// A row of table room.
struct Room
{
    QString number; // room_no
    quint8 building = 0;
    quint8 floor = 0;
    quint8 index = 0; // room_no_id
    int cardCount = 0;
    QString status;
    QString typeCode;
    QString remark;

    RoomAddress address() const { return {building, floor, index, cardCount}; }
};

// A row of table issue_card_log: one card written, identified by its serial and image.
struct IssueRecord
{
    int id = 0;
    qint64 serial = 0; // card_hard_no, stored as decimal text
    QString imageHex;  // card_date_hex, 64 upper-case hexadecimal digits
    QDateTime publishTime;
    QString publishOperator;
    QString status; // card_status_code
    QDateTime checkin;
    QDateTime checkout;
    QString holderName; // own_name
    QString holderId;   // own_id
    QString remark;
    int cardType = 0;
    QString cardTypeName;
    QString roomNo;
    bool lostCard = false; // yn_loss
    QDateTime cancelTime;
    QString cancelOperator;
};

// A stay already recorded for a room (check-in to check-out of an active guest card).
struct Stay
{
    QDateTime checkin;
    QDateTime checkout;
};

// The widths of the text columns that a desk fills from typed text (characters); a longer text
// cannot be stored.
namespace ColumnWidth {
constexpr int kHolderName = 20; // issue_card_log.own_name
constexpr int kHolderId = 50;   // issue_card_log.own_id
constexpr int kRemark = 250;    // issue_card_log.remark
constexpr int kRoomNo = 50;     // room.room_no, issue_card_log.room_no
constexpr int kOperatorName = 50;
} // namespace ColumnWidth
