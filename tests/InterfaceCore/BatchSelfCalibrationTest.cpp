// The batch runner's orientation (its photo import and the orientation
// driver, as the Miravel phase runs them) self-calibrating on subsets of the
// rendered object ring and on the distorted ring.
#include <cstdio>
#include <ostream>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <Eigen/Core>
#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "InterfaceCore/BatchPhotoImport.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/MiravelDriverQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/RenderedScene.h"
#include "support/RingSubsets.h"
#include "support/SharedMatching.h"

namespace {

using VeskTest::RingSubset;
using VeskTest::kRingSubsets;

class SelfCalibrationOnTheObjectRing : public ::testing::TestWithParam<RingSubset> {};

} // namespace

// Every view oriented, the refined principal point within 2 % of the image
// size of the truth, the focal length within its bound, on the distorted
// ring k1 and k2 within 0.01; the orientation's summary names what it held.
// Measured, the orientation tool's figures: 00-07 8 of 8, focal +1.66 %,
// principal point and distortion held (the summary says so); 00-11 +0.37 %,
// held; 08-15 +0.45 %, (319.1, 237.1) px; the distorted ring k1 -0.1215, k2
// 0.0594.
TEST_P(SelfCalibrationOnTheObjectRing, StaysNearTheTruth)
{
    InterfaceTest::ensureApplication();
    const RingSubset& subset = GetParam();
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring", "test", subset.distorted);
    QTemporaryDir photos, temp;
    int views = 0;
    for (int i = subset.first; i <= subset.last && i < static_cast<int>(scene.cameras.size()); i += subset.step) {
        const VeskTest::SceneCamera& c = scene.cameras[static_cast<std::size_t>(i)];
        ASSERT_TRUE(QFile::link(QString::fromStdString(c.imagePath),
                                QDir(photos.path()).absoluteFilePath(QString::fromStdString(c.name))));
        ++views;
    }
    SettingsQt settings(false, true);
    settings.setQString("Workspace", "TempPath", temp.path() + "/");
    // The whole ring's matching, from the engine's test of the same
    // photographs (tests/InterfaceCore/suite.cmake); the subsets match for
    // themselves.
    if (views == static_cast<int>(scene.cameras.size()))
        VeskTest::SharedMatching(subset.distorted ? "VESK_RING_DISTORTED_MATCHING" : "VESK_RING_MATCHING")
            .read(temp.path().toStdString(), settings);
    BatchPhotoImport import;
    const BatchPhotoImport::CameraList cameras = import.import(photos.path(), settings);
    ASSERT_EQ(static_cast<int>(cameras.size()), views);
    ApplicationContext context(nullptr);
    WorkspaceDocument document(context);
    MiravelDriverQt driver(&document, cameras, &settings);
    driver.setCreateWorkspaceElements(false);
    driver.start();
    ASSERT_TRUE(driver.wait(20 * 60 * 1000));
    ASSERT_TRUE(driver.succeeded());
    const VeskCore::RunSummary summary = driver.summary();
    int oriented = 0;
    for (const auto& c : cameras)
        oriented += c->isOriented() ? 1 : 0;
    const VeskTest::SceneCamera& truth = scene.cameras.front();
    const auto k = cameras.front()->getCalibration();
    const Eigen::Vector2d f = k->getFocals(), pp = k->getPrincipalPoint();
    const Eigen::VectorXd& d = k->getDistortion();
    std::printf("[%s] oriented %d of %d, focal %.2f px (%+.2f %%), principal point %.2f %.2f px, k1 %.4f k2 %.4f\n"
                "  %s\n",
                subset.name, oriented, views, f(0), 100.0 * (f(0) / truth.K(0, 0) - 1.0), pp(0), pp(1), d(0), d(1),
                summary.line().c_str());
    EXPECT_EQ(oriented, views);
    VeskTest::expectNearTheTruth(subset, scene, *k);
    // A principal point held at the centre is named in the summary.
    if (pp(0) == (scene.width - 1) / 2.0 && pp(1) == (scene.height - 1) / 2.0) {
        EXPECT_NE(summary.message.find("principal point held: "), std::string::npos) << summary.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Batch, SelfCalibrationOnTheObjectRing, ::testing::ValuesIn(kRingSubsets),
                         [](const ::testing::TestParamInfo<RingSubset>& info) { return std::string(info.param.name); });
