// The orthophoto wizard as a user reaches it: Tools > Orthophoto and
// Orthomosaic > Generate Orthophoto in the program's window (under Xvfb) on
// the rendered aerial grid, placed at E 500000, N 5000000 of WGS 84 / UTM
// zone 33N, with its true cameras and mesh. The plane from "+Z Axis", an
// extent of 60 x 40 m at 0.1 m: the files read back in GDAL with the
// project's system, the extent and pixel size, nodata NaN and an alpha band,
// and every DEM cell at the mesh's height under its centre; the picture
// like the scene's orthographic render of that extent, and roof corners
// found in it placed within half a pixel by the world file and by GDAL's
// geotransform. The wizard's ghost frames the extent in the 3-D view; an
// aborted run writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/RubberBandTool.h"
#include "Interface/Common/SingleControlPointSelectionDialog.h"
#include "Interface/Common/SpinBoxLocker.h"
#include "Interface/Orthophoto/DEMViewerDialog.h"
#include "Interface/Orthophoto/OrthoPhotoCameraPositionPage.h"
#include "Interface/Orthophoto/OrthoPhotoControlPointSelectionDialog.h"
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolManager.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/WktParser.h"
#include "Platform/SystemInfo.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/TextureSceneRender.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "support/ConditionWait.h"
#include "support/ExternalTools.h"
#include "support/MeshHeights.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"
#include "support/ScreenGrabs.h"

namespace {

using InterfaceTest::ApplicationFixture;

const Eigen::Vector3d kOffset(500000, 5000000, 0);

// What GDAL reads from the files (one "key value" per line), and the DEM's
// cells as raw float32 beside it.
const char* const kGdalScript = R"PY(
import sys
from osgeo import gdal, osr
ortho, dem, raw, ortho_raw = sys.argv[1:5]
for name, path in (("ortho", ortho), ("dem", dem)):
    d = gdal.Open(path)
    s = osr.SpatialReference(wkt=d.GetProjection())
    s.AutoIdentifyEPSG()
    print(name, "epsg", s.GetAuthorityCode(None))
    print(name, "size", d.RasterXSize, d.RasterYSize, d.RasterCount)
    print(name, "transform", " ".join(repr(v) for v in d.GetGeoTransform()))
    b = d.GetRasterBand(d.RasterCount)
    print(name, "last", gdal.GetColorInterpretationName(b.GetColorInterpretation()), b.GetNoDataValue())
d = gdal.Open(dem)
d.GetRasterBand(1).ReadAsArray().astype("float32").tofile(raw)
d = gdal.Open(ortho)
d.ReadAsArray(interleave="pixel").astype("uint8").tofile(ortho_raw)
)PY";

std::vector<double> numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> out;
    std::string word;
    while (in >> word)
        try {
            out.push_back(std::stod(word));
        } catch (...) {
        }
    return out;
}

// The value after "<name> <key> " in GDAL's report.
std::string reported(const std::string& report, const std::string& name, const std::string& key)
{
    std::istringstream in(report);
    std::string line;
    const std::string head = name + " " + key + " ";
    while (std::getline(in, line))
        if (line.rfind(head, 0) == 0)
            return line.substr(head.size());
    return "<missing>";
}

// PSNR in dB of the colours of a against b over the pixels a covers
// (alpha 255); the share of a's pixels it covers into covered.
double coveredPsnr(const QImage& a, const QImage& b, double& covered)
{
    double squares = 0;
    long n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                squares += double(d) * d;
            ++n;
        }
    covered = a.isNull() ? 0 : double(n) / (double(a.width()) * a.height());
    return n == 0 ? 0 : 10 * std::log10(255.0 * 255.0 * 3 * n / std::max(squares, 1e-9));
}

double grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0; }

// Where the grey level of an edge crosses midway between its sides, in
// pixel-centre units along a line of samples: at(k) is the sample k steps
// across the edge from its guessed place (negative on the inner side).
// The sides' levels are the means of samples 3 to 6 steps away; NaN when
// they differ by less than minContrast or no crossing lies within 3 steps.
template <typename Sample> double edgeCrossing(Sample at, double minContrast)
{
    double inner = 0, outer = 0;
    for (int k = 3; k <= 6; ++k) {
        inner += at(-k) / 4;
        outer += at(k) / 4;
    }
    if (!(std::abs(inner - outer) >= minContrast))
        return std::nan("");
    const double mid = (inner + outer) / 2;
    for (int k = -3; k < 3; ++k) {
        const double a = at(k) - mid, b = at(k + 1) - mid;
        if ((a <= 0) != (b <= 0))
            return k + a / (a - b);
    }
    return std::nan("");
}

// The horizontal bounds of the ghost's corners.
void orthoGhostBounds(const std::vector<Eigen::Vector3d>& corners, double lo[2], double hi[2])
{
    lo[0] = lo[1] = 1e300;
    hi[0] = hi[1] = -1e300;
    for (const Eigen::Vector3d& c : corners)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], c(a));
            hi[a] = std::max(hi[a], c(a));
        }
}

// The least-squares line p = a + b s through (s, p) pairs, fitted again
// without the pairs more than half a pixel off the first fit (a speck of
// texture beside an edge moves its crossing); false with fewer than 10 left.
bool fitLine(std::vector<std::pair<double, double>> points, double& a, double& b)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            points.erase(std::remove_if(points.begin(), points.end(),
                                        [&](const auto& q) { return !(std::abs(q.second - a - b * q.first) <= 0.5); }),
                         points.end());
        if (points.size() < 10)
            return false;
        double s = 0, p = 0, ss = 0, sp = 0;
        for (const auto& q : points) {
            s += q.first;
            p += q.second;
            ss += q.first * q.first;
            sp += q.first * q.second;
        }
        const double n = static_cast<double>(points.size());
        b = (n * sp - s * p) / (n * ss - s * s);
        a = (p - b * s) / n;
    }
    return true;
}

