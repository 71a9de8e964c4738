#pragma once

#include "specialcards/SpecialIssue.h"

#include <QDateTime>
#include <QString>

class CardOps;
class TDataM;

// Issuing a guide card: a card of its own kind 242 (first byte F2) that carries its validity
// and, in byte 2, the last byte of its own serial number.
namespace GuideCard {

constexpr int kKind = 242;

struct Request
{
    QString holderName;
    QString holderId;
    QString remark;
    QDateTime checkout; // the end of its validity; it starts two hours before now
};

using Result = SpecialIssue::Result;

// Opens the encoder port when it is closed and closes it at the end, whatever happened.
Result Issue(CardOps& cards, TDataM& data, const Request& request);

// The name of the kind: the card-type table's entry 16.
QString KindName();

} // namespace GuideCard
