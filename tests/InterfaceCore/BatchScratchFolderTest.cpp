// A batch job's scratch folder: kept while its job runs, whatever sweeps
// the temporary folder meanwhile, and gone with it; a dead job's folder is
// swept, a folder without the mark is not.
#include <atomic>
#include <fstream>
#include <thread>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "InterfaceCore/BatchScratchFolder.h"
#include "support/TempFolder.h"

namespace {

QStringList scratchFolders(const QDir& temp)
{
    return temp.entryList(QStringList{"vesk-batch-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

TEST(BatchScratchFolder, ALiveFolderIsKeptADeadOneSweptAndAStrangerLeft)
{
    VeskTest::TempFolder root("scratch-sweep");
    const QDir temp(QString::fromStdString(root.path("")));
    {
        const BatchScratchFolder live(temp);
        ASSERT_TRUE(live.isValid()) << live.errorString().toStdString();
        std::ofstream(QFile::encodeName(live.path() + "/work.bin").toStdString()) << "scratch";
        EXPECT_TRUE(BatchScratchFolder::clearStale(temp).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(live.path() + "/work.bin"));
    }
    EXPECT_TRUE(scratchFolders(temp).isEmpty());

    // A killed job's folder: the mark is there, nobody holds it.
    ASSERT_TRUE(temp.mkpath("vesk-batch-dead01"));
    std::ofstream(root.path("vesk-batch-dead01/vesk-batch.lock")) << "";
    std::ofstream(root.path("vesk-batch-dead01/left.bin")) << "left";
    // Someone else's folder of that name, without the mark.
    ASSERT_TRUE(temp.mkpath("vesk-batch-nomark"));
    EXPECT_EQ(BatchScratchFolder::clearStale(temp), QStringList{temp.absoluteFilePath("vesk-batch-dead01")});
    EXPECT_EQ(scratchFolders(temp), QStringList{"vesk-batch-nomark"});
    QDir(temp.absoluteFilePath("vesk-batch-nomark")).removeRecursively();
}

// A sweep running beside jobs that end never meets a folder unlocked before
// it is gone: none stays behind, and every job removes its own.
TEST(BatchScratchFolder, JobsEndingBesideASweepLeaveNoFolder)
{
    VeskTest::TempFolder root("scratch-race");
    const QDir temp(QString::fromStdString(root.path("")));
    std::atomic<bool> done{false};
    std::atomic<int> swept{0};
    std::thread sweeper([&] {
        while (!done)
            swept += BatchScratchFolder::clearStale(temp).size();
    });
    for (int job = 0; job < 300; ++job) {
        const BatchScratchFolder scratch(temp);
        ASSERT_TRUE(scratch.isValid());
        for (int i = 0; i < 8; ++i)
            std::ofstream(QFile::encodeName(scratch.path() + "/f" + QString::number(i)).toStdString()) << i;
    }
    done = true;
    sweeper.join();
    EXPECT_EQ(swept, 0);
    EXPECT_TRUE(scratchFolders(temp).isEmpty()) << scratchFolders(temp).join(' ').toStdString();
}