// The application with its window at 1280 x 800, the view ready, and the
// project: the aerial grid's cameras and mesh (with its visibility) moved
// to the offset, a sparse cloud of mesh vertices each observed by the
// cameras that see it, and WGS 84 / UTM zone 33N.
class AppOrthoPhoto : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "The 3-D view needs an X display: run under xvfb-run (the CTest entry labelled gl)";
        int status = 0;
        VeskTest::runCommand("/usr/bin/python3 -c 'from osgeo import gdal, osr'", status);
        if (status != 0)
            GTEST_SKIP() << "python3-gdal is not installed";
        scene = VeskTest::loadScene("aerial_grid");
        fixture = std::make_unique<ApplicationFixture>();
        fixture->options.createMainWindow = [](Application& a) { return new MainWindow(&a); };
        app = &fixture->start();
        window = app->mainWindow();
        ASSERT_NE(window, nullptr);
        render = app->renderDocument();
        document = app->workspaceDocument();
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        widget = window->getCentralWidget()->ogreRenderWidget();
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return widget->renderWindow() != nullptr; }, 5000));
        ASSERT_NE(render->viewport().activeViewport(), nullptr);
        ASSERT_TRUE(output.isValid());
        buildProject();
    }

    void TearDown() override { fixture.reset(); }

    void buildProject()
    {
        PlyFileReader ply;
        ASSERT_TRUE(ply.read(scene.meshPath)) << ply.getError();
        Eigen::MatrixXd vertices = ply.getVertices();
        std::vector<std::uint32_t> triangles;
        for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
            for (int k = 0; k < 3; ++k)
                triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
        std::vector<int> views;
        for (std::size_t i = 0; i < scene.cameras.size(); ++i)
            views.push_back(static_cast<int>(i));
        // The visibility in the scene's own frame; then everything moves.
        const TextureTest::SceneVisibility visibility = TextureTest::sceneVisibility(scene, views, vertices, triangles);
        vertices.colwise() += kOffset;
        heights = std::make_unique<VeskTest::MeshHeights>(vertices, triangles);

        const std::string temp = fixture->tempHome().toStdString() + "/";
        std::vector<DozuViD::Camera*> cameras;
        for (const auto& camera : visibility.cameras) {
            const Eigen::Matrix3d R = camera->getRotation();
            camera->setTranslation(Eigen::VectorXd(Eigen::Vector3d(camera->getTranslation()) - R * kOffset));
            camera->refreshProjection();
            cameras.push_back(camera.get());
        }
        // Every 50th vertex, observed where a camera sees it.
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (Eigen::Index v = 0; v < vertices.cols(); v += 50) {
            const std::vector<std::uint16_t>& seenBy =
                visibility.lists[static_cast<std::size_t>(visibility.groups[static_cast<std::size_t>(v)])];
            if (seenBy.empty())
                continue;
            auto* point = new DozuViD::Point;
            point->setPosition(vertices(0, v), vertices(1, v), vertices(2, v));
            for (std::uint16_t c : seenBy) {
                const VeskTest::SceneCamera& truth = scene.cameras[c];
                const Eigen::Vector2d uv = truth.project(vertices.col(v) - kOffset, false);
                cameras[c]->addPoint(point, uv);
                point->addObservation(cameras[c], Eigen::MatrixXd(uv));
                point->addCamera(cameras[c]);
            }
            cloud->addPoint(point);
        }
        for (const auto& camera : visibility.cameras)
            addCamera(*document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, temp)));
        WorkspacePointCloudPtr sparse(new WorkspacePointCloud(cloud));
        sparse->setName("Sparse");
        addPointCloud(*document, sparse);

        VeskBramor::StereoMesh::IndexVector t(static_cast<Eigen::Index>(triangles.size()));
        for (std::size_t i = 0; i < triangles.size(); ++i)
            t(static_cast<Eigen::Index>(i)) = triangles[i];
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(vertices, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        mesh->vertexGroups() = visibility.groups;
        mesh->visibilityGroups() = visibility.lists;
        mesh->cameraList() = visibility.cameras;
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh));
        element->setName("Terrain");
        addStereoMesh(*document, element);
        document->setProjectionMethod(QString::fromStdString(findUtmProjection(45, 15).wkt()));
        ASSERT_TRUE(waitForNextFrame());
    }

    bool waitForNextFrame()
    {
        const std::uint64_t before = render->viewport().framesRendered();
        render->viewport().requestFrame();
        return QTest::qWaitFor([&] { return render->viewport().framesRendered() > before; }, 5000);
    }

    // Tools > Orthophoto and Orthomosaic > Generate Orthophoto, "Use Axis"
    // with "+Z Axis", Next; then the extent and the ground sample distance.
    OrthoPhotoWizard* openOnAxisPlane(double halfWidth, double halfHeight, double gsd, bool mosaic = false)
    {
        QAction* entry = window->findChild<QAction*>(mosaic ? "ToolsMenu/OrthoMosaic" : "ToolsMenu/OrthoPhoto");
        EXPECT_TRUE(entry && entry->isEnabled());
        if (!entry)
            return nullptr;
        entry->trigger();
        auto* wizard = window->findChild<OrthoPhotoWizard*>();
        EXPECT_NE(wizard, nullptr);
        if (!wizard)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        EXPECT_EQ(wizard->windowTitle(), mosaic ? "Orthomosaic Wizard" : "Orthophoto Wizard");
        wizard->pointsPage()->axisGroup()->setChecked(true);
        EXPECT_EQ(wizard->pointsPage()->axisCombo()->currentText(), "+Z Axis");
        QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
        OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
        EXPECT_EQ(wizard->currentPage(), page);
        page->extentBox(0)->setValue(kOffset.x() - halfWidth);
        page->extentBox(1)->setValue(kOffset.x() + halfWidth);
        page->extentBox(2)->setValue(kOffset.y() - halfHeight);
        page->extentBox(3)->setValue(kOffset.y() + halfHeight);
        page->gsdBox()->setValue(gsd);
        EXPECT_DOUBLE_EQ(page->gsdBox()->value(), gsd) << "below the estimate's minimum";
        return wizard;
    }

    QString outputPath(const QString& name) const { return output.path() + "/" + name; }

    // GDAL's report on the image and DEM of the base name; the DEM's
    // cells into demCells.
    std::string readInGdal(const QString& base)
    {
        const std::string script = outputPath("read.py").toStdString(), raw = outputPath("dem.raw").toStdString(),
                          orthoRaw = outputPath("ortho.raw").toStdString();
        std::ofstream(script) << kGdalScript;
        int status = 0;
        const std::string report = VeskTest::runCommand(
            "/usr/bin/python3 '" + script + "' '" + outputPath(base + ".tif").toStdString() + "' '" +
                outputPath(base + "_dem.tiff").toStdString() + "' '" + raw + "' '" + orthoRaw + "'",
            status);
        EXPECT_EQ(status, 0) << report;
        std::ifstream in(raw, std::ios::binary | std::ios::ate);
        demCells.assign(static_cast<std::size_t>(in.tellg()) / sizeof(float), 0.0f);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(demCells.data()), static_cast<std::streamsize>(demCells.size() * sizeof(float)));
        // The orthophoto's four bands as GDAL reads them.
        const std::vector<double> size = numbers(reported(report, "ortho", "size"));
        orthoPixels = QImage();
        std::ifstream pixels(orthoRaw, std::ios::binary);
        if (size.size() == 3 && size[2] == 4) {
            const int W = static_cast<int>(size[0]), H = static_cast<int>(size[1]);
            std::vector<unsigned char> rgba(static_cast<std::size_t>(W) * H * 4);
            if (pixels.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()))) {
                orthoPixels = QImage(W, H, QImage::Format_ARGB32);
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) {
                        const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * W + x) * 4];
                        orthoPixels.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
                    }
            }
        }
        for (const std::string& path : {raw, orthoRaw, script})
            QFile::remove(QString::fromStdString(path));
        return report;
    }

    // Each DEM cell of a W x H grid holds the mesh's height under its centre,
    // placed by the geotransform t; nearly all cells have one.
    void expectMeshHeights(const std::vector<double>& t, int W, int H) const
    {
        ASSERT_EQ(t.size(), 6u);
        ASSERT_EQ(demCells.size(), static_cast<std::size_t>(W) * H);
        long checked = 0, wrong = 0;
        double worst = 0;
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                const float z = demCells[static_cast<std::size_t>(r) * W + c];
                if (std::isnan(z))
                    continue;
                const double x = t[0] + (c + 0.5) * t[1] + (r + 0.5) * t[2];
                const double y = t[3] + (c + 0.5) * t[4] + (r + 0.5) * t[5];
                const double e = std::abs(z - (*heights)(x, y));
                ++checked;
                if (!(e <= 0.01))
                    ++wrong;
                if (!(e <= worst))
                    worst = e;
            }
        EXPECT_GT(checked, 0.95 * W * H);
        EXPECT_EQ(wrong, 0) << "of " << checked << ", worst " << worst;
    }

    VeskTest::RenderedScene scene;
    std::unique_ptr<ApplicationFixture> fixture;
    Application* app = nullptr;
    MainWindow* window = nullptr;
    RenderDocument* render = nullptr;
    WorkspaceDocument* document = nullptr;
    OgreRenderWidget* widget = nullptr;
    std::unique_ptr<VeskTest::MeshHeights> heights;
    // The orthophoto read last against the scene's orthographic render of
    // the same extent and pixel: at least 25 dB over the pixels it covers.
    void expectLikeTheOrthographicRender() const
    {
        ASSERT_FALSE(scene.orthoPath.empty()) << "the scene has no orthographic render";
        const VeskTest::Picture render = VeskTest::Picture::madeByTheAction(QImage(QString::fromStdString(scene.orthoPath)));
        const VeskTest::Picture ours = VeskTest::Picture::madeByTheAction(orthoPixels);
        ASSERT_TRUE(render.usable()) << scene.orthoPath;
        ASSERT_TRUE(ours.usable());
        ASSERT_EQ(render.image().size(), ours.image().size());
        double covered = 0;
        const double psnr = coveredPsnr(ours.image(), render.image(), covered);
        std::cout << "orthophoto against the orthographic render: PSNR " << psnr << " dB over " << 100 * covered
                  << " % of the pixels" << std::endl;
        EXPECT_GT(covered, 0.95);
        EXPECT_GE(psnr, 25.0);
    }

    // The north-west roof corners of the buildings inside the extent (shadow
    // lies west and north of them), found in a picture of the extent by its
    // two edges, in pixel-centre units: column, row. The search starts at the
    // pixel the geotransform t gives the true corner; NaN where an edge is
    // not found.
    std::vector<std::pair<Eigen::Vector2d, Eigen::Vector2d>> roofCorners(const QImage& image,
                                                                         const std::vector<double>& t) const
    {
        std::vector<VeskTest::SceneBox> boxes;
        std::string error;
        EXPECT_TRUE(VeskTest::readSceneBoxes(scene.buildingsPath, boxes, error)) << error;
        std::vector<std::pair<Eigen::Vector2d, Eigen::Vector2d>> out;
        const auto value = [&image](int c, int r) {
            if (c < 0 || r < 0 || c >= image.width() || r >= image.height() || qAlpha(image.pixel(c, r)) != 255)
                return std::nan("");
            return grey(image.pixel(c, r));
        };
        for (const VeskTest::SceneBox& b : boxes) {
            const Eigen::Vector2d truth(kOffset.x() + b.x0, kOffset.y() + b.y1);
            const double c = (truth.x() - t[0]) / t[1] - 0.5, r = (truth.y() - t[3]) / t[5] - 0.5;
            const int along = 40;
            if (c < 8 || r < 8 || c + along + 8 > image.width() || r + along + 8 > image.height() ||
                (b.x1 - b.x0) / t[1] < along + 8 || (b.y1 - b.y0) / -t[5] < along + 8)
                continue;
            const int c0 = static_cast<int>(std::lround(c)), r0 = static_cast<int>(std::lround(r));
            // The west edge, row by row south of the corner; the north edge,
            // column by column east of it. The roof is the inner side.
            std::vector<std::pair<double, double>> west, north;
            for (int k = 4; k < 4 + along; ++k) {
                const double u = edgeCrossing([&](int s) { return value(c0 - s, r0 + k); }, 20);
                if (u == u)
                    west.emplace_back(r0 + k, c0 - u);
                const double v = edgeCrossing([&](int s) { return value(c0 + k, r0 - s); }, 20);
                if (v == v)
                    north.emplace_back(c0 + k, r0 - v);
            }
            double a = 0, b1 = 0, a2 = 0, b2 = 0;
            Eigen::Vector2d found(std::nan(""), std::nan(""));
            if (fitLine(west, a, b1) && fitLine(north, a2, b2)) {
                found.x() = (a + b1 * a2) / (1 - b1 * b2);
                found.y() = a2 + b2 * found.x();
            }
            out.emplace_back(truth, found);
        }
        return out;
    }

    QTemporaryDir output;
    std::vector<float> demCells;
    QImage orthoPixels; // the last orthophoto read in GDAL
};

} // namespace

