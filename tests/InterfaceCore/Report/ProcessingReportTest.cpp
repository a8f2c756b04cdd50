// The processing report: its number texts and histogram bins, and the
// report of the object ring's project after the batch runner's orientation,
// opened with qpdf and poppler; failures leave neither the PDF nor a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <sstream>

#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/Report/ProcessingReport.h"
#include "InterfaceCore/Report/ReportStatistics.h"
#include "InterfaceCore/Report/ReportText.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/GeoTiffWriter.h"
#include "Output/WktParser.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "support/MeshShapes.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/ExternalTools.h"
#include "support/RenderedScene.h"

namespace {

// Both helpers turn raw values into report text. floatText takes a count of significant digits,
// and elapsedTime takes a property's text in seconds and answers "N/A" for what it cannot read as
// a whole count of seconds.
TEST(ReportText, NumbersAndElapsedTimes)
{
    // The second column counts significant digits, not decimals: 3.14159265 at 5 gives "3.1416",
    // and 123456.7 at 5 has more whole digits than that, so it turns to an exponent. Trailing
    // zeros are dropped, hence "2" and "-1.5".
    const struct {
        float value;
        int digits;
        const char* text;
    } numbers[] = {{3.14159265f, 5, "3.1416"}, {123456.7f, 5, "1.2346e+05"}, {2.0f, 5, "2"},
                   {0.000012345f, 3, "1.23e-05"}, {-1.5f, 8, "-1.5"}};
    for (const auto& n : numbers)
        EXPECT_EQ(ReportText::floatText(n.value, n.digits), n.text) << n.value;
    // 93784 = 86400 + 2 * 3600 + 3 * 60 + 4, so one day, two hours, three minutes and four
    // seconds. Leading blanks, a unit after the number and a fraction are tolerated, but the text
    // must begin with a number. 4294967296 is 2^32, one more than 32 unsigned bits hold, and must
    // read N/A rather than wrap round to zero.
    const struct {
        const char* field;
        const char* text;
    } times[] = {{"93784", "1d 2h 3m 4s"}, {"59", "0d 0h 0m 59s"}, {"  3600 s", "0d 1h 0m 0s"},
                 {"12.9", "0d 0h 0m 12s"}, {"0", "0d 0h 0m 0s"},     {"ninety", "N/A"},
                 {"", "N/A"},              {"s12", "N/A"},           {"4294967296", "N/A"}};
    for (const auto& t : times)
        EXPECT_EQ(ReportText::elapsedTime(t.field), t.text) << '"' << t.field << '"';
}

TEST(ReportStatistics, ErrorHistogramBins)
{
    // The expected bins fit one bin per ten cameras, held between 10 and 50: 109 cameras give 10,
    // 250 give 25, and 800 would give 80 but stop at 50. No camera at all still gives ten bins.
    const struct {
        int cameras;
        int bins;
    } cases[] = {{0, 10}, {1, 10}, {5, 10}, {109, 10}, {250, 25}, {800, 50}, {2000, 50}};
    for (const auto& c : cases) {
        std::vector<double> errors;
        // 37 and 101 have no common factor, so the first 101 errors all differ and lie between
        // 0.30 and 1.30 in mixed order. Five cameras give 0.30, 0.67, 1.04, 0.40 and 0.77, so the
        // largest is not the last one and a histogram that relied on sorted input would show.
        for (int i = 0; i < c.cameras; ++i)
            errors.push_back(0.3 + 0.01 * ((i * 37) % 101));
        const ReportStatistics::ErrorHistogram histogram = ReportStatistics::errorHistogram(errors);
        // Fatal on purpose: the checks below read the first and last bins, which must exist.
        ASSERT_EQ(static_cast<int>(histogram.counts.size()), c.bins) << c.cameras;
        ASSERT_EQ(histogram.intervals.size(), histogram.counts.size());
        int total = 0;
        for (int n : histogram.counts)
            total += n;
        // Each camera is counted exactly once, so a value on the border of two bins may be neither
        // lost nor counted twice.
        EXPECT_EQ(total, c.cameras);
        // With no camera there is no smallest or largest error to dereference, and with one there
        // is no range, so its count lies in the first bin and the last one is empty.
        if (c.cameras > 1) {
            // The largest error falls into the last bin, whose upper end it is.
            const auto [low, high] = std::minmax_element(errors.begin(), errors.end());
            EXPECT_GT(histogram.counts.back(), 0) << c.cameras;
            EXPECT_NEAR(histogram.intervals.back().second, *high, 1e-5);
            EXPECT_NEAR(histogram.intervals.front().first, *low, 1e-6);
        }
    }
    // Five cameras: ten bins over 0.1 to 0.55, the smallest and largest at
    // the ends.
    const ReportStatistics::ErrorHistogram five = ReportStatistics::errorHistogram({0.5, 0.1, 0.3, 0.2, 0.55});
    // Each bin is (0.55 - 0.1) / 10 = 0.045 wide. 0.2 lies 2.2 widths from the start and falls
    // into bin 2, 0.3 at 4.4 into bin 4, and 0.5 at 8.9 into bin 8. 0.55 lies at exactly 10
    // widths, one past the last index, and has to be put back into bin 9.
    EXPECT_EQ(five.counts, (std::vector<int>{1, 0, 1, 0, 1, 0, 0, 0, 1, 1}));
    // Equal errors (no range): every count in the first bin, bins of a
    // tenth of a unit from the value.
    const ReportStatistics::ErrorHistogram equal = ReportStatistics::errorHistogram({0.7, 0.7, 0.7});
    EXPECT_EQ(equal.counts.front(), 3);
    EXPECT_NEAR(equal.intervals.front().first, 0.7, 1e-6);
    // Ten bins of 0.1 from 0.7 end at 1.7. A width taken from the data would be zero here and give
    // bins without extent.
    EXPECT_NEAR(equal.intervals.back().second, 1.7, 1e-6);
}

// Ten points at the origin seen by eight cameras on a circle of radius 4
// (fx 800) and the reference variance's three regimes.
TEST(ReportStatistics, ReferenceVarianceAndGroundSamplingDistance)
{
    VeskCore::Pointer0<DozuViD::CameraCalibration> calibration(new DozuViD::CameraCalibration);
    // The two focals differ so that the result tells which one is used: 4 / 800 is 0.005, while 4
    // / 790 would be about 0.00506, far outside the tolerance below.
    calibration->setFocals(800, 790);
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
    for (int i = 0; i < 8; ++i) {
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setCalibration(calibration);
        // 0.785 is nearly a quarter of pi, so the eight cameras stand almost evenly round the
        // circle. Only their distance of 4 from the origin enters the expected values.
        const double a = 0.785 * i;
        const Eigen::Vector3d centre(4 * std::cos(a), 4 * std::sin(a), 0);
        camera->setRotation(Eigen::MatrixXd::Identity(3, 3));
        // A translation is minus the rotation times the centre. The rotation is the identity, so
        // the negated centre is enough.
        camera->setTranslation(-centre);
        // Comes after the calibration, the rotation and the translation are set, since a
        // projection depends on all three.
        camera->refreshProjection();
        cameras.push_back(camera);
    }
    DozuViD::PointCloud cloud;
    for (int j = 0; j < 10; ++j) {
        auto* point = new DozuViD::Point;
        point->setPosition(0, 0, 0);
        cloud.addPoint(point);
        for (const auto& camera : cameras) {
            // Each observation is entered on both sides: the camera gets the point with its image
            // position, the point gets the camera. Ten points in eight cameras make the 80
            // observations used below.
            camera->addPoint(point, Eigen::Vector2d(10, 10));
            point->addCamera(camera.get());
        }
    }
    // Every camera is 4 from every point, so the mean over all of them equals the single value 4 /
    // 800.
    EXPECT_NEAR(ReportStatistics::meanGroundSamplingDistance(cloud), 4.0 / 800, 1e-12);
    // O = 80 observations, U = 6 cameras + 3 * 10 - 6.
    EXPECT_FLOAT_EQ(ReportStatistics::referenceVariance(cloud, 2), 0.0f) << "stored error 0";
    cloud.setReprojectionError(0.5);
    // The number of cameras comes from the argument, not from the cloud: 6 * 2 + 30 - 6 = 36
    // unknowns although eight cameras see the points. The stored error times the ten points is 5,
    // divided by the surplus of 44.
    EXPECT_FLOAT_EQ(ReportStatistics::referenceVariance(cloud, 2), 0.5f * 10 / (80 - 36));
    EXPECT_FLOAT_EQ(ReportStatistics::referenceVariance(cloud, 8), 0.5f * 10 / (80 - 72));
    // Ten cameras give 60 + 24 = 84 unknowns against 80 observations. The plain quotient would be
    // negative, 5 / -4, and the result is 0 instead.
    EXPECT_FLOAT_EQ(ReportStatistics::referenceVariance(cloud, 10), 0.0f) << "O below U";
    // An empty cloud has nothing to average, and the mean must be 0 and not the result of a
    // division by zero.
    EXPECT_EQ(ReportStatistics::meanGroundSamplingDistance(DozuViD::PointCloud()), 0.0);
}

// Records what the report asks for and answers with plain pictures.
class FakePictures : public ProcessingReportPictures {
public:
    QImage view(const ReportViewRequest& request) override
    {
        // The request is kept before it is answered, in the order asked, so a test can tell from
        // the index which part of the report wanted the picture.
        views.push_back(request);
        // The picture has exactly the size asked for, so the report has no reason to see a
        // mismatch.
        QImage picture(request.width, request.height, QImage::Format_ARGB32);
        picture.fill(QColor(40, 90, 160));
        return picture;
    }
    QImage logo() override
    {
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(200, 30, 30));
        return picture;
    }
    QImage errorHistogram(const ReportStatistics::ErrorHistogram& histogram) override
    {
        histograms.push_back(histogram);
        QImage picture(898, 449, QImage::Format_ARGB32);
        picture.fill(QColor(255, 0, 0));
        return picture;
    }
    // Both lists grow over the life of the object and are never cleared, so a test that checks
    // their sizes uses one object for one write.
    std::vector<ReportViewRequest> views;
    std::vector<ReportStatistics::ErrorHistogram> histograms;
};

