// Text clouds and PTX written by us, opened in
// CloudCompare (2.11.3 on Debian 12) under xvfb-run and saved back by it as
// plain ASCII: every point, colour and intensity as we wrote it.
#include "VeskIO/MeshWriter.h"

#include "FormatFixtures.h"
#include "support/ExternalTools.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

namespace {

using VeskIO::MeshWriter;
using VeskTest::TempFolder;

bool haveCloudCompare()
{
    int status = 0;
    VeskTest::runCommand("command -v CloudCompare && command -v xvfb-run", status);
    return status == 0;
}

// CloudCompare opens the file (its own global shift keeps the large
// coordinates; scans merged into one cloud) and saves it as ASCII with nine
// decimals, x y z [r g b] [scalar]; the rows of numbers it wrote.
std::vector<std::vector<double>> openInCloudCompare(const TempFolder& dir, const std::string& file,
                                                    std::string& log)
{
    const std::string out = dir.path("cc_out.asc");
    int status = 0;
    log = VeskTest::runCommand("cd '" + dir.path("") + "' && timeout 300 xvfb-run -a CloudCompare -SILENT -AUTO_SAVE OFF "
                               "-NO_TIMESTAMP -O -GLOBAL_SHIFT AUTO '" + file + "' -MERGE_CLOUDS "
                               "-C_EXPORT_FMT ASC -PREC 9 -SAVE_CLOUDS FILE '" + out + "'",
                               status);
    std::vector<std::vector<double>> rows;
    if (status != 0)
        return rows;
    std::istringstream in(TempFolder::read(out));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '/' || line[0] == '#')
            continue;
        std::istringstream numbers(line);
        std::vector<double> row;
        double v;
        while (numbers >> v)
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

// CloudCompare keeps coordinates as floats relative to its shift: about
// 1e-4 here.
void expectSameCloud(const std::vector<std::vector<double>>& rows, const VeskIOTest::Cloud& c, bool colours,
                     bool intensities, const std::string& log)
{
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.vertices.cols())) << log;
    const std::size_t columns = 3 + (colours ? 3 : 0) + (intensities ? 1 : 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), columns) << "row " << i;
        const Eigen::Index k = static_cast<Eigen::Index>(i);
        for (int d = 0; d < 3; ++d)
            EXPECT_NEAR(row[static_cast<std::size_t>(d)], c.vertices(d, k), 1e-3) << "row " << i;
        if (colours)
            for (int d = 0; d < 3; ++d)
                EXPECT_EQ(row[static_cast<std::size_t>(3 + d)], c.colors(d, k)) << "row " << i;
        if (intensities)
            EXPECT_NEAR(row.back(), c.intensities[k], 1e-6) << "row " << i;
    }
}

TEST(CloudCompareTest, OpensOurXyzPtsAndPtx)
{
    if (!haveCloudCompare())
        GTEST_SKIP() << "CloudCompare or xvfb-run is not installed";
    TempFolder dir("cloudcompare");
    const VeskIOTest::Cloud c = VeskIOTest::cloud(500);
    MeshWriter w = VeskIOTest::writerOf(c);
    ASSERT_TRUE(w.writeToXyz(dir.path("a.xyz")));
    ASSERT_TRUE(w.writeToText(dir.path("a.pts")));
    ASSERT_TRUE(w.writeToPtx(dir.path("a.ptx")));
    std::string log;
    {
        SCOPED_TRACE("xyz");
        expectSameCloud(openInCloudCompare(dir, dir.path("a.xyz"), log), c, false, false, log);
    }
    {
        SCOPED_TRACE("pts");
        expectSameCloud(openInCloudCompare(dir, dir.path("a.pts"), log), c, true, true, log);
    }
    {
        SCOPED_TRACE("ptx");
        expectSameCloud(openInCloudCompare(dir, dir.path("a.ptx"), log), c, true, true, log);
    }
}

} // namespace
