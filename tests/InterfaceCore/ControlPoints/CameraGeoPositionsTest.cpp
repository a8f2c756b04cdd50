// The cameras' centres on the globe through the project's coordinate system:
// UTM 33N centres against PROJ's cs2cs for either up axis, the photographs'
// EXIF thumbnails, and no list without a usable system.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "InterfaceCore/ControlPoints/CameraGeoPositions.h"
#include "InterfaceCore/ControlPoints/CameraMapPage.h"
#include "Output/WktParser.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/ExternalTools.h"
#include "support/TestPaths.h"

namespace {

// Places easting 500000 on the central meridian, 15 degrees east, and northing 0 on the equator,
// which makes positions easy to judge: 499999.5 lies half a metre west of that meridian.
const char* const kUtm33n =
    "PROJCS[\"WGS_1984_UTM_Zone_33N\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,"
    "298.257223563]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_"
    "Mercator\"],PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",0.0],PARAMETER[\"Central_"
    "Meridian\",15.0],PARAMETER[\"Scale_Factor\",0.9996],PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

// Builds a camera whose centre is the given point. A centre is -R^T t, so with the identity as
// rotation the translation is simply the negated centre. Without a photo the name doubles as the
// image path.
WorkspaceCameraPtr cameraAt(const std::string& name, const Eigen::Vector3d& centre, const std::string& photo = {})
{
    VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
    camera->setName(name);
    camera->setImagePath(photo.empty() ? name : photo, 640, 480);
    camera->setRotation(Eigen::MatrixXd(Eigen::Matrix3d::Identity()));
    camera->setTranslation(Eigen::VectorXd(-centre));
    // Static, so the pixels outlive each camera made from them. The size matches the 512 by 2
    // pixels of three bytes passed below.
    static const std::vector<unsigned char> strip(512 * 2 * 3, 128);
    return WorkspaceCameraPtr(new WorkspaceCamera(camera, strip.data(), 512, 2, std::string()));
}

// cs2cs from UTM 33N to longitude and latitude, "%.10f".
std::vector<std::pair<double, double>> cs2csLatLon(const std::vector<std::pair<double, double>>& eastNorth)
{
    // The points travel through the shell's printf, so the doubled backslash leaves \n for printf
    // to expand. The precision is needed because a stream's default of six digits would turn
    // 5012345.678 into 5.01235e+06.
    std::ostringstream lines;
    lines.precision(15);
    for (const auto& p : eastNorth)
        lines << p.first << " " << p.second << "\\n";
    int status = 0;
    const std::string output = VeskTest::runCommand("printf -- '" + lines.str() +
                                                        "' | cs2cs -f %.10f +proj=utm +zone=33 +datum=WGS84 +to "
                                                        "+proj=longlat +datum=WGS84",
                                                    status);
    EXPECT_EQ(status, 0) << output;
    std::vector<std::pair<double, double>> latLon;
    std::istringstream in(output);
    double lon = 0.0, lat = 0.0, h = 0.0;
    // cs2cs prints longitude first and a height last; the pair is swapped to latitude and
    // longitude and the height dropped. Text that is no number ends the loop early, so callers
    // compare the list's size.
    while (in >> lon >> lat >> h)
        latLon.emplace_back(lat, lon);
    return latLon;
}

// The declaration order is the construction order: the context takes the settings' address and the
// document the context, so they cannot be rearranged.
struct Project {
    SettingsQt settings{false, true};
    ApplicationContext context{&settings};
    WorkspaceDocument document{context};
};

} // namespace

TEST(CameraGeoPositions, Utm33nCentresMatchCs2csForEitherUpAxis)
{
    int status = 0;
    VeskTest::runCommand("command -v cs2cs", status);
    ASSERT_EQ(status, 0) << "cs2cs (proj-bin) is needed";
    // Points on the central meridian, on either side of it and just north of the equator, so an
    // error in sign or offset would show in at least one of them.
    const std::vector<std::pair<double, double>> eastNorth = {
        {500000.0, 5000000.0}, {512345.678, 5012345.678}, {300000.0, 4400000.0}, {700000.0, 6600000.0},
        {499999.5, 100.25}};
    const std::vector<std::pair<double, double>> truth = cs2csLatLon(eastNorth);
    ASSERT_EQ(truth.size(), eastNorth.size());

    for (const char* up : {"Z", "y"}) {
        SCOPED_TRACE(up);
        Project project;
        project.settings.setValue("Application", "UpAxis", up);
        project.document.setProjectionMethod(kUtm33n);
        const bool upIsY = std::string(up) == "y";
        for (std::size_t i = 0; i < eastNorth.size(); ++i) {
            // Each camera gets its own height, so a height taken for a map coordinate would spoil
            // the result.
            const double e = eastNorth[i].first, n = eastNorth[i].second, h = 250.0 + i;
            // With Y up, height is the second coordinate and north points along negative Z: the
            // first camera sits at (500000, 250, -5000000) there and at (500000, 5000000, 250)
            // with Z up. Both must give the same position.
            addCamera(project.document, cameraAt("C" + std::to_string(i), upIsY ? Eigen::Vector3d(e, h, -n)
                                                                                : Eigen::Vector3d(e, n, h)));
        }
        QVector<CameraGpsEntry> cameras;
        ASSERT_TRUE(CameraGeoPositions::collect(project.document, cameras));
        ASSERT_EQ(cameras.size(), static_cast<int>(truth.size()));
        for (std::size_t i = 0; i < truth.size(); ++i) {
            EXPECT_EQ(cameras[static_cast<int>(i)].name, QString("C%1").arg(i));
            // In latitude, 1e-7 degrees is about one centimetre on the ground.
            EXPECT_NEAR(cameras[static_cast<int>(i)].latitude, truth[i].first, 1e-7) << i;
            EXPECT_NEAR(cameras[static_cast<int>(i)].longitude, truth[i].second, 1e-7) << i;
        }
    }
}

