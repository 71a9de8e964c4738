#pragma once

// Block numbers of a Mifare Classic card. Sectors 0-31 hold 4 blocks each (block = sector x 4
// + index); the 4K card's sectors 32-39 hold 16 blocks each (block = 128 + 16 x (sector - 32)
// + index). The last block of every sector is its trailer. Every block number the program
// sends is computed here.
namespace MifareLayout {

constexpr int kLargeSectorStart = 32;

constexpr int blocksInSector(int sector)
{
    return sector < kLargeSectorStart ? 4 : 16;
}

constexpr int firstBlock(int sector)
{
    return sector < kLargeSectorStart ? sector * 4 : 128 + 16 * (sector - kLargeSectorStart);
}

constexpr int block(int sector, int index)
{
    return firstBlock(sector) + index;
}

constexpr int trailerBlock(int sector)
{
    return firstBlock(sector) + blocksInSector(sector) - 1;
}

} // namespace MifareLayout
