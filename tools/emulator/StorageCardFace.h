#pragma once

#include "EncoderEngine.h"
#include "MifareClassic.h"

#include <QByteArray>
#include <array>
#include <optional>

// The card in the engine's field as a PC/SC contactless reader presents it: an ATR for a
// contactless storage card and the storage-card commands. APDUs answer with data and a
// status word (90 00 done, 63 00 refused by the card or the reader).
//
//   card serial      FF CA 00 00 00|04                           -> UID + 90 00
//   load a key       FF 82 00 slot 06 k1..k6                     -> 90 00 | 63 00
//   authenticate     FF 86 00 00 05 01 00 block 60|61 slot       -> 90 00 | 63 00
//   read a block     FF B0 00 block 10                           -> 16 bytes + 90 00 | 63 00
//   write a block    FF D6 00 block 10 d1..d16                   -> 90 00 | 63 00
//
// Malformed commands answer 67 00 (wrong length), 6A 81 (unsupported parameters), 6D 00
// (unknown instruction) or 6E 00 (class other than FF).
//
// Keys go into the reader's volatile slots 0-31 (they survive cards, not the program). An
// authentication names a block; the card sector holding it is authenticated with the key in
// the slot. Before every authentication the reader wakes and selects the card again, so a
// card halted by a failed authentication answers the next one. Reads and writes reach only
// the sector authenticated last: any other block, or no authentication, answers 63 00. A
// failed authentication, or an access the card's conditions refuse, answers 63 00; the first
// halts the card (its session is gone), the second does not.
//
// Every APDU counts as one of the engine's frames and is struck by the fault armed for it.
class StorageCardFace
{
public:
    static constexpr int kKeySlots = 32;
    static constexpr quint8 kGarbageByte = EncoderEngine::kGarbageByte;

    explicit StorageCardFace(EncoderEngine& engine) : m_engine(engine) {}

    // The ATR a PC/SC reader builds for a Mifare Classic 1K or 4K storage card.
    static QByteArray atrFor(MifareClassic::Kind kind);
    // The card's ATR, or nothing when the field is empty.
    QByteArray atr() const;

    // Power on and reset select the card afresh; power off loses its session.
    void powerOn();
    void powerOff();

    // An APDU with what the armed fault makes of its answer: the response to send (nothing
    // for a drop, a lone garbage byte, or the status word a status fault puts in), how late,
    // and the fault, for the ones whose effect is on the connection (split, pull-after).
    struct Answer
    {
        QByteArray response;
        int delayMs = 0;
        EncoderEngine::Fault fault;
    };
    Answer transmit(const QByteArray& apdu);

    // The same, without counting a frame or any fault.
    QByteArray execute(const QByteArray& apdu);

private:
    QByteArray cardSerial(const QByteArray& apdu) const;
    QByteArray loadKey(const QByteArray& apdu);
    QByteArray authenticate(const QByteArray& apdu);
    QByteArray readBlock(const QByteArray& apdu);
    QByteArray writeBlock(const QByteArray& apdu);
    // The answer refusing a read or write of size bytes: wrong length or parameters, or a
    // block outside the sector authenticated last; nothing when the card may be asked.
    QByteArray refusalOfBlockAccess(const QByteArray& apdu, qsizetype size) const;
    bool touchesCard(const QByteArray& apdu) const;

    EncoderEngine& m_engine;
    std::array<std::optional<MifareClassic::Key>, kKeySlots> m_keySlots{};
    bool m_powered = false;
};
