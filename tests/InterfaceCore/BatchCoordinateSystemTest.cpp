// The batch runner places a project in the coordinate system its batch file
// names through the photographs' GPS positions: on the geotagged aerial
// grid, with a system on a datum of its own (TOWGS84 of 3 and of 7
// parameters), every camera lands where cs2cs puts its photograph's
// position with the same text.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceAsyncLoader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceSerializer.h"
#include "support/DatumShiftSystems.h"
#include "support/ExternalTools.h"
#include "support/RenderedScene.h"

namespace {

// The middle 3 x 3 views of the geotagged grid copied into root/photos, and
// their photographs' positions (latitude, longitude, altitude) by name.
std::map<std::string, Eigen::Vector3d> copyGridPhotos(const QDir& root)
{
    const QDir scene(QString(VESK_SCENES_DIR) + "/aerial_grid-test-utm");
    std::ifstream gps(scene.absoluteFilePath("gps.txt").toStdString());
    EXPECT_TRUE(gps) << "the geotagged grid (scene_aerial_grid_utm) is not rendered";
    std::map<std::string, Eigen::Vector3d> positions;
    if (!root.mkpath("photos"))
        return positions;
    std::string line;
    while (std::getline(gps, line)) {
        std::istringstream fields(line);
        std::string name;
        double latitude = 0, longitude = 0, altitude = 0;
        if (line.empty() || line[0] == '#' || !(fields >> name >> latitude >> longitude >> altitude))
            continue;
        const int view = std::atoi(name.c_str() + 5);
        if (view < 6 || view > 18 || view % 5 == 0 || view % 5 == 4)
            continue;
        if (!QFile::copy(scene.absoluteFilePath("images/" + QString::fromStdString(name)),
                         root.absoluteFilePath("photos/" + QString::fromStdString(name))))
            return {};
        positions[name] = Eigen::Vector3d(latitude, longitude, altitude);
    }
    return positions;
}

// Orients the photographs of root/photos into root/out/grid.cvn in the
// system given; the runner's warnings, or the failure's reason in failure.
QStringList runGrid(const QDir& root, const std::string& system, QString& failure)
{
    const QString job = root.absoluteFilePath("grid.xml");
    InterfaceTest::writeBatchXml(job, {{"InputDirectory", "photos"},
                                       {"OutputDirectory", "out"},
                                       {"Phase", "Miravel"},
                                       {"Threads", "2"},
                                       {"MiravelPresetCategory", "Close Range"},
                                       {"MiravelPresetName", "Default"}});
    {
        SettingsQt file(job);
        file.setValue("Batch", "CoordinateSystem", system);
        if (!file.writeXml(job, QStringList(), false, true)) {
            failure = "cannot write " + job;
            return {};
        }
    }
    SettingsQt application(false, true);
    ApplicationContext context(&application);
    BatchDriverQt runner(context);
    runner.setPresetStore(PresetStore({InterfaceTest::shippedPresets()}));
    runner.addBatchFile(job);
    runner.start();
    if (!runner.wait(20 * 60 * 1000))
        failure = "the runner did not end";
    else if (!runner.succeeded())
        failure = runner.failure(job);
    return runner.warnings(job);
}

} // namespace

TEST(BatchRunnerOnTheGeotaggedGrid, ADatumShiftOfTheSystemGivenPlacesTheCamerasAsCs2cs)
{
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    if (status != 0)
        GTEST_SKIP() << "cs2cs (proj-bin) is not installed";
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir root(dir.path());
    const std::map<std::string, Eigen::Vector3d> positions = copyGridPhotos(root);
    ASSERT_EQ(positions.size(), 9u);
    // The 3-parameter system on the grid, and the same with 7 parameters.
    const std::string three = VeskTest::datumShiftSystems()[0].wkt;
    std::string seven = three;
    const std::string shift = "TOWGS84[100,200,300,0,0,0,0]";
    ASSERT_NE(seven.find(shift), std::string::npos);
    seven.replace(seven.find(shift), shift.size(), "TOWGS84[50,-30,80,1.2,-0.8,2.5,4.5]");
    for (const std::string& wkt : {three, seven}) {
        SCOPED_TRACE(wkt);
        QDir(root.absoluteFilePath("out")).removeRecursively();
        QString failure;
        const QStringList warnings = runGrid(root, wkt, failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

        std::ifstream* stream = nullptr;
        WorkspaceAsyncLoader loader(root.absoluteFilePath("out/grid.cvn"), false);
        ASSERT_TRUE(loader.load(stream));
        delete stream;
        ASSERT_NE(loader.serializer(), nullptr);
        EXPECT_EQ(loader.serializer()->projectionMethod().toStdString(), wkt);

        // cs2cs with the same text over the photographs' positions.
        std::ostringstream input;
        input.precision(17);
        for (const auto& [name, p] : positions)
            input << p.x() << " " << p.y() << " " << p.z() << "\\n";
        const std::string output = VeskTest::runCommand(
            "printf -- '" + input.str() + "' | cs2cs -f %.10f EPSG:4326 '" + wkt + "'", status);
        std::istringstream lines(output);
        std::map<std::string, Eigen::Vector3d> expected;
        for (const auto& entry : positions) {
            Eigen::Vector3d p;
            ASSERT_TRUE(lines >> p.x() >> p.y() >> p.z()) << output;
            expected[entry.first] = p;
        }
        double sum = 0.0;
        int count = 0;
        for (const auto& camera : loader.serializer()->cameras()) {
            const DozuViD::Camera& c = *camera->getCamera();
            ASSERT_TRUE(c.isOriented()) << c.getName();
            const auto found = expected.find(c.getName());
            ASSERT_NE(found, expected.end()) << c.getName();
            sum += (c.getCenter() - found->second).squaredNorm();
            ++count;
        }
        ASSERT_EQ(count, 9);
        // The orientation fits the cameras to the converted positions; the
        // shifts themselves move them by tens to hundreds of metres.
        const double rms = std::sqrt(sum / count);
        std::cout << "cameras from cs2cs's positions: " << rms << " m RMS" << std::endl;
        EXPECT_LT(rms, 0.05);
    }
}

// Positions far outside the system named (the grid, in California, in
// ETRS89 / UTM zone 32N): the file's summary warns, naming the system's area.
TEST(BatchRunnerOnTheGeotaggedGrid, CamerasOutsideTheSystemsAreaAreAWarning)
{
    InterfaceTest::ensureApplication();
    QTemporaryDir dir;
    const QDir root(dir.path());
    ASSERT_EQ(copyGridPhotos(root).size(), 9u);
    QString failure;
    const QStringList warnings = runGrid(root, "EPSG:25832", failure);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith("9 of 9 camera positions lie outside the area of use of ETRS89 / UTM zone 32N "
                                       "(EPSG:25832) (Europe between 6°E and 12°E"))
        << warnings[0].toStdString();
}