// Sixteen cameras of a survey in US survey feet (a Lambert system, heights
// in feet): each lands on its GPS position and the map places every one.
TEST(CameraGeoPositions, AFootLambertProjectsCamerasLandOnTheirPositionsAndAllAreOnTheMap)
{
    std::ostringstream lines;
    lines.precision(15);
    std::vector<std::pair<double, double>> latLon;
    for (int i = 0; i < 16; ++i) {
        // Four rows of four: i / 4 picks the latitude and i % 4 the longitude, so camera 5 stands
        // at 33.9504, -117.3895.
        latLon.emplace_back(33.95 + 0.0004 * (i / 4), -117.39 + 0.0005 * (i % 4));
        // Latitude goes first here because EPSG:4326 defines that axis order, unlike the +proj
        // strings used for UTM, which take and give longitude first.
        lines << latLon.back().first << " " << latLon.back().second << " 1040\\n";
    }
    int status = 0;
    const std::string output =
        VeskTest::runCommand("printf -- '" + lines.str() + "' | cs2cs -f %.10f EPSG:4326 EPSG:2230", status);
    ASSERT_EQ(status, 0) << output;
    Project project;
    project.settings.setValue("Application", "UpAxis", "Z");
    project.document.setProjectionMethod(QString::fromStdString(WktParser("EPSG:2230").wkt()));
    std::istringstream in(output);
    double e = 0.0, n = 0.0, h = 0.0;
    // Easting and northing come back in feet already; the height is divided by the length of a US
    // survey foot in metres, which turns 1040 into about 3412.07.
    for (int i = 0; in >> e >> n >> h; ++i)
        addCamera(project.document, cameraAt("C" + std::to_string(i), Eigen::Vector3d(e, n, h / 0.3048006096012192)));
    QVector<CameraGpsEntry> cameras;
    ASSERT_TRUE(CameraGeoPositions::collect(project.document, cameras));
    // Also catches output that could not be read, since the loop above would then have added fewer
    // cameras.
    ASSERT_EQ(cameras.size(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(cameras[i].latitude, latLon[std::size_t(i)].first, 1e-8) << i;
        // The tolerance of 1e-8 degrees is about a millimetre, far finer than the difference
        // between the survey foot and the international foot would leave at such coordinates.
        EXPECT_NEAR(cameras[i].longitude, latLon[std::size_t(i)].second, 1e-8) << i;
    }
    EXPECT_EQ(CameraMapPage(cameras, QString()).placedCount(), 16);
}

TEST(CameraGeoPositions, TakesTheEmbeddedThumbnailOrNone)
{
    Project project;
    project.document.setProjectionMethod(kUtm33n);
    const std::string dir = VESK_TEST_DATA_DIR;
    addCamera(project.document, cameraAt("with", {500000, 5000000, 0}, dir + "/exif/camera.jpg"));
    addCamera(project.document, cameraAt("without", {500010, 5000000, 0}, dir + "/exif/plain.jpg"));
    // A photograph that cannot be found does not fail the list: the camera keeps its entry and its
    // place, with a null image.
    addCamera(project.document, cameraAt("missing", {500020, 5000000, 0}, dir + "/exif/no such photo.jpg"));
    QVector<CameraGpsEntry> cameras;
    ASSERT_TRUE(CameraGeoPositions::collect(project.document, cameras));
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[0].thumbnail.size(), QSize(4, 2));
    EXPECT_TRUE(cameras[1].thumbnail.isNull());
    EXPECT_TRUE(cameras[2].thumbnail.isNull());
}

TEST(CameraGeoPositions, NoListWithoutASupportedSystem)
{
    const std::string geographic =
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
        "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
    // No text at all, a name that is no system, a system without a projection, and a valid one
    // spoilt by a stray bracket: each must be refused as a whole.
    for (const std::string& wkt : {std::string(), std::string("LOCAL"), geographic, std::string(kUtm33n) + "["}) {
        SCOPED_TRACE(wkt);
        Project project;
        project.document.setProjectionMethod(QString::fromStdString(wkt));
        addCamera(project.document, cameraAt("A", {500000, 5000000, 0}));
        // Starts with one entry, so the check below proves that a refusal empties the list and
        // does not merely leave it alone.
        QVector<CameraGpsEntry> cameras{CameraGpsEntry()};
        EXPECT_FALSE(CameraGeoPositions::collect(project.document, cameras));
        EXPECT_TRUE(cameras.isEmpty());
    }
}
