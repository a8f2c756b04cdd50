// The survey road at map scale as a user takes it, in the program's window
// under Xvfb: nine photographs of the rendered aerial grid placed in WGS 84 /
// UTM zone 11N with their GPS positions in EXIF (the scene fixture
// scene_aerial_grid_utm), Workflow > New Project with the photos' zone as
// the default system, orientation, dense cloud and mesh; Tools > Orthophoto
// (and its DEM); the dense cloud exported as LAS and E57; Tools > Contour
// Lines and the workspace export's DXF. Every file is read by the tools a
// user opens it in (gdalsrsinfo, gdalinfo, GDAL's Python bindings, ezdxf,
// ogrinfo) or decoded from its format's description: the system is
// EPSG:32611 everywhere, every exported coordinate is the project's to the
// millimetre, and the project lies where the scene's truth puts it. The same
// road taken in NAD83 / California zone 6 (US survey feet, EPSG:2230) and,
// placed in zone 32N, in ETRS89 / UTM zone 32N (EPSG:25832): the cameras
// where cs2cs puts their GPS positions, the heights and the orthophoto and
// DEM in that system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>

#include "DozuViD/Camera.h"
#include "Interface/ControlPoints/ControlPointsAlignmentDialog.h"
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"
#include "Interface/Orthophoto/DEMViewerDialog.h"
#include "Interface/Orthophoto/OrthoPhotoCameraPositionPage.h"
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Interface/ProjectSetup/PhotoListPage.h"
#include "Interface/ProjectSetup/ProjCSSelectionDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/CentralWidget.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Tools/LevelCurvesDialog.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/ProjectWizardResultsPage.h"
#include "Interface/Wizards/ProjectWizardRunPage.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Utils/PlyFileReader.h"
#include "VeskIO/MeshReader.h"
#include "Workspace/Polyline.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ConditionWait.h"
#include "support/ExternalTools.h"
#include "support/MeshHeights.h"
#include "support/RenderedScene.h"

namespace {

// The 3 x 3 views in the middle of the grid's 5 x 5.
const char* const kMapRoadViews[] = {"view_06", "view_07", "view_08", "view_11", "view_12",
                                     "view_13", "view_16", "view_17", "view_18"};

std::string mapRoadRun(const std::string& command, int& status) { return VeskTest::runCommand(command, status); }

// Single quotes keep spaces and special characters from the shell. The path itself must not
// contain a single quote.
std::string quoted(const QString& path) { return "'" + path.toStdString() + "'"; }

// The "origin E N H" line of a geotagged scene's scene.txt.
Eigen::Vector3d sceneOrigin(const std::string& folder)
{
    // A file that cannot be opened ends the loop at once and gives the same result as a file
    // without an origin line.
    std::ifstream in(folder + "/scene.txt");
    std::string key;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        Eigen::Vector3d o;
        if (s >> key && key == "origin" && s >> o.x() >> o.y() >> o.z())
            return o;
    }
    // Not-a-number marks the failure; SetUp tests it with allFinite before the origin is used.
    return Eigen::Vector3d::Constant(std::nan(""));
}

// Copies a value out of the bytes in the machine's own byte order, which has to be little-endian
// as in LAS and E57 files. The copy works at odd offsets, such as the record length at byte 105. A
// position past the end gives zero, not a failure, so callers check the sizes that matter to them.
template <typename T> T readAt(const std::string& bytes, std::size_t at)
{
    T value{};
    if (at + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// A missing file gives an empty string, which decodeLas and e57Xml turn down by their size and
// signature checks.
std::string fileBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A LAS file decoded from the format's description: the scale, the
// offset, the header's bounds, the points and the variable-length
// records by record id.
struct MapRoadLas {
    // Set once all the points are decoded. With a truncated file it stays false, although the
    // points before the break are in the list.
    bool read = false;
    double scale[3] = {}, offset[3] = {}, lo[3] = {}, hi[3] = {};
    std::vector<Eigen::Vector3d> points;
    std::vector<std::pair<int, std::string>> records;
};

MapRoadLas decodeLas(const QString& path)
{
    MapRoadLas las;
    const std::string b = fileBytes(path);
    // 227 bytes hold every field read unconditionally below: the last is the lower z bound at 187
    // + 2 * 16 = 219, eight bytes long.
    if (b.size() < 227 || b.compare(0, 4, "LASF") != 0)
        return las;
    const auto headerSize = readAt<std::uint16_t>(b, 94);
    const auto pointOffset = readAt<std::uint32_t>(b, 96);
    const auto recordCount = readAt<std::uint32_t>(b, 100);
    const auto recordLength = readAt<std::uint16_t>(b, 105);
    std::uint64_t count = readAt<std::uint32_t>(b, 107);
    // Byte 25 is the minor version. From LAS 1.4 on the point count is a 64-bit number at byte
    // 247, ending at 255, and the older 32-bit count at 107 may be zero.
    if (readAt<std::uint8_t>(b, 25) >= 4 && b.size() >= 255)
        count = readAt<std::uint64_t>(b, 247);
    // Scales and offsets are stored as x, y, z in a row, hence steps of 8. The bounds come in
    // pairs per axis, upper before lower: 179 is the upper x, 187 the lower x and 195 the upper y,
    // hence steps of 16.
    for (int a = 0; a < 3; ++a) {
        las.scale[a] = readAt<double>(b, 131 + 8 * static_cast<std::size_t>(a));
        las.offset[a] = readAt<double>(b, 155 + 8 * static_cast<std::size_t>(a));
        las.hi[a] = readAt<double>(b, 179 + 16 * static_cast<std::size_t>(a));
        las.lo[a] = readAt<double>(b, 187 + 16 * static_cast<std::size_t>(a));
    }
    std::size_t at = headerSize;
    // Every variable-length record has a 54-byte header with its id at 18 and the length of its
    // data at 20; the next record follows the data. The test on the size ends the walk in a
    // truncated file, and substr shortens data that runs past the end.
    for (std::uint32_t r = 0; r < recordCount && at + 54 <= b.size(); ++r) {
        const int id = readAt<std::uint16_t>(b, at + 18);
        const std::size_t length = readAt<std::uint16_t>(b, at + 20);
        las.records.emplace_back(id, b.substr(at + 54, length));
        at += 54 + length;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        // Points are found by the record length the header states, since a record can hold more
        // than the coordinates. The first 12 bytes are three 32-bit integers for x, y and z.
        const std::size_t p = pointOffset + i * recordLength;
        if (p + 12 > b.size())
            return las;
        // The integers count steps of the scale from the offset: with offset 500000 and scale
        // 0.001, a stored 1234 means 500001.234.
        Eigen::Vector3d X;
        for (int a = 0; a < 3; ++a)
            X(a) = las.offset[a] + las.scale[a] * readAt<std::int32_t>(b, p + 4 * static_cast<std::size_t>(a));
        las.points.push_back(X);
    }
    las.read = true;
    return las;
}

// The XML section of an E57 file: its pages are 1,020 bytes of data and a
// 4-byte checksum; the header gives the section's place and length.
// The value of a GeoKey held in the directory itself (a LAS record 34735:
// version, revision, minor, count, then id, location, count, value per
// key); -1 when absent or held elsewhere.
int geoKeyValue(const std::string& directory, std::uint16_t id)
{
    if (directory.size() < 8)
        return -1;
    // The header takes the first 8 bytes, so key k starts at 8 * k: for the first key the id is at
    // 8, the location at 10 and the value at 14. A location other than 0 means that the last
    // number is a place in another record and not the value, so such a key is passed over.
    const std::size_t keys = readAt<std::uint16_t>(directory, 6);
    for (std::size_t k = 1; k <= keys && 8 * k + 8 <= directory.size(); ++k)
        if (readAt<std::uint16_t>(directory, 8 * k) == id && readAt<std::uint16_t>(directory, 8 * k + 2) == 0)
            return readAt<std::uint16_t>(directory, 8 * k + 6);
    return -1;
}

// What GDAL identifies a well-known text as ("EPSG:32611").
std::string gdalIdentified(const QString& path, const std::string& text)
{
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written and closed before gdalsrsinfo opens it.
    std::ofstream(path.toStdString()) << text;
    int status = 0;
    return VeskTest::runCommand("gdalsrsinfo -o epsg '" + path.toStdString() + "' 2>&1", status);
}

// Gathers the XML section byte by byte and leaves out the checksum at the end of each page. The
// result is empty for a file without the E57 signature, and shorter than the header says when the
// file ends early.
std::string e57Xml(const QString& path)
{
    const std::string b = fileBytes(path);
    if (b.size() < 48 || b.compare(0, 8, "ASTM-E57") != 0)
        return std::string();
    const auto physical = readAt<std::uint64_t>(b, 24);
    const auto length = readAt<std::uint64_t>(b, 32);
    std::string xml;
    // The start is a position in the file with the checksums counted, while the length counts data
    // alone, so the loop compares the length with what it has gathered. A section starting at 2000
    // takes bytes 2000 to 2043, skips 2044 to 2047 and goes on at 2048.
    for (std::uint64_t p = physical; xml.size() < length && p < b.size(); ++p)
        if (p % 1024 < 1020)
            xml += b[static_cast<std::size_t>(p)];
    return xml;
}

// The worst distance between the points of two lists of the same length,
// in order; infinity when the lengths differ.
double worstApart(const std::vector<Eigen::Vector3d>& a, const Eigen::Matrix3Xd& b)
{
    // The export test also uses this infinity to find out which of two lists a file holds.
    if (a.size() != static_cast<std::size_t>(b.cols()))
        return HUGE_VAL;
    double worst = 0;
    // The measure is the largest difference in a single coordinate, not the straight-line
    // distance. That suits formats that round each axis by itself.
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, (a[i] - b.col(static_cast<Eigen::Index>(i))).cwiseAbs().maxCoeff());
    return worst;
}

// Prints the bands and size of every raster named, then writes the first band of the second one as
// plain 32-bit floats, row by row and without a header, to its path with ".raw" added. The DEM
// therefore has to be the second argument.
const char* const kMapRoadGdal = R"PY(
import sys
from osgeo import gdal, osr
for path in sys.argv[1:]:
    d = gdal.Open(path)
    print(path, "bands", d.RasterCount, "size", d.RasterXSize, d.RasterYSize)
dem = gdal.Open(sys.argv[2])
dem.GetRasterBand(1).ReadAsArray().astype("float32").tofile(sys.argv[2] + ".raw")
)PY";

