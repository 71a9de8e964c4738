// Sector access, signature and the card operations.
//
// Each exchange drops what is left on the line, sends one frame and waits for a reply of the
// command's shape: "wait 50, poll 20 x 50" is at most 1050 ms and ends as soon as the reply is
// complete. Pauses between steps (Delay, Sleep) are kept as they are.

#include "card/CardOps.h"

#include "card/CardKeys.h"
#include "card/DesString.h"
#include "config/Settings.h"
#include "encoder/Frame.h"
#include "encoder/MifareLayout.h"
#include "encoder/TForm_Com.h"
#include "platform/Clock.h"
#include "platform/WireLog.h"

#include <algorithm>
#include <exception>

namespace {

// Copies n bytes starting at index from (0-based). For example, from 16 with n 16 gives image
// bytes D(17)..D(32).
QByteArray toBytes(const std::array<quint8, 32>& a, int from, int n)
{
    return QByteArray(reinterpret_cast<const char*>(a.data() + from), n);
}

// Closes the port on leaving: the operation opened it for itself.
class PortOwnership
{
public:
    // Closes the port whether or not it was open on entry, on a normal return and when an
    // exception leaves the scope.
    explicit PortOwnership(TForm_Com& com) : m_com(com) {}
    ~PortOwnership() { m_com.close(); }
    PortOwnership(const PortOwnership&) = delete;
    PortOwnership& operator=(const PortOwnership&) = delete;

private:
    TForm_Com& m_com;
};

// Logs only failures, with the step's name and the result's code.
void noteFailure(const char* step, CardResult result)
{
    if (result != CardResult::Done)
        WireLog::note(QStringLiteral("card: %1 failed with %2").arg(QLatin1String(step)).arg(code(result)));
}

} // namespace

quint8 CardOps::sector() const
{
    return cfg::sys().sector;
}

quint8 CardOps::auxSector() const
{
    return cfg::sys().hdsq;
}

// Repeats the first three site code bytes twice: code {a,b,c,d} gives the key a b c a b c. The
// fourth byte is not used.
QByteArray CardOps::siteKeyA(const std::array<quint8, 4>& siteCode)
{
    QByteArray key;
    for (int i = 0; i < 6; ++i)
        key.append(static_cast<char>(siteCode[static_cast<size_t>(i % 3)]));
    return key;
}

// Returns 16 bytes: key A (6), access bytes (3), the general purpose byte and key B (6). Mode 1
// uses the site key A, mode 2 the factory key A, and mode 3 the auxiliary keys with key A
// reversed. Any other mode returns an empty array.
QByteArray CardOps::trailerBytes(int mode, const std::array<quint8, 4>& siteCode)
{
    QByteArray keyA;
    QByteArray keyB = CardKeys::cardKeyB();
    switch (mode) {
    case 1:
        keyA = siteKeyA(siteCode);
        break;
    case 2:
        keyA = CardKeys::factoryKey();
        break;
    case 3: {
        keyA = CardKeys::auxKeyA();
        std::reverse(keyA.begin(), keyA.end());
        keyB = CardKeys::auxKeyB();
        break;
    }
    default:
        return {};
    }
    return keyA + CardKeys::accessBytes() + char(CardKeys::kGeneralPurposeByte) + keyB;
}

// --- sector access ---

CardResult CardOps::SelectCard(TCard& card)
{
    // A nonzero return from SelectCardSerial means no card answered. The card's serial is taken
    // from the encoder only on success.
    if (m_com.SelectCardSerial() != 0)
        return CardResult::NoCard;
    card.serialText = m_com.serialText();
    card.serial = m_com.serial();
    return CardResult::Done;
}

bool CardOps::Authenticate(quint8 keyType)
{
    return authenticateWithKeyB(keyType) == CardResult::Done;
}

// Authenticates the card sector with the key of keyType already loaded into the encoder.
// sectorKeyAIsOurs passes KeyA here too, and a refusal still comes back as KeyBRefused.
CardResult CardOps::authenticateWithKeyB(quint8 keyType)
{
    // A refusal is the card's answer (another system's, or a factory card); a step the encoder
    // did not answer says nothing about the card.
    switch (m_com.exchange(Frame::authenticate(keyType, sector()), ReplyShape::Status)) {
    case ReplyOutcome::Answered:
        return m_com.reply().status() == 0 ? CardResult::Done : CardResult::KeyBRefused;
    case ReplyOutcome::NoReply:
    case ReplyOutcome::Unexpected:
        break;
    }
    return CardResult::PortOrException;
}

