#pragma once

#include "card/CardResult.h"

#include <array>

// What the operator reads for each result code of a card operation: the "except" entry the
// desk shows. Each desk action has its own table; they are data here, in one place.
struct ExceptTable
{
    static constexpr int kNotNamed = -1;
    // By result code 0..11: 0 means the code is no failure for this operation, kNotNamed that
    // the table does not name it (then `otherwise`, so a failed step never passes for success).
    std::array<int, 12> entries;
    int otherwise;

    int operator()(CardResult result) const;
};

namespace ExceptTables {

// The check-in's probe of the card on the encoder. Result 0 (a card holding this installation's
// data) is judged by the check-in itself: refused with 55 unless overwriting is allowed.
extern const ExceptTable kCheckinProbe;
// The same probe on the issue screen, where an unanswered encoder reads as "no card".
extern const ExceptTable kCheckinProbeOnScreen;
// The check-in's verified write.
extern const ExceptTable kCheckinWrite;
// Reading a guest card (the reading screen and the console's read).
extern const ExceptTable kGuestRead;
// The console's cancel: its read of the card, then its verified erase.
extern const ExceptTable kConsoleCancelRead;
extern const ExceptTable kVerifiedErase;
// Writes of the reading screens: erase, room change, stay change, staff-card reset.
extern const ExceptTable kCardWrite;
// The staff-card screen's read: results 3 and 6 show the serial only.
extern const ExceptTable kStaffRead;
// The clock card's read and write.
extern const ExceptTable kClockRead;
extern const ExceptTable kClockWrite;

} // namespace ExceptTables
