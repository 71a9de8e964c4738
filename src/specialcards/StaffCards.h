#pragma once

#include "card/SiteCode.h"
#include "specialcards/SpecialIssue.h"

#include <QDateTime>
#include <QString>
#include <optional>

class CardOps;
class TDataM;

// Issuing a staff or function card: stop (1), checkout (2), floor (3), cleaning (4), building
// (5), control (6), emergency (7), closed (9), time (10), long-opening (11), authorization (12),
// alarm (13) and gate (14) cards. In this order: the typed building and floor numbers, the
// kind, the operator's rights, the probe (only a blank card of this installation is written),
// the card record, the verified write, the records.
namespace StaffCards {

enum class Authorization { Authorize, Clear, Update };
enum class AlarmVariant { Foreman, DoNotDisturb };

struct Request
{
    int kind = 0; // 0: no kind chosen
    QString holderName;
    QString holderId;
    QString remark;
    // The validity from the time fields; the check-in is replaced by the kind's rule.
    QDateTime checkin;
    QDateTime checkout;
    bool lostCard = false;
    QDateTime timeToSet; // time card
    // Building and floor numbers as typed: the building card's building, the floor card's
    // building and floor, the gate card's building and first and last floor.
    QString building;
    QString floor;
    QString lastFloor;
    std::optional<int> workArea; // cleaning card: workarea_id of the chosen work area
    Authorization authorization = Authorization::Authorize;
    AlarmVariant alarm = AlarmVariant::Foreman;
    // Where a new site code's bytes come from ("Update Authorization"); the system's random
    // source when empty.
    SiteCode::RandomByte randomByte;
};

struct Result : SpecialIssue::Result
{
    // "Update Authorization" has replaced the installation's site code (sys.ini and the running
    // program): whatever became of the card, the program ends after this issue.
    bool siteCodeChanged = false;
    SiteCode::Code newSiteCode{};
};

Result Issue(CardOps& cards, TDataM& data, const Request& request);

// The right code of a kind, or nullptr for a kind this issue does not write.
const char* RightOf(int kind);
// The time card's check-out: 1 January of the year 2000 + the ISO weekday of the time to set
// (Monday 1 ... Sunday 7), at 00:00; the locks read the weekday from it.
QDateTime TimeCardCheckout(const QDateTime& timeToSet);
// The room number the record carries: the building card's building, the floor card's
// "building-floor", the gate card's "building--first-last"; empty for every other kind.
QString LoggedRoomNo(const Request& request);
// The name the record carries: the alarm card's variant ("Foreman ", "No Disturb "), else the
// kind's card_name.
QString RecordedKindName(int kind, AlarmVariant alarm);
// A typed building or floor number: digits only, none when empty or not a number.
std::optional<int> TypedNumber(const QString& text);

} // namespace StaffCards
