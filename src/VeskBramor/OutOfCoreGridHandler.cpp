/*
 * Swaps blocks of a sparse voxel grid between memory and binary files and hands out their cells.
 * loadBlock turns a block number into a cell position, and switchToBlock does the exchange: it
 * saves the old block if asked, then reads the next one or starts it empty. The cell list, the
 * coordinate list and the octree describe the same cells and must change together, an octree entry
 * being the position in both lists. Callers load a block before using its cells, since getCell and
 * pollCell never load one themselves.
 */
#include "VeskBramor/OutOfCoreGridHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <filesystem>

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

namespace VeskBramor {

namespace {

// Pads to at least two digits, so 7 gives "07". With at most 65535 cells per axis and blocks of
// 2048 there are at most 32 blocks per axis, which two digits can hold.
std::string twoDigits(std::uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02llu", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

OutOfCoreGridHandler::OutOfCoreGridHandler(std::uint64_t sizeX, std::uint64_t sizeY, std::uint64_t sizeZ,
                                           const VeskCore::Settings* settings)
{
    VESK_ASSERT(settings != nullptr, "settings must be a valid pointer");
    VESK_ASSERT(sizeX > 8 && sizeY > 8 && sizeZ > 8, "Invalid Size");
    VESK_ASSERT(sizeX < 65536 && sizeY < 65536 && sizeZ < 65536, "Invalid Size");
    const std::uint64_t sizes[3] = {sizeX, sizeY, sizeZ};
    for (int a = 0; a < 3; ++a) {
        // The clamp keeps the largest coordinate within the 16 bits of Coordinates.
        mGridSize[a] = std::min<std::uint64_t>(std::max<std::uint64_t>(sizes[a], 8), 65535);
        // An axis shorter than kMaxBlockSize is one block of exactly its own length.
        mBlockSize[a] = std::min(mGridSize[a], kMaxBlockSize);
    }
    if (settings)
        mTempPath = settings->getString("Workspace", "TempPath");
    const std::uint64_t largest = std::max({mGridSize[0], mGridSize[1], mGridSize[2]});
    mOctreeSize = 32;
    // The smallest power of two, from 32 up, that covers the longest axis: a longest axis of 100
    // gives 128, and so a growth chunk of 16384 cells.
    while (mOctreeSize < largest)
        mOctreeSize *= 2;
    mGrowthChunk = mOctreeSize * mOctreeSize;
    mCells.reserve(mGrowthChunk);
    mCoordinates.reserve(mGrowthChunk);
    mIndex.reset(new VeskCore::Octree<std::uint32_t>(kNoCell, static_cast<int>(mOctreeSize)));
    mCurrentFile = blockFileName(0, 0, 0);
    // Rounds up so that a partial last block counts: 5000 cells in blocks of 2048 give 7047 / 2048
    // = 3 blocks, the last with 904 cells.
    for (int a = 0; a < 3; ++a)
        mBlockCount[a] = (mGridSize[a] + mBlockSize[a] - 1) / mBlockSize[a];
    mModified = false;
    mSingleBlock = getBlockCount() == 1;
    // Has to follow the block counts and the path, because it builds every file name of the layout
    // from them.
    removeBlockFiles();
}

OutOfCoreGridHandler::~OutOfCoreGridHandler()
{
    mCells.clear();
    mCoordinates.clear();
    mIndex.reset();
    // std::filesystem::remove throws on failure, and an exception leaving a destructor would end
    // the program.
    try {
        removeBlockFiles();
    } catch (...) {
        // A file that cannot be removed stays; the grid is gone either way.
    }
}

std::string OutOfCoreGridHandler::blockFileName(std::uint64_t bx, std::uint64_t by, std::uint64_t bz) const
{
    return mTempPath + mPrefix + twoDigits(bx) + "_" + twoDigits(by) + "_" + twoDigits(bz) + ".bin";
}

std::uint64_t OutOfCoreGridHandler::currentBlock() const
{
    return (mCurrent[0] * mBlockCount[1] + mCurrent[1]) * mBlockCount[2] + mCurrent[2];
}

// Splits b back into its three block indices and tests half-open ranges. With block counts 3, 2,
// 2, block 7 gives 7 / 4 = 1, 3 / 2 = 1 and 7 % 2 = 1, which is (1 * 2 + 1) * 2 + 1 again.
bool OutOfCoreGridHandler::isInBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t b) const
{
    const std::uint64_t yz = mBlockCount[1] * mBlockCount[2];
    const std::uint64_t block[3] = {b / yz, (b % yz) / mBlockCount[2], b % mBlockCount[2]};
    const std::uint64_t c[3] = {x, y, z};
    for (int a = 0; a < 3; ++a)
        if (c[a] < block[a] * mBlockSize[a] || c[a] >= (block[a] + 1) * mBlockSize[a])
            return false;
    return true;
}

bool OutOfCoreGridHandler::inCurrentBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z) const
{
    const std::uint64_t c[3] = {x, y, z};
    for (int a = 0; a < 3; ++a)
        if (c[a] / mBlockSize[a] != mCurrent[a])
            return false;
    return true;
}

// Passes on the first cell of the block, because switchToBlock works from cell coordinates rather
// than block numbers.
void OutOfCoreGridHandler::loadBlock(std::uint64_t b, bool save)
{
    const std::uint64_t yz = mBlockCount[1] * mBlockCount[2];
    const std::uint64_t block[3] = {b / yz, (b % yz) / mBlockCount[2], b % mBlockCount[2]};
    std::uint64_t first[3];
    for (int a = 0; a < 3; ++a)
        first[a] = std::min(block[a] * mBlockSize[a], mGridSize[a]);
    switchToBlock(first[0], first[1], first[2], save);
}

// Empties all three containers at once; an index entry left behind would point at a wrong cell as
// soon as the lists fill again.
void OutOfCoreGridHandler::clearBlock()
{
    mCells.clear();
    mCoordinates.clear();
    mIndex->clear();
}

void OutOfCoreGridHandler::switchToBlock(std::uint64_t x, std::uint64_t y, std::uint64_t z, bool save)
{
    // If the cell already lies in the current block nothing is written, even with save set; the
    // changes stay in memory and mModified stays as it is.
    if (mSingleBlock || inCurrentBlock(x, y, z))
        return;
    // The write must come before readBlock, which reuses the same lists. A failed write is only
    // logged and the switch still goes ahead.
    if (save && mModified && !writeBlock(mCurrentFile)) {
        VeskCore::Logger& log = VeskCore::Logger::instance();
        log.beginLine();
        log << "Warning: cannot write " << mCurrentFile;
        log.endLine(true);
    }
    const std::uint64_t next[3] = {x / mBlockSize[0], y / mBlockSize[1], z / mBlockSize[2]};
    const std::string file = blockFileName(next[0], next[1], next[2]);
    std::error_code ec;
    // A block without a file has not been saved yet and starts empty, and so does one whose file
    // is refused.
    if (!std::filesystem::exists(file, ec) || !readBlock(file, next))
        clearBlock();
    mCurrentFile = file;
    for (int a = 0; a < 3; ++a)
        mCurrent[a] = next[a];
    // The block in memory now matches its file or is empty, so there is nothing to save until
    // getCell is called.
    mModified = false;
}

// The returned reference is good only until the next call that adds a cell, since push_back or
// reserve may move the list, or until the block changes.
GridCell& OutOfCoreGridHandler::getCell(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    if (!inCurrentBlock(x, y, z)) {
        VeskCore::logLine("Warning - polling outside block ");
        // The scratch cell is reset on each such call, so what a caller writes into it never
        // reaches the grid or a later caller.
        mScratchCell = GridCell();
        return mScratchCell;
    }
    // Set even if the caller only reads, because the reference allows writing; pollCell leaves the
    // flag alone.
    mModified = true;
    std::uint32_t& slot = mIndex->at(static_cast<int>(x % mBlockSize[0]), static_cast<int>(y % mBlockSize[1]),
                                     static_cast<int>(z % mBlockSize[2]));
    // An unused entry holds kNoCell, the largest 32-bit value, so this one comparison also detects
    // absent cells.
    if (slot < mCells.size())
        return mCells[slot];
    if (mCells.size() == mCells.capacity()) {
        // Growing the lists by the chunk only would move every
        // cell once per chunk (quadratic in the cell count); past the first
        // chunk they grow by their size. Only the cells written are resident.
        const std::size_t grow = std::max<std::size_t>(mGrowthChunk, mCells.size());
        mCells.reserve(mCells.size() + grow);
        mCoordinates.reserve(mCoordinates.size() + grow);
    }
    // slot refers into the octree, so this assignment registers the cell. It takes the size before
    // push_back, which is the position the new cell gets.
    slot = static_cast<std::uint32_t>(mCells.size());
    mCells.push_back(mEmptyCell);
    mCoordinates.push_back({static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint16_t>(z)});
    return mCells.back();
}

const GridCell& OutOfCoreGridHandler::pollCell(std::uint64_t x, std::uint64_t y, std::uint64_t z) const
{
    if (!inCurrentBlock(x, y, z)) {
        VeskCore::logLine("Warning - polling outside block ");
        return mEmptyCell;
    }
    const std::uint32_t slot = mIndex->get(static_cast<int>(x % mBlockSize[0]), static_cast<int>(y % mBlockSize[1]),
                                           static_cast<int>(z % mBlockSize[2]));
    return slot < mCells.size() ? mCells[slot] : mEmptyCell;
}

// Writes the cell count, then per cell the value, offset, camera count, cameras, scores and global
// coordinates, in the machine's byte order. A cell with 3 cameras takes 18 + 3 * 6 = 36 bytes.
// readBlock depends on this exact order.
bool OutOfCoreGridHandler::writeBlock(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint32_t n = static_cast<std::uint32_t>(mCells.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (std::size_t i = 0; i < mCells.size(); ++i) {
        const GridCell& c = mCells[i];
        const std::uint16_t count = c.cameraCount();
        out.write(reinterpret_cast<const char*>(&c.value), 4);
        out.write(reinterpret_cast<const char*>(c.offset), 6);
        out.write(reinterpret_cast<const char*>(&count), 2);
        if (count > 0) {
            out.write(reinterpret_cast<const char*>(c.cameras()), 2 * count);
            out.write(reinterpret_cast<const char*>(c.scores()), 4 * count);
        }
        out.write(reinterpret_cast<const char*>(mCoordinates[i].data()), 6);
    }
    // Flushing first lets a late failure, such as a full disk, show up in the result.
    return static_cast<bool>(out.flush());
}

bool OutOfCoreGridHandler::readBlock(const std::string& path, const std::uint64_t block[3])
{
    std::ifstream in(path, std::ios::binary);
    std::uint32_t n = 0;
    if (!in || !in.read(reinterpret_cast<char*>(&n), 4))
        return false;
    clearBlock();
    // Every cell record takes at least 18 bytes: a count the file cannot
    // hold is refused before the loop, and the loop grows with the data.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(4);
    // For n = 10 the file needs at least 4 + 180 bytes. Testing size < 4 first keeps size - 4 from
    // going negative before the unsigned cast.
    if (size < 4 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(size - 4) / 18) {
        VeskCore::logLine("Warning: ", path, " is damaged (cell count).");
        return false;
    }
    auto damaged = [&](const char* what) {
        VeskCore::logLine("Warning: ", path, " is damaged (", what, ").");
        clearBlock();
        return false;
    };
    std::vector<std::uint16_t> cameras;
    std::vector<float> scores;
    for (std::uint32_t i = 0; i < n; ++i) {
        GridCell c;
        std::uint16_t count = 0;
        Coordinates g;
        in.read(reinterpret_cast<char*>(&c.value), 4);
        in.read(reinterpret_cast<char*>(c.offset), 6);
        in.read(reinterpret_cast<char*>(&count), 2);
        cameras.resize(count);
        scores.resize(count);
        if (count > 0) {
            in.read(reinterpret_cast<char*>(cameras.data()), 2 * count);
            in.read(reinterpret_cast<char*>(scores.data()), 4 * count);
        }
        in.read(reinterpret_cast<char*>(g.data()), 6);
        // One test after the whole record is enough, since a failed stream stays failed and the
        // later reads do nothing.
        if (!in)
            return damaged("truncated cell");
        if (!std::isfinite(c.value))
            return damaged("cell value");
        // The cameras ascend without repeats, as addCamera keeps them.
        for (std::uint16_t k = 0; k < count; ++k)
            if ((k > 0 && cameras[k] <= cameras[k - 1]) || !std::isfinite(scores[k]))
                return damaged("cell cameras");
        // The cell lies in the block the file is named after, once.
        for (int a = 0; a < 3; ++a)
            if (g[a] >= mGridSize[a] || g[a] / mBlockSize[a] != block[a])
                return damaged("cell outside its block");
        std::uint32_t& slot = mIndex->at(static_cast<int>(g[0] % mBlockSize[0]), static_cast<int>(g[1] % mBlockSize[1]),
                                         static_cast<int>(g[2] % mBlockSize[2]));
        if (slot != kNoCell)
            return damaged("cell listed twice");
        c.setCameras(count, cameras.data(), scores.data());
        slot = static_cast<std::uint32_t>(mCells.size());
        mCells.push_back(std::move(c));
        mCoordinates.push_back(g);
    }
    // The file must end exactly after the last record, so leftover bytes also empty the block.
    if (in.peek() != std::char_traits<char>::eof())
        return damaged("bytes after the last cell");
    return true;
}

void OutOfCoreGridHandler::removeBlockFiles() const
{
    // Without a temporary folder no block file was ever written: nothing of
    // the working folder is touched.
    if (mTempPath.empty())
        return;
    for (std::uint64_t bz = 0; bz < mBlockCount[2]; ++bz)
        for (std::uint64_t by = 0; by < mBlockCount[1]; ++by)
            for (std::uint64_t bx = 0; bx < mBlockCount[0]; ++bx)
                std::filesystem::remove(blockFileName(bx, by, bz));
}

} // namespace VeskBramor