// Loads the factory key A and the card key B for the card sector into the encoder. The outcomes of
// the replies are not checked.
void CardOps::LoadCardKeys()
{
    m_com.exchange(Frame::loadKey(Frame::KeyA, sector(), CardKeys::factoryKey()), ReplyShape::Status,
                   TForm_Com::kKeyReplyWaitMs);
    Sleep(50);
    m_com.exchange(Frame::loadKey(Frame::KeyB, sector(), CardKeys::cardKeyB()), ReplyShape::Status,
                   TForm_Com::kKeyReplyWaitMs);
    Delay(25);
}

void CardOps::LoadAuxKeys()
{
    m_com.exchange(Frame::loadKey(Frame::KeyA, auxSector(), CardKeys::auxKeyA()), ReplyShape::Status,
                   TForm_Com::kKeyReplyWaitMs);
    Sleep(50);
    m_com.exchange(Frame::loadKey(Frame::KeyB, auxSector(), CardKeys::auxKeyB()), ReplyShape::Status,
                   TForm_Com::kKeyReplyWaitMs);
    Delay(25);
}

CardResult CardOps::WriteTrailer(int mode)
{
    // Mode 3 targets the trailer of the auxiliary sector; every other mode targets the trailer of
    // the card sector.
    const int block = MifareLayout::trailerBlock(mode == 3 ? auxSector() : sector());
    return writeBlock(block, trailerBytes(mode, m_com.siteCode()));
}

bool CardOps::Beep()
{
    return m_com.exchange(Frame::beep(), ReplyShape::Any) == ReplyOutcome::Answered;
}

CardResult CardOps::writeBlock(int block, const QByteArray& data16)
{
    // Every attempt is counted, including ones that fail. An unexpected reply or a nonzero status
    // counts as NoCard; only a missing reply counts as a port problem.
    ++m_changingFrames;
    switch (m_com.exchange(Frame::writeBlock(static_cast<quint8>(block), data16), ReplyShape::Status)) {
    case ReplyOutcome::Answered:
        return m_com.reply().status() == 0 ? CardResult::Done : CardResult::NoCard;
    case ReplyOutcome::Unexpected:
        return CardResult::NoCard;
    case ReplyOutcome::NoReply:
        break;
    }
    return CardResult::PortOrException;
}

bool CardOps::readBlock(int block, quint8* into)
{
    // A block reply is 17 bytes with the 16 data bytes from offset 3. into must have room for 16
    // bytes.
    if (m_com.exchange(Frame::readBlock(static_cast<quint8>(block)), ReplyShape::Block) !=
            ReplyOutcome::Answered ||
        m_com.reply().length() != 17)
        return false;
    for (int i = 0; i < 16; ++i)
        into[i] = m_com.reply().at(3 + i);
    return true;
}

// --- writes ---

void CardOps::PrepareImage(TCard& card)
{
    // A blank image (D(1) FF) keeps its bytes 30 and 31. Any other image gets site code bytes 1
    // and 2, which readSequence compares later. D(32) is the XOR of D(1)..D(31): if only D(1)=01
    // and D(2)=03 are nonzero, D(32) is 02.
    if (card.D(1) != 0xFF) {
        card.D(30) = m_com.siteCode()[1];
        card.D(31) = m_com.siteCode()[2];
    }
    quint8 x = 0;
    for (int i = 1; i <= 31; ++i)
        x ^= card.D(i);
    card.D(32) = x;
    // Both comparison strings describe the image just prepared, so a verified write compares
    // against exactly this image.
    card.contentHex = card.comparisonHex = TCard::hexOf(card.image);
    card.auxHex = card.auxComparisonHex = TCard::hexOf(card.aux);
}

