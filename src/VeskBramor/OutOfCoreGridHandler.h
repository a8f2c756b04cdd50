#pragma once
// The sparse voxel grid of the volumetric fusion, cut into blocks of at most
// 2048 cells per axis of which one is in memory at a time. Only cells that
// are asked for exist; inside the current block an octree maps block-local
// coordinates to positions in the block's cell list. A block can be saved
// to and restored from "OOCGH_Block_XX_YY_ZZ.bin" in the temporary folder;
// a grid of one block never touches a file. Global cell coordinates are
// 16-bit, so a grid has fewer than 65,536 cells per axis.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VeskBramor/GridCell.h"
#include "VeskCore/DataTypes/Octree.h"

namespace VeskCore {
class Settings;
}

namespace VeskBramor {

class OutOfCoreGridHandler {
public:
    using Coordinates = std::array<std::uint16_t, 3>;
    static constexpr std::uint64_t kMaxBlockSize = 2048;
    static constexpr std::uint32_t kNoCell = 0xFFFFFFFFu;

    // Sizes of 8 or less log "Invalid Size" and become 8; the temporary
    // folder is Workspace/TempPath. Removes the block files of an earlier run.
    OutOfCoreGridHandler(std::uint64_t sizeX, std::uint64_t sizeY, std::uint64_t sizeZ,
                         const VeskCore::Settings* settings);
    // Removes every block file of the layout.
    virtual ~OutOfCoreGridHandler();
    OutOfCoreGridHandler(const OutOfCoreGridHandler&) = delete;
    OutOfCoreGridHandler& operator=(const OutOfCoreGridHandler&) = delete;

    std::uint64_t getBlockCount() const { return mBlockCount[0] * mBlockCount[1] * mBlockCount[2]; }
    // Block b is (bx, by, bz) with b = (bx * countY + by) * countZ + bz.
    bool isInBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t block) const;
    // Makes block b current, first writing the current one when save is set
    // and it was modified.
    void loadBlock(std::uint64_t block, bool save);

    // The cell of the current block, created when absent; outside the block
    // "Warning - polling outside block " and a scratch empty cell.
    GridCell& getCell(std::uint64_t x, std::uint64_t y, std::uint64_t z);
    // The cell, or the empty cell; creates nothing.
    const GridCell& pollCell(std::uint64_t x, std::uint64_t y, std::uint64_t z) const;

    std::vector<GridCell>& getCells() { return mCells; }
    const std::vector<GridCell>& getCells() const { return mCells; }
    const std::vector<Coordinates>& getCellCoordinates() const { return mCoordinates; }

    std::uint64_t gridSize(int axis) const { return mGridSize[axis]; }
    std::uint64_t blockSize(int axis) const { return mBlockSize[axis]; }
    std::uint64_t blockCount(int axis) const { return mBlockCount[axis]; }
    std::uint64_t octreeSize() const { return mOctreeSize; }
    std::uint64_t growthChunk() const { return mGrowthChunk; }
    bool isSingleBlock() const { return mSingleBlock; }
    std::uint64_t currentBlock() const;
    std::string blockFileName(std::uint64_t bx, std::uint64_t by, std::uint64_t bz) const;

private:
    void switchToBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z, bool save);
    bool inCurrentBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z) const;
    void clearBlock();
    bool writeBlock(const std::string& path) const;
    // Reads the block file of block (bx, by, bz); false (logged, the block
    // empty) for a file that is not a complete block of that position.
    bool readBlock(const std::string& path, const std::uint64_t block[3]);
    void removeBlockFiles() const;

    std::vector<GridCell> mCells;
    std::vector<Coordinates> mCoordinates;
    std::uint64_t mGrowthChunk = 0;
    std::unique_ptr<VeskCore::Octree<std::uint32_t>> mIndex;
    std::uint64_t mBlockSize[3] = {0, 0, 0};
    std::uint64_t mOctreeSize = 32;
    std::uint64_t mCurrent[3] = {0, 0, 0};
    std::uint64_t mBlockCount[3] = {1, 1, 1};
    std::string mTempPath;
    std::string mPrefix = "OOCGH_Block_";
    std::string mCurrentFile;
    bool mModified = false;
    bool mSingleBlock = true;
    GridCell mEmptyCell;
    mutable GridCell mScratchCell;
    std::uint64_t mGridSize[3] = {8, 8, 8};
};

} // namespace VeskBramor
