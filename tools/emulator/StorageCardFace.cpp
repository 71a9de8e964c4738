/*
 * Turns PC/SC storage-card APDUs into calls on the engine's MifareClassic card and builds their
 * answers. transmit wraps execute: it takes the fault armed for this frame, runs the command, logs
 * the true answer, then replaces or delays that answer as the fault demands. execute checks the
 * header and dispatches on the instruction byte. loadKey fills the slots that authenticate later
 * uses, and readBlock and writeBlock pass refusalOfBlockAccess before reaching the card.
 * m_powered, set by powerOn and cleared by powerOff, gates every command that needs the card.
 */
#include "StorageCardFace.h"

#include <algorithm>

namespace {

constexpr quint8 kClass = 0xFF;
constexpr quint8 kGetData = 0xCA;
constexpr quint8 kLoadKey = 0x82;
constexpr quint8 kGeneralAuthenticate = 0x86;
constexpr quint8 kReadBinary = 0xB0;
constexpr quint8 kUpdateBinary = 0xD6;
constexpr int kHeader = 5; // CLA INS P1 P2 and Lc or Le

QByteArray statusWord(quint8 sw1, quint8 sw2)
{
    QByteArray word(2, '\0');
    word[0] = static_cast<char>(sw1);
    word[1] = static_cast<char>(sw2);
    return word;
}

QByteArray done(const QByteArray& data = {})
{
    return data + statusWord(0x90, 0x00);
}

QByteArray refused()
{
    return statusWord(0x63, 0x00);
}

QByteArray wrongLength()
{
    return statusWord(0x67, 0x00);
}

QByteArray wrongParameters()
{
    return statusWord(0x6A, 0x81);
}

// Reads the byte as unsigned, so 0xFF compares equal to kClass instead of as a negative char;
// callers must have checked that index is in range.
quint8 at(const QByteArray& bytes, int index)
{
    return static_cast<quint8>(bytes[index]);
}

} // namespace

QByteArray StorageCardFace::atrFor(MifareClassic::Kind kind)
{
    // 3B 8F 80 01 80 4F: 15 historical bytes, T=1 announced; then the initial access data
    // A0 00 00 03 06 (the registered application provider), standard 03 (ISO 14443 A part 3),
    // the card name (00 01 Mifare Classic 1K, 00 02 4K) and four reserved bytes, and TCK.
    QByteArray atr = QByteArray::fromHex("3B8F8001804F0CA00000030603000000000000");
    // Bytes 13-14 hold the card name, so index 14 is its low byte. The string is 19 bytes; the 15
    // historical bytes run from index 4 to 18.
    atr[14] = static_cast<char>(kind == MifareClassic::Kind::Classic1K ? 0x01 : 0x02);
    // TCK is the XOR of every byte from T0 (index 1) on, leaving out TS, so the finished ATR XORs
    // to zero from index 1.
    quint8 check = 0;
    for (qsizetype i = 1; i < atr.size(); ++i)
        check ^= at(atr, static_cast<int>(i));
    atr.append(static_cast<char>(check));
    return atr;
}

QByteArray StorageCardFace::atr() const
{
    const MifareClassic* card = m_engine.card();
    return card ? atrFor(card->kind()) : QByteArray();
}

void StorageCardFace::powerOn()
{
    // With an empty field m_powered stays false, so every card command answers 63 00; dropping the
    // session makes a reset need a fresh authentication.
    m_powered = m_engine.card() != nullptr;
    if (m_powered)
        m_engine.card()->dropAuthentication();
}

void StorageCardFace::powerOff()
{
    m_powered = false;
    if (MifareClassic* card = m_engine.card())
        card->dropAuthentication();
}

StorageCardFace::Answer StorageCardFace::transmit(const QByteArray& apdu)
{
    using Kind = EncoderEngine::Fault::Kind;
    // Taken before the command is parsed, so even a malformed APDU uses up its frame's fault.
    const EncoderEngine::Fault fault = m_engine.takeFaultForThisFrame();
    // The command runs even under a drop fault, so a write still lands though its answer is lost;
    // card latency applies only to commands that reach the card.
    Answer answer{execute(apdu), touchesCard(apdu) ? m_engine.cardLatencyMs() : 0, fault};
    // Logged before the fault rewrites the response.
    m_engine.logFrame(apdu, answer.response, fault.kind);
    answer.delayMs += m_engine.slowMs();
    switch (fault.kind) {
    case Kind::Drop:
    case Kind::DropPull:
        answer.response.clear();
        break;
    case Kind::Garbage:
        answer.response = QByteArray(1, static_cast<char>(kGarbageByte));
        break;
    case Kind::Status:
        // The card has already executed; a fault value of 0x10, for example, sends 63 10.
        answer.response = statusWord(0x63, static_cast<quint8>(fault.value));
        break;
    case Kind::Slow:
        answer.delayMs += fault.value;
        break;
    case Kind::None:
    // These keep the response intact; the caller applies their effect through answer.fault.
    case Kind::Split:
    case Kind::PullAfter:
        break;
    }
    return answer;
}

bool StorageCardFace::touchesCard(const QByteArray& apdu) const
{
    // GET DATA and LOAD KEY are answered by the reader alone and carry no card latency.
    if (apdu.size() < 2 || at(apdu, 0) != kClass)
        return false;
    const quint8 instruction = at(apdu, 1);
    return instruction == kGeneralAuthenticate || instruction == kReadBinary || instruction == kUpdateBinary;
}