// Writes the two blocks of the auxiliary sector and judges them by reading them back. A read-back
// mismatch replaces even a Done result. It ends by writing the card sector's trailer and loading
// the card keys again, so the image write that follows can authenticate the card sector.
CardResult CardOps::runAuxiliaryPart(TCard& card)
{
    card.auxReadBackHex.clear();
    LoadAuxKeys();
    Delay(500);
    WriteTrailer(3); // re-asserts the auxiliary keys; the read-back below judges the sector
    Delay(500);
    CardResult r = SelectCard(card);
    if (r == CardResult::Done)
        r = authenticateWithKeyB(Frame::KeyB);
    Delay(50);
    const int a = auxSector();
    if (r == CardResult::Done)
        r = writeBlock(MifareLayout::block(a, 0), toBytes(card.aux, 0, 16));
    if (r == CardResult::Done)
        r = writeBlock(MifareLayout::block(a, 1), toBytes(card.aux, 16, 16));
    noteFailure("auxiliary sector", r);
    Delay(50);
    // The auxiliary blocks go to readBack bytes 32..63. If either read fails, auxReadBackHex stays
    // empty and counts as a mismatch below.
    if (readBlock(MifareLayout::block(a, 0), card.readBack.data() + 32) &&
        readBlock(MifareLayout::block(a, 1), card.readBack.data() + 48))
        card.auxReadBackHex = TCard::hexOf(card.readBack.data() + 32, 32);
    if (card.auxReadBackHex != card.auxComparisonHex)
        r = CardResult::ReadBackDiffers;
    Delay(500);
    WriteTrailer(1); // the card sector's trailer is written again at the end of the image write
    Delay(500);
    LoadCardKeys();
    return r;
}

// Mode 0 stays 0, which makes writeSequence and ReadBackAfterDoubt skip the trailer write.
int CardOps::trailerModeFor(const TCard& card, int trailerMode)
{
    // The authorization card keeps the factory Key A where other kinds get the site key.
    if (card.kind == 12 && trailerMode == 1)
        return 2;
    if (card.kind == 12 && trailerMode == 2)
        return 1;
    return trailerMode;
}

// Writes blocks 1 and 2 of the card sector and stops at the first failed step. Block 0 holds the
// signature and is not touched. When the auxiliary sector is in use it is written first, and the
// card is selected again afterwards because that part ended on another sector.
CardResult CardOps::writeSequence(TCard& card, int trailerMode)
{
    Delay(100);
    PrepareImage(card);
    CardResult r = CardResult::PortOrException;
    if (cfg::sys().ishdxk == 1) {
        r = runAuxiliaryPart(card);
        if (r == CardResult::Done)
            r = SelectCard(card);
    } else {
        r = SelectCard(card);
    }
    if (r == CardResult::Done)
        r = authenticateWithKeyB(Frame::KeyB);
    const int s = sector();
    if (r == CardResult::Done)
        r = writeBlock(MifareLayout::block(s, 1), toBytes(card.image, 0, 16));
    if (r == CardResult::Done)
        r = writeBlock(MifareLayout::block(s, 2), toBytes(card.image, 16, 16));
    if (r == CardResult::Done) {
        if (const int mode = trailerModeFor(card, trailerMode))
            r = WriteTrailer(mode);
    }
    noteFailure("image write", r);
    return r;
}

// Beeps only on Done; the write is not read back.
CardResult CardOps::WriteCard(TCard& card, int trailerMode)
{
    const CardResult r = writeSequence(card, trailerMode);
    if (r == CardResult::Done)
        Beep();
    return r;
}

// Opens the port if needed and closes it on leaving. The blocks are read back even after a failed
// write, and any difference from comparisonHex turns the result into ReadBackDiffers.
CardResult CardOps::WriteCardVerified(TCard& card, int trailerMode)
{
    // A read-back left over from an earlier card must never vouch for this write.
    card.readBackHex.clear();
    card.auxReadBackHex.clear();
    card.readBack.fill(0);
    try {
        if (!m_com.isOpen())
            m_com.open();
        const PortOwnership closeAtEnd(m_com);
        CardResult r = writeSequence(card, trailerMode);
        Delay(50);
        const int s = sector();
        if (readBlock(MifareLayout::block(s, 1), card.readBack.data()) &&
            readBlock(MifareLayout::block(s, 2), card.readBack.data() + 16))
            card.readBackHex = TCard::hexOf(card.readBack.data(), 32);
        if (card.readBackHex != card.comparisonHex)
            r = CardResult::ReadBackDiffers;
        if (r == CardResult::Done)
            Beep();
        return r;
    } catch (const std::exception&) {
        m_com.close();
        return CardResult::PortOrException;
    }
}

