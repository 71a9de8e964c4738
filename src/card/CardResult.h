#pragma once

#include <QObject>

// Result codes of the card operations: one byte, shared by every operation.
namespace CardCodes {
Q_NAMESPACE

enum class Result : int {
    Done = 0,             // reads: a card of this installation with a valid image
    NoCard = 1,           // no card, or the encoder did not answer a step
    ForeignSignature = 2, // reads: the signature does not match the card's serial
    KeyBRefused = 3,      // authentication with the card Key B refused
    PortOrException = 4,  // the port is not open, a step was not answered, or an exception
    SiteByte30 = 5,       // reads: identification byte or image byte 30 differs
    SiteByte31 = 6,       // reads: image byte 31 differs
    Blank = 7,            // reads: the card is blank (image byte 1 = 0xFF)
    // reads: the card is this installation's (signature, sector keys) but its image fails its
    // checks (site bytes, check byte): a write that stopped half way, or bytes altered
    DamagedImage = 8,
    ReadBackDiffers = 11, // writes: the data read back differs from the data written
};
Q_ENUM_NS(Result)

} // namespace CardCodes

using CardResult = CardCodes::Result;

constexpr int code(CardResult r)
{
    return static_cast<int>(r);
}