// Prints the drawing's unit first and then one line per entity. For a polyline that is type,
// layer, vertex count, closed flag, 3-D flag and the coordinates; the C++ side reads them in this
// order. A 2-D polyline keeps its height once, in its elevation, so that height is printed with
// each of its vertices.
const char* const kMapRoadDxf = R"PY(
import sys, ezdxf
d = ezdxf.readfile(sys.argv[1])
print("units", d.header.get("$INSUNITS", 0))
for e in d.modelspace():
    if e.dxftype() == "POLYLINE":
        v = [tuple(x.dxf.location) for x in e.vertices]
        elevation = e.dxf.elevation[2] if not e.is_3d_polyline else None
        print("POLYLINE", e.dxf.layer, len(v), int(e.is_closed), int(e.is_3d_polyline),
              " ".join("%.6f %.6f %.6f" % (p[0], p[1], elevation if elevation is not None else p[2]) for p in v))
    else:
        print(e.dxftype(), e.dxf.layer)
)PY";

// Drives the program from the photographs to the exported files and holds the scene's truth to
// compare them with. SetUp loads the truth and starts the program; driveWizard makes the project
// that the methods for orthophoto, markers, alignment and export then work on, so it has to come
// first. What the wizard showed is kept in members and checked after it has closed. A failed
// ASSERT leaves just the method it is in, which is why the tests ask HasFatalFailure after calling
// one.
class AppMapRoad : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        int status = 0;
        // Joined by &&, so one missing tool is enough for a non-zero status. That skips the test,
        // as a missing display does, while a missing scene below is a failure.
        mapRoadRun("/usr/bin/python3 -c 'from osgeo import gdal; import ezdxf' && gdalsrsinfo --version && "
                   "ogrinfo --version",
                   status);
        if (status != 0)
            GTEST_SKIP() << "python3-gdal, python3-ezdxf or gdal-bin is not installed";
        folder = std::string(VESK_SCENES_DIR) + "/" + sceneName();
        std::string error;
        ASSERT_TRUE(VeskTest::readRenderedScene(folder, scene, error))
            << error << " (the fixture scene_" << sceneName() << " makes it)";
        origin = sceneOrigin(folder);
        ASSERT_TRUE(origin.allFinite()) << "no origin in " << folder << "/scene.txt";
        for (const char* view : kMapRoadViews)
            photos << QString::fromStdString(folder + "/images/" + view + ".jpg");
        ASSERT_TRUE(startShown(QSize(1280, 800)));
        ASSERT_TRUE(output.isValid());
    }

    // The directory is temporary and is removed together with the fixture.
    QString out(const QString& name) const { return output.path() + "/" + name; }
    // The geotagged scene's folder in VESK_SCENES_DIR.
    virtual std::string sceneName() const { return "aerial_grid-test-utm"; }

    // The true camera of a photo, in map coordinates.
    const VeskTest::SceneCamera* truth(const std::string& imagePath) const
    {
        // Compares the file name alone, with its extension, so the folder from which the project
        // loaded the photo does not matter. Null when the scene has no camera of that name.
        const std::string name = QFileInfo(QString::fromStdString(imagePath)).fileName().toStdString();
        for (const VeskTest::SceneCamera& c : scene.cameras)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    // New Project on the nine photos: the dense cloud and the mesh, no
    // texture, the presets as they come; the run page's system is the
    // photos' zone.
    void driveWizard(ProjectWizard& wizard)
    {
        wizard.resize(1000, 760);
        wizard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
        const ProjectWizardPageIds& ids = wizard.pageIds();
        QAbstractButton* next = wizard.button(QWizard::NextButton);
        ASSERT_EQ(wizard.currentId(), ids.welcome);
        for (const auto& [name, on] : {std::pair{"ComputeDense", true}, std::pair{"ComputeMesh", true},
                                       std::pair{"ComputeTexture", false}, std::pair{"MaskImages", false},
                                       std::pair{"CheckOnlineCalibration", false}}) {
            auto* box = wizard.findChild<QCheckBox*>(name);
            ASSERT_NE(box, nullptr) << name;
            // A click toggles, so a box that already has the wanted state is left alone. The click
            // goes 8 pixels in from the left edge because a check box does not react to clicks in
            // the empty space right of its label.
            if (box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            ASSERT_EQ(box->isChecked(), on) << name;
        }
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_EQ(wizard.currentId(), ids.photos);
        auto* list = qobject_cast<PhotoListPage*>(wizard.currentPage());
        ASSERT_NE(list, nullptr);
        // The answer to the file prompt has to be in the queue before the click that opens the
        // prompt.
        fixture->prompts.files.push_back(photos);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        ASSERT_EQ(list->photoPaths().size(), photos.size());
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() != ids.photos; }, 120000));
        // Accepts the pages between the photos and the run page as they come. Twelve pages at
        // most, with a minute for each to change, so a page that refuses to go on fails with its
        // number and does not hang the test.
        for (int pages = 0; wizard.currentId() != ids.run && pages < 12; ++pages) {
            const int id = wizard.currentId();
            QTest::mouseClick(next, Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() != id; }, 60000)) << "stuck on page " << id;
        }
        ASSERT_EQ(wizard.currentId(), ids.run);
        auto* run = qobject_cast<ProjectWizardRunPage*>(wizard.currentPage());
        ASSERT_NE(run, nullptr);
        if (systemCode != 0) {
            // "Other projected system...", answered in the selection dialog
            // (chooseListedSystem) by the code typed in its search field.
            QComboBox* box = run->systemBox();
            const int other = box->findText("Other projected system...");
            ASSERT_GE(other, 0);
            box->setCurrentIndex(other);
            // Qt sends activated when a user picks an entry, not when the program sets the index,
            // so the signal is sent by hand. It leads to the selection dialog, and the system box
            // is read after that.
            emit box->activated(other);
        }
        // Read before the run starts, since the wizard leaves this page when the run ends.
        systemShown = run->systemBox()->currentText();
        summary = run->summaryView()->toPlainText();
        QTest::mouseClick(run->runButton(), Qt::LeftButton);
        // Up to 30 minutes for orientation, dense cloud and mesh.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.currentId() == ids.results; }, 30 * 60 * 1000))
            << "the run did not end on the results page";
        auto* results = qobject_cast<ProjectWizardResultsPage*>(wizard.currentPage());
        ASSERT_NE(results, nullptr);
        outcome = results->outcomeLabel()->text();
        QTest::mouseClick(wizard.button(QWizard::FinishButton), Qt::LeftButton);
        // Reached when every ASSERT above has passed; a failed one returns early and leaves the
        // flag false. The dialog hook gives the flag back as the dialog's result, and the tests
        // stop if it is not set.
        wizardDone = true;
    }

    // Tools > Orthophoto and Orthomosaic > Generate Orthophoto on "+Z
    // Axis" over the scene's orthographic extent at its pixel, with its DEM;
    // or over the given map extent (west, south, east, north) and pixel.
    void orthophoto(const QString& base, const Eigen::Vector4d& mapExtent = Eigen::Vector4d::Constant(NAN),
                    double pixel = 0.1)
    {
        QAction* entry = window->findChild<QAction*>("ToolsMenu/OrthoPhoto");
        ASSERT_TRUE(entry && entry->isEnabled());
        entry->trigger();
        // The pointer turns null when the wizard is deleted, and the wait further down takes that
        // as the end of the export.
        QPointer<OrthoPhotoWizard> wizard = window->findChild<OrthoPhotoWizard*>();
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard));
        wizard->pointsPage()->axisGroup()->setChecked(true);
        ASSERT_EQ(wizard->pointsPage()->axisCombo()->currentText(), "+Z Axis");
        QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
        OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
        ASSERT_EQ(wizard->currentPage(), page);
        const Eigen::Vector4d& local = scene.orthoExtent;
        // The scene's extent is relative to its origin and is shifted to map coordinates; the
        // default argument, filled with not-a-number, selects it. An extent given by the caller is
        // in map coordinates already.
        const Eigen::Vector4d e = mapExtent.allFinite() ? mapExtent
                                                        : Eigen::Vector4d(origin.x() + local(0), origin.y() + local(1),
                                                                          origin.x() + local(2), origin.y() + local(3));
        // The extent is ordered west, south, east, north, but the boxes are west, east, south,
        // north. That is why the indices 1 and 2 are swapped.
        page->extentBox(0)->setValue(e(0));
        page->extentBox(1)->setValue(e(2));
        page->extentBox(2)->setValue(e(1));
        page->extentBox(3)->setValue(e(3));
        page->gsdBox()->setValue(pixel);
        // Makes sure the box took the pixel size as given, without rounding it to its decimals or
        // limiting it to its range.
        ASSERT_DOUBLE_EQ(page->gsdBox()->value(), pixel);
        page->exportWorldFileBox()->setChecked(true);
        fixture->prompts.files.push_back({out(base)});
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        // The message is built when the wait has failed. The wizard still exists then, and so does
        // the page whose label is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 600000)) << page->outcomeLabel()->text().toStdString();
        // Closes DEM viewers that are open after the export, so they are not in the way of the
        // next step.
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<DEMViewerDialog*>(shown); viewer && viewer->isVisible())
                viewer->close();
    }

    // Export > Export Dense Point Cloud in the given format.
    void exportDense(const QString& format, const QString& path)
    {
        fixture->prompts.files.push_back({path});
        // Set inside the hook, so an export that opens no dialog is noticed below.
        bool shown = false;
        fixture->dialogs.onExec = [&](QDialog& dialog) {
            shown = true;
            auto* formats = dialog.findChild<QComboBox*>("Formats");
            EXPECT_NE(formats, nullptr);
            // ASSERT cannot be used in a lambda that returns a value, so the missing box is
            // handled by an explicit return.
            if (!formats)
                return false;
            // An unknown format gives the index -1, which clears the selection, and the comparison
            // of the text then fails.
            formats->setCurrentIndex(formats->findText(format));
            EXPECT_EQ(formats->currentText(), format);
            QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog.result() == QDialog::Accepted;
        };
        QAction* entry = window->findChild<QAction*>("ExportMenu/DensePointCloud");
        ASSERT_TRUE(entry && entry->isEnabled());
        entry->trigger();
        // The hook refers to local variables of this method and must not outlive it.
        fixture->dialogs.onExec = nullptr;
        ASSERT_TRUE(shown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 120000)) << path.toStdString();
    }

    // Roof corners of the buildings as control points, marked where the
    // true cameras see them (as exact marks); their map positions into
    // marks. Those seen in two photos or more.
    void addRoofMarkers()
    {
        std::vector<VeskTest::SceneBox> boxes;
        std::string error;
        ASSERT_TRUE(VeskTest::readSceneBoxes(scene.buildingsPath, boxes, error)) << error;
        for (const VeskTest::SceneBox& b : boxes)
            for (const Eigen::Vector2d& corner : {Eigen::Vector2d(b.x0, b.y0), Eigen::Vector2d(b.x1, b.y0),
                                                  Eigen::Vector2d(b.x1, b.y1), Eigen::Vector2d(b.x0, b.y1)}) {
                // The boxes are in the scene's own coordinates; adding the origin makes them map
                // coordinates, which the true cameras work in.
                const Eigen::Vector3d X = origin + Eigen::Vector3d(corner.x(), corner.y(), b.top);
                WorkspaceControlPointPtr point(new WorkspaceControlPoint);
                point->setName("Roof " + std::to_string(marks.size() + 1));
                int seen = 0;
                for (const WorkspaceCameraPtr& camera : document->getCameras(true)) {
                    const VeskTest::SceneCamera* t = truth(camera->getCamera()->getImagePath());
                    // A photo without a true camera cannot say where the corner appears, and a
                    // point behind the camera would still project to some pixel.
                    if (!t || t->depth(X) <= 0)
                        continue;
                    const Eigen::Vector2d uv = t->project(X);
                    // Keeps the marks at least 20 pixels away from the edges of the image.
                    if (uv.x() < 20 || uv.y() < 20 || uv.x() > scene.width - 20 || uv.y() > scene.height - 20)
                        continue;
                    point->addMeasurement(*camera, uv);
                    ++seen;
                }
                // Two rays are the least that fix a point in space. A skipped corner enters
                // neither the project nor the list, so the numbers in the names stay without gaps.
                if (seen < 2)
                    continue;
                // Uses the project's cameras with the exact marks, so the point lands where the
                // model sees the corner. The true position goes into the list, and the alignment
                // brings the two together.
                point->triangulate();
                point->setRelatedObject(WorkspaceObject(document->pointClouds().front()));
                addControlPoint(*document, point);
                // Kept in the order in which the points are added, because alignFromTheMenu types
                // entry i of this list into row i of the table.
                marks.push_back(X);
            }
        // Two of the points become checks, so at least six are left to determine the alignment.
        ASSERT_GE(marks.size(), 8u);
    }

    // Tools > Control Points > Align and Scale with Control Points: the
    // map positions typed in when typeTargets (the last two points checks),
    // else the dialog as it opens; OK.
    void alignFromTheMenu(bool typeTargets)
    {
        bool shown = false;
        fixture->dialogs.onExec = [&](QDialog& d) {
            auto* dialog = dynamic_cast<ControlPointsAlignmentDialog*>(&d);
            if (!dialog)
                return false;
            shown = true;
            ControlPointsConstraintsTable* table = dialog->table();
            EXPECT_EQ(table->rowCount(), static_cast<int>(marks.size()));
            // Without typeTargets the loop does not run, and the dialog is accepted with the
            // constraints it opens with.
            for (int row = 0; typeTargets && row < table->rowCount(); ++row) {
                for (int k = 0; k < 3; ++k) {
                    QLineEdit* field = table->coordinateField(row, k);
                    field->selectAll();
                    QTest::keyClick(field, Qt::Key_Delete);
                    // Fixed notation with four decimals, a tenth of a millimetre. The default
                    // format has six significant digits and would turn a northing of several
                    // million into a rounded number with an exponent.
                    QTest::keyClicks(field, QString::number(marks[static_cast<std::size_t>(row)](k), 'f', 4));
                }
                if (row >= table->rowCount() - 2) {
                    QCheckBox* box = table->checkBox(row, 0);
                    // Asks the style where the tick square is drawn and clicks its centre, since
                    // the widget may be larger than the square.
                    QStyleOptionButton option;
                    option.initFrom(box);
                    QTest::mouseClick(box, Qt::LeftButton, {},
                                      box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
                }
            }
            QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            return dialog->result() == QDialog::Accepted;
        };
        QAction* entry = window->findChild<QAction*>("ToolsMenu/AlignToControlPoints");
        ASSERT_TRUE(entry && entry->isEnabled());
        entry->trigger();
        fixture->dialogs.onExec = nullptr;
        ASSERT_TRUE(shown);
    }

    std::vector<Eigen::Vector3d> cameraCentres() const
    {
        // In the order of the document's cameras, so two lists taken at different times can be
        // compared entry by entry while no camera is added or removed.
        std::vector<Eigen::Vector3d> list;
        for (const WorkspaceCameraPtr& camera : document->getCameras(true))
            list.push_back(camera->getCamera()->getCenter().head<3>());
        return list;
    }

    // The road in another projected system, chosen on the run page by its
    // code: every camera where cs2cs puts its GPS position (the scene's
    // truth is in sceneSystem), heights in the system's unit, and the
    // orthophoto (a pixel of one unit) and its DEM in that system.
    void roadIn(int code, const std::string& sceneSystem, const std::string& name, double metresPerUnit,
                const QString& unit)
    {
        const std::string epsg = "EPSG:" + std::to_string(code);
        const std::string shown = name + " (" + epsg + ")";
        // Has to be set before the menu entry is triggered: driveWizard and chooseListedSystem
        // read it.
        systemCode = code;
        // Called for the wizard and, while driveWizard is still running, once more for the
        // selection dialog that the run page opens.
        fixture->dialogs.onExec = [this](QDialog& dialog) {
            if (auto* wizard = qobject_cast<ProjectWizard*>(&dialog)) {
                driveWizard(*wizard);
                return wizardDone;
            }
            if (auto* selection = qobject_cast<ProjCSSelectionDialog*>(&dialog))
                return chooseListedSystem(*selection);
            ADD_FAILURE() << "an unexpected dialog " << dialog.objectName().toStdString();
            return false;
        };
        QAction* newProject = window->findChild<QAction*>("ProjectsMenu/NewProject");
        ASSERT_TRUE(newProject && newProject->isEnabled());
        newProject->trigger();
        fixture->dialogs.onExec = nullptr;
        ASSERT_TRUE(wizardDone);
        EXPECT_EQ(systemShown.toStdString(), shown);
        EXPECT_TRUE(summary.startsWith(QString::fromStdString("Coordinate system: " + shown + "\n")))
            << summary.toStdString();
        EXPECT_EQ(document->unitOfMeasurement(), unit);
        std::cout << outcome.toStdString() << std::endl;

        // The true centres through cs2cs; its heights stay in metres.
        std::vector<Eigen::Vector3d> centres;
        std::ostringstream lines;
        // 17 digits give a double back unchanged when it is read again.
        lines.precision(17);
        for (const WorkspaceCameraPtr& camera : document->getCameras(true)) {
            DozuViD::Camera* c = camera->getCamera().get();
            // A camera without an orientation adds neither a centre nor a line, so line i of the
            // converted output belongs to centre i. The count after the loop shows whether one was
            // left out.
            if (!c || !c->isOriented())
                continue;
            const VeskTest::SceneCamera* t = truth(c->getImagePath());
            ASSERT_NE(t, nullptr) << c->getImagePath();
            centres.emplace_back(c->getCenter().head<3>());
            // The doubled backslash leaves a backslash and an n in the command, which the shell's
            // printf turns into a line end.
            lines << t->centre().x() << " " << t->centre().y() << " " << t->centre().z() << "\\n";
        }
        EXPECT_EQ(static_cast<int>(centres.size()), photos.size());
        int status = 0;
        const std::string cs2cs = "cs2cs -f %.6f " + sceneSystem + " " + epsg;
        // The -- ends printf's options, so a first coordinate with a minus sign is not taken for
        // one.
        const std::string converted = mapRoadRun("printf -- '" + lines.str() + "' | " + cs2cs, status);
        ASSERT_EQ(status, 0) << converted;
        std::istringstream in(converted);
        double worst = 0.0, worstHeight = 0.0;
        for (const Eigen::Vector3d& centre : centres) {
            double x = 0, y = 0, z = 0;
            ASSERT_TRUE(static_cast<bool>(in >> x >> y >> z)) << converted;
            // x and y arrive in the target system's unit and the height in metres, so the height
            // is divided by the unit's length first; 100 m become 328.083 US survey feet. The
            // distance is then multiplied back, which makes the limit of 0.05 a length in metres
            // in every system.
            worst = std::max(worst, (centre - Eigen::Vector3d(x, y, z / metresPerUnit)).norm() * metresPerUnit);
            worstHeight = std::max(worstHeight, std::abs(centre.z() - z / metresPerUnit) * metresPerUnit);
        }
        std::cout << "worst camera centre " << worst << " m (height " << worstHeight << " m) from its GPS position in "
                  << epsg << std::endl;
        EXPECT_LT(worst, 0.05);

        // The orthophoto and its DEM over the scene's extent in the system.
        const Eigen::Vector4d e = scene.orthoExtent;
        std::ostringstream corners;
        corners.precision(17);
        // A rectangle in one projection is slightly turned and bent in another, so all four
        // corners are converted and the box round them is taken.
        for (const Eigen::Vector2d& c : {Eigen::Vector2d(e(0), e(1)), Eigen::Vector2d(e(2), e(1)),
                                         Eigen::Vector2d(e(0), e(3)), Eigen::Vector2d(e(2), e(3))})
            corners << origin.x() + c.x() << " " << origin.y() + c.y() << " 0\\n";
        std::istringstream box(mapRoadRun("printf -- '" + corners.str() + "' | " + cs2cs, status));
        // Starts inside out, so the first corner sets all four sides. If no line can be read the
        // infinities remain, and the check after the loop fails.
        Eigen::Vector4d mapBox(INFINITY, INFINITY, -INFINITY, -INFINITY);
        for (double x = 0, y = 0, z = 0; box >> x >> y >> z;)
            mapBox = Eigen::Vector4d(std::min(mapBox(0), x), std::min(mapBox(1), y), std::max(mapBox(2), x),
                                     std::max(mapBox(3), y));
        ASSERT_TRUE(mapBox.allFinite());
        // Rounded outwards to whole units, so the box still covers the corners and holds a whole
        // number of pixels of size 1: a side from 10.3 to 19.6 becomes 10 to 20, ten pixels.
        orthophoto("ortho",
                   Eigen::Vector4d(std::floor(mapBox(0)), std::floor(mapBox(1)), std::ceil(mapBox(2)),
                                   std::ceil(mapBox(3))),
                   1.0);
        ASSERT_FALSE(HasFatalFailure());
        for (const char* file : {"ortho.tif", "ortho_dem.tiff"}) {
            const std::string read = mapRoadRun("gdalsrsinfo -o epsg " + quoted(out(file)) + " 2>&1", status);
            EXPECT_EQ(status, 0) << file << ": " << read;
            EXPECT_NE(read.find(epsg), std::string::npos) << file << ": " << read;
        }
        // The DEM's heights in the system's unit: its mean near the ground.
        const std::string stats =
            mapRoadRun("gdalinfo -stats " + quoted(out("ortho_dem.tiff")) + " | grep -m1 STATISTICS_MEAN", status);
        std::cout << "DEM " << stats << std::endl;
        // Takes the number after the equals sign of the line that gdalinfo prints.
        const double demMean = std::atof(stats.substr(stats.find('=') + 1).c_str());
        // A coarse check of the height level in metres. The accuracy cell by cell is measured in
        // the UTM test, against the true terrain.
        EXPECT_NEAR(demMean * metresPerUnit, origin.z(), 30.0) << stats;

        // The dense cloud as LAS names the system in its GeoKeys and its
        // well-known text.
        exportDense("Las", out("dense.las"));
        ASSERT_FALSE(HasFatalFailure());
        const MapRoadLas las = decodeLas(out("dense.las"));
        ASSERT_TRUE(las.read);
        std::string wkt, keys;
        // Record 2112 holds the system as well-known text and record 34735 the directory of
        // GeoKeys.
        for (const auto& [id, data] : las.records) {
            if (id == 2112)
                wkt = data;
            if (id == 34735)
                keys = data;
        }
        EXPECT_EQ(geoKeyValue(keys, 3072), code) << "ProjectedCSTypeGeoKey";
        // c_str() makes the text end at its first zero byte, so the terminator stored in the
        // record does not get into the file.
        const std::string lasSystem = gdalIdentified(out("las.wkt"), wkt.c_str());
        EXPECT_NE(lasSystem.find(epsg), std::string::npos) << "LAS: " << lasSystem << wkt;
    }

    // The selection dialog's run: the system of systemCode found by its code.
    bool chooseListedSystem(ProjCSSelectionDialog& selection)
    {
        selection.show();
        // The brackets are part of the search, so 2230 does not also find a longer code that
        // begins or ends with the same digits.
        QTest::keyClicks(selection.searchEdit(), QString("(EPSG:%1)").arg(systemCode));
        if (selection.proxy()->rowCount() != 1) {
            ADD_FAILURE() << "EPSG:" << systemCode << " listed " << selection.proxy()->rowCount() << " times";
            return false;
        }
        // The list shows the filtered model, so the index has to come from the proxy and not from
        // the full list behind it.
        selection.listView()->setCurrentIndex(selection.proxy()->index(0, 0));
        return true;
    }

    std::vector<Eigen::Vector3d> marks; // the control points' map positions
    int systemCode = 0;                  // the system chosen on the run page, 0 for the photos' zone
    std::string folder;
    VeskTest::RenderedScene scene;
    // Easting, northing and height of the scene's zero point; adding it turns scene coordinates
    // into map coordinates.
    Eigen::Vector3d origin;
    QStringList photos;
    QTemporaryDir output;
    QString systemShown, summary, outcome;
    bool wizardDone = false;
};

} // namespace

