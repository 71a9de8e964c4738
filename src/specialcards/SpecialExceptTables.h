#pragma once

#include "frontdesk/ExceptTables.h"

// What the operator reads for each result code of the special cards' card operations.
namespace SpecialExceptTables {

// The probe before a staff, function or power-switch card: only a blank card of this
// installation goes on; a card holding this installation's data is refused with 55. A code the
// table does not name is no blank card either (the fixed message "不是新卡!").
extern const ExceptTable kNewCardProbe;
// The probe before a setting card or a guide card: a blank card and every code the table does
// not name go on.
extern const ExceptTable kSettingProbe;
// The verified write of staff, function, setting and power-switch cards.
extern const ExceptTable kVerifiedWrite;
// The guide card's write, which is not read back: 7 and above read as a failed write (64).
extern const ExceptTable kGuideWrite;

} // namespace SpecialExceptTables
