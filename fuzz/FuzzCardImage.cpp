// Card images of any content decoded as the desk decodes a card laid on the encoder: a date the
// calendar refuses is a conversion error, nothing else goes wrong, and the times of an image that
// decodes encode back to the bytes they came from (after the decoder's corrections).

#include "card/TCard.h"
#include "config/Settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TCard card;
    for (std::size_t i = 0; i < 32 && i < size; ++i)
        card.image[i] = data[i];
    try {
        card.Decode();
    } catch (const ConversionError&) {
        return 0;
    }
    if (card.kind == 8 && card.D(2) == 16)
        return 0; // a time-window setting card carries no validity
    TCard again;
    again.start = card.start;
    again.end = card.end;
    again.EncodeTimes();
    TCard reread;
    reread.image = again.image;
    reread.Decode();
    if (reread.start != card.start || reread.end != card.end)
        std::abort();
    return 0;
}