// Decides after an uncertain write what the card now holds. The card must have the same serial and
// open with key B. It returns Intended when blocks 1 and 2 match the intended image and Other when
// they differ; any failed step gives Unknown. found receives the hex that was read. The port is
// closed only if it was opened here.
CardOps::Holding CardOps::ReadBackAfterDoubt(const TCard& intended, qint64 serial, int trailerMode,
                                             QString* found)
{
    const bool ownPort = !m_com.isOpen();
    try {
        if (ownPort)
            m_com.open();
        Holding holding = Holding::Unknown;
        TCard now;
        std::array<quint8, 32> image{};
        if (SelectCard(now) == CardResult::Done && now.serial == serial &&
            authenticateWithKeyB(Frame::KeyB) == CardResult::Done &&
            readBlock(MifareLayout::block(sector(), 1), image.data()) &&
            readBlock(MifareLayout::block(sector(), 2), image.data() + 16)) {
            const QString hex = TCard::hexOf(image);
            if (found)
                *found = hex;
            holding = hex != intended.comparisonHex ? Holding::Other : Holding::Intended;
            const int mode = trailerModeFor(intended, trailerMode);
            // The write may have stopped before its trailer, so a matching image gets its trailer
            // again. If that write fails, the result becomes Unknown.
            if (holding == Holding::Intended && mode != 0 && WriteTrailer(mode) != CardResult::Done)
                holding = Holding::Unknown;
        }
        if (ownPort)
            m_com.close();
        return holding;
    } catch (const std::exception&) {
        m_com.close();
        return Holding::Unknown;
    }
}

// The erased image: byte 1 FF (blank), bytes 4..16 and 21..32 FF, bytes 2, 3 and 17..20 left 0;
// the auxiliary image all FF.
void CardOps::prepareErasedImage(TCard& card)
{
    card.Clear();
    card.D(1) = 0xFF;
    for (int i = 4; i <= 16; ++i)
        card.D(i) = 0xFF;
    for (int i = 21; i <= 32; ++i)
        card.D(i) = 0xFF;
    card.aux.fill(0xFF);
}

CardResult CardOps::EraseCard(TCard& card)
{
    prepareErasedImage(card);
    return WriteCard(card, 1);
}

CardResult CardOps::EraseCardVerified(TCard& card)
{
    prepareErasedImage(card);
    return WriteCardVerified(card, 1);
}

// Mode 2 puts the factory key A back into the trailer (kind 12 gets mode 1 via trailerModeFor).
CardResult CardOps::ResetCard(TCard& card)
{
    card.Clear();
    card.image.fill(0xFF);
    return WriteCard(card, 2);
}

// --- reads ---

CardResult CardOps::checkSignatureBlock(const TCard& card)
{
    // Block 0 must decrypt to this card's serial text followed by the first identification byte,
    // as WriteSignature encrypted them. A wrong serial gives ForeignSignature; a wrong or missing
    // fifth byte gives SiteByte30.
    switch (m_com.exchange(Frame::readBlock(static_cast<quint8>(MifareLayout::block(sector(), 0))),
                           ReplyShape::Block)) {
    case ReplyOutcome::Answered:
        break;
    case ReplyOutcome::NoReply:
    case ReplyOutcome::Unexpected:
        return CardResult::NoCard;
    }
    // A refused read is no signature at all: only a block that decrypts to this card's serial
    // makes the card this system's.
    if (m_com.reply().length() != 17)
        return CardResult::ForeignSignature;
    const QByteArray cipherHex = m_com.reply().bytes(3, 8).toHex().toUpper();
    const QByteArray plain = DecryptStringHex(cipherHex, CardKeys::signatureKey());
    if (plain.size() < 4 || plain.left(4) != card.serialText)
        return CardResult::ForeignSignature;
    if (plain.size() < 5 || static_cast<quint8>(plain[4]) != m_com.identification()[0])
        return CardResult::SiteByte30;
    return CardResult::Done;
}