TEST_F(AppOrthoPhoto, GeneratedFromTheToolsMenuTheFilesCarryTheExtentAndTheMeshHeights)
{
    const Eigen::Vector3d position = render->viewport().cameraController()->cameraPosition();
    const Eigen::Quaterniond orientation = render->viewport().cameraController()->cameraOrientation();
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(30, 20, 0.1);
    ASSERT_TRUE(wizard);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    EXPECT_EQ(page->widthBox()->value(), 600);
    EXPECT_EQ(page->heightBox()->value(), 400);
    EXPECT_EQ(wizard->button(QWizard::FinishButton)->text(), "Generate Orthophoto");
    EXPECT_FALSE(page->limitsFromControlPointsButton()->isEnabled()) << "the project has no control points";
    page->exportWorldFileBox()->setChecked(true);
    fixture->prompts.take();

    // The ghost: its corners are the extent's, on the reference plane.
    const std::vector<Eigen::Vector3d> corners = page->ghostCorners();
    ASSERT_EQ(corners.size(), 4u);
    double lo[2], hi[2];
    orthoGhostBounds(corners, lo, hi);
    EXPECT_NEAR(lo[0], kOffset.x() - 30, 1e-6);
    EXPECT_NEAR(hi[0], kOffset.x() + 30, 1e-6);
    EXPECT_NEAR(lo[1], kOffset.y() - 20, 1e-6);
    EXPECT_NEAR(hi[1], kOffset.y() + 20, 1e-6);

    // The ghost as the screen shows it: a frame around the centre of the
    // view, 60 m of the 60 m high view across (the window is 40 m high),
    // in its colour along its sides and not in the middle.
    // The wizard beside the window, as a user would put it to see the view.
    wizard->move(window->frameGeometry().right() + 10, window->frameGeometry().top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->frameGeometry().intersects(window->frameGeometry()); }, 5000));
    const long frames = static_cast<long>(render->viewport().framesRendered());
    ASSERT_TRUE(waitForNextFrame());
    const QImage grab = widget->screen()->grabWindow(widget->winId()).toImage();
    const VeskTest::Picture view =
        VeskTest::Picture::drawnSince(grab, frames, static_cast<long>(render->viewport().framesRendered()));
    ASSERT_TRUE(view.usable());
    view.save("orthophoto_ghost_view");
    VeskTest::Picture::madeByTheAction(widget->screen()->grabWindow(0).toImage()).save("orthophoto_wizard_and_view");
    const QImage& shot = view.image();
    const int w = shot.width(), h = shot.height();
    const QColor ghost(89, 191, 64);
    // Rows of the frame's top and bottom sides: 20 m above and below the
    // centre of a view 60 m high.
    const int top = static_cast<int>(std::lround(h / 2.0 - h / 3.0));
    const int bottom = static_cast<int>(std::lround(h / 2.0 + h / 3.0));
    const int half = static_cast<int>(std::lround(h * 0.5));
    const QRect topSide(w / 2 - half / 2, top - 3, half, 7), bottomSide(w / 2 - half / 2, bottom - 3, half, 7);
    const QRect middle(w / 2 - half / 2, h / 2 - 3, half, 7);
    EXPECT_GT(VeskTest::coverage(view, topSide, ghost, 45), 0.1);
    EXPECT_GT(VeskTest::coverage(view, bottomSide, ghost, 45), 0.1);
    EXPECT_LT(VeskTest::coverage(view, middle, ghost, 45), 0.02);

    fixture->prompts.files.push_back({outputPath("ortho")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000)) << page->outcomeLabel()->text().toStdString();
    const std::vector<std::string> lines = fixture->prompts.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("savefile Select a file", 0), 0u) << lines.front();
    EXPECT_EQ(lines.back().rfind("info ", 0), 0u) << lines.back();

    for (const char* name : {"ortho.tif", "ortho.tifw", "ortho.tifw.wtk", "ortho_dem.tiff"})
        EXPECT_TRUE(QFileInfo::exists(outputPath(name))) << name;

    // The elevation model opens in the viewer, shaded by the orthophoto,
    // georeferenced by its tags: the centre of the top-left cell 5 cm in.
    DEMViewerDialog* viewer = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<DEMViewerDialog*>(shown); dialog && dialog->isVisible())
            viewer = dialog;
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isDemLoaded());
    EXPECT_EQ(viewer->demWidth(), 600);
    EXPECT_TRUE(viewer->hasOrthophoto());
    EXPECT_TRUE(viewer->isGeoreferenced());
    EXPECT_NEAR(viewer->pixelToWorld().map(QPointF(0.5, 0.5)).x(), kOffset.x() - 30 + 0.05, 1e-3);
    VeskTest::grabWindow(*viewer).save("orthophoto_dem_viewer");
    viewer->close();

    const std::string report = readInGdal("ortho");
    for (const char* name : {"ortho", "dem"}) {
        EXPECT_EQ(reported(report, name, "epsg"), "32633") << report;
        const std::vector<double> t = numbers(reported(report, name, "transform"));
        ASSERT_EQ(t.size(), 6u) << report;
        EXPECT_NEAR(t[0], kOffset.x() - 30, 1e-3) << name;
        EXPECT_NEAR(t[1], 0.1, 1e-3 / 600) << name;
        EXPECT_NEAR(t[2], 0, 1e-9) << name;
        EXPECT_NEAR(t[3], kOffset.y() + 20, 1e-3) << name;
        EXPECT_NEAR(t[4], 0, 1e-9) << name;
        EXPECT_NEAR(t[5], -0.1, 1e-3 / 400) << name;
    }
    EXPECT_EQ(reported(report, "ortho", "size"), "600 400 4");
    EXPECT_EQ(reported(report, "ortho", "last").substr(0, 5), "Alpha") << report;
    EXPECT_EQ(reported(report, "dem", "size"), "600 400 1");
    EXPECT_EQ(reported(report, "dem", "last"), "Gray nan") << report;

    // The world file: the same map, given at the upper-left pixel's centre;
    // its side file the project's system.
    std::ifstream worldFile(outputPath("ortho.tifw").toStdString());
    std::vector<double> world;
    for (double v; worldFile >> v;)
        world.push_back(v);
    const std::vector<double> t = numbers(reported(report, "ortho", "transform"));
    ASSERT_EQ(world.size(), 6u);
    ASSERT_EQ(t.size(), 6u);
    const double expectedWorld[6] = {t[1], t[4], t[2], t[5], t[0] + (t[1] + t[2]) / 2, t[3] + (t[4] + t[5]) / 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(world[static_cast<std::size_t>(i)], expectedWorld[i], 1e-6) << "world file line " << i + 1;
    QFile side(outputPath("ortho.tifw.wtk"));
    ASSERT_TRUE(side.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(side.readAll()), document->projectionMethod());

    expectMeshHeights(numbers(reported(report, "dem", "transform")), 600, 400);

    // The picture: the extent is the scene's orthographic render's.
    EXPECT_EQ(scene.orthoExtent, Eigen::Vector4d(-30, -20, 30, 20));
    expectLikeTheOrthographicRender();
    // Roof corners found in the orthophoto, placed by the world file and by
    // GDAL's geotransform: within half a pixel of the truth, as the same
    // search finds them in the render.
    const auto inRender = roofCorners(QImage(QString::fromStdString(scene.orthoPath)), t);
    const auto inOrtho = roofCorners(orthoPixels, t);
    ASSERT_GE(inOrtho.size(), 2u);
    ASSERT_EQ(inRender.size(), inOrtho.size());
    for (std::size_t i = 0; i < inOrtho.size(); ++i) {
        const Eigen::Vector2d truth = inOrtho[i].first, p = inOrtho[i].second, q = inRender[i].second;
        const Eigen::Vector2d byWorldFile(world[0] * p.x() + world[2] * p.y() + world[4],
                                          world[1] * p.x() + world[3] * p.y() + world[5]);
        const Eigen::Vector2d byGeotransform(t[0] + (p.x() + 0.5) * t[1] + (p.y() + 0.5) * t[2],
                                             t[3] + (p.x() + 0.5) * t[4] + (p.y() + 0.5) * t[5]);
        const Eigen::Vector2d inTheRender(t[0] + (q.x() + 0.5) * t[1], t[3] + (q.y() + 0.5) * t[5]);
        const double pixel = t[1];
        std::cout << "roof corner " << i << " (" << (truth - kOffset.head<2>()).transpose()
                  << "): off by " << (byWorldFile - truth).norm() / pixel << " px (world file), "
                  << (byGeotransform - truth).norm() / pixel << " px (geotransform), "
                  << (inTheRender - truth).norm() / pixel << " px in the render" << std::endl;
        EXPECT_LE((inTheRender - truth).norm(), 0.5 * pixel) << "corner " << i << " in the render";
        EXPECT_LE((byWorldFile - truth).norm(), 0.5 * pixel) << "corner " << i << " by the world file";
        EXPECT_LE((byGeotransform - truth).norm(), 0.5 * pixel) << "corner " << i << " by the geotransform";
    }

    // The view is the user's again.
    EXPECT_FALSE(render->viewport().cameraController()->isOrthographic());
    EXPECT_LT((render->viewport().cameraController()->cameraPosition() - position).norm(), 1e-6);
    EXPECT_GT(std::abs(render->viewport().cameraController()->cameraOrientation().dot(orientation)), 1 - 1e-9);
    EXPECT_TRUE(render->viewport().cameraController()->isInputEnabled());
    EXPECT_TRUE(window->menu(MainWindow::ToolsMenuId)->isEnabled());
}