std::string run(const std::string& command, int& status) { return VeskTest::runCommand(command, status); }

// The commands are joined by &&, so the status is 0 only if each of the three programs is found.
bool haveTools()
{
    int status = 0;
    run("command -v qpdf && command -v pdftotext && command -v pdfimages", status);
    return status == 0;
}

// Files of the folder, hidden ones too.
QStringList filesIn(const QString& folder)
{
    // Hidden files count because a leftover temporary file may have a name that starts with a dot.
    // A folder that does not exist gives an empty list too, so an empty result means only that no
    // file is left.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A 2 x 2 x 2 cube (area 24) without visibility, in a project without
// cameras: the mesh block's lines follow the two options, the volume reads
// N/A, and the report still has every section.
TEST(ProcessingReport, MeshLinesFollowTheOptionsAndAProjectWithoutCamerasStillReports)
{
    InterfaceTest::ensureApplication();
    int status = 0;
    run("command -v pdftotext", status);
    if (status != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    // The bits of the index choose the signs: bit 0 is x, bit 1 is y, bit 2 is z, so vertex 5 is
    // (1, -1, 1). The faces below rely on this numbering.
    Eigen::MatrixXd vertices(3, 8);
    for (int i = 0; i < 8; ++i)
        vertices.col(i) = Eigen::Vector3d(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    // Two triangles of area 2 for each of the six sides, 24 in all, with the corners in the order
    // that makes every normal point outwards. Turning single faces round would spoil the signed
    // volume of 8.
    const std::uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    // The indices lie flat, three for each triangle: corner k of triangle f is entry 3 * f + k, so
    // the last corner of triangle 1 is entry 5.
    VeskBramor::StereoMesh::IndexVector triangles(36);
    for (int f = 0; f < 12; ++f)
        for (int k = 0; k < 3; ++k)
            triangles(3 * f + k) = faces[f][k];
    SettingsQt settings(false, true);
    ApplicationContext context(&settings);
    WorkspaceDocument document(context);
    document.setUnitOfMeasurement("m");
    // The two empty matrices leave the mesh without its optional per-vertex data. The elapsed time
    // is the only property given, so the preset line has to fall back to N/A.
    const WorkspaceStereoMeshPtr cube(new WorkspaceStereoMesh(
        VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
            vertices, triangles, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix())),
        ElementProperties{{"ElapsedTime", "59"}}));
    cube->setName("Cube");
    addStereoMesh(document, cube);

    // Area and volume are one job each, so the expected count is the number of options switched
    // on. The absent texts are mostly bare labels: an option that is off must leave out its whole
    // line, not print it as N/A.
    const struct {
        bool area, volume;
        int jobs;
        std::vector<const char*> present, absent;
    } cases[] = {
        // The cube has no visibility (as a copy of a mesh has none) but is
        // closed: it measures itself.
        {true, true, 2, {"Area: 24.0000 m^2", "Volume: 8.000000 m^3"}, {"Volume: N/A", "Warning"}},
        {false, false, 0, {}, {"Area:", "Volume:"}},
        {false, true, 1, {"Volume: 8.000000 m^3"}, {"Area:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + std::to_string(c.volume));
        // A new folder for every case, so that a file left behind by one cannot be mistaken for
        // another's.
        QTemporaryDir dir;
        FakePictures pictures;
        ProcessingReportOptions options;
        options.outputPath = dir.filePath("mesh.pdf");
        options.tempFolder = dir.filePath("tmp");
        options.computeMeshesArea = c.area;
        options.computeMeshesVolume = c.volume;
        int jobs = 0;
        // The job runs at once in the calling thread and its number is handed back as the
        // measurement. The counter is captured by reference and must outlive the write.
        options.runJob = [&jobs](const std::function<double()>& job) {
            ++jobs;
            return job();
        };
        const ProcessingReportSummary summary = ProcessingReport(document, pictures).write(options);
        ASSERT_TRUE(summary.written) << summary.message;
        EXPECT_EQ(jobs, c.jobs);
        const std::string text = run("pdftotext '" + options.outputPath.toStdString() + "' -", status);
        // These lines do not depend on the options, so every case has to show them; those about
        // cameras must appear although the project has none.
        for (const char* line : {"Mesh: Cube", "Points: 8", "Polygons: 12", "Computation Time: 0d 0h 0m 59s", "Preset Type: N/A",
                                 "3D points per image: N/A", "Oriented images: 0", "Mean GSD: N/A"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const char* line : c.present)
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        for (const char* line : c.absent)
            EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
        // No control point: no such section.
        EXPECT_EQ(std::count(summary.sections.begin(), summary.sections.end(), "Control Points"), 0);
        EXPECT_EQ(summary.sections.size(), 5u);
        // This test never creates the temporary folder itself; no file may be left in it, whether
        // or not the report made it.
        EXPECT_TRUE(filesIn(options.tempFolder).isEmpty());
    }

    // A project never scaled has its own units; a textured mesh's size is
    // its atlas's, not the limit it was made under.
    document.setUnitOfMeasurement("");
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> textured(new VeskBramor::StereoTexturedMesh);
    textured->mVertices = vertices;
    // The atlas has one value for each texel, 48 * 20 = 960, so the vector's length has to agree
    // with the width and height set next.
    textured->mTexture.assign(48 * 20, 0xFF808080u);
    textured->mTextureWidth = 48;
    textured->mTextureHeight = 20;
    addStereoTexturedMesh(document, WorkspaceStereoTexturedMeshPtr(new WorkspaceStereoTexturedMesh(
                                        textured, ElementProperties{{"MaxTextureSize", "8192"}})));
    QTemporaryDir dir;
    FakePictures pictures;
    ProcessingReportOptions options;
    options.outputPath = dir.filePath("units.pdf");
    options.tempFolder = dir.filePath("tmp");
    options.computeMeshesArea = true;
    options.runJob = [](const std::function<double()>& job) { return job(); };
    ASSERT_TRUE(ProcessingReport(document, pictures).write(options).written);
    const std::string text = run("pdftotext '" + options.outputPath.toStdString() + "' -", status);
    // The cube from above is still in the document, and its area now carries the fallback unit.
    EXPECT_NE(text.find("Area: 24.0000 units^2"), std::string::npos) << text;
    EXPECT_NE(text.find("Texture Size: 48 x 20"), std::string::npos) << text;
    // The property's limit may not appear anywhere in the text, not even beside the true size.
    EXPECT_EQ(text.find("8192"), std::string::npos) << text;
}

// Two closed cubes of 200 m apart: the volume in full, with the warning the
// measurement dialog gives that the surface is no one solid.
TEST(ProcessingReport, AVolumeOfSeparatePartsCarriesTheWarning)
{
    InterfaceTest::ensureApplication();
    int status = 0;
    run("command -v pdftotext", status);
    if (status != 0)
        GTEST_SKIP() << "poppler-utils is not installed";
    // One box holds 200 * 300 * 400 = 24,000,000 cubic metres, and the pair twice that. The copy
    // is moved by 500 along x, more than the box's 200, so the two neither touch nor overlap and
    // count as two parts.
    const VeskTest::Shape cube = VeskTest::box(Eigen::Vector3f(200, 300, 400), 2);
    const VeskTest::Shape both = VeskTest::withShiftedCopy(cube, Eigen::Vector3f(500, 0, 0));
    // reshaped() reads column by column, so with one triangle in each column its three corners
    // stay together, as the flat index vector needs them.
    VeskBramor::StereoMesh::IndexVector triangles = both.triangles.cast<std::uint32_t>().reshaped();
    SettingsQt settings(false, true);
    ApplicationContext context(&settings);
    WorkspaceDocument document(context);
    document.setUnitOfMeasurement("m");
    addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(
                                VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
                                    both.vertices.cast<double>(), triangles, Eigen::MatrixXf(),
                                    VeskBramor::StereoMesh::ByteMatrix())))));
    QTemporaryDir dir;
    FakePictures pictures;
    ProcessingReportOptions options;
    options.outputPath = dir.filePath("parts.pdf");
    options.tempFolder = dir.filePath("tmp");
    options.computeMeshesVolume = true;
    options.runJob = [](const std::function<double()>& job) { return job(); };
    ASSERT_TRUE(ProcessingReport(document, pictures).write(options).written);
    // With -raw the text comes in the order it was drawn instead of being laid out anew, as the
    // long warning is searched for as one unbroken string.
    const std::string text = run("pdftotext -raw '" + options.outputPath.toStdString() + "' -", status);
    EXPECT_NE(text.find("Volume: 48000000.000000 m^3"), std::string::npos) << text;
    EXPECT_NE(text.find("Warning: The surface has 2 separate parts: it does not enclose one solid."), std::string::npos)
        << text;
}