CardResult CardOps::readSequence(TCard& card, bool acceptServiceMarker)
{
    // card.Clear() would wipe the serial set by SelectCard, so it is saved and put back only when
    // the selection succeeded.
    CardResult r = SelectCard(card);
    const qint64 selectedSerial = card.serial;
    card.Clear();
    if (r == CardResult::Done)
        card.serial = selectedSerial;
    if (r == CardResult::Done)
        r = authenticateWithKeyB(Frame::KeyB);
    if (r == CardResult::Done)
        r = checkSignatureBlock(card);
    if (r != CardResult::Done)
        return r;
    const int s = sector();
    std::array<quint8, 32> image{};
    if (!readBlock(MifareLayout::block(s, 1), image.data()) ||
        !readBlock(MifareLayout::block(s, 2), image.data() + 16))
        return CardResult::NoCard; // the card left the field, or a block could not be read
    card.image = image;
    card.contentHex = TCard::hexOf(card.image);
    // A blank card is reported before its site bytes and check byte are looked at.
    if (card.D(1) == 0xFF)
        return CardResult::Blank;
    const bool serviceMarker =
        card.D(30) == CardKeys::kServiceMarker[0] && card.D(31) == CardKeys::kServiceMarker[1];
    if (serviceMarker)
        return acceptServiceMarker ? CardResult::Done : CardResult::SiteByte30;
    r = CardResult::Done;
    // Compares with site code bytes 1 and 2, the ones PrepareImage writes into D(30) and D(31).
    if (card.D(30) != m_com.siteCode()[1])
        r = CardResult::SiteByte30;
    else if (card.D(31) != m_com.siteCode()[2])
        r = CardResult::SiteByte31;
    if (r == CardResult::Done)
        return imageCheckByteHolds(card) ? CardResult::Done : CardResult::DamagedImage;
    // The signature is this installation's; the site bytes alone do not make the card another
    // hotel's when the sector opens with this installation's Key A: a write stopped after its
    // first block leaves the old second block, site bytes and all.
    return sectorKeyAIsOurs() ? CardResult::DamagedImage : r;
}

// Uses the same XOR as PrepareImage.
bool CardOps::imageCheckByteHolds(const TCard& card)
{
    quint8 x = 0;
    for (int i = 1; i <= 31; ++i)
        x ^= card.D(i);
    return card.D(32) == x;
}

bool CardOps::sectorKeyAIsOurs()
{
    // The site key an issue puts into the trailer, or the factory key a card keeps from its
    // initialisation until its first trailer write. The factory Key A is loaded again at the end,
    // as the other operations expect it.
    const auto opensWithKeyA = [this](const QByteArray& key) {
        m_com.exchange(Frame::loadKey(Frame::KeyA, sector(), key), ReplyShape::Status,
                       TForm_Com::kKeyReplyWaitMs);
        TCard selected;
        return SelectCard(selected) == CardResult::Done &&
               authenticateWithKeyB(Frame::KeyA) == CardResult::Done;
    };
    // Tried first and kept in its own variable, so both tries always run and the factory key is
    // the last key A loaded.
    const bool siteKey = opensWithKeyA(siteKeyA(m_com.siteCode()));
    return opensWithKeyA(CardKeys::factoryKey()) || siteKey;
}

// Needs a port already opened by the caller and neither opens nor closes it. Cards with the
// service marker are accepted.
CardResult CardOps::ReadCard(TCard& card)
{
    try {
        if (!m_com.isOpen())
            return CardResult::PortOrException;
        return readSequence(card, true);
    } catch (const std::exception&) {
        return CardResult::PortOrException;
    }
}

CardResult CardOps::ReadCardOwnPort(TCard& card)
{
    try {
        if (!m_com.isOpen())
            m_com.open();
        const PortOwnership closeAtEnd(m_com);
        return readSequence(card, false);
    } catch (const std::exception&) {
        m_com.close();
        return CardResult::PortOrException;
    }
}

// Parses a card report already in the reply buffer. It needs status 3 and a length of 34, with 32
// image bytes from offset 3. The serial comes from D(2) and D(3): 12 and 34 (hex) give serial 4660
// and serialHex "1234". A length of 3 with bytes 01 01 means ForeignSignature.
CardResult CardOps::ParseCardReport(TCard& card)
{
    const ReplyBuffer& r = m_com.reply();
    if (!r.complete() || r.status() != 3)
        return CardResult::NoCard;
    if (r.length() != 34)
        return r.length() == 3 && r.at(3) == 1 && r.at(4) == 1 ? CardResult::ForeignSignature
                                                               : CardResult::NoCard;
    for (int i = 1; i <= 32; ++i)
        card.D(i) = r.at(2 + i);
    card.serial = qint64(card.D(2)) * 256 + card.D(3);
    card.serialHex = QStringLiteral("%1%2")
                         .arg(card.D(2), 2, 16, QLatin1Char('0'))
                         .arg(card.D(3), 2, 16, QLatin1Char('0'))
                         .toUpper();
    card.contentHex = TCard::hexOf(card.image);
    return card.D(1) == 0xFF ? CardResult::Blank : CardResult::Done;
}

