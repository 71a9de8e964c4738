/*
 * Tests a software model of a MIFARE Classic card: its access-bit codec, the access-condition
 * table, and a card object that authenticates one sector at a time and then reads or writes blocks
 * as that sector's trailer allows. Most tests build a card with MifareClassic::factory, optionally
 * plant a sector trailer with setRawBlock, authenticate, and compare what read and write return
 * with the bytes left in rawBlock or dump. Authentication holds for one sector until another
 * authenticate or dropAuthentication, so each test orders its calls to match. The last tests cover
 * the 4K layout, whose sectors from 32 on hold sixteen blocks.
 */
#include "MifareClassic.h"

#include <QTest>

using KeyType = MifareClassic::KeyType;
using Key = MifareClassic::Key;

namespace {

// The card's own transport key; every trailer of a factory card carries it as both Key A and Key
// B.
const Key kFactoryKey = MifareClassic::kTransportKey;
const Key kSiteKeyA{0x11, 0x22, 0x33, 0x11, 0x22, 0x33};
const Key kCardKeyB{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
// Its check byte, DE^AD^BE^EF, is 0x22, which factoryCardLayout expects in block 0.
const MifareClassic::Uid kUid{0xDE, 0xAD, 0xBE, 0xEF};

// Turns a six-byte Key into a QByteArray so it can be joined into a trailer or used as a test-data
// column.
QByteArray keyBytes(const Key& key)
{
    QByteArray bytes;
    for (quint8 b : key)
        bytes.append(static_cast<char>(b));
    return bytes;
}

// Reverses keyBytes by copying key.size() bytes, so the array given must hold at least that many;
// every caller passes keyBytes output.
Key toKey(const QByteArray& bytes)
{
    Key key{};
    std::copy_n(bytes.constData(), key.size(), key.begin());
    return key;
}

// Lays out a 16-byte trailer when accessAndGeneral is four bytes: Key A at 0-5, the access bytes
// at 6-8, one further byte at 9, and Key B at 10-15.
QByteArray trailer(const Key& keyA, const QByteArray& accessAndGeneral, const Key& keyB)
{
    return keyBytes(keyA) + accessAndGeneral + keyBytes(keyB);
}

// Access bytes of the card sector: data read A|B, write B; trailer keys and bits by Key B.
const QByteArray kCardSectorAccess = QByteArray::fromHex("78778869");

// Writes the trailer of sector 1 (block 7) directly, without authentication, so a test can start
// from any trailer, including one no key could write.
MifareClassic cardWithSector1(const QByteArray& trailerBytes)
{
    MifareClassic card = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    card.setRawBlock(7, trailerBytes);
    return card;
}

} // namespace

class TestMifareClassic : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesAccessBytes_data();
    void decodesAccessBytes();
    void encodingRoundTripsAndEveryFlippedBitIsCaught();
    void accessTable_data();
    void accessTable();

    void factoryCardLayout();
    void dumpRoundTrip();
    void authenticatesOnlyWithTheStoredKey_data();
    void authenticatesOnlyWithTheStoredKey();
    void readableKeyBGrantsNoAccess_data();
    void readableKeyBGrantsNoAccess();
    void keysReadBackAsTheConditionsAllow_data();
    void keysReadBackAsTheConditionsAllow();
    void dataWriteFollowsTheConditions();
    void trailerWritePutsNewKeysInForce();
    void trailerWriteKeepsFieldsTheKeyMayNotChange();
    void trailerWriteWithInconsistentBitsIsRefused();
    void sectorWithInconsistentBitsIsBlocked();
    void manufacturerBlockIsReadOnly();
    void accessStaysInsideTheAuthenticatedSector();
    void fourKGeometry_data();
    void fourKGeometry();
    void largeSectorGroupsCoverFiveBlocks();
};

void TestMifareClassic::decodesAccessBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("conditions");
    // Each list gives the condition of blocks 0, 1 and 2 and then of the trailer, each condition a
    // three-bit number.
    QTest::newRow("transport FF 07 80") << QByteArray::fromHex("FF0780") << true << QList<int>{0, 0, 0, 1};
    QTest::newRow("card sector 78 77 88") << QByteArray::fromHex("787788") << true << QList<int>{4, 4, 4, 3};
    QTest::newRow("7F 07 88") << QByteArray::fromHex("7F0788") << true << QList<int>{0, 0, 0, 3};
    // Block 0 read-only (010), block 1 value (110), block 2 B only (011), trailer 100.
    QTest::newRow("mixed groups") << QByteArray::fromHex("85AB47") << true << QList<int>{2, 6, 3, 4};
    // These rows change one bit of a valid pattern, or start from all zeros, so decoding must
    // return no value.
    QTest::newRow("inconsistent byte 8") << QByteArray::fromHex("FF0781") << false << QList<int>{};
    QTest::newRow("inconsistent byte 6") << QByteArray::fromHex("797788") << false << QList<int>{};
    QTest::newRow("all zero") << QByteArray::fromHex("000000") << false << QList<int>{};
}