// Aborted from the progress dialog, or out of memory: the error box, no
// file, the page stays open for another run.
TEST_F(AppOrthoPhoto, AnAbortedOrFailedRunWritesNoFiles)
{
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(100, 100, 0.1);
    ASSERT_TRUE(wizard);
    QPointer<OrthoPhotoCameraPositionPage> page = wizard->cameraPage();
    page->exportWorldFileBox()->setChecked(true);
    fixture->prompts.take();
    fixture->prompts.files.push_back({outputPath("ortho")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_NE(page->builder(), nullptr);
    // Once the run shows its progress (the page's own short jobs show it
    // under other titles), its dialog's abort (the answer Yes to its
    // question) reaches it.
    const auto progressShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ProgressDialog" && w->isVisible() &&
                w->windowTitle().contains("Computing Orthophoto"))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(progressShown, 60000));
    auto* progress = dynamic_cast<ProgressBarQt*>(&document->context().progress());
    ASSERT_NE(progress, nullptr);
    progress->pressAbort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page || page->builder() == nullptr; }, 600000));
    ASSERT_TRUE(page) << "the run was not aborted: the wizard closed";
    const std::vector<std::string> lines = fixture->prompts.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "error Orthophoto generation was canceled.");
    EXPECT_TRUE(wizard);
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(wizard->button(QWizard::FinishButton)->isEnabled());

    // Too little memory for the whole-image buffers: its box, no file, the
    // page still open.
    struct MemoryOfOneMegabyte {
        MemoryOfOneMegabyte() { Platform::setTotalMemoryProvider([] { return std::uint64_t(1) << 20; }); }
        ~MemoryOfOneMegabyte() { Platform::setTotalMemoryProvider(nullptr); }
    };
    {
        const MemoryOfOneMegabyte memory;
        fixture->prompts.files.push_back({outputPath("ortho")});
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page || page->builder() == nullptr; }, 600000));
    }
    ASSERT_TRUE(page) << "the run did not fail: the wizard closed";
    const std::vector<std::string> failed = fixture->prompts.take();
    ASSERT_FALSE(failed.empty());
    // The box gives the run's own reason.
    EXPECT_EQ(failed.back().rfind("error The orthophoto was not generated: Not enough memory for Orthophoto "
                                  "Generation. Try to lower the resolution.",
                                  0),
              0u)
        << failed.back();
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList());

    // A folder that cannot take the files is refused before the run, with
    // the system's reason.
    fixture->prompts.files.push_back({outputPath("missing/ortho")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    EXPECT_EQ(page->builder(), nullptr);
    const std::vector<std::string> refused = fixture->prompts.take();
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused.back(),
              "error Cannot write into " + outputPath("missing").toStdString() + ": No such file or directory");
    EXPECT_EQ(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    wizard->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
    EXPECT_TRUE(render->viewport().cameraController()->isInputEnabled());
}

// The progress dialog's Pause holds the run between its steps and Resume
// lets it finish its files.
TEST_F(AppOrthoPhoto, PauseHoldsTheRunUntilResume)
{
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(100, 100, 0.1);
    ASSERT_TRUE(wizard);
    QPointer<OrthoPhotoCameraPositionPage> page = wizard->cameraPage();
    fixture->prompts.take();
    fixture->prompts.files.push_back({outputPath("paused")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_NE(page->builder(), nullptr);
    QPushButton* pause = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "ProgressDialog" && w->isVisible() &&
                    w->windowTitle().contains("Computing Orthophoto"))
                    pause = w->findChild<QPushButton*>("pauseButton");
            return pause && pause->isVisible();
        },
        60000));
    // The builder lives while the page holds it, until the run has ended.
    OrthoPhotoBuilder* builder = page->builder();
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return builder->isHeld(); }, 600000)) << "the run ended unpaused";
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_EQ(page->builder(), builder);
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page || page->builder() == nullptr; }, 600000));
    const std::vector<std::string> lines = fixture->prompts.take();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("info Orthophoto: success", 0), 0u) << lines.back();
    EXPECT_TRUE(QFileInfo::exists(outputPath("paused.tif"))) << QDir(output.path()).entryList().join(" ").toStdString();
    if (wizard)
        wizard->close();
}