QByteArray StorageCardFace::execute(const QByteArray& apdu)
{
    if (apdu.size() < kHeader)
        return wrongLength();
    if (at(apdu, 0) != kClass)
        return statusWord(0x6E, 0x00);
    switch (at(apdu, 1)) {
    case kGetData:
        return cardSerial(apdu);
    case kLoadKey:
        return loadKey(apdu);
    case kGeneralAuthenticate:
        return authenticate(apdu);
    case kReadBinary:
        return readBlock(apdu);
    case kUpdateBinary:
        return writeBlock(apdu);
    default:
        return statusWord(0x6D, 0x00);
    }
}

QByteArray StorageCardFace::cardSerial(const QByteArray& apdu) const
{
    if (apdu.size() != kHeader)
        return wrongLength();
    if (at(apdu, 2) != 0 || at(apdu, 3) != 0)
        return wrongParameters();
    const quint8 expected = at(apdu, 4);
    // Le 00 accepts any length and 4 is the UID length; any other value answers 67 00.
    if (expected != 0 && expected != 4)
        return wrongLength();
    if (!m_powered || !m_engine.card())
        return refused();
    const MifareClassic::Uid uid = m_engine.card()->uid();
    return done(QByteArray(reinterpret_cast<const char*>(uid.data()), static_cast<qsizetype>(uid.size())));
}

QByteArray StorageCardFace::loadKey(const QByteArray& apdu)
{
    constexpr int keySize = 6;
    if (apdu.size() != kHeader + keySize || at(apdu, 4) != keySize)
        return wrongLength();
    const int slot = at(apdu, 3);
    // P1 00: a volatile slot; the reader keeps no key across power cycles of its own.
    if (at(apdu, 2) != 0x00 || slot >= kKeySlots)
        return refused();
    MifareClassic::Key key{};
    std::copy_n(apdu.constData() + kHeader, key.size(), reinterpret_cast<char*>(key.data()));
    m_keySlots[static_cast<size_t>(slot)] = key;
    return done();
}

QByteArray StorageCardFace::authenticate(const QByteArray& apdu)
{
    constexpr int dataSize = 5;
    if (apdu.size() != kHeader + dataSize || at(apdu, 4) != dataSize)
        return wrongLength();
    // Data: version 01, block (two bytes, high first), key type, key slot.
    if (at(apdu, 2) != 0 || at(apdu, 3) != 0 || at(apdu, 5) != 0x01 || at(apdu, 6) != 0x00)
        return wrongParameters();
    // The high block byte must be 00, so blocks reach at most 255; hasBlock then bounds them by
    // card kind, e.g. block 100 on a 1K card is refused.
    const int block = at(apdu, 7);
    const quint8 keyType = at(apdu, 8);
    const int slot = at(apdu, 9);
    MifareClassic* card = m_engine.card();
    if (!m_powered || !card || !card->hasBlock(block) || slot >= kKeySlots ||
        !m_keySlots[static_cast<size_t>(slot)] ||
        (keyType != EncoderEngine::kKeyTypeA && keyType != EncoderEngine::kKeyTypeB))
        return refused();
    const auto type =
        keyType == EncoderEngine::kKeyTypeA ? MifareClassic::KeyType::A : MifareClassic::KeyType::B;
    // A failed authentication leaves the card without a session (halted) until the next one.
    return card->authenticate(MifareClassic::sectorOfBlock(block), type,
                              *m_keySlots[static_cast<size_t>(slot)])
               ? done()
               : refused();
}

QByteArray StorageCardFace::refusalOfBlockAccess(const QByteArray& apdu, qsizetype size) const
{
    if (apdu.size() != size || at(apdu, 4) != MifareClassic::kBlockSize)
        return wrongLength();
    if (at(apdu, 2) != 0)
        return wrongParameters();
    const int block = at(apdu, 3);
    const MifareClassic* card = m_engine.card();
    // Only the sector authenticated last is reachable; the card may still refuse inside it, which
    // read and write report.
    const bool reachable = m_powered && card && card->hasBlock(block) &&
                           card->authenticatedSector() == MifareClassic::sectorOfBlock(block);
    // Every refusal holds a status word, so the callers' isEmpty test cannot confuse it with
    // permission.
    return reachable ? QByteArray() : refused();
}

QByteArray StorageCardFace::readBlock(const QByteArray& apdu)
{
    if (QByteArray refusal = refusalOfBlockAccess(apdu, kHeader); !refusal.isEmpty())
        return refusal;
    // A refusal by the access conditions answers 63 00 but keeps the session.
    const auto data = m_engine.card()->read(at(apdu, 3));
    return data ? done(*data) : refused();
}

QByteArray StorageCardFace::writeBlock(const QByteArray& apdu)
{
    if (QByteArray refusal = refusalOfBlockAccess(apdu, kHeader + MifareClassic::kBlockSize);
        !refusal.isEmpty())
        return refusal;
    // The length check above guarantees exactly 16 data bytes after the header.
    return m_engine.card()->write(at(apdu, 3), apdu.mid(kHeader)) ? done() : refused();
}