// The costly orientation is done once for the suite and leaves only a project path in sProject.
// Each test then loads its own document from that path, so the properties, blocks and control
// points one test adds do not reach the next. A failed orientation is not reported by the suite's
// set-up itself: the path stays empty, and SetUp fails every test because of it.
class ProcessingReportOnTheObjectRing : public ::testing::Test {
protected:
    // The batch runner's orientation of eight neighbouring views of the
    // ring, once: the report's sections are under test, not the orientation.
    static void SetUpTestSuite()
    {
        InterfaceTest::ensureApplication();
        sBatch = new QTemporaryDir;
        const QString file = QDir(sBatch->path()).absoluteFilePath("ring.xml");
        const QString photos = InterfaceTest::copyFirstPhotos(
            QString::fromStdString(VeskTest::sceneFolder("object_ring")) + "/images", sBatch->path(), "photos", 8);
        // The path stays empty here, which SetUp turns into a failure with a message.
        if (photos.isEmpty())
            return;
        InterfaceTest::writeBatchXml(file, {{"InputDirectory", photos.toStdString()},
                                            {"OutputDirectory", "./"},
                                            {"Phase", "Miravel"}});
        SettingsQt application(false, true);
        ApplicationContext context(&application);
        BatchDriverQt runner(context);
        runner.addBatchFile(file);
        // start() alone gives no result: the runner must end in time and also report success
        // before its project path is taken. The limit is 30 * 60 * 1000 ms, half an hour.
        runner.start();
        // Bounded for a loaded machine.
        if (runner.wait(30 * 60 * 1000) && runner.succeeded())
            *sProject = runner.projectPath(file);
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder with the photographs and the project, so no
        // test may load the project after this point.
        delete sBatch;
        sBatch = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on a
        // loaded document.
        ASSERT_FALSE(sProject->isEmpty()) << "the batch runner did not orient the ring";
        ASSERT_TRUE(document.load(*sProject, false)) << sProject->toStdString();
        // One of the eight photographs may stay without orientation. The tests therefore ask the
        // document for the number of cameras and do not assume eight.
        ASSERT_GE(getNumberOfCameras(document, false), 7);
        // The tests take the first cloud as the batch's own, which is clear only while it is the
        // only one.
        ASSERT_EQ(document.pointClouds().size(), 1);
        QDir(dir.path()).mkpath("tmp");
        options.tempFolder = path("tmp");
        // A fixed title and date make the first page's text predictable.
        options.title = "Vesk 1.0";
        options.date = QDate(2024, 10, 9);
    }

