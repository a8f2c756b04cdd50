/*
 * Checks how the stereo settings become parameter structs and how the bin count adapts to a larger
 * box. Defaults are registered in a settings object, explicit values are set over them,
 * fromSettings reads the result, and the per-view parameters are then derived from that.
 * adjustBins is tested apart from the settings, on plain boxes.
 */
#include <gtest/gtest.h>

#include "VeskBramor/DepthMapParameters.h"
#include "VeskCore/Settings/SettingsXml.h"

using VeskBramor::DepthMapParameters;
using VeskBramor::DepthMapViewParameters;
using VeskBramor::StereoBox;

namespace {

StereoBox box(double x0, double x1, double y0, double y1, double z0, double z1)
{
    StereoBox b;
    // Bounds go in as lower, upper for x, then y, then z.
    b << x0, x1, y0, y1, z0, z1;
    return b;
}

} // namespace

TEST(DepthMapParameters, ReadsEveryKeyWithTheUnknownCandidateAdded)
{
    VeskCore::SettingsXml s;
    DepthMapParameters::registerDefaults(s);
    s.setValue("Workspace", "TempPath", std::string("/tmp/x/"));
    s.setValue("Stereo", "EpipolarLineStep", 0.25);
    s.setValue("Stereo", "UseSteerableNCC", true);
    const DepthMapParameters p = DepthMapParameters::fromSettings(s);
    EXPECT_EQ(p.labels, 6); // MRFNumLabels 5 + the unknown candidate
    // This and the next few values are not set above, so they show the registered defaults coming
    // through.
    EXPECT_EQ(p.windowSize, 7);
    EXPECT_EQ(p.numberOfBins, 512);
    EXPECT_EQ(p.minResolution, 240);
    EXPECT_EQ(p.maxResolution, 2000);
    EXPECT_EQ(p.mrfIterations, 30);
    EXPECT_FLOAT_EQ(p.epipolarLineStep, 0.25f);
    EXPECT_TRUE(p.useSteerableNCC);
    EXPECT_EQ(p.tempPath, "/tmp/x/");

    DepthMapParameters w = p;
    w.maxResolution = 1000; // a worker's working resolution
    const DepthMapViewParameters v = DepthMapViewParameters::fromParameters(w);
    EXPECT_EQ(v.resolution, 1000);
    // The unknown candidate is already counted in labels; adding it again here would give 7.
    EXPECT_EQ(v.labels, 6);
    EXPECT_TRUE(v.useSteerableNCC);
}

TEST(DepthMapParameters, RegisteringDefaultsKeepsThoseAlreadyThere)
{
    VeskCore::SettingsXml s;
    // Set before registration and different from the usual 30, so the check can tell which of the
    // two defaults won.
    s.setDefault("Stereo", "MRFIterations", 50);
    DepthMapParameters::registerDefaults(s);
    EXPECT_EQ(s.getInt("Stereo", "MRFIterations"), 50);
    EXPECT_EQ(s.getInt("Stereo", "MRFNumLabels"), 5);
    EXPECT_EQ(s.getString("Cuda", "DeviceList"), "0 1 2 3");
}

TEST(DepthMapParameters, BinsFollowTheWidestGrowthOfTheExtendedBox)
{
    // Side lengths 1, 2 and 4. The bin count is multiplied by the largest ratio of extended to
    // sparse side, but by no less than 1: along y, 3 / 2 = 1.5 turns 512 into 768. The product is
    // cut to an integer, 3 * 1.5 = 4.5 giving 4, and limited to 16384.
    const StereoBox sparse = box(0, 1, 0, 2, 0, 4);
    struct Case {
        const char* what;
        int bins;
        StereoBox extended;
        int expected;
    } cases[] = {
        {"equal boxes", 512, sparse, 512},
        {"narrower never lowers", 512, box(0.2, 0.8, 0, 2, 0, 4), 512},
        {"1.5 times along y", 512, box(0, 1, -0.5, 2.5, 0, 4), 768},
        {"twice as wide, capped", 10000, box(0, 2, 0, 2, 0, 4), 16384},
        {"exactly the cap", 8192, box(0, 2, 0, 2, 0, 4), 16384},
        {"truncated", 3, box(0, 1.5, 0, 2, 0, 4), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DepthMapParameters::adjustBins(c.bins, c.extended, sparse), c.expected) << c.what;
    // 16384 stays, 16385 becomes 16384.
    EXPECT_EQ(DepthMapParameters::adjustBins(16384, sparse, sparse), 16384);
    EXPECT_EQ(DepthMapParameters::adjustBins(16385, sparse, sparse), 16384);
    // A flat sparse box: that axis takes no part instead of dividing by zero.
    const StereoBox flat = box(0, 1, 0, 1, 2, 2);
    // Only x and y count here, both with ratio 1; the z side grows from 0 to 2 without effect.
    EXPECT_EQ(DepthMapParameters::adjustBins(512, box(0, 1, 0, 1, 1, 3), flat), 512);
    // Zero bins are raised to 1, the lower limit of the result.
    EXPECT_EQ(DepthMapParameters::adjustBins(0, sparse, sparse), 1);
}
