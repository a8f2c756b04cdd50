/*
 * Checks the sparse octree, the grid's cells and the swapping of blocks between memory and disk.
 * The layout cases fix how a grid size turns into blocks and an octree edge, and the later tests
 * rely on that split when they address cells on either side of x = 2048. Cells are reached through
 * getCell, which creates them, or pollCell, which just looks. A temp folder from the settings
 * holds the block files, and loadBlock decides which block's cells are in memory.
 */
#include "VeskBramor/OutOfCoreGridHandler.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <map>

#include "VeskCore/Assert.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using VeskBramor::GridCell;
using VeskBramor::OutOfCoreGridHandler;

TEST(SparseOctree, StoresOnlyWhatIsWrittenAndRefusesOtherSizes)
{
    VeskCore::Octree<std::uint32_t> tree(0xFFFFFFFFu, 64);
    EXPECT_EQ(tree.get(5, 6, 7), 0xFFFFFFFFu);
    // Reading an unset position returns the default given to the constructor and allocates
    // nothing.
    EXPECT_EQ(tree.nodeCount(), 0u);
    tree.at(5, 6, 7) = 11;
    tree.at(63, 0, 63) = 12;
    EXPECT_EQ(tree.get(5, 6, 7), 11u);
    EXPECT_EQ(tree.get(63, 0, 63), 12u);
    // Lies in the same 8-wide aggregate as (5, 6, 7), so the untouched entries of a new aggregate
    // must hold the default too.
    EXPECT_EQ(tree.get(5, 6, 6), 0xFFFFFFFFu);
    // 64 -> 32 -> 16 -> 8: three branch levels and one aggregate per path,
    // the root shared.
    EXPECT_EQ(tree.nodeCount(), 1u + 2u * 3u);
    // 48 is not a power of two, so halving it would not end at an aggregate's edge.
    EXPECT_THROW(VeskCore::Octree<int>(0, 48), VeskCore::ProgrammingError);
    EXPECT_THROW(tree.get(64, 0, 0), VeskCore::ProgrammingError);
}

TEST(OutOfCoreGridHandler, LayoutOfTheGrid)
{
    VeskTest::TempFolder tmp("oocgh");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", tmp.path("") );
    // The octree edge is the smallest power of two that covers the grid's longest side, not the
    // block's: 3000 gives 4096 although its blocks stop at 2048, and 2048 itself is not doubled.
    // In the third case 5 is raised to 8 with a log message, and the side of 20 then gives 32.
    const struct {
        std::uint64_t size[3];
        std::uint64_t grid[3], block[3], counts[3], octree;
        bool invalid;
    } cases[] = {
        {{512, 256, 103}, {512, 256, 103}, {512, 256, 103}, {1, 1, 1}, 512, false},
        {{3000, 100, 100}, {3000, 100, 100}, {2048, 100, 100}, {2, 1, 1}, 4096, false},
        {{5, 20, 20}, {8, 20, 20}, {8, 20, 20}, {1, 1, 1}, 32, true},
        {{33, 10, 10}, {33, 10, 10}, {33, 10, 10}, {1, 1, 1}, 64, false},
        {{2048, 2048, 9}, {2048, 2048, 9}, {2048, 2048, 9}, {1, 1, 1}, 2048, false},
    };
    for (const auto& c : cases) {
        // Must exist before the grid, because the message about a bad size comes from the
        // constructor.
        VeskTest::LogCapture log;
        OutOfCoreGridHandler grid(c.size[0], c.size[1], c.size[2], &settings);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(grid.gridSize(a), c.grid[a]);
            EXPECT_EQ(grid.blockSize(a), c.block[a]);
            EXPECT_EQ(grid.blockCount(a), c.counts[a]);
        }
        EXPECT_EQ(grid.octreeSize(), c.octree);
        EXPECT_EQ(grid.growthChunk(), c.octree * c.octree);
        EXPECT_EQ(log.text().find("Invalid Size") != std::string::npos, c.invalid) << c.size[0];
    }
    OutOfCoreGridHandler wide(3000, 100, 100, &settings);
    EXPECT_TRUE(wide.isInBlock(2047, 5, 5, 0));
    EXPECT_FALSE(wide.isInBlock(2048, 5, 5, 0));
    EXPECT_TRUE(wide.isInBlock(2048, 5, 5, 1));
    EXPECT_EQ(wide.blockFileName(1, 0, 0), tmp.path("OOCGH_Block_01_00_00.bin"));
}

TEST(OutOfCoreGridHandler, CellsAreCreatedOnlyOnDemand)
{
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", std::string("/nonexistent/"));
    OutOfCoreGridHandler grid(100, 100, 100, &settings);
    // Starts after construction, so that the log holds messages from cell access alone.
    VeskTest::LogCapture log;
    EXPECT_EQ(grid.pollCell(3, 4, 5).cameraCount(), 0);
    EXPECT_TRUE(grid.getCells().empty());
    GridCell& cell = grid.getCell(3, 4, 5);
    cell.value = 2.5f;
    cell.addCamera(7, 0.5f);
    cell.addCamera(2, 0.25f);
    cell.addCamera(5, 0.75f);
    // A repeat with a lower score: camera 7 keeps 0.5 and the count stays at 3.
    cell.addCamera(7, 0.25f);
    ASSERT_EQ(grid.getCells().size(), 1u);
    EXPECT_EQ(&grid.getCell(3, 4, 5), &grid.getCells()[0]);
    const GridCell& read = grid.pollCell(3, 4, 5);
    ASSERT_EQ(read.cameraCount(), 3);
    EXPECT_EQ(read.cameras()[0], 2);
    EXPECT_EQ(read.cameras()[1], 5);
    EXPECT_EQ(read.cameras()[2], 7);
    EXPECT_EQ(read.scores()[2], 0.5f);
    EXPECT_EQ(grid.getCellCoordinates()[0], (OutOfCoreGridHandler::Coordinates{3, 4, 5}));
    EXPECT_TRUE(log.text().empty());
    // One past the last index, 99. The grid logs a warning here, where the octree throws.
    grid.pollCell(100, 0, 0);
    EXPECT_NE(log.text().find("Warning - polling outside block "), std::string::npos);
}

