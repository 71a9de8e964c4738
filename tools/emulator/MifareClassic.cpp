/*
 * Models a Mifare Classic card's memory and access rules: it builds factory cards or wraps dumps,
 * decodes and encodes the access bits held in sector trailers, and checks each read and write
 * against the condition tables for the key used. A successful authenticate opens a session tied to
 * one sector and key type. read and write work only inside that session's sector, look up the
 * block's group condition in the sector trailer, and consult the tables. Trailer reads mask the
 * fields the key may not read. Trailer writes change only the fields it may write, and only with
 * consistent access bits.
 */
#include "MifareClassic.h"

#include <QRandomGenerator>

namespace {

// Who may do something under one access condition.
enum class Who : quint8 { Never, KeyA, KeyB, Either };

// Read and write rights of a data block under one access condition.
struct DataRights
{
    Who read;
    Who write;
};

// Data blocks, indexed by C1 C2 C3 (value-block operations are not modelled).
constexpr std::array<DataRights, 8> kDataTable{{
    {Who::Either, Who::Either}, // 000 transport configuration
    {Who::Either, Who::Never},  // 001 value block, decrement only
    {Who::Either, Who::Never},  // 010 read-only block
    {Who::KeyB, Who::KeyB},     // 011
    {Who::Either, Who::KeyB},   // 100
    {Who::KeyB, Who::Never},    // 101
    {Who::Either, Who::KeyB},   // 110 value block, rechargeable with Key B
    {Who::Never, Who::Never},   // 111
}};

// Rights over the three trailer fields under one access condition, one read and one write entry
// each.
struct TrailerRights
{
    Who keyARead;
    Who keyAWrite;
    Who accessRead;
    Who accessWrite;
    Who keyBRead;
    Who keyBWrite;
};

// Sector trailers, indexed by C1 C2 C3. Key A is never readable.
constexpr std::array<TrailerRights, 8> kTrailerTable{{
    {Who::Never, Who::KeyA, Who::KeyA, Who::Never, Who::KeyA, Who::KeyA},      // 000
    {Who::Never, Who::KeyA, Who::KeyA, Who::KeyA, Who::KeyA, Who::KeyA},       // 001 transport
    {Who::Never, Who::Never, Who::KeyA, Who::Never, Who::KeyA, Who::Never},    // 010
    {Who::Never, Who::KeyB, Who::Either, Who::KeyB, Who::Never, Who::KeyB},    // 011
    {Who::Never, Who::KeyB, Who::Either, Who::Never, Who::Never, Who::KeyB},   // 100
    {Who::Never, Who::Never, Who::Either, Who::KeyB, Who::Never, Who::Never},  // 101
    {Who::Never, Who::Never, Who::Either, Who::Never, Who::Never, Who::Never}, // 110
    {Who::Never, Who::Never, Who::Either, Who::Never, Who::Never, Who::Never}, // 111
}};

// Turns a table entry into a yes or no for the key type used; Either admits both types, Never
// admits neither.
bool admits(Who who, MifareClassic::KeyType keyType)
{
    switch (who) {
    case Who::Never:
        return false;
    case Who::KeyA:
        return keyType == MifareClassic::KeyType::A;
    case Who::KeyB:
        return keyType == MifareClassic::KeyType::B;
    case Who::Either:
        return true;
    }
    return false;
}

// Trailer layout: Key A in bytes 0 to 5, access bytes 6 to 8 with the general-purpose byte 9, Key
// B in bytes 10 to 15.
constexpr int kKeyBytes = 6;
constexpr int kAccessOffset = 6;
constexpr int kAccessBytes = 4; // three access bytes and the general-purpose byte
constexpr int kKeyBOffset = 10;

// Manufacturer data after UID, BCC, SAK and ATQA: fixed, so dumps of one UID are identical.
constexpr std::array<quint8, 8> kManufacturerData{0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};

// Bit number group of a C1, C2 or C3 nibble, so bit 3 belongs to the trailer group.
int bitOf(int nibble, int group)
{
    return (nibble >> group) & 1;
}

} // namespace