void TestMifareClassic::decodesAccessBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QList<int>, conditions);
    const auto decoded = decodeAccessBits(static_cast<quint8>(bytes[0]), static_cast<quint8>(bytes[1]),
                                          static_cast<quint8>(bytes[2]));
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(QList<int>(decoded->begin(), decoded->end()), conditions);
}

// Visits all 4096 sets of four conditions, checks that decoding undoes encoding, and checks that
// flipping any one of the 24 bits is caught.
void TestMifareClassic::encodingRoundTripsAndEveryFlippedBitIsCaught()
{
    for (int combined = 0; combined < 8 * 8 * 8 * 8; ++combined) {
        // Example: combined 651 splits into {3, 1, 2, 1}, since 651 & 7 is 3, (651 >> 3) & 7 is 1,
        // (651 >> 6) & 7 is 2 and 651 >> 9 is 1.
        const std::array<int, 4> conditions{combined & 7, (combined >> 3) & 7, (combined >> 6) & 7,
                                            combined >> 9};
        const auto bytes = encodeAccessBits(conditions);
        QCOMPARE(decodeAccessBits(bytes[0], bytes[1], bytes[2]), std::optional(conditions));
        for (int bit = 0; bit < 24; ++bit) {
            auto flipped = bytes;
            // Byte bit / 8, bit bit % 8: bit 13 flips 0x20 in the second byte.
            flipped[static_cast<size_t>(bit / 8)] ^= static_cast<quint8>(1 << (bit % 8));
            QVERIFY(!decodeAccessBits(flipped[0], flipped[1], flipped[2]));
        }
    }
}

void TestMifareClassic::accessTable_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<AccessArea>("area");
    QTest::addColumn<AccessOperation>("operation");
    QTest::addColumn<bool>("withA");
    QTest::addColumn<bool>("withB");
    // Each row gives the answer for Key A and for Key B, so one call asks both and the table stays
    // one line per case.
    const auto row = [](const char* name, int c, AccessArea area, AccessOperation op, bool a, bool b) {
        QTest::newRow(name) << c << area << op << a << b;
    };
    using enum AccessArea;
    using enum AccessOperation;
    row("data 000 read", 0, Data, Read, true, true);
    row("data 000 write", 0, Data, Write, true, true);
    row("data 010 write", 2, Data, Write, false, false);
    row("data 100 read", 4, Data, Read, true, true);
    row("data 100 write", 4, Data, Write, false, true);
    row("data 011 read", 3, Data, Read, false, true);
    row("data 101 write", 5, Data, Write, false, false);
    row("data 111 read", 7, Data, Read, false, false);
    row("trailer 011 key A read", 3, TrailerKeyA, Read, false, false);
    row("trailer 011 key A write", 3, TrailerKeyA, Write, false, true);
    row("trailer 011 bits read", 3, TrailerAccessBits, Read, true, true);
    row("trailer 011 bits write", 3, TrailerAccessBits, Write, false, true);
    row("trailer 011 key B read", 3, TrailerKeyB, Read, false, false);
    row("trailer 011 key B write", 3, TrailerKeyB, Write, false, true);
    row("trailer 001 key A write", 1, TrailerKeyA, Write, true, false);
    row("trailer 001 bits write", 1, TrailerAccessBits, Write, true, false);
    row("trailer 001 key B read", 1, TrailerKeyB, Read, true, false);
    row("trailer 000 bits write", 0, TrailerAccessBits, Write, false, false);
    row("trailer 100 bits write", 4, TrailerAccessBits, Write, false, false);
    row("trailer 101 bits write", 5, TrailerAccessBits, Write, false, true);
    row("trailer 101 key A write", 5, TrailerKeyA, Write, false, false);
    row("trailer 111 bits read", 7, TrailerAccessBits, Read, true, true);
    row("trailer 110 key B write", 6, TrailerKeyB, Write, false, false);
}