// An extent whose sides do not divide into whole pixels of one size: the
// pixels stay square, the border covers the extent and grows by a pixel at
// most on one side only.
TEST_F(AppOrthoPhoto, PixelsAreSquareWhenTheExtentIsNotAWholeNumberOfThem)
{
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(30.0137, 20, 0.1);
    ASSERT_TRUE(wizard);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    const int W = page->widthBox()->value(), H = page->heightBox()->value();
    const std::vector<Eigen::Vector3d> corners = page->ghostCorners();
    ASSERT_EQ(corners.size(), 4u);
    double lo[2], hi[2];
    orthoGhostBounds(corners, lo, hi);
    const double pixelX = (hi[0] - lo[0]) / W, pixelY = (hi[1] - lo[1]) / H;
    std::cout << "output " << W << " x " << H << ", pixel " << pixelX << " x " << pixelY << std::endl;
    EXPECT_NEAR(pixelX, pixelY, 1e-9);
    const double grownX = hi[0] - lo[0] - 60.0274, grownY = hi[1] - lo[1] - 40;
    EXPECT_GE(grownX, -1e-6);
    EXPECT_GE(grownY, -1e-6);
    EXPECT_LT(std::min(grownX, grownY), 1e-6) << "one side is the extent's";
    EXPECT_LE(std::max(grownX, grownY), pixelX + 1e-6);
    EXPECT_NEAR((lo[0] + hi[0]) / 2, kOffset.x(), 1e-6);
    EXPECT_NEAR((lo[1] + hi[1]) / 2, kOffset.y(), 1e-6);
    wizard->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
}

