/*
 * Maps the result code of each card step to the except entry the operator reads, one table per
 * desk action. The call operator looks the code up, and falls back to the table's `otherwise` for
 * codes outside 0..11 and for unnamed entries. The check-in, guest-read, cancel, write, staff and
 * clock operations each pick the table they need.
 */
#include "frontdesk/ExceptTables.h"

#include "config/TextIds.h"

namespace {
constexpr int N = ExceptTable::kNotNamed;
} // namespace

int ExceptTable::operator()(CardResult result) const
{
    // Example: kCardWrite at result 6 finds kNotNamed, so it returns CardWriteFailed.
    const int c = code(result);
    if (c < 0 || c >= static_cast<int>(entries.size()))
        return otherwise;
    return entries[static_cast<size_t>(c)] == kNotNamed ? otherwise : entries[static_cast<size_t>(c)];
}

namespace ExceptTables {
using namespace Except;

// Result code:                        0  1       2                    3                   4
//                                     5                   6                 7          8  9  10 11
// A card of this installation whose image is damaged (8) is written again like a blank one.
const ExceptTable kCheckinProbe{{0, NoCard, CardOfAnotherSystem, CardNotOfThisHotel, EncoderNotAnswering,
                                 CardNotOfThisHotel, CheckDataDiffers, 0, 0, N, N, N},
                                CheckDataDiffers};
// Differs from kCheckinProbe only at result 4, which reads as no card here.
const ExceptTable kCheckinProbeOnScreen{{0, NoCard, CardOfAnotherSystem, CardNotOfThisHotel, NoCard,
                                         CardNotOfThisHotel, CheckDataDiffers, 0, 0, N, N, N},
                                        CheckDataDiffers};
// Result 11 maps to ReadBackDiffers; results 7..10 fall back to CardWriteFailed.
const ExceptTable kCheckinWrite{{0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering,
                                 CardNotOfThisHotel, CardWriteFailed, N, N, N, N, ReadBackDiffers},
                                CardWriteFailed};
// A card whose Key B is refused was not read: there is no image to decode (3 -> 57).
const ExceptTable kGuestRead{{0, NoCard, CardOfAnotherSystem, CardNotOfThisHotel, EncoderNotAnswering,
                              CardNotOfThisHotel, 0, BlankCard, DamagedCardImage, N, N, N},
                             CheckDataDiffers};
// Unlike kGuestRead, result 6 is refused here with CheckDataDiffers.
const ExceptTable kConsoleCancelRead{{0, NoCard, CardOfAnotherSystem, CardNotOfThisHotel, EncoderNotAnswering,
                                      CardNotOfThisHotel, CheckDataDiffers, BlankCard, DamagedCardImage, N, N,
                                      N},
                                     CheckDataDiffers};
// Result 11: the card was not erased, so its record must stay active.
const ExceptTable kVerifiedErase{{0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering,
                                  CardNotOfThisHotel, N, N, N, N, N, ReadBackDiffers},
                                 CardWriteFailed};
// Results 6..11 are all unnamed, so each gives CardWriteFailed.
const ExceptTable kCardWrite{
    {0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering, CardNotOfThisHotel, N, N, N, N, N, N},
    CardWriteFailed};
// Results 3 and 6 pass as 0 here, and result 4 reads as EncoderNotReady.
const ExceptTable kStaffRead{{0, NoCard, CardOfAnotherSystem, 0, EncoderNotReady, CardNotOfThisHotel, 0,
                              BlankCard, DamagedCardImage, N, N, N},
                             CheckDataDiffers};
// Same entries and fallback as kGuestRead.
const ExceptTable kClockRead{{0, NoCard, CardOfAnotherSystem, CardNotOfThisHotel, EncoderNotAnswering,
                              CardNotOfThisHotel, 0, BlankCard, DamagedCardImage, N, N, N},
                             CheckDataDiffers};
// Result 6 is named CardWriteFailed explicitly; 7..11 reach the same entry through the fallback.
const ExceptTable kClockWrite{{0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering,
                               CardNotOfThisHotel, CardWriteFailed, N, N, N, N, N},
                              CardWriteFailed};

} // namespace ExceptTables