void TestMifareClassic::accessTable()
{
    QFETCH(int, condition);
    QFETCH(AccessArea, area);
    QFETCH(AccessOperation, operation);
    QFETCH(bool, withA);
    QFETCH(bool, withB);
    // The same condition, area and operation are asked with each key type, so a row tests which
    // key the condition favours.
    QCOMPARE(accessAllows(condition, area, KeyType::A, operation), withA);
    QCOMPARE(accessAllows(condition, area, KeyType::B, operation), withB);
}

void TestMifareClassic::factoryCardLayout()
{
    const auto card1k = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    QCOMPARE(card1k.dump().size(), 1024);
    // UID, BCC (DE^AD^BE^EF = 0x22), SAK 08, ATQA 0004 low byte first.
    QCOMPARE(card1k.rawBlock(0).left(8), QByteArray::fromHex("DEADBEEF22080400"));
    // Block 4, the first data block of sector 1, starts all zero, which later tests rely on when
    // they read it back.
    QCOMPARE(card1k.rawBlock(4), QByteArray(16, '\0'));
    for (int sector = 0; sector < 16; ++sector)
        QCOMPARE(card1k.rawBlock(sector * 4 + 3), QByteArray::fromHex("FFFFFFFFFFFFFF078069FFFFFFFFFFFF"));

    // No UID is passed here, so only bytes not tied to the UID are compared.
    const auto card4k = MifareClassic::factory(MifareClassic::Kind::Classic4K);
    QCOMPARE(card4k.dump().size(), 4096);
    // The 1K layout puts SAK and ATQA at offsets 5 to 7 of block 0, so the 4K card's different
    // kind shows there.
    QCOMPARE(card4k.rawBlock(0).mid(5, 3), QByteArray::fromHex("180200"));
    // Blocks 143 and 255 end sectors 32 and 39, the first and last sixteen-block sectors, so they
    // hold the transport trailer; block 142 is data.
    QCOMPARE(card4k.rawBlock(255), card1k.rawBlock(3));
    QCOMPARE(card4k.rawBlock(143), card1k.rawBlock(3));
    QCOMPARE(card4k.rawBlock(142), QByteArray(16, '\0'));
}

void TestMifareClassic::dumpRoundTrip()
{
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic4K, kUid);
    card.setRawBlock(200, QByteArray(16, '\x5A'));
    // fromDump works the kind out from the dump's size, so a 1000-byte dump, which fits neither
    // kind, gives no card.
    const auto copy = MifareClassic::fromDump(card.dump());
    QVERIFY(copy);
    QCOMPARE(copy->kind(), MifareClassic::Kind::Classic4K);
    QCOMPARE(copy->dump(), card.dump());
    QCOMPARE(copy->uid(), kUid);
    QVERIFY(!MifareClassic::fromDump(QByteArray(1000, '\0')));
}

void TestMifareClassic::authenticatesOnlyWithTheStoredKey_data()
{
    QTest::addColumn<QByteArray>("sectorTrailer");
    QTest::addColumn<KeyType>("keyType");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("grantsAccess");
    // issued puts the site Key A and card Key B under the card-sector access bytes; factory is the
    // transport trailer.
    const QByteArray issued = trailer(kSiteKeyA, kCardSectorAccess, kCardKeyB);
    const QByteArray factory = trailer(kFactoryKey, QByteArray::fromHex("FF078069"), kFactoryKey);
    QTest::newRow("site Key A") << issued << KeyType::A << keyBytes(kSiteKeyA) << true << true;
    QTest::newRow("card Key B") << issued << KeyType::B << keyBytes(kCardKeyB) << true << true;
    QTest::newRow("factory key on issued card")
        << issued << KeyType::A << keyBytes(kFactoryKey) << false << false;
    QTest::newRow("Key A value as Key B") << issued << KeyType::B << keyBytes(kSiteKeyA) << false << false;
    QTest::newRow("factory Key A") << factory << KeyType::A << keyBytes(kFactoryKey) << true << true;
    // Transport trailer (001) makes Key B readable: it authenticates, then opens nothing.
    QTest::newRow("readable Key B") << factory << KeyType::B << keyBytes(kFactoryKey) << true << false;
    QTest::newRow("readable Key B, wrong value")
        << factory << KeyType::B << keyBytes(kCardKeyB) << false << false;
}

