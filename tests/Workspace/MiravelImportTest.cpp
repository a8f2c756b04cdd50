// Import of an orientation result folder: photographs, Export/ with the
// parameter files, the PLY cloud and the visibility file.
#include "WorkspaceTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include "Workspace/MiravelImport.h"
#include "Workspace/WorkflowManager.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/ProjectImport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

namespace {

using namespace WorkspaceTest;
using VeskTest::LogCapture;
using VeskTest::TempFolder;
namespace fs = std::filesystem;

// A result folder of `photos` photographs on a ring, each with its
// projection file, and optionally the cloud and the visibility files.
void writeResultFolder(const std::string& folder, int photos, bool cloud, bool visibility)
{
    // Creating the nested folder also creates the result folder above it, which the photographs
    // are written to first.
    fs::create_directories(folder + "/Export");
    for (int i = 0; i < photos; ++i) {
        const std::string name = "img_" + std::to_string(i) + ".png";
        QImage image(64, 48, QImage::Format_RGB32);
        // Red is 30 times the index, so the photographs differ in colour. At index 9 it would be
        // 270, which is no valid colour, so this helper suits at most nine photographs.
        image.fill(QColor(30 * i, 100, 200));
        image.save(QString::fromStdString(folder + "/" + name));
        const double a = 2 * M_PI * i / photos;
        const Eigen::Vector3d centre(5 * std::cos(a), 0.0, 5 * std::sin(a));
        // The rows are the camera's axes in world coordinates: z looks at the origin and x is
        // perpendicular to the world's y. The ring lies in the plane y = 0, so z is never parallel
        // to y and the cross product is never zero.
        const Eigen::Vector3d z = (-centre).normalized(), x = Eigen::Vector3d(0, 1, 0).cross(z).normalized(),
                              y = z.cross(x);
        Eigen::Matrix3d R;
        R << x.transpose(), y.transpose(), z.transpose();
        Eigen::Matrix3d K;
        // The focal length is 80 pixels and the principal point is the middle of the 64 by 48
        // image.
        K << 80, 0, 32, 0, 80, 24, 0, 0, 1;
        Eigen::Matrix<double, 3, 4> P;
        // This is K [R | -R C], which maps a world point straight to pixels. Camera 0 sits at (5,
        // 0, 0) and looks along (-1, 0, 0), so the origin gets depth 5 and lands on pixel (32,
        // 24).
        P << K * R, K * (-R * centre);
        std::ofstream out(folder + "/Export/" + name + ".ppm");
        // Seventeen significant digits bring a double back exactly from text.
        out.precision(17);
        for (int r = 0; r < 3; ++r)
            out << P(r, 0) << " " << P(r, 1) << " " << P(r, 2) << " " << P(r, 3) << "\n";
    }
    if (cloud) {
        std::ofstream ply(folder + "/Export/ZuzPointCloud.ply");
        ply << "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
               "end_header\n";
        // The five points lie on one line from the origin to (0.4, 0.2, -0.4).
        for (int j = 0; j < 5; ++j)
            ply << 0.1 * j << " " << 0.05 * j << " " << -0.1 * j << "\n";
    }
    if (visibility) {
        std::ofstream vis(folder + "/Export/Visibility.txt");
        vis << "ZuzVisibility0.1 " << photos << "\n";
        // A line holds the number of observations and then, for each, a point index with its
        // pixel. Photograph 3 gives "2 3 10 12 4 20 22". The modulo keeps the indices within the
        // five points of the cloud.
        for (int i = 0; i < photos; ++i)
            vis << "2 " << (i % 5) << " 10 12 " << ((i + 1) % 5) << " 20 22\n";
    }
}

class Miravel_ : public ::testing::Test {
protected:
    Miravel_() : dir("miravel"), settings(dir.dir().string()) {}
    TempFolder dir;
    ScopedSettings settings;
};

TEST_F(Miravel_, ImportsCamerasAndTheCloudOrOnlyTheCameras)
{
    // A null logLine means that the log is not checked. A missing cloud or visibility file costs
    // only the cloud: the run warns, keeps the cameras and still succeeds. Too few photographs
    // fail the run and leave neither cameras nor clouds.
    struct Case {
        const char* name;
        int photos;
        bool cloud, visibility;
        bool succeeded;
        int clouds;
        const char* logLine;
    } cases[] = {
        {"complete", 4, true, true, true, 1, nullptr},
        {"no cloud file", 4, false, true, true, 0, "Warning: No point cloud imported. "},
        {"no visibility", 4, true, false, true, 0, "Warning: No visibility information found."},
        {"two photographs", 2, true, true, false, 0, "(DozuViD::CamerasLoader failed)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case names double as folder names, so paths with spaces are tried too.
        const std::string folder = dir.path(c.name);
        writeResultFolder(folder, c.photos, c.cloud, c.visibility);
        // A new capture for each case keeps a warning of an earlier folder from passing the check
        // of this one.
        LogCapture log;
        MiravelImport record(QString::fromStdString(folder));
        // An element put in beforehand must be gone after the run, in the failing case as well:
        // results of an earlier state do not mix with the import.
        record.stereoPointClouds().append(WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud));
        record.run();
        EXPECT_EQ(record.succeeded(), c.succeeded);
        EXPECT_EQ(record.cameras().size(), c.succeeded ? c.photos : 0);
        EXPECT_EQ(record.pointClouds().size(), c.clouds);
        EXPECT_TRUE(record.stereoPointClouds().isEmpty());
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
        if (c.clouds == 1) {
            const auto cloud = record.pointClouds()[0];
            EXPECT_EQ(cloud->getName(), "Point Cloud (Imported)");
            EXPECT_EQ(cloud->getPointCloud()->size(), 5u);
        }
        // No observation is ever invented: only the file's two per camera.
        for (const auto& camera : record.cameras())
            EXPECT_EQ(camera->getCamera()->getPoints().size(), c.clouds == 1 ? 2u : 0u);
    }
    // A null folder name is reported as a failed run, not as an exception.
    MiravelImport empty{QString()};
    empty.run();
    EXPECT_FALSE(empty.succeeded());
}

TEST_F(Miravel_, DocumentImportIsNotModifiedAndAFailureLeavesItEmpty)
{
    const std::string folder = dir.path("result");
    writeResultFolder(folder, 4, true, true);
    WorkspaceDocument document{settings.context};
    // The import fills the document and still leaves it unmodified.
    ProjectImport(document).fromMiravel(QString::fromStdString(folder));
    EXPECT_EQ(getNumberOfCameras(document, true), 4);
    EXPECT_EQ(document.getNumberOfPointClouds(), 1);
    EXPECT_FALSE(document.isChanged());

    // One photograph is too few for an import. The four cameras and the cloud of the import before
    // must not survive the failure, so the document ends up empty and unmodified.
    writeResultFolder(dir.path("small"), 1, true, true);
    ProjectImport(document).fromMiravel(QString::fromStdString(dir.path("small")));
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    EXPECT_EQ(document.getNumberOfPointClouds(), 0);
    EXPECT_FALSE(document.isChanged());

    // The render workflow exists only after init, so code that asks earlier has to expect null.
    WorkflowManager manager;
    EXPECT_EQ(manager.renderWorkflow(), nullptr);
    manager.init();
    ASSERT_NE(manager.renderWorkflow(), nullptr);
}

} // namespace