// Byte 6 holds inverted C2 (high nibble) and inverted C1 (low), byte 7 holds C1 (high) and
// inverted C3 (low), and byte 8 holds C3 (high) and C2 (low). Each nibble must XOR with its
// inverted copy to 0x0F, otherwise the bits are inconsistent and the result is nullopt. Example:
// FF 07 80 gives c1 0, c2 0, c3 8, so group 3 is 001 and groups 0 to 2 are 000.
std::optional<std::array<int, 4>> decodeAccessBits(quint8 b6, quint8 b7, quint8 b8)
{
    const int notC1 = b6 & 0x0F;
    const int notC2 = b6 >> 4;
    const int notC3 = b7 & 0x0F;
    const int c1 = b7 >> 4;
    const int c2 = b8 & 0x0F;
    const int c3 = b8 >> 4;
    if ((c1 ^ notC1) != 0x0F || (c2 ^ notC2) != 0x0F || (c3 ^ notC3) != 0x0F)
        return std::nullopt;
    std::array<int, 4> conditions{};
    for (int group = 0; group < 4; ++group)
        conditions[group] = (bitOf(c1, group) << 2) | (bitOf(c2, group) << 1) | bitOf(c3, group);
    return conditions;
}

// Inverse of decodeAccessBits. Each condition's bits 2, 1 and 0 go into bit group of C1, C2 and
// C3, and each nibble is stored beside its complement. Example: {0,0,0,1} gives c3 8 and the bytes
// FF 07 80.
std::array<quint8, 3> encodeAccessBits(const std::array<int, 4>& conditions)
{
    int c1 = 0;
    int c2 = 0;
    int c3 = 0;
    for (int group = 0; group < 4; ++group) {
        c1 |= ((conditions[group] >> 2) & 1) << group;
        c2 |= ((conditions[group] >> 1) & 1) << group;
        c3 |= (conditions[group] & 1) << group;
    }
    return {static_cast<quint8>(((~c2 & 0x0F) << 4) | (~c1 & 0x0F)),
            static_cast<quint8>((c1 << 4) | (~c3 & 0x0F)), static_cast<quint8>((c3 << 4) | c2)};
}

// Conditions outside 0 to 7 refuse everything. The area picks the data table or one trailer field,
// and the operation picks its read or write column.
bool accessAllows(int condition, AccessArea area, MifareClassic::KeyType keyType, AccessOperation operation)
{
    if (condition < 0 || condition > 7)
        return false;
    const bool reading = operation == AccessOperation::Read;
    const TrailerRights& trailer = kTrailerTable[static_cast<size_t>(condition)];
    switch (area) {
    case AccessArea::Data: {
        const DataRights& data = kDataTable[static_cast<size_t>(condition)];
        return admits(reading ? data.read : data.write, keyType);
    }
    case AccessArea::TrailerKeyA:
        return admits(reading ? trailer.keyARead : trailer.keyAWrite, keyType);
    case AccessArea::TrailerAccessBits:
        return admits(reading ? trailer.accessRead : trailer.accessWrite, keyType);
    case AccessArea::TrailerKeyB:
        return admits(reading ? trailer.keyBRead : trailer.keyBWrite, keyType);
    }
    return false;
}

// True for conditions 000, 001 and 010, the only trailer rows whose Key B read entry is not Never.
bool conditionMakesKeyBReadable(int trailerCondition)
{
    return trailerCondition >= 0 && trailerCondition <= 7 &&
           kTrailerTable[static_cast<size_t>(trailerCondition)].keyBRead != Who::Never;
}

// The card starts as all zeros, 64 blocks for 1K and 256 for 4K. Only block 0 and the sector
// trailers are filled in.
MifareClassic MifareClassic::factory(Kind kind, std::optional<Uid> uid)
{
    const int blocks = kind == Kind::Classic1K ? 64 : 256;
    MifareClassic card(kind, QByteArray(blocks * kBlockSize, '\0'));
    // With no UID given, one random 32-bit draw supplies all four bytes, most significant byte
    // first.
    if (!uid) {
        const quint32 random = QRandomGenerator::global()->generate();
        uid = Uid{static_cast<quint8>(random >> 24), static_cast<quint8>(random >> 16),
                  static_cast<quint8>(random >> 8), static_cast<quint8>(random)};
    }
    QByteArray manufacturer;
    for (quint8 byte : *uid)
        manufacturer.append(static_cast<char>(byte));
    // BCC is the XOR of the four UID bytes: for UID 01 02 03 04 it is 04.
    manufacturer.append(static_cast<char>((*uid)[0] ^ (*uid)[1] ^ (*uid)[2] ^ (*uid)[3]));
    manufacturer.append(static_cast<char>(card.sak()));
    // ATQA is stored low byte first.
    manufacturer.append(static_cast<char>(card.atqa() & 0xFF));
    manufacturer.append(static_cast<char>(card.atqa() >> 8));
    for (quint8 byte : kManufacturerData)
        manufacturer.append(static_cast<char>(byte));
    card.setRawBlock(0, manufacturer);

    // Every sector gets the same trailer: the transport key as Key A, the transport access bytes,
    // the general byte, then the transport key as Key B.
    QByteArray trailer;
    for (quint8 byte : kTransportKey)
        trailer.append(static_cast<char>(byte));
    for (quint8 byte : kTransportAccess)
        trailer.append(static_cast<char>(byte));
    trailer.append(static_cast<char>(kTransportGeneralByte));
    for (quint8 byte : kTransportKey)
        trailer.append(static_cast<char>(byte));
    for (int sector = 0; sector < card.sectorCount(); ++sector)
        card.setRawBlock(trailerBlockOfSector(sector), trailer);
    return card;
}