void TestMifareClassic::authenticatesOnlyWithTheStoredKey()
{
    QFETCH(QByteArray, sectorTrailer);
    QFETCH(KeyType, keyType);
    QFETCH(QByteArray, key);
    QFETCH(bool, accepted);
    QFETCH(bool, grantsAccess);
    auto card = cardWithSector1(sectorTrailer);
    QCOMPARE(card.authenticate(1, keyType, toKey(key)), accepted);
    QCOMPARE(card.authenticatedSector(), accepted ? std::optional(1) : std::nullopt);
    // Reading block 4 tells whether the accepted key also opens the data, which is not true for
    // every accepted key.
    QCOMPARE(card.read(4).has_value(), grantsAccess);
}

void TestMifareClassic::readableKeyBGrantsNoAccess_data()
{
    QTest::addColumn<int>("trailerCondition");
    QTest::newRow("000") << 0;
    QTest::newRow("010") << 2;
    QTest::newRow("001 transport") << 1;
}

// Trailer conditions 0, 2 and 1 let Key A read Key B; under them Key B authenticates but neither
// reads nor writes any block of the sector, the trailer included.
void TestMifareClassic::readableKeyBGrantsNoAccess()
{
    QFETCH(int, trailerCondition);
    const auto bits = encodeAccessBits({0, 0, 0, trailerCondition});
    // The three encoded bytes are followed by 0x69, the fourth byte used in every trailer in this
    // file.
    const QByteArray access = QByteArray(reinterpret_cast<const char*>(bits.data()), 3) + '\x69';
    auto card = cardWithSector1(trailer(kSiteKeyA, access, kCardKeyB));
    const QByteArray before = card.dump();

    QVERIFY(card.authenticate(1, KeyType::B, kCardKeyB));
    QCOMPARE(card.authenticatedKeyType(), std::optional(KeyType::B));
    for (int block = 4; block <= 7; ++block) {
        QVERIFY2(!card.read(block), qPrintable(QStringLiteral("read %1").arg(block)));
        QVERIFY2(!card.write(block, trailer(kCardKeyB, access, kSiteKeyA)),
                 qPrintable(QStringLiteral("write %1").arg(block)));
    }
    // Refused writes must leave the card byte for byte as it was.
    QCOMPARE(card.dump(), before);
    // Key A of the same sector still reads the data and, as the condition allows, Key B.
    QVERIFY(card.authenticate(1, KeyType::A, kSiteKeyA));
    QCOMPARE(card.read(4), std::optional(QByteArray(16, '\0')));
    // Key B sits at offset 10, after six bytes of Key A and four of access bytes.
    QCOMPARE(card.read(7)->mid(10), keyBytes(kCardKeyB));
}

void TestMifareClassic::keysReadBackAsTheConditionsAllow_data()
{
    QTest::addColumn<QByteArray>("sectorTrailer");
    QTest::addColumn<KeyType>("keyType");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray issued = trailer(kSiteKeyA, kCardSectorAccess, kCardKeyB);
    // Key A always reads back as zeros; Key B does too unless the condition makes it readable,
    // while the four bytes between them read as stored.
    QTest::newRow("issued, Key B: keys hidden") << issued << KeyType::B << keyBytes(kCardKeyB)
                                                << QByteArray::fromHex("00000000000078778869000000000000");
    QTest::newRow("issued, Key A: keys hidden") << issued << KeyType::A << keyBytes(kSiteKeyA)
                                                << QByteArray::fromHex("00000000000078778869000000000000");
    QTest::newRow("transport, Key A: Key B is data")
        << trailer(kFactoryKey, QByteArray::fromHex("FF078069"), kCardKeyB) << KeyType::A
        << keyBytes(kFactoryKey) << QByteArray::fromHex("000000000000FF078069A1B2C3D4E5F6");
}

void TestMifareClassic::keysReadBackAsTheConditionsAllow()
{
    QFETCH(QByteArray, sectorTrailer);
    QFETCH(KeyType, keyType);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    auto card = cardWithSector1(sectorTrailer);
    QVERIFY(card.authenticate(1, keyType, toKey(key)));
    QCOMPARE(card.read(7), std::optional(expected));
}