    QString path(const QString& name) const { return QDir(dir.path()).absoluteFilePath(name); }

    static QTemporaryDir* sBatch;
    static QString* sProject;

    // The order of these members matters: the context takes the address of the settings and the
    // document is built on the context, so each must be constructed before, and destroyed after,
    // the one that uses it.
    SettingsQt settings{false, true};
    ApplicationContext context{&settings};
    WorkspaceDocument document{context};
    QTemporaryDir dir;
    ProcessingReportOptions options;
    FakePictures pictures;
};

QTemporaryDir* ProcessingReportOnTheObjectRing::sBatch = nullptr;
QString* ProcessingReportOnTheObjectRing::sProject = new QString;

TEST_F(ProcessingReportOnTheObjectRing, EverySectionWithTheDemAndOrthophotoPagesOpensInQpdfAndPoppler)
{
    if (!haveTools())
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    // The batch's cloud with a computation time of 93784 s; a second block
    // whose time is text; one control point.
    const WorkspacePointCloudPtr cloud = document.pointClouds().front();
    cloud->setProperty("ElapsedTime", "93784");
    cloud->setProperty("PresetCategory", "");
    // The second block shares the first one's point data and differs only in its properties, so
    // the report must tell blocks apart by element. Its time does not begin with a number and
    // reads N/A.
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(
        cloud->getPointCloud(), ElementProperties{{"ElapsedTime", "about an hour"}, {"PresetCategory", "Probe"}})));
    // One control point is enough to bring in the section that is missing from a project without
    // any.
    WorkspaceControlPointPtr point(new WorkspaceControlPoint);
    point->setName("GCP Alpha");
    point->position() = Eigen::Vector3d(1.25, -2.5, 0.125);
    addControlPoint(document, point);

    // A DEM and an orthophoto of 60 x 40 from the map-output writers, and a
    // DEM that is not there.
    const int w = 60, h = 40;
    // The colours are stored plane by plane, not pixel by pixel: channel c of pixel i is at i +
    // 2400 * c. Pixel (1, 2) is number 121, and its second channel is entry 2521 with the value 4
    // + 60 + 2 = 66.
    std::vector<float> heights(static_cast<std::size_t>(w * h)), colours(static_cast<std::size_t>(3 * w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(x + w * y);
            // The first 5 x 5 cells have no height, so the DEM's picture and figures must cope
            // with gaps. The other heights run from 10.25 to 17.85.
            heights[i] = (x < 5 && y < 5) ? std::nanf("") : 10.0f + 0.1f * x + 0.05f * y;
            for (int c = 0; c < 3; ++c)
                colours[i + static_cast<std::size_t>(w * h * c)] = static_cast<float>((x * 4 + c * 60 + y) % 256);
        }
    const WktParser system;
    ASSERT_TRUE(GeoTiffWriter(path("ring_dem.tiff").toStdString(), 0, 0)
                    .writeDem({heights.data(), w, h, 1}, std::nullopt, system));
    ASSERT_TRUE(GeoTiffWriter(path("ring_ortho.tif").toStdString(), 0, 0)
                    .writeOrthophoto({colours.data(), w, h, 3}, std::nullopt, system));
    // The second DEM does not exist. It must be skipped and named in the summary, while the report
    // is still written.
    options.demFiles = QStringList{path("ring_dem.tiff"), path("gone.tiff")};
    options.orthophotoFiles = QStringList{path("ring_ortho.tif")};
    options.outputPath = path("out/report.pdf");
    // The report gets a folder of its own, apart from the TIFF files, so that any other file found
    // there must come from the writing.
    QDir(dir.path()).mkpath("out");
    int betweens = 0;
    options.betweenSections = [&betweens] { ++betweens; };

    ProcessingReport report(document, pictures);
    const ProcessingReportSummary summary = report.write(options);
    ASSERT_TRUE(summary.written) << summary.message;
    // The hook is called nine times, one more than the eight section names listed below.
    EXPECT_EQ(betweens, 9);
    EXPECT_EQ(summary.sections,
              (std::vector<std::string>{"Project Data", "Internal Camera Parameters", "3D Points From Matches",
                                        "3D Reconstruction Info", "Control Points", "DEM", "Orthophotos",
                                        "Mean Reprojection Error Distribution"}));
    ASSERT_EQ(summary.skippedFiles.size(), 1u);
    EXPECT_NE(summary.skippedFiles[0].find("gone.tiff"), std::string::npos) << summary.skippedFiles[0];
    // Nothing but the report in its folder, nothing in the temporary one.
    EXPECT_EQ(filesIn(path("out")), QStringList{"report.pdf"});
    EXPECT_TRUE(filesIn(path("tmp")).isEmpty()) << filesIn(path("tmp")).join(", ").toStdString();

    // The title picture fills the first page below the headings, each
    // element's is 0.7 of a page high; only the elements are named.
    ASSERT_EQ(pictures.views.size(), 3u);
    EXPECT_EQ(pictures.views[0].sparseCloud, nullptr);
    EXPECT_EQ(pictures.views[1].sparseCloud, cloud.get());
    EXPECT_GT(pictures.views[0].height, pictures.views[1].height);
    EXPECT_EQ(pictures.views[1].width, pictures.views[0].width);
    // One camera count per oriented camera in ten bins.
    ASSERT_EQ(pictures.histograms.size(), 1u);
    EXPECT_EQ(pictures.histograms[0].counts.size(), 10u);
    int counted = 0;
    for (int n : pictures.histograms[0].counts)
        counted += n;
    // Every oriented camera has to appear in the distribution exactly once.
    EXPECT_EQ(counted, getNumberOfCameras(document, false));

    // Quoted because the path goes through a shell.
    const std::string pdf = "'" + options.outputPath.toStdString() + "'";
    int status = 0;
    const std::string check = run("qpdf --check " + pdf, status);
    EXPECT_EQ(status, 0) << check;
    // -layout keeps what stands on one row of the page on one line of text, so a label and its
    // value can be found together.
    const std::string text = run("pdftotext -layout " + pdf + " -", status);
    ASSERT_EQ(status, 0) << text;
    const std::string oriented = "Oriented images: " + std::to_string(getNumberOfCameras(document, false));
    for (const std::string& expected :
         {std::string("Vesk 1.0"), std::string("9 October 2024"), std::string("Project Data"),
          std::string("Internal Camera Parameters"), std::string("3D Points From Matches"),
          std::string("3D Reconstruction Info"), std::string("Control Points"), std::string("GCP Alpha"),
          std::string("Mean Reprojection Error Distribution"), std::string("Mean GSD: "), oriented,
          std::string("Computation Time: 1d 2h 3m 4s"), std::string("Computation Time: N/A"),
          std::string("Preset Type: Probe"), std::string("Preset Type: N/A"), std::string("Orthophotos"),
          std::string("Sparse Point Cloud: "), std::string("/px"),
          std::string("ring_dem"), std::string("ring_ortho")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The adjustment's error is a root mean square in pixels, of the size of
    // the images' mean errors; its variance is in square pixels.
    {
        std::smatch m;
        // Must hold before m[1] is read, which is the number between the label and the unit.
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(BA RMS Reprojection Error: (\S+) px)"))) << text;
        const double rms = std::stod(m[1]);
        EXPECT_GT(rms, 0.05);
        EXPECT_LT(rms, 2.0);
        EXPECT_EQ(text.find("BA Mean Square Error"), std::string::npos) << text;
        // The variance line need not be there; if it is, its unit must be the square one.
        if (text.find("BA Reference Variance") != std::string::npos)
            EXPECT_TRUE(std::regex_search(text, std::regex(R"(BA Reference Variance: \S+ px\^2)"))) << text;
    }
    // The DEM and the orthophoto each on a page of their own, with a picture:
    // the title's, the two blocks', the DEM's, the orthophoto's, the
    // histogram's and the logo.
    const std::string images = run("pdfimages -list " + pdf, status);
    ASSERT_EQ(status, 0) << images;
    // Rows "page num type ...": the pages of the pictures (their alpha
    // masks are rows of type smask).
    std::vector<int> imagePages;
    std::istringstream rows(images);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        int page = 0, num = 0;
        std::string type;
        // The table's heading and its dashed line do not begin with a number, so the extraction
        // fails and they are passed over without special handling.
        if (fields >> page >> num >> type && type == "image")
            imagePages.push_back(page);
    }
    EXPECT_EQ(imagePages.size(), 7u) << images;
    // The DEM and orthophoto pages hold their names: the page after the
    // control points' page holds "ring_dem", the next "ring_ortho".
    const std::string pages = run("pdfinfo " + pdf + " | grep Pages", status);
    // The number follows the last blank of the "Pages:" line, and atoi stops at the line break
    // after it.
    const int count = std::atoi(pages.substr(pages.find_last_of(' ') + 1).c_str());
    EXPECT_EQ(count, summary.pages);
    int demPage = 0, orthoPage = 0;
    for (int page = 1; page <= count; ++page) {
        // Equal first and last page numbers limit the text to a single page.
        const std::string one =
            run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " -", status);
        // The heading and the file's name must be on the same page; either one alone could also
        // match elsewhere.
        if (one.find("DEM") != std::string::npos && one.find("ring_dem") != std::string::npos)
            demPage = page;
        // Leaving out pages that name the DEM makes sure the two are not placed together on one
        // page.
        if (one.find("Orthophotos") != std::string::npos && one.find("ring_ortho") != std::string::npos &&
            one.find("ring_dem") == std::string::npos)
            orthoPage = page;
    }
    ASSERT_GT(demPage, 0);
    // Also fails if no orthophoto page was found, since orthoPage is then still 0.
    EXPECT_EQ(orthoPage, demPage + 1);
    EXPECT_EQ(std::count(imagePages.begin(), imagePages.end(), demPage), 1);
    EXPECT_EQ(std::count(imagePages.begin(), imagePages.end(), orthoPage), 1);
}