// The orthomosaic: no reference choice, no elevation model, the sparse
// cloud as reference. Then an orthophoto wizard open on its camera page
// closes when the project changes, and gives back what it took.
TEST_F(AppOrthoPhoto, TheOrthomosaicHasNoElevationModelAndAProjectChangeClosesTheWizard)
{
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(30, 20, 0.1, true);
    ASSERT_TRUE(wizard);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    EXPECT_EQ(page->referenceCombo(), nullptr);
    EXPECT_EQ(page->exportDemBox(), nullptr);
    EXPECT_EQ(page->exportImageBox()->text(), "Export Orthomosaic");
    EXPECT_EQ(wizard->button(QWizard::FinishButton)->text(), "Generate Orthomosaic");
    fixture->prompts.take();
    // The output's folder: the orthophotos' own, else the screenshots' one
    // that it shared before.
    app->settings()->setValue("Directories", "Orthophoto", std::string());
    app->settings()->setValue("Directories", "Screenshot", std::string("/earlier/screenshots"));
    fixture->prompts.files.push_back({outputPath("mosaic")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000));
    EXPECT_EQ(QDir(output.path()).entryList(QDir::Files), QStringList{"mosaic.tif"});
    ASSERT_FALSE(fixture->prompts.startFolders.empty());
    EXPECT_EQ(fixture->prompts.startFolders.back().toStdString(), "/earlier/screenshots");
    EXPECT_EQ(QDir(QString::fromStdString(app->settings()->getString("Directories", "Orthophoto"))).absolutePath(),
              QDir(output.path()).absolutePath());
    EXPECT_EQ(app->settings()->getString("Directories", "Screenshot"), "/earlier/screenshots");

    wizard = openOnAxisPlane(30, 20, 0.1);
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(window->menu(MainWindow::ToolsMenuId)->isEnabled());
    EXPECT_FALSE(render->viewport().cameraController()->isInputEnabled());
    EXPECT_EQ(render->scene().ghosts().size(), 1);
    const VeskCore::Pointer0<DozuViD::PointCloud> empty(new DozuViD::PointCloud);
    WorkspacePointCloudPtr other(new WorkspacePointCloud(empty));
    addPointCloud(*document, other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
    EXPECT_TRUE(render->scene().ghosts().isEmpty());
    EXPECT_TRUE(window->menu(MainWindow::ToolsMenuId)->isEnabled());
    EXPECT_TRUE(render->viewport().cameraController()->isInputEnabled());
    EXPECT_FALSE(render->viewport().cameraController()->isOrthographic());
    EXPECT_EQ(app->settings()->getInt("Interface", "OrthophotoWizardOutputWidth"), 600);
    EXPECT_EQ(app->settings()->getInt("Interface", "OrthophotoWizardSettingsPage"), 1);
}

// The plane from control points, the camera placed by the view: the page
// lists the points it needs, then the run from a view straight down gives
// a north-up DEM at the mesh heights, its cells the ground sample distance.
TEST_F(AppOrthoPhoto, ControlPointsGiveThePlaneOfARunPlacedFromTheView)
{
    const auto controlPoint = [this](const char* name, double x, double y) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(Eigen::VectorXd(Eigen::Vector3d(kOffset.x() + x, kOffset.y() + y, 30)));
        addControlPoint(*document, point);
    };
    controlPoint("CP1", -20, -15);
    controlPoint("CP2", 20, -15);
    controlPoint("CP3", 0, 20);
    render->viewport().cameraController()->setCameraPose(kOffset + Eigen::Vector3d(0, 0, 200),
                                                    Eigen::Quaterniond::Identity());

    QAction* entry = window->findChild<QAction*>("ToolsMenu/OrthoPhoto");
    ASSERT_TRUE(entry && entry->isEnabled());
    entry->trigger();
    QPointer<OrthoPhotoWizard> wizard = window->findChild<OrthoPhotoWizard*>();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
    OrthoPhotoPointsSelectionPage* points = wizard->pointsPage();
    QAbstractButton* next = wizard->button(QWizard::NextButton);
    const auto button = [points](const QString& text) {
        for (QPushButton* b : points->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return static_cast<QPushButton*>(nullptr);
    };
    QPushButton* add = button("Add");
    QPushButton* remove = button("Remove");
    ASSERT_TRUE(add && remove);
    EXPECT_EQ(points->pointList()->count(), 3) << "every control point is listed on entry";
    QStringList hints;
    for (QLabel* label : points->findChildren<QLabel*>())
        hints << label->text();
    EXPECT_TRUE(hints.contains("Select at least 3 control points to define a reference plane.")) << hints.join('|').toStdString();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_FALSE(add->isEnabled());

    points->pointList()->setCurrentRow(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(points->pointList()->count(), 2);
    EXPECT_FALSE(next->isEnabled()) << "two control points define no plane";
    EXPECT_TRUE(add->isEnabled());
    points->axisGroup()->setChecked(true);
    EXPECT_TRUE(next->isEnabled());
    points->axisGroup()->setChecked(false);
    EXPECT_TRUE(points->axisGroup()->isChecked()) << "a click on the checked group keeps it";
    EXPECT_FALSE(points->controlPointsGroup()->isChecked());
    points->controlPointsGroup()->setChecked(true);
    EXPECT_FALSE(points->axisGroup()->isChecked());
    EXPECT_FALSE(next->isEnabled());

    // Add opens the control-point selection dialog offering the points not
    // listed; its Ok adds the current one.
    QStringList offered;
    auto* answer = new QTimer(points);
    answer->setInterval(5);
    QObject::connect(answer, &QTimer::timeout, [answer, &offered] {
        auto* dialog = qobject_cast<SingleControlPointSelectionDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer->stop();
        for (int i = 0; i < dialog->list()->count(); ++i)
            offered << dialog->list()->itemText(i);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    answer->start();
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(offered, QStringList{"CP1"}) << "Add offers the points not listed";
    EXPECT_EQ(points->pointList()->count(), 3);
    EXPECT_FALSE(add->isEnabled());
    ASSERT_TRUE(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);

    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    ASSERT_EQ(wizard->currentPage(), page);
    EXPECT_TRUE(page->distanceBox()->isVisible());
    EXPECT_FALSE(page->extentBox(0)->isVisible());
    // Locked, the height follows the width in proportion, and the ground
    // sample distance both.
    const int W0 = page->widthBox()->value(), H0 = page->heightBox()->value();
    const double g0 = page->gsdBox()->value();
    page->sizeLocker()->setLocked(true);
    page->widthBox()->setValue(W0 / 2);
    EXPECT_NEAR(page->heightBox()->value(), H0 / 2.0, 1.0);
    EXPECT_NEAR(page->gsdBox()->value(), 2 * g0, 0.02 * g0);
    const int W = page->widthBox()->value(), H = page->heightBox()->value();
    const double g = page->gsdBox()->value();
    EXPECT_GT(W, 50);
    EXPECT_GT(H, 50);
    fixture->prompts.take();
    fixture->prompts.files.push_back({outputPath("cp")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000));

    const std::string report = readInGdal("cp");
    const std::vector<double> t = numbers(reported(report, "dem", "transform"));
    ASSERT_EQ(t.size(), 6u) << report;
    EXPECT_NEAR(t[1], g, 1e-4 * g);
    EXPECT_NEAR(t[5], -g, 1e-4 * g);
    EXPECT_NEAR(t[2], 0, 1e-9);
    EXPECT_NEAR(t[4], 0, 1e-9);
    // Centred on the control points' mean, north up.
    EXPECT_NEAR(t[0] + W / 2.0 * t[1], kOffset.x(), 0.5);
    EXPECT_NEAR(t[3] + H / 2.0 * t[5], kOffset.y() - 10.0 / 3, 0.5);
    expectMeshHeights(t, W, H);
}

// "Set Limits from Control Points" on the +Z plane: the dialog, shown and
// answered with the mouse, offers the project's points; Cancel leaves the
// extent, Ok makes it the two points' box (depth at its middle), and the
// orthophoto covers that box.
TEST_F(AppOrthoPhoto, LimitsFromTwoControlPointsBoundTheOrthophoto)
{
    const auto controlPoint = [this](const char* name, const Eigen::Vector3d& local) {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(Eigen::VectorXd(Eigen::Vector3d(kOffset + local)));
        addControlPoint(*document, point);
    };
    controlPoint("NE", {12, 9, 34});
    controlPoint("SW", {-8, -6, 28});
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(30, 20, 0.1);
    ASSERT_TRUE(wizard);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    QPushButton* limits = page->limitsFromControlPointsButton();
    ASSERT_TRUE(limits->isVisible());
    ASSERT_TRUE(limits->isEnabled());

    // Answers the dialog as a user: shown, then a click on the button.
    const auto answerWith = [this](QDialogButtonBox::StandardButton which) {
        fixture->dialogs.onExec = [which](QDialog& shown) {
            auto* dialog = qobject_cast<OrthoPhotoControlPointSelectionDialog*>(&shown);
            EXPECT_TRUE(dialog);
            if (!dialog)
                return false;
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            EXPECT_EQ(dialog->firstCombo()->currentText(), "NE");
            EXPECT_EQ(dialog->secondCombo()->currentText(), "SW");
            QTest::mouseClick(dialog->buttonBox()->button(which), Qt::LeftButton);
            return dialog->result() == QDialog::Accepted;
        };
    };
    answerWith(QDialogButtonBox::Cancel);
    fixture->prompts.take();
    QTest::mouseClick(limits, Qt::LeftButton);
    EXPECT_EQ(fixture->prompts.take(), std::vector<std::string>{"dialog OrthoPhotoControlPointSelectionDialog"});
    EXPECT_DOUBLE_EQ(page->extentBox(0)->value(), kOffset.x() - 30) << "Cancel changes nothing";
    EXPECT_DOUBLE_EQ(page->extentBox(3)->value(), kOffset.y() + 20);

    answerWith(QDialogButtonBox::Ok);
    QTest::mouseClick(limits, Qt::LeftButton);
    fixture->dialogs.onExec = nullptr;
    const double expected[] = {kOffset.x() - 8, kOffset.x() + 12, kOffset.y() - 6, kOffset.y() + 9, 31};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(page->extentBox(i)->value(), expected[i], 1e-5) << i;
    // As after an edit of the extent, size and ground sample distance agree
    // with it.
    const int W = page->widthBox()->value(), H = page->heightBox()->value();
    const double g = page->gsdBox()->value();
    EXPECT_NEAR(W * g, 20, g);
    EXPECT_NEAR(H * g, 15, g);

    page->exportDemBox()->setChecked(true);
    fixture->prompts.files.push_back({outputPath("limits")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000)) << page->outcomeLabel()->text().toStdString();
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<DEMViewerDialog*>(shown))
            viewer->close();
    const std::string report = readInGdal("limits");
    const std::vector<double> t = numbers(reported(report, "ortho", "transform"));
    ASSERT_EQ(t.size(), 6u) << report;
    // Square pixels: the border covers the limits about their centre, one
    // side grown by a pixel at most.
    EXPECT_NEAR(t[1], -t[5], 1e-9);
    const double grownX = t[1] * W - 20, grownY = -t[5] * H - 15;
    EXPECT_GE(std::min(grownX, grownY), -1e-3);
    EXPECT_LT(std::min(grownX, grownY), 1e-3);
    EXPECT_LE(std::max(grownX, grownY), t[1] + 1e-6);
    EXPECT_NEAR(t[0] + t[1] * W / 2, kOffset.x() + 2, 1e-3);
    EXPECT_NEAR(t[3] + t[5] * H / 2, kOffset.y() + 1.5, 1e-3);
    EXPECT_EQ(reported(report, "ortho", "size"), std::to_string(W) + " " + std::to_string(H) + " 4");
}

// "Current View": the plane parallel to the view the user had, the camera
// where it was; from a view straight down the DEM is north up at the mesh
// heights, centred under the camera.
TEST_F(AppOrthoPhoto, TheCurrentViewGivesThePlaneAndThePlaceOfTheCamera)
{
    const Eigen::Vector3d above = kOffset + Eigen::Vector3d(5, -5, 200);
    render->viewport().cameraController()->setCameraPose(above, Eigen::Quaterniond::Identity());
    window->findChild<QAction*>("ToolsMenu/OrthoPhoto")->trigger();
    QPointer<OrthoPhotoWizard> wizard = window->findChild<OrthoPhotoWizard*>();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
    wizard->pointsPage()->currentViewGroup()->setChecked(true);
    EXPECT_TRUE(render->viewport().cameraController()->isOrthographic());
    QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    ASSERT_EQ(wizard->currentPage(), page);
    EXPECT_LT((render->viewport().cameraController()->cameraPosition() - above).norm(), 1e-6)
        << "the camera stays where the user looked from";
    const int W = page->widthBox()->value(), H = page->heightBox()->value();
    const double g = page->gsdBox()->value();
    fixture->prompts.take();
    fixture->prompts.files.push_back({outputPath("view")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000));

    const std::string report = readInGdal("view");
    const std::vector<double> t = numbers(reported(report, "dem", "transform"));
    ASSERT_EQ(t.size(), 6u) << report;
    // The pixel counts are truncated from g: at most a pixel more apart.
    EXPECT_NEAR(t[1], g, g / std::min(W, H));
    EXPECT_NEAR(t[5], -t[1], 1e-4 * g);
    EXPECT_NEAR(t[2], 0, 1e-9);
    EXPECT_NEAR(t[4], 0, 1e-9);
    EXPECT_NEAR(t[0] + W / 2.0 * t[1], above.x(), 0.5);
    EXPECT_NEAR(t[3] + H / 2.0 * t[5], above.y(), 0.5);
    expectMeshHeights(t, W, H);
}

namespace {

// The orthophoto wizard's limits drawn as a rectangle in the 3-D view.
class AppOrthoRubberBand : public AppOrthoPhoto {};

} // namespace

// "Set Limits with Rubber Band" on the +Z plane: the wizard makes way for
// the view; Escape gives it back with the extent as it was; a click is
// ignored; a rectangle dragged from bottom-right to top-left in the view
// (the camera looks down on the 60 x 40 m extent, 60 m of the view high)
// becomes the extent on the plane, the wizard comes back, the view frames
// the new extent, and the orthophoto covers it.
TEST_F(AppOrthoRubberBand, ARectangleDrawnInTheViewBoundsTheOrthophoto)
{
    QPointer<OrthoPhotoWizard> wizard = openOnAxisPlane(30, 20, 0.1);
    ASSERT_TRUE(wizard);
    OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
    const double openedDepth = page->extentBox(4)->value();
    QPushButton* band = page->limitsWithRubberBandButton();
    ASSERT_TRUE(band->isVisible());
    ASSERT_TRUE(band->isEnabled());
    wizard->move(window->frameGeometry().right() + 10, window->frameGeometry().top());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard->frameGeometry().intersects(window->frameGeometry()); }, 5000));

    const auto start = [&] {
        QTest::mouseClick(band, Qt::LeftButton);
        EXPECT_TRUE(wizard->isMinimized());
        EXPECT_NE(qobject_cast<RubberBandTool*>(app->toolManager()->activeTool()), nullptr);
    };
    start();
    QTest::keyClick(widget, Qt::Key_Escape);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !wizard->isMinimized(); }));
    EXPECT_EQ(app->toolManager()->activeTool(), nullptr);
    EXPECT_DOUBLE_EQ(page->extentBox(0)->value(), kOffset.x() - 30) << "Escape changes nothing";
    EXPECT_DOUBLE_EQ(page->extentBox(3)->value(), kOffset.y() + 20);

    // The rectangle x in [-10, 14], y in [-6, 9] about the centre, in view
    // pixels (y down).
    start();
    const double h = widget->height(), w = widget->width(), perMetre = h / 60;
    const auto pixel = [&](double x, double y) {
        return QPoint(static_cast<int>(std::lround(w / 2 + x * perMetre)),
                      static_cast<int>(std::lround(h / 2 - y * perMetre)));
    };
    const QPoint from = pixel(14, -6), to = pixel(-10, 9);
    // A click spans no area: the tool goes on, the wizard stays away.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_TRUE(wizard->isMinimized());
    EXPECT_NE(qobject_cast<RubberBandTool*>(app->toolManager()->activeTool()), nullptr);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);

    // The rectangle as the view shows it while dragging: a green line one
    // pixel wide along its sides (a third of a strip three pixels wide),
    // none inside.
    const long frames = static_cast<long>(render->viewport().framesRendered());
    ASSERT_TRUE(waitForNextFrame());
    const VeskTest::Picture view = VeskTest::Picture::drawnSince(widget->screen()->grabWindow(widget->winId()).toImage(),
                                                                 frames, static_cast<long>(render->viewport().framesRendered()));
    ASSERT_TRUE(view.usable());
    view.save("orthophoto_rubber_band_view");
    const QRect drawn = QRect(to, from).normalized();
    const QColor green(0, 255, 0);
    EXPECT_GT(VeskTest::coverage(view, QRect(drawn.left() + 5, drawn.top() - 1, drawn.width() - 10, 3), green, 60), 0.3);
    EXPECT_GT(VeskTest::coverage(view, QRect(drawn.right() - 1, drawn.top() + 5, 3, drawn.height() - 10), green, 60),
              0.3);
    EXPECT_LT(VeskTest::coverage(view, drawn.adjusted(10, 10, -10, -10), green, 60), 0.01);

    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !wizard->isMinimized(); }));
    EXPECT_EQ(app->toolManager()->activeTool(), nullptr);
    VeskTest::grabWindow(*wizard).save("orthophoto_rubber_band_wizard");
    // Within a pixel of the rectangle, the depth on the plane.
    const double expected[] = {kOffset.x() - 10, kOffset.x() + 14, kOffset.y() - 6, kOffset.y() + 9, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(page->extentBox(i)->value(), expected[i], 1.5 / perMetre) << i;
    EXPECT_DOUBLE_EQ(page->extentBox(4)->value(), openedDepth);
    const double u0 = page->extentBox(0)->value(), v1 = page->extentBox(3)->value();
    const double du = page->extentBox(1)->value() - u0, dv = v1 - page->extentBox(2)->value();
    const int W = page->widthBox()->value(), H = page->heightBox()->value();
    const double g = page->gsdBox()->value();
    EXPECT_NEAR(W * g, du, g);
    EXPECT_NEAR(H * g, dv, g);

    // The view follows: the camera frames the new extent (24 m of the view
    // high), the ghost's top and bottom sides 7.5 m above and below the
    // centre; the rectangle is gone.
    const long before = static_cast<long>(render->viewport().framesRendered());
    ASSERT_TRUE(waitForNextFrame());
    const VeskTest::Picture after = VeskTest::Picture::drawnSince(
        widget->screen()->grabWindow(widget->winId()).toImage(), before, static_cast<long>(render->viewport().framesRendered()));
    ASSERT_TRUE(after.usable());
    after.save("orthophoto_rubber_band_ghost");
    const int ah = after.image().height(), aw = after.image().width();
    const QColor ghost(89, 191, 64);
    for (double side : {-1.0, 1.0}) {
        const int row = static_cast<int>(std::lround(ah / 2.0 + side * ah * 7.5 / 24));
        EXPECT_GT(VeskTest::coverage(after, QRect(aw / 2 - ah / 4, row - 3, ah / 2, 7), ghost, 45), 0.1) << side;
    }
    EXPECT_LT(VeskTest::coverage(after, QRect(aw / 2 - ah / 4, ah / 2 - 3, ah / 2, 7), ghost, 45), 0.02);
    EXPECT_LT(VeskTest::coverage(after, QRect(drawn.left() + 5, drawn.top() - 1, drawn.width() - 10, 3), green, 60),
              0.05);

    fixture->prompts.files.push_back({outputPath("band")});
    QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000)) << page->outcomeLabel()->text().toStdString();
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<DEMViewerDialog*>(shown))
            viewer->close();
    const std::string report = readInGdal("band");
    const std::vector<double> t = numbers(reported(report, "ortho", "transform"));
    ASSERT_EQ(t.size(), 6u) << report;
    // Square pixels: the border covers the drawn limits about their
    // centre, one side grown. Both pixel counts are rounded from the drawn
    // rectangle, so that side may grow by a little more than one pixel.
    EXPECT_NEAR(t[1], -t[5], 1e-9);
    const double grownX = t[1] * W - du, grownY = -t[5] * H - dv;
    EXPECT_GE(std::min(grownX, grownY), -1e-3);
    EXPECT_LT(std::min(grownX, grownY), 1e-3);
    EXPECT_LE(std::max(grownX, grownY), 1.5 * t[1]);
    EXPECT_NEAR(t[0] + t[1] * W / 2, u0 + du / 2, 1e-3);
    EXPECT_NEAR(t[3] + t[5] * H / 2, v1 - dv / 2, 1e-3);
    EXPECT_EQ(reported(report, "ortho", "size"), std::to_string(W) + " " + std::to_string(H) + " 4");
}