// Under condition 4 for data, Key A may read block 5 but not write it, and Key B may do both.
void TestMifareClassic::dataWriteFollowsTheConditions()
{
    auto card = cardWithSector1(trailer(kSiteKeyA, kCardSectorAccess, kCardKeyB));
    const QByteArray image(16, '\x42');
    QVERIFY(card.authenticate(1, KeyType::A, kSiteKeyA));
    // A refused write leaves the block untouched, checked through rawBlock since read needs a key
    // that may read.
    QVERIFY(!card.write(5, image));
    QCOMPARE(card.rawBlock(5), QByteArray(16, '\0'));
    QVERIFY(card.authenticate(1, KeyType::B, kCardKeyB));
    QVERIFY(card.write(5, image));
    QCOMPARE(card.read(5), std::optional(image));
    // A block write needs exactly 16 bytes; 15 is refused even with the right key.
    QVERIFY(!card.write(5, QByteArray(15, '\0')));
}

void TestMifareClassic::trailerWritePutsNewKeysInForce()
{
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    // Transport condition 1 lets Key A rewrite the whole trailer, both keys and the access bits
    // included.
    QVERIFY(card.authenticate(1, KeyType::A, kFactoryKey));
    QVERIFY(card.write(7, trailer(kSiteKeyA, kCardSectorAccess, kCardKeyB)));
    QCOMPARE(card.rawBlock(7), trailer(kSiteKeyA, kCardSectorAccess, kCardKeyB));

    // The new keys hold at once: the factory key, now replaced, is turned away from the sector.
    QVERIFY(!card.authenticate(1, KeyType::A, kFactoryKey));
    QVERIFY(card.authenticate(1, KeyType::A, kSiteKeyA));
    QVERIFY(card.read(4));
    QVERIFY(!card.write(4, QByteArray(16, '\x01')));
    QVERIFY(card.authenticate(1, KeyType::B, kCardKeyB));
    QVERIFY(card.write(4, QByteArray(16, '\x01')));
    // Other sectors keep their transport keys.
    QVERIFY(card.authenticate(2, KeyType::A, kFactoryKey));
}

void TestMifareClassic::trailerWriteKeepsFieldsTheKeyMayNotChange()
{
    // Condition 100: Key B may change both keys but never the access bits.
    const auto bits = encodeAccessBits({0, 0, 0, 4});
    const QByteArray access = QByteArray(reinterpret_cast<const char*>(bits.data()), 3) + '\x69';
    auto card = cardWithSector1(trailer(kSiteKeyA, access, kCardKeyB));
    QVERIFY(card.authenticate(1, KeyType::B, kCardKeyB));
    const Key newKeyA{1, 2, 3, 4, 5, 6};
    // The written trailer asks for new access bytes, but condition 4 does not let Key B change
    // them, so the stored trailer keeps the old bits with the new Key A.
    QVERIFY(card.write(7, trailer(newKeyA, kCardSectorAccess, kCardKeyB)));
    QCOMPARE(card.rawBlock(7), trailer(newKeyA, access, kCardKeyB));

    // Key A may change nothing in this trailer: the write is refused.
    QVERIFY(card.authenticate(1, KeyType::A, newKeyA));
    // Where nothing may be changed the whole write is refused, not partly applied.
    QVERIFY(!card.write(7, trailer(kSiteKeyA, access, kCardKeyB)));
    QCOMPARE(card.rawBlock(7), trailer(newKeyA, access, kCardKeyB));
}

void TestMifareClassic::trailerWriteWithInconsistentBitsIsRefused()
{
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    const QByteArray before = card.rawBlock(7);
    QVERIFY(card.authenticate(1, KeyType::A, kFactoryKey));
    QVERIFY(
        !card.write(7, trailer(kSiteKeyA, QByteArray::fromHex("78778869").replace(2, 1, "\x89"), kCardKeyB)));
    QCOMPARE(card.rawBlock(7), before);
    // The transport key still works afterwards, which shows the trailer was not changed.
    QVERIFY(card.authenticate(1, KeyType::A, kFactoryKey));
}

void TestMifareClassic::sectorWithInconsistentBitsIsBlocked()
{
    // FF 07 81 is the invalid pattern from decodesAccessBytes; with it sector 1 refuses even its
    // stored key.
    auto card = cardWithSector1(trailer(kFactoryKey, QByteArray::fromHex("FF078169"), kFactoryKey));
    QVERIFY(!card.authenticate(1, KeyType::A, kFactoryKey));
    // The block is local: sector 2 keeps its valid trailer and opens as before.
    QVERIFY(card.authenticate(2, KeyType::A, kFactoryKey));
}