// The cameras and scores share one block that grows by doubling: inserts
// at the front, the middle and the end, in place and while growing, and
// repeated cameras keep the list ascending with each camera's best score,
// also in copies and after moves.
TEST(OutOfCoreGridHandler, CellCamerasStayAscendingWithTheirBestScores)
{
    GridCell cell;
    std::map<std::uint16_t, float> expected;
    for (int k = 0; k < 300; ++k) {
        // 37 and 101 share no factor, so the first 101 steps visit each camera once in scattered
        // order and the rest are repeats. Camera 37 comes at k = 1, 102 and 203 with 13/16, 0 and
        // 4/16, and must keep 13/16. Sixteenths are exact in a float, which allows comparison by
        // equality.
        const std::uint16_t camera = static_cast<std::uint16_t>((k * 37) % 101);
        const float score = static_cast<float>((k * 13) % 17) / 16.0f;
        cell.addCamera(camera, score);
        // emplace leaves an existing entry alone and returns it, so the maximum below serves new
        // and repeated cameras alike.
        float& best = expected.emplace(camera, score).first->second;
        best = std::max(best, score);
    }
    const GridCell copy = cell;
    GridCell moved(std::move(cell));
    GridCell assigned;
    // Gives the target contents of its own, which the assignment has to replace.
    assigned.addCamera(3, 1.0f);
    assigned = copy;
    const GridCell* cells[] = {&copy, &moved, &assigned};
    for (const GridCell* c : cells) {
        ASSERT_EQ(c->cameraCount(), expected.size());
        std::size_t i = 0;
        for (const auto& entry : expected) {
            EXPECT_EQ(c->cameras()[i], entry.first) << i;
            EXPECT_EQ(c->scores()[i], entry.second) << i;
            ++i;
        }
    }
    EXPECT_EQ(cell.cameraCount(), 0);
    EXPECT_TRUE(moved == copy);
}

TEST(OutOfCoreGridHandler, SavedBlocksComeBackAndTheirFilesGoWithTheGrid)
{
    VeskTest::TempFolder tmp("oocgh");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", tmp.path(""));
    const std::string stale = tmp.write("OOCGH_Block_01_00_00.bin", std::string("\x05\x00\x00\x00", 4));
    std::vector<GridCell> written;
    {
        // Declared after the temp folder and in an inner scope, so the grid is destroyed while the
        // folder still exists and the final checks see the grid's own clean-up.
        OutOfCoreGridHandler grid(3000, 20, 20, &settings);
        EXPECT_FALSE(std::filesystem::exists(stale)); // an earlier run's file is never read back
        for (std::uint64_t x : {10u, 2047u, 500u}) {
            GridCell& c = grid.getCell(x, 3, 4);
            c.value = static_cast<float>(x);
            c.offset[1] = 77;
            c.addCamera(static_cast<std::uint16_t>(x % 13), 0.5f);
        }
        grid.getCell(11, 0, 0); // a cell without cameras
        // A copy, since switching blocks empties the grid's list.
        written = grid.getCells();
        // With true, the cells in memory are saved before block 1 replaces them.
        grid.loadBlock(1, true);
        EXPECT_TRUE(grid.getCells().empty());
        grid.getCell(2048, 1, 1).value = 9.0f;
        grid.loadBlock(0, true);
        ASSERT_EQ(grid.getCells().size(), written.size());
        // Compared by index, so a reload must also restore the order of creation, here x = 10,
        // 2047, 500, 11.
        for (std::size_t i = 0; i < written.size(); ++i)
            EXPECT_TRUE(grid.getCells()[i] == written[i]) << i;
        EXPECT_EQ(grid.pollCell(2047, 3, 4).value, 2047.0f);
        // Nothing in block 0 has changed since it was loaded, so it can be dropped without saving.
        // Block 1 was saved by the previous switch.
        grid.loadBlock(1, false);
        EXPECT_EQ(grid.pollCell(2048, 1, 1).value, 9.0f);
        EXPECT_TRUE(std::filesystem::exists(tmp.path("OOCGH_Block_00_00_00.bin")));
        EXPECT_TRUE(std::filesystem::exists(tmp.path("OOCGH_Block_01_00_00.bin")));
    }
    EXPECT_FALSE(std::filesystem::exists(tmp.path("OOCGH_Block_00_00_00.bin")));
    EXPECT_FALSE(std::filesystem::exists(tmp.path("OOCGH_Block_01_00_00.bin")));
}

} // namespace