// --- initialisation ---

int CardOps::prepareAuxiliarySector()
{
    // The auxiliary sector still carries its factory keys: authenticate it with the factory
    // Key A and give it the auxiliary keys, so that image writes reach it with them.
    const int a = auxSector();
    // Uses WriteSignature's codes: 1 means no card, 3 a refused authentication, 2 a failed write
    // and 0 success.
    m_com.LoadKey(Frame::KeyA, static_cast<quint8>(a), CardKeys::factoryKey());
    if (m_com.SelectCardSerial() != 0)
        return 1;
    if (m_com.AuthenticateSectorNumber(Frame::KeyA, a) != 0)
        return 3;
    return writeBlock(MifareLayout::trailerBlock(a), trailerBytes(3, m_com.siteCode())) == CardResult::Done
               ? 0
               : 2;
}

// The card is expected to still have its factory keys, so both slots get the factory key before
// the signature is written. The card keys are loaded again at the end, whatever the result.
int CardOps::InitialiseCard(quint8 identificationByte)
{
    m_com.LoadSectorKey(Frame::KeyA, CardKeys::factoryKey());
    m_com.LoadSectorKey(Frame::KeyB, CardKeys::factoryKey());
    int result = WriteSignature(m_com, identificationByte, Frame::KeyA);
    if (result == 0 && cfg::sys().ishdxk == 1)
        result = prepareAuxiliarySector();
    LoadCardKeys();
    return result;
}

// --- signature ---

int WriteSignature(TForm_Com& com, quint8 identificationByte, quint8 keyType)
{
    if (com.SelectCardSerial() != 0)
        return 1;
    if (com.AuthenticateSector(keyType) != 0)
        return 3;
    const QByteArray cipher =
        EncryptString(com.serialText() + char(identificationByte), CardKeys::signatureKey());
    const int s = cfg::sys().sector;
    const QByteArray trailer = CardKeys::factoryKey() + CardKeys::accessBytes() +
                               char(CardKeys::kGeneralPurposeByte) + CardKeys::cardKeyB();
    const std::pair<int, QByteArray> writes[] = {
        {MifareLayout::block(s, 0), cipher.left(8) + QByteArray(8, '\0')},
        {MifareLayout::block(s, 1), QByteArray(16, char(0xFF))},
        {MifareLayout::trailerBlock(s), trailer},
    };
    for (const auto& [block, data] : writes) {
        if (com.exchange(Frame::writeBlock(static_cast<quint8>(block), data), ReplyShape::Status, 20 * 50) !=
                ReplyOutcome::Answered ||
            com.reply().status() != 0)
            return 2;
    }
    return 0;
}

// Returns 1 for no card or a failed read, 3 for a refused authentication, 2 when block 0 does not
// decrypt to this card's serial, 7 for a blank image (first byte of block 1 FF) and 0 otherwise.
// Unlike checkSignatureBlock, it does not compare the identification byte.
int CheckSignature(TForm_Com& com, quint8 keyType)
{
    if (com.SelectCardSerial() != 0)
        return 1;
    if (com.AuthenticateSector(keyType) != 0)
        return 3;
    const int s = cfg::sys().sector;
    if (com.exchange(Frame::readBlock(static_cast<quint8>(MifareLayout::block(s, 0))), ReplyShape::Block,
                     20 * 50) != ReplyOutcome::Answered ||
        com.reply().length() == 1)
        return 1;
    const QByteArray cipherHex = com.reply().bytes(3, 8).toHex().toUpper();
    const QByteArray plain = DecryptStringHex(cipherHex, CardKeys::signatureKey());
    if (plain.size() < 4 || plain.left(4) != com.serialText())
        return 2;
    if (com.exchange(Frame::readBlock(static_cast<quint8>(MifareLayout::block(s, 1))), ReplyShape::Block,
                     20 * 50) != ReplyOutcome::Answered ||
        com.reply().length() != 17)
        return 1;
    return com.reply().at(3) == 0xFF ? 7 : 0;
}