void TestMifareClassic::manufacturerBlockIsReadOnly()
{
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    const QByteArray block0 = card.rawBlock(0);
    QVERIFY(card.authenticate(0, KeyType::A, kFactoryKey));
    QCOMPARE(card.read(0), std::optional(block0));
    // Block 0 refuses writes although sector 0 still has transport access, under which block 1 can
    // be written.
    QVERIFY(!card.write(0, QByteArray(16, '\0')));
    QCOMPARE(card.rawBlock(0), block0);
    QVERIFY(card.write(1, QByteArray(16, '\x07')));
}

void TestMifareClassic::accessStaysInsideTheAuthenticatedSector()
{
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic1K, kUid);
    // Nothing is read before any authentication.
    QVERIFY(!card.read(4));
    QVERIFY(card.authenticate(1, KeyType::A, kFactoryKey));
    QVERIFY(card.read(4));
    // Block 8 is in sector 2, block 3 is the trailer of sector 0 and block 64 lies past the 1K
    // card's last block, 63; all are outside the authenticated sector.
    QVERIFY(!card.read(8));
    QVERIFY(!card.write(3, QByteArray(16, '\0')));
    QVERIFY(!card.read(64));
    // Dropping authentication closes sector 1 again.
    card.dropAuthentication();
    QVERIFY(!card.read(4));
}

void TestMifareClassic::fourKGeometry_data()
{
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("firstBlock");
    QTest::addColumn<int>("blocks");
    QTest::newRow("sector 0") << 0 << 0 << 4;
    QTest::newRow("sector 31") << 31 << 124 << 4;
    // From sector 32 on sectors hold 16 blocks, so sector 33 starts at 32 * 4 + 16 = 144 and
    // sector 39 at 128 + 7 * 16 = 240.
    QTest::newRow("sector 32") << 32 << 128 << 16;
    QTest::newRow("sector 33") << 33 << 144 << 16;
    QTest::newRow("sector 39") << 39 << 240 << 16;
}

void TestMifareClassic::fourKGeometry()
{
    QFETCH(int, sector);
    QFETCH(int, firstBlock);
    QFETCH(int, blocks);
    QCOMPARE(MifareClassic::firstBlockOfSector(sector), firstBlock);
    QCOMPARE(MifareClassic::blocksInSector(sector), blocks);
    QCOMPARE(MifareClassic::trailerBlockOfSector(sector), firstBlock + blocks - 1);
    for (int block = firstBlock; block < firstBlock + blocks; ++block) {
        QCOMPARE(MifareClassic::sectorOfBlock(block), sector);
        QCOMPARE(MifareClassic::isTrailer(block), block == firstBlock + blocks - 1);
    }
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic4K, kUid);
    QVERIFY(card.authenticate(sector, KeyType::A, kFactoryKey));
    // Bytes 6 to 9 of the trailer read back as the transport access bytes, which places the
    // trailer on the last block.
    QCOMPARE(card.read(firstBlock + blocks - 1)->mid(6, 4), QByteArray::fromHex("FF078069"));
    // The block just before the trailer is data and writable under the transport condition.
    QVERIFY(card.write(firstBlock + blocks - 2, QByteArray(16, '\x33')));
}

void TestMifareClassic::largeSectorGroupsCoverFiveBlocks()
{
    // Sector 33: group 0 (blocks 144-148) free, group 1 (149-153) read-only, group 2 (154-158) B only.
    auto card = MifareClassic::factory(MifareClassic::Kind::Classic4K, kUid);
    // In a sixteen-block sector each data condition covers five blocks; trailer condition 1 keeps
    // Key A able to authenticate.
    const auto bits = encodeAccessBits({0, 2, 3, 1});
    // Block 159 is sector 33's trailer: 144 + 16 - 1.
    card.setRawBlock(159, keyBytes(kFactoryKey) + QByteArray(reinterpret_cast<const char*>(bits.data()), 3) +
                              '\x69' + keyBytes(kFactoryKey));
    QVERIFY(card.authenticate(33, KeyType::A, kFactoryKey));
    const QByteArray data(16, '\x44');
    // Blocks 148 and 149 end group 0 and start group 1, so the answer changes between them.
    QVERIFY(card.write(148, data));
    QVERIFY(!card.write(149, data));
    QVERIFY(card.read(153));
    // Blocks 154 and 158 are the ends of group 2, which Key A may not read.
    QVERIFY(!card.read(154));
    QVERIFY(!card.read(158));
}

QTEST_GUILESS_MAIN(TestMifareClassic)
#include "TestMifareClassic.moc"
