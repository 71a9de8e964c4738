/*
 * Each table gives the except entry for result codes 0 to 11. An entry of 0 lets the issue go on,
 * and N marks a code the table does not name, which the probe turns into the fixed text.
 */
#include "specialcards/SpecialExceptTables.h"

#include "config/TextIds.h"

namespace {
constexpr int N = ExceptTable::kNotNamed;
} // namespace

namespace SpecialExceptTables {
using namespace Except;

// Result code:                        0  1       2                    3           4
//                                     5                   6                 7  8  9  10 11
const ExceptTable kNewCardProbe{{CardHoldsValidData, NoCard, CardOfAnotherSystem, KeyRefused,
                                 EncoderNotAnswering, CardNotOfThisHotel, CheckDataDiffers, 0,
                                 DamagedCardImage, N, N, N},
                                N};
// Unlike the new-card probe, codes 7 to 11 go on here. In both probes code 0, a card read with
// valid data, is refused because such a card is not blank.
const ExceptTable kSettingProbe{{CardHoldsValidData, NoCard, CardOfAnotherSystem, KeyRefused,
                                 EncoderNotAnswering, CardNotOfThisHotel, CheckDataDiffers, 0, 0, 0, 0, 0},
                                0};
// In the write tables code 0 is success, and 11 reports a read-back that differs.
const ExceptTable kVerifiedWrite{{0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering,
                                  CardNotOfThisHotel, CardWriteFailed, N, N, N, N, ReadBackDiffers},
                                 CardWriteFailed};
const ExceptTable kGuideWrite{{0, NoCard, CardOfAnotherSystem, KeyRefused, EncoderNotAnswering,
                               CardNotOfThisHotel, GuideCardWriteFailed, GuideCardWriteFailed,
                               GuideCardWriteFailed, GuideCardWriteFailed, GuideCardWriteFailed,
                               GuideCardWriteFailed},
                              GuideCardWriteFailed};

} // namespace SpecialExceptTables