// The kind is chosen by size alone: 1024 bytes gives 1K and 4096 gives 4K. Any other size gives
// nullopt. The contents are not checked.
std::optional<MifareClassic> MifareClassic::fromDump(const QByteArray& dump)
{
    if (dump.size() == 64 * kBlockSize)
        return MifareClassic(Kind::Classic1K, dump);
    if (dump.size() == 256 * kBlockSize)
        return MifareClassic(Kind::Classic4K, dump);
    return std::nullopt;
}

// The first four bytes of block 0, taken as stored; the BCC is not checked.
MifareClassic::Uid MifareClassic::uid() const
{
    return {static_cast<quint8>(m_memory[0]), static_cast<quint8>(m_memory[1]),
            static_cast<quint8>(m_memory[2]), static_cast<quint8>(m_memory[3])};
}

// Sectors 0 to 31 have four blocks each. Later sectors have sixteen blocks starting at block 128,
// so sector 33 starts at 144.
int MifareClassic::firstBlockOfSector(int sector)
{
    return sector < 32 ? sector * 4 : 128 + 16 * (sector - 32);
}

// Inverse of firstBlockOfSector: block 0x84 (132) is in sector 32 and 0x90 (144) is in sector 33.
int MifareClassic::sectorOfBlock(int block)
{
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}

void MifareClassic::setRawBlock(int block, const QByteArray& sixteenBytes)
{
    Q_ASSERT(hasBlock(block) && sixteenBytes.size() == kBlockSize);
    m_memory.replace(block * kBlockSize, kBlockSize, sixteenBytes);
}

std::optional<std::array<int, 4>> MifareClassic::sectorConditions(int sector) const
{
    // nullopt when the trailer's access bits are inconsistent. authenticate, read and write all
    // refuse in that case.
    const QByteArray trailer = rawBlock(trailerBlockOfSector(sector));
    return decodeAccessBits(static_cast<quint8>(trailer[kAccessOffset]),
                            static_cast<quint8>(trailer[kAccessOffset + 1]),
                            static_cast<quint8>(trailer[kAccessOffset + 2]));
}

// The trailer is always group 3. In a four-block sector a block's index is its group. In a
// sixteen-block sector each group covers five blocks: block 150 is index 6 of sector 33, so it is
// in group 1.
int MifareClassic::groupOfBlock(int block) const
{
    const int sector = sectorOfBlock(block);
    const int index = block - firstBlockOfSector(sector);
    if (isTrailer(block))
        return 3;
    return blocksInSector(sector) == 4 ? index : index / 5;
}

// Decided by the trailer's own condition (group 3); inconsistent access bits count as not
// readable.
bool MifareClassic::keyBReadable(int sector) const
{
    const auto conditions = sectorConditions(sector);
    return conditions && conditionMakesKeyBReadable((*conditions)[3]);
}

// Any earlier session is dropped first, so every failed attempt leaves the card unauthenticated.
// Key A is compared at offset 0 and Key B at offset 10.
bool MifareClassic::authenticate(int sector, KeyType keyType, const Key& key)
{
    m_session.reset();
    if (!hasSector(sector) || !sectorConditions(sector))
        return false;
    const QByteArray trailer = rawBlock(trailerBlockOfSector(sector));
    const int offset = keyType == KeyType::A ? 0 : kKeyBOffset;
    for (int i = 0; i < kKeyBytes; ++i) {
        if (static_cast<quint8>(trailer[offset + i]) != key[static_cast<size_t>(i)])
            return false;
    }
    // Where Key B is readable it is data: the card accepts it and then refuses every access.
    m_session = Session{sector, keyType, keyType == KeyType::B && keyBReadable(sector)};
    return true;
}