// One long road in which every step works on the project the step before has left. The alignment
// comes before the dense cloud and mesh are read for comparison, so the exports are measured
// against the aligned coordinates. Moving the alignment further down would compare files with
// positions that no longer hold.
TEST_F(AppMapRoad, GpsPhotosInUtmGiveFilesInTheirSystemToTheMillimetre)
{
    // New Project from the Workflow menu.
    fixture->dialogs.onExec = [this](QDialog& dialog) {
        if (auto* wizard = qobject_cast<ProjectWizard*>(&dialog)) {
            driveWizard(*wizard);
            return wizardDone;
        }
        // With the photos' own zone no system has to be selected, so the wizard is the one dialog
        // expected here.
        ADD_FAILURE() << "an unexpected dialog " << dialog.objectName().toStdString();
        return false;
    };
    QAction* newProject = window->findChild<QAction*>("ProjectsMenu/NewProject");
    ASSERT_TRUE(newProject && newProject->isEnabled());
    newProject->trigger();
    fixture->dialogs.onExec = nullptr;
    ASSERT_TRUE(wizardDone);
    EXPECT_EQ(systemShown, "WGS 84 / UTM zone 11N (EPSG:32611)");
    EXPECT_TRUE(summary.startsWith("Coordinate system: WGS 84 / UTM zone 11N (EPSG:32611)\n")) << summary.toStdString();
    std::cout << outcome.toStdString() << std::endl;
    const QString projectSystem = document->projectionMethod();
    ASSERT_FALSE(projectSystem.isEmpty()) << "the project has no system";

    // The cameras where the scene's truth puts them: their GPS positions
    // are exact, so the model's placement is the orientation's accuracy.
    int oriented = 0;
    double worstCamera = 0;
    for (const WorkspaceCameraPtr& camera : document->getCameras(true)) {
        DozuViD::Camera* c = camera->getCamera().get();
        if (!c || !c->isOriented())
            continue;
        ++oriented;
        const VeskTest::SceneCamera* t = truth(c->getImagePath());
        ASSERT_NE(t, nullptr) << c->getImagePath();
        // The camera maps X to R X + t, and its centre is the point mapped to zero, which gives
        // minus R transposed times t.
        const Eigen::Vector3d centre = -c->getRotation().transpose() * Eigen::Vector3d(c->getTranslation());
        worstCamera = std::max(worstCamera, (centre - t->centre()).norm());
    }
    EXPECT_EQ(oriented, photos.size());
    std::cout << "worst camera centre off its true map position by " << worstCamera << " m" << std::endl;
    EXPECT_LT(worstCamera, 0.05);

    // Control points on the roofs, aligned from the menu; a second run with
    // the same constraints moves nothing.
    addRoofMarkers();
    ASSERT_FALSE(HasFatalFailure());
    alignFromTheMenu(true);
    ASSERT_FALSE(HasFatalFailure());
    // Taken after the first alignment, to print how many undo steps the second one adds.
    const int steps = document->undoStack()->count();
    const std::vector<Eigen::Vector3d> aligned = cameraCentres();
    double worstAligned = 0;
    for (const WorkspaceCameraPtr& camera : document->getCameras(true))
        worstAligned = std::max(worstAligned, (Eigen::Vector3d(camera->getCamera()->getCenter().head<3>()) -
                                               truth(camera->getCamera()->getImagePath())->centre())
                                                  .norm());
    std::cout << "aligned to " << marks.size() << " roof corners: worst camera centre " << worstAligned
              << " m from its true map position" << std::endl;
    // The model's own error over its 60 m height: a centimetre or a few.
    EXPECT_LT(worstAligned, 0.1);
    alignFromTheMenu(false);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Eigen::Vector3d> again = cameraCentres();
    double moved = 0;
    for (std::size_t v = 0; v < again.size(); ++v)
        moved = std::max(moved, (again[v] - aligned[v]).norm());
    std::cout << "the second alignment moved the cameras by at most " << moved << " m ("
              << document->undoStack()->count() - steps << " steps)" << std::endl;
    // The points already lie where the constraints want them, so aligning again must come out as
    // no movement at all, to a millionth of a millimetre.
    EXPECT_LT(moved, 1e-9);

    ASSERT_EQ(getNumberOfStereoPointClouds(*document, true), 1);
    ASSERT_EQ(getNumberOfStereoMeshes(*document, true), 1);
    // A copy taken after the alignment; the LAS, E57 and PLY files below are all compared with it.
    const Eigen::Matrix3Xd dense = getStereoPointClouds(*document, true).front()->getStereoPointCloud()->getAllPositions();
    ASSERT_GT(dense.cols(), 1000);

    // Orthophoto and DEM: EPSG:32611 in both, and in the .prj beside the
    // world file; the geotransform of the chosen extent.
    orthophoto("ortho");
    ASSERT_FALSE(HasFatalFailure());
    int status = 0;
    // The .prj file is plain well-known text, and gdalsrsinfo reads it just as it reads the system
    // inside a raster.
    for (const char* name : {"ortho.tif", "ortho_dem.tiff", "ortho.prj"}) {
        const std::string epsg = mapRoadRun("gdalsrsinfo -o epsg " + quoted(out(name)) + " 2>&1", status);
        EXPECT_EQ(status, 0) << name << ": " << epsg;
        EXPECT_NE(epsg.find("EPSG:32611"), std::string::npos) << name << ": " << epsg;
    }
    for (const char* name : {"ortho.tif", "ortho_dem.tiff"}) {
        const std::string json = mapRoadRun("gdalinfo -json " + quoted(out(name)), status);
        ASSERT_EQ(status, 0) << json;
        const QJsonArray t = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object()["geoTransform"].toArray();
        ASSERT_EQ(t.size(), 6) << name;
        std::printf("%s geotransform %.4f %.6f %.6f %.4f %.6f %.6f\n", name, t[0].toDouble(), t[1].toDouble(),
                    t[2].toDouble(), t[3].toDouble(), t[4].toDouble(), t[5].toDouble());
        // Entries 0 and 3 are the outer corner of the top left pixel, so they are compared with
        // the west and north sides of the extent and not with a pixel's centre.
        EXPECT_NEAR(t[0].toDouble(), origin.x() + scene.orthoExtent(0), 1e-3) << name;
        EXPECT_NEAR(t[3].toDouble(), origin.y() + scene.orthoExtent(3), 1e-3) << name;
        // The error of one pixel adds up over the image. Divided by 600 columns, and below by 400
        // rows, the limit allows one millimetre at the far side.
        EXPECT_NEAR(t[1].toDouble(), 0.1, 1e-3 / 600) << name;
        // Negative because rows run from north to south.
        EXPECT_NEAR(t[5].toDouble(), -0.1, 1e-3 / 400) << name;
        EXPECT_EQ(t[2].toDouble(), 0.0);
        EXPECT_EQ(t[4].toDouble(), 0.0);
    }
    // The DEM's heights against the true terrain under each cell.
    {
        const std::string script = out("gdal.py").toStdString();
        std::ofstream(script) << kMapRoadGdal;
        const std::string report = mapRoadRun("/usr/bin/python3 '" + script + "' " + quoted(out("ortho.tif")) + " " +
                                                  quoted(out("ortho_dem.tiff")),
                                              status);
        ASSERT_EQ(status, 0) << report;
        PlyFileReader ply;
        ASSERT_TRUE(ply.read(scene.meshPath)) << ply.getError();
        Eigen::MatrixXd vertices = ply.getVertices();
        // The mesh file is in scene coordinates, while the DEM is in map coordinates.
        vertices.colwise() += origin;
        std::vector<std::uint32_t> triangles;
        for (Eigen::Index f = 0; f < ply.getFaces().cols(); ++f)
            for (int k = 0; k < 3; ++k)
                triangles.push_back(static_cast<std::uint32_t>(ply.getFaces()(k, f)));
        const VeskTest::MeshHeights heights(vertices, triangles);
        std::ifstream in((out("ortho_dem.tiff") + ".raw").toStdString(), std::ios::binary);
        // The extent of 60 by 40 m at 0.1 m per pixel. The read fails if the file holds fewer
        // cells.
        std::vector<float> cells(600 * 400);
        ASSERT_TRUE(in.read(reinterpret_cast<char*>(cells.data()), std::streamsize(cells.size() * sizeof(float))));
        std::vector<double> errors;
        for (int r = 0; r < 400; ++r)
            for (int c = 0; c < 600; ++c) {
                const float z = cells[static_cast<std::size_t>(r) * 600 + static_cast<std::size_t>(c)];
                // Half a cell is added to reach the middle of the cell: the first one lies 0.05 m
                // in from the west and north sides.
                const double x = origin.x() + scene.orthoExtent(0) + (c + 0.5) * 0.1;
                const double y = origin.y() + scene.orthoExtent(3) - (r + 0.5) * 0.1;
                // Cells that hold no finite height are left out here, and the count below limits
                // how many there may be: more than 216,000 of the 240,000 must remain.
                if (std::isfinite(z))
                    errors.push_back(std::abs(z - heights(x, y)));
            }
        ASSERT_GT(errors.size(), 0.9 * 600 * 400);
        std::sort(errors.begin(), errors.end());
        // The median is not disturbed by a minority of cells with large errors, such as those at a
        // wall, where a small shift sideways changes the height by the whole building.
        const double median = errors[errors.size() / 2];
        std::printf("DEM against the true terrain: %zu cells, median %.4f m, 90th percentile %.4f m\n", errors.size(),
                    median, errors[errors.size() * 9 / 10]);
        EXPECT_LT(median, 0.05);
    }

    // The dense cloud as LAS and E57.
    exportDense("Las", out("dense.las"));
    exportDense("E57", out("dense.e57"));
    ASSERT_FALSE(HasFatalFailure());
    const MapRoadLas las = decodeLas(out("dense.las"));
    ASSERT_TRUE(las.read);
    const double lasWorst = worstApart(las.points, dense);
    std::printf("LAS: %zu points, scale %g, worst %.6f m from the project's\n", las.points.size(), las.scale[0],
                lasWorst);
    EXPECT_LE(las.scale[0], 1e-3);
    // LAS stores whole steps of the scale, so rounding moves a coordinate by half a step at most,
    // 0.5 mm for a scale of 0.001. The small extra is for the floating-point arithmetic.
    EXPECT_LE(lasWorst, 0.5 * las.scale[0] + 1e-9);
    std::string wkt, keys;
    for (const auto& [id, data] : las.records) {
        if (id == 2112)
            wkt = data;
        if (id == 34735)
            keys = data;
    }
    EXPECT_EQ(geoKeyValue(keys, 3072), 32611) << "ProjectedCSTypeGeoKey";
    // The system's well-known text as GDAL identifies it.
    const std::string lasSystem = gdalIdentified(out("las.wkt"), wkt.c_str());
    EXPECT_NE(lasSystem.find("EPSG:32611"), std::string::npos) << "LAS: " << lasSystem << wkt;
    VeskIO::MeshReader e57;
    ASSERT_TRUE(e57.read(out("dense.e57").toStdString(), 0));
    std::vector<Eigen::Vector3d> e57Points;
    for (Eigen::Index i = 0; i < e57.getVertices().cols(); ++i)
        e57Points.emplace_back(e57.getVertices().col(i));
    const double e57Worst = worstApart(e57Points, dense);
    std::printf("E57: %zu points, worst %.6f m from the project's\n", e57Points.size(), e57Worst);
    EXPECT_LE(e57Worst, 1e-3);
    const std::string xml = e57Xml(out("dense.e57"));
    // The system is the text of this element, wrapped in a CDATA section. Searching from here on
    // keeps other CDATA sections earlier in the file out of it.
    const std::size_t meta = xml.find("coordinateMetadata");
    ASSERT_NE(meta, std::string::npos) << xml.substr(0, 2000);
    const std::size_t cdata = xml.find("<![CDATA[", meta), end = xml.find("]]>", cdata);
    ASSERT_TRUE(cdata != std::string::npos && end != std::string::npos) << xml.substr(meta, 400);
    // 9 is the length of the opening mark, so the text between the two marks is what GDAL gets to
    // read.
    const std::string e57System = gdalIdentified(out("e57.wkt"), xml.substr(cdata + 9, end - cdata - 9));
    EXPECT_NE(e57System.find("EPSG:32611"), std::string::npos) << "E57: " << e57System;

    // Tools > Contour Lines on the mesh at its round levels, then Export >
    // Export Workspace: the drawing by level, the mesh and the cloud.
    QAction* contours = window->findChild<QAction*>("ToolsMenu/LevelCurves");
    ASSERT_TRUE(contours && contours->isEnabled());
    contours->trigger();
    // Turns null when the dialog is gone; the wait below allows five minutes for the lines to be
    // computed.
    QPointer<LevelCurvesDialog> curves = window->findChild<LevelCurvesDialog*>();
    ASSERT_TRUE(curves);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(curves));
    const double step = curves->field(LevelCurvesDialog::Field::Step)->value();
    std::printf("contour lines from %.3f to %.3f by %.3f\n", curves->field(LevelCurvesDialog::Field::Min)->value(),
                curves->field(LevelCurvesDialog::Field::Max)->value(), step);
    // The lowest level has to be a multiple of the step. remainder gives the signed distance to
    // the nearest multiple, so a value a hair below one yields almost 0, where fmod would yield
    // almost a whole step.
    EXPECT_NEAR(std::remainder(curves->field(LevelCurvesDialog::Field::Min)->value(), step), 0, 1e-9);
    QTest::mouseClick(curves->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return curves.isNull(); }, std::chrono::minutes(5)));
    const auto drawings = document->drawingElements();
    ASSERT_GT(drawings.size(), 0);

    // A base name: the export adds its own endings, such as the _polylines.dxf waited for below.
    fixture->prompts.files.push_back({out("survey")});
    QAction* workspace = window->findChild<QAction*>("ExportMenu/Workspace");
    ASSERT_TRUE(workspace && workspace->isEnabled());
    workspace->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(out("survey_polylines.dxf")); }, 120000));

    const std::string dxfScript = out("dxf.py").toStdString();
    std::ofstream(dxfScript) << kMapRoadDxf;
    const std::string dxf =
        mapRoadRun("/usr/bin/python3 '" + dxfScript + "' " + quoted(out("survey_polylines.dxf")) + " 2>&1", status);
    ASSERT_EQ(status, 0) << dxf;
    // Each polyline of the project in the drawing, in order, on the layer
    // of its level, every vertex to the millimetre.
    std::istringstream lines(dxf);
    std::string line, units;
    std::getline(lines, units);
    // 6 is the DXF code for metres.
    EXPECT_EQ(units, "units 6");
    int polylines = 0, expected = 0, wrongLayer = 0, otherEntities = 0;
    double dxfWorst = 0;
    std::vector<const Drawing::Polyline*> truthLines;
    std::vector<std::string> layers;
    for (const WorkspaceDrawingElementPtr& element : drawings)
        for (const WorkspaceDrawingElement::PolylinePtr& p : element->polylines())
            if (p && p->isValid()) {
                truthLines.push_back(p.get());
                // A contour line has one height throughout, so its first point gives the level.
                // The stream's default format gives the layer name, so 12.5 becomes "12.5" and
                // 100.0 becomes "100".
                const double level = p->point(0).z();
                std::ostringstream name;
                name << level;
                layers.push_back(name.str());
            }
    expected = static_cast<int>(truthLines.size());
    while (std::getline(lines, line)) {
        std::istringstream s(line);
        std::string type, layer;
        s >> type >> layer;
        if (type != "POLYLINE") {
            ++otherEntities;
            continue;
        }
        int count = 0, closed = 0, threeD = 0;
        s >> count >> closed >> threeD;
        // Surplus polylines are not compared, as there is nothing to compare them with, but they
        // are counted and make the totals differ.
        if (polylines < expected) {
            const Drawing::Polyline& p = *truthLines[static_cast<std::size_t>(polylines)];
            // A closed line in the project may repeat its first point at the end, where the
            // drawing sets the closed flag and leaves the repeat out. Five points with the last
            // equal to the first are then four vertices and the flag, 4 + 1 = 5.
            const bool closes = (p.points().front() - p.points().back()).norm() < 1e-9;
            EXPECT_EQ(count + (closed && closes ? 1 : 0), p.size()) << "polyline " << polylines;
            for (int k = 0; k < count && k < p.size(); ++k) {
                Eigen::Vector3d v;
                s >> v.x() >> v.y() >> v.z();
                dxfWorst = std::max(dxfWorst, (v - p.point(k)).cwiseAbs().maxCoeff());
            }
            if (layer != layers[static_cast<std::size_t>(polylines)])
                ++wrongLayer;
        }
        ++polylines;
    }
    std::printf("DXF: %d polylines (the project's %d), worst vertex %.6f m from the project's\n", polylines,
                expected, dxfWorst);
    EXPECT_EQ(polylines, expected);
    EXPECT_EQ(otherEntities, 0);
    EXPECT_EQ(wrongLayer, 0);
    EXPECT_LE(dxfWorst, 1e-3);
    const std::string ogr = mapRoadRun("ogrinfo -ro -al -so " + quoted(out("survey_polylines.dxf")) + " 2>&1", status);
    EXPECT_EQ(status, 0) << ogr;
    // A second reader, independent of ezdxf, has to find the same number of lines.
    EXPECT_NE(ogr.find("Feature Count: " + std::to_string(expected)), std::string::npos) << ogr;

    // The exported mesh and dense cloud (PLY) hold the project's coordinates.
    const Eigen::Matrix3Xd meshVertices =
        getStereoMeshes(*document, true).front()->getStereoMesh()->vertices();
    for (const QString& name : QDir(output.path()).entryList({"survey*.ply"}, QDir::Files)) {
        VeskIO::MeshReader ply;
        ASSERT_TRUE(ply.read(out(name).toStdString(), 0)) << name.toStdString();
        std::vector<Eigen::Vector3d> points;
        for (Eigen::Index i = 0; i < ply.getVertices().cols(); ++i)
            points.emplace_back(ply.getVertices().col(i));
        const double againstDense = worstApart(points, dense), againstMesh = worstApart(points, meshVertices);
        // worstApart is infinite when the counts differ, so a finite value tells which of the two,
        // cloud or mesh, the file holds. A file that matches neither count is not compared.
        if (std::isfinite(againstDense) || std::isfinite(againstMesh)) {
            const double worst = std::min(againstDense, againstMesh);
            std::printf("%s: %zu vertices, worst %.6f m from the project's\n", name.toUtf8().constData(),
                        points.size(), worst);
            EXPECT_LE(worst, 1e-3) << name.toStdString();
        }
    }
}

TEST_F(AppMapRoad, GpsPhotosInAStatePlaneInUsSurveyFeetLandWhereCs2csPutsThem)
{
    // A US survey foot is 1200/3937 m, about 0.3048006 m. The second argument is the system of the
    // scene's true positions, from which cs2cs converts.
    roadIn(2230, "EPSG:32611", "NAD83 / California zone 6 (ftUS)", 1200.0 / 3937.0, "ft");
}

// The road placed in UTM zone 32N (scene_aerial_grid_utm32), taken in
// ETRS89 / UTM zone 32N.
class AppMapRoadInZone32 : public AppMapRoad {
protected:
    // SetUp asks for the name, not the constructor, so the override is already in force when the
    // scene is loaded.
    std::string sceneName() const override { return "aerial_grid-test-utm32"; }
};

TEST_F(AppMapRoadInZone32, GpsPhotosInEtrs89LandWhereCs2csPutsThem)
{
    // Both systems are in metres, so the factor is 1 and heights are compared as they are.
    roadIn(25832, "EPSG:32632", "ETRS89 / UTM zone 32N", 1.0, "m");
}