TEST_F(ProcessingReportOnTheObjectRing, AFolderThatTakesNoFileOrFillsUpLeavesNeitherReportNorPictures)
{
    // A read-only folder (as root, a read-only tmpfs: root writes through
    // permission bits) and, as root, a folder too small for the report.
    QDir(dir.path()).mkpath("readonly");
    QDir(dir.path()).mkpath("small");
    // Decides how the folders are made: permission bits do not hold root back, and only root can
    // mount.
    const bool root = ::geteuid() == 0;
    bool readOnly = false, small = false;
    if (root) {
        readOnly = ::mount("tmpfs", path("readonly").toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        small = ::mount("tmpfs", path("small").toLocal8Bit().constData(), "tmpfs", 0, "size=16k") == 0;
    } else {
        // The owner may still list and enter the folder but not create a file in it, so its
        // content can be checked afterwards.
        readOnly = QFile::setPermissions(path("readonly"), QFile::ReadOwner | QFile::ExeOwner);
    }
    // Releases the mounts however the test ends, by a skip or a failed assertion too. A local
    // object is destroyed before the fixture's temporary folder, which could not be removed while
    // something is mounted in it. Where nothing was mounted the call fails and its result is
    // ignored.
    struct Unmount {
        QString a, b;
        ~Unmount()
        {
            ::umount(a.toLocal8Bit().constData());
            ::umount(b.toLocal8Bit().constData());
        }
    } unmount{path("readonly"), path("small")};
    // Only the read-only folder is required; without the small one its case is passed over in the
    // loop.
    if (!readOnly)
        GTEST_SKIP() << "no read-only folder can be made here";

    const struct {
        const char* folder;
        bool available;
        const char* message;
    } cases[] = {{"readonly", readOnly, "Cannot write into the folder "}, {"small", small, "ERROR: error_no="}};
    // The two failures come at different moments and so carry different messages: the read-only
    // folder is refused as a whole, while the small one takes a file and runs out of room during
    // the writing.
    for (const auto& c : cases) {
        if (!c.available)
            continue;
        SCOPED_TRACE(c.folder);
        options.outputPath = path(QString(c.folder) + "/report.pdf");
        // A report saved before in the folder that fills up stays as it was.
        const bool earlier = QFile(options.outputPath).open(QIODevice::WriteOnly);
        // Whether the file could be opened tells the two folders apart: the small one still takes
        // a few bytes, the read-only one none. The expected content below follows from this.
        if (earlier) {
            QFile file(options.outputPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("earlier") == 7);
        }
        ProcessingReport report(document, pictures);
        const ProcessingReportSummary summary = report.write(options);
        EXPECT_FALSE(summary.written);
        EXPECT_NE(summary.message.find(c.message), std::string::npos) << summary.message;
        // The listing must be as it was before the write: the earlier report alone, or nothing.
        EXPECT_EQ(filesIn(path(c.folder)), earlier ? QStringList{"report.pdf"} : QStringList());
        if (earlier) {
            QFile file(options.outputPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The content is compared, not just the name, because a report cut short over the old
            // one would leave the same listing.
            EXPECT_EQ(file.readAll(), QByteArray("earlier"));
        }
        // The temporary folder lies outside both target folders, so its pictures could be written
        // and must be removed although the report failed.
        EXPECT_TRUE(filesIn(path("tmp")).isEmpty()) << filesIn(path("tmp")).join(", ").toStdString();
    }
}

} // namespace