std::optional<int> MifareClassic::authenticatedSector() const
{
    return m_session ? std::optional<int>(m_session->sector) : std::nullopt;
}

std::optional<MifareClassic::KeyType> MifareClassic::authenticatedKeyType() const
{
    return m_session ? std::optional<KeyType>(m_session->keyType) : std::nullopt;
}

// A session for another sector, or one that refuses access, blocks the block. Reaching another
// sector therefore needs a new authenticate.
bool MifareClassic::mayAccess(int block) const
{
    return hasBlock(block) && m_session && !m_session->refusesAccess &&
           sectorOfBlock(block) == m_session->sector;
}

// The condition comes from the session sector's trailer for this block's group. Trailer blocks go
// to readTrailer, which never refuses.
std::optional<QByteArray> MifareClassic::read(int block) const
{
    if (!mayAccess(block))
        return std::nullopt;
    const auto conditions = sectorConditions(m_session->sector);
    if (!conditions)
        return std::nullopt;
    const int condition = (*conditions)[static_cast<size_t>(groupOfBlock(block))];
    if (isTrailer(block))
        return readTrailer(block, condition);
    if (!accessAllows(condition, AccessArea::Data, m_session->keyType, AccessOperation::Read))
        return std::nullopt;
    return rawBlock(block);
}

// Key A always reads as zeros, since every row has Never for reading it. The general-purpose byte
// is shown or hidden together with the access bits.
std::optional<QByteArray> MifareClassic::readTrailer(int block, int condition) const
{
    // A trailer read always answers; what may not be read comes back as zeros.
    const KeyType keyType = m_session->keyType;
    const QByteArray stored = rawBlock(block);
    QByteArray visible(kBlockSize, '\0');
    if (accessAllows(condition, AccessArea::TrailerAccessBits, keyType, AccessOperation::Read))
        visible.replace(kAccessOffset, kAccessBytes, stored.mid(kAccessOffset, kAccessBytes));
    if (accessAllows(condition, AccessArea::TrailerKeyB, keyType, AccessOperation::Read))
        visible.replace(kKeyBOffset, kKeyBytes, stored.mid(kKeyBOffset, kKeyBytes));
    return visible;
}

// Block 0 is refused whatever its conditions say, so the UID and manufacturer data never change
// through a write.
bool MifareClassic::write(int block, const QByteArray& sixteenBytes)
{
    if (sixteenBytes.size() != kBlockSize || !mayAccess(block) || block == 0)
        return false;
    const auto conditions = sectorConditions(m_session->sector);
    if (!conditions)
        return false;
    const int condition = (*conditions)[static_cast<size_t>(groupOfBlock(block))];
    if (isTrailer(block))
        return writeTrailer(block, condition, sixteenBytes);
    if (!accessAllows(condition, AccessArea::Data, m_session->keyType, AccessOperation::Write))
        return false;
    setRawBlock(block, sixteenBytes);
    return true;
}

// The trailer's current condition decides which fields may change. The new access bits only need
// to be consistent.
bool MifareClassic::writeTrailer(int block, int condition, const QByteArray& bytes)
{
    // Inconsistent access bits would block the sector for good on a real card.
    if (!decodeAccessBits(static_cast<quint8>(bytes[kAccessOffset]),
                          static_cast<quint8>(bytes[kAccessOffset + 1]),
                          static_cast<quint8>(bytes[kAccessOffset + 2])))
        return false;
    const KeyType keyType = m_session->keyType;
    const bool keyA = accessAllows(condition, AccessArea::TrailerKeyA, keyType, AccessOperation::Write);
    const bool access =
        accessAllows(condition, AccessArea::TrailerAccessBits, keyType, AccessOperation::Write);
    const bool keyB = accessAllows(condition, AccessArea::TrailerKeyB, keyType, AccessOperation::Write);
    if (!keyA && !access && !keyB)
        return false;
    // Fields the key may not change keep their stored value, as the card does.
    QByteArray stored = rawBlock(block);
    if (keyA)
        stored.replace(0, kKeyBytes, bytes.mid(0, kKeyBytes));
    if (access)
        stored.replace(kAccessOffset, kAccessBytes, bytes.mid(kAccessOffset, kAccessBytes));
    if (keyB)
        stored.replace(kKeyBOffset, kKeyBytes, bytes.mid(kKeyBOffset, kKeyBytes));
    setRawBlock(block, stored);
    return true;
}
