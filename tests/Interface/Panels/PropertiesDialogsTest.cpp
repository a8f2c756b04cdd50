// The element properties dialogs on a small project with known contents:
// statistics, generation info, the settings table and its export, the log
// view, and what removals of elements do to an open dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <fstream>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVariantAnimation>

#include "DozuViD/Camera.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/LogViewDialog.h"
#include "Interface/Panels/PointCloudPropertiesDialog.h"
#include "Interface/Panels/StereoMeshPropertiesDialog.h"
#include "Interface/Panels/StereoPointCloudPropertiesDialog.h"
#include "Interface/Panels/StereoTexturedMeshPropertiesDialog.h"
#include "Interface/Common/TupleDisplayWidget.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/TempFolder.h"
#include "support/ConditionWait.h"

namespace InterfaceTest {
// MainWindowFixture.cpp: the widget as shown, saved under VESK_SCREENSHOTS.
QImage screenshot(QWidget& widget, const QString& name);
} // namespace InterfaceTest

namespace {

// The whole line as the prompts record it, compared exactly, trailing space included.
const std::string notFound = "warning The log file was not found on this computer. ";

// Waits until every count of the dialog has run to its end.
void settle(QDialog& dialog)
{
    // Looks for animations that are still children of the dialog, so a count is over once its
    // animation has been deleted. Text read before that may be an intermediate number.
    EXPECT_TRUE(VeskTest::processEventsUntil([&] { return dialog.findChildren<QVariantAnimation*>().isEmpty(); }));
}

QString text(QDialog& dialog, const char* name)
{
    auto* field = dialog.findChild<QLineEdit*>(name);
    // "missing" keeps an absent field apart from an empty one, which the dense dialog shows before
    // it has an element.
    return field ? field->text() : QString("missing");
}

bool shown(QDialog& dialog, const char* name)
{
    auto* field = dialog.findChild<QLineEdit*>(name);
    // isHidden reports the field's own state. isVisible would be false for every field of a dialog
    // that was not shown, as in several tests here.
    return field && !field->isHidden();
}

QStringList tuple(QDialog& dialog, const char* name)
{
    QStringList out;
    // One string per field in child order, padding spaces kept. An absent widget gives an empty
    // list, which fails any comparison with expected values.
    if (auto* widget = dialog.findChild<TupleDisplayWidget*>(name))
        for (QLineEdit* field : widget->findChildren<QLineEdit*>())
            out << field->text();
    return out;
}

// The table's rows as "key=value".
QStringList table(QDialog& dialog)
{
    QStringList rows;
    auto* widget = dialog.findChild<QTableWidget*>("ComputationSettings");
    // The null check sits in the loop condition, so a dialog without the table gives no rows.
    for (int r = 0; widget && r < widget->rowCount(); ++r)
        rows << widget->item(r, 0)->text() + "=" + widget->item(r, 1)->text();
    return rows;
}

// %L1 adds the group separators of the default locale, so 1500 becomes "1,500" in an English one.
QString count(qulonglong n) { return QString("%L1").arg(n); }

struct PropertiesDialogs : ::testing::Test {
    PropertiesDialogs() : folder("propsdialogs")
    {
        InterfaceTest::ensureApplication();
        // As after a preset was applied: the preset keys are values without
        // defaults.
        settings.setValue("Stereo", "Preset", std::string("Default"));
        settings.setValue("Surface", "Preset", std::string("Default"));
    }
    // Cleans up the document while the context and the engine cameras are still alive.
    ~PropertiesDialogs() override { document.cleanup(); }

    QString path(const std::string& name) const { return QString::fromStdString(folder.path(name)); }

    // A sparse cloud of three points seen by six cameras each, with its
    // bundle adjustment's mean square error; two oriented cameras in the
    // project.
    WorkspacePointCloudPtr addSparseCloud(double error, int camerasPerPoint)
    {
        // Each call appends six cameras, but the points below use the first ones in the vector.
        // camerasPerPoint may therefore be at most 6 on the first call.
        for (int i = 0; i < 6; ++i)
            engineCameras.emplace_back(new DozuViD::Camera);
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        // The smallest coordinates are (-1.5, -0.25, 3) and the largest (4, 7, 1234.5678), each
        // drawn from more than one point, so no single point gives the extents.
        const double positions[3][3] = {{-1.5, 2, 10}, {4, -0.25, 3}, {0.5, 7, 1234.5678}};
        for (const auto& p : positions) {
            auto* point = new DozuViD::Point;
            point->setPosition(p[0], p[1], p[2]);
            for (int c = 0; c < camerasPerPoint; ++c)
                point->addCamera(engineCameras[static_cast<std::size_t>(c)].get());
            cloud->addPoint(point);
        }
        cloud->setReprojectionError(error);
        // Later calls add no further cameras. The project stays at two, which keeps the number of
        // unknowns the same for every cloud a test adds.
        if (getNumberOfCameras(document, false) == 0)
            for (int i = 0; i < 2; ++i) {
                VeskCore::Pointer0<DozuViD::Camera> oriented(new DozuViD::Camera);
                // One observation is what makes the camera oriented. These two cameras are
                // separate from the six that the points list as their observers.
                oriented->addPoint(cloud->getPoints()[0], Eigen::Vector2d(1, 1));
                addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(oriented, nullptr, 0, 0)));
            }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud, {}));
        addPointCloud(document, element);
        return element;
    }

    // Regular points and densification points; the densification points lie
    // far outside the regular ones.
    WorkspaceStereoPointCloudPtr addDenseCloud(const std::string& name, int points, int densification,
                                               const ElementProperties& properties = {})
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions().resize(3, points);
        for (int i = 0; i < points; ++i)
            cloud->positions().col(i) = Eigen::Vector3d(i, -i, 0.5 * i);
        // If these points entered the extents, every maximum would read 1e+06.
        cloud->densificationPositions() = Eigen::Matrix<double, 3, Eigen::Dynamic>::Constant(3, densification, 1e6);
        for (int i = 0; i < 3; ++i)
            cloud->cameras().emplace_back(new DozuViD::Camera);
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud, properties));
        element->setName(name);
        addStereoPointCloud(document, element);
        return element;
    }

    WorkspaceStereoMeshPtr addMesh(const std::string& name, int vertices, const ElementProperties& properties = {})
    {
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(new VeskBramor::StereoMesh);
        mesh->vertices() = Eigen::Matrix<double, 3, Eigen::Dynamic>::Zero(3, vertices);
        // Seven indices make two whole triangles and one left over, so the dialog has to show 7 /
        // 3 = 2.
        mesh->triangles() = VeskBramor::StereoMesh::IndexVector::Zero(7);
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(mesh, properties));
        element->setName(name);
        addStereoMesh(document, element);
        return element;
    }

    WorkspaceStereoTexturedMeshPtr addTexturedMesh(const std::string& name)
    {
        VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(new VeskBramor::StereoTexturedMesh);
        mesh->mVertices = Eigen::MatrixXd::Zero(3, 5);
        // Nine indices are exactly three triangles.
        mesh->mTriangles = VeskBramor::StereoTexturedMesh::IndexColumn::Zero(9);
        WorkspaceStereoTexturedMeshPtr element(new WorkspaceStereoTexturedMesh(mesh, {}));
        element->setName(name);
        addStereoTexturedMesh(document, element);
        return element;
    }

    // The order of the members matters: context takes the addresses of settings and prompts, and
    // dialogs and document take context. Each is built after what it refers to and destroyed
    // before it, with the folder going last.
    VeskTest::TempFolder folder;
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    std::vector<VeskCore::Pointer0<DozuViD::Camera>> engineCameras;
};

TEST_F(PropertiesDialogs, SparseStatisticsFollowTheBundleAdjustment)
{
    // Two oriented cameras and three points: u = 6 (2 - 1) + 3 * 3 = 15
    // unknowns; six observations per point give 18 > 15, and
    // v = e * 3 / (18 - 15) = e.
    struct Case {
        double error;
        int camerasPerPoint;
        QString meanSquareError, variance;
    };
    // The third case has enough observations, 18 against 15, but an error of zero still gives no
    // variance. The last one shows that values are cut to six significant digits.
    const Case cases[] = {
        {0.25, 6, "0.25", "0.25"},
        {0.25, 5, "0.25", "N/A"}, // 15 observations do not exceed 15 unknowns
        {0.0, 6, "0", "N/A"},
        {1.0 / 3, 6, "0.333333", "0.333333"},
    };
    PointCloudPropertiesDialog dialog(document);
    EXPECT_EQ(text(dialog, "Points"), "N/A");
    for (const Case& c : cases) {
        // Each pass adds another cloud and moves the same dialog on to it, so a value left from
        // the previous case would show up as a mismatch.
        WorkspacePointCloudPtr cloud = addSparseCloud(c.error, c.camerasPerPoint);
        dialog.setPointCloud(cloud.get());
        settle(dialog);
        EXPECT_EQ(text(dialog, "Points"), "3");
        EXPECT_EQ(text(dialog, "BAMeanSquareError"), c.meanSquareError);
        EXPECT_EQ(text(dialog, "BAReferenceVariance"), c.variance) << c.error << " " << c.camerasPerPoint;
        // Numbers are padded on the left to at least five characters. 1234.5678 is longer and
        // appears with six significant digits as 1234.57.
        EXPECT_EQ(tuple(dialog, "ExtendsMin"), QStringList({" -1.5", "-0.25", "    3"}));
        EXPECT_EQ(tuple(dialog, "ExtendsMax"), QStringList({"    4", "    7", "1234.57"}));
    }
    EXPECT_EQ(dialog.windowTitle(), QString::fromStdString(document.pointClouds().last()->getName()));

    // An empty cloud: no points, the extreme single-precision bounds.
    WorkspacePointCloudPtr empty(
        new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {}));
    addPointCloud(document, empty);
    dialog.setPointCloud(empty.get());
    settle(dialog);
    EXPECT_EQ(text(dialog, "Points"), "0");
    EXPECT_EQ(tuple(dialog, "ExtendsMin"), QStringList({"3.40282e+38", "3.40282e+38", "3.40282e+38"}));
    EXPECT_EQ(tuple(dialog, "ExtendsMax"), QStringList({"-3.40282e+38", "-3.40282e+38", "-3.40282e+38"}));
    // Without points u = 6 (2 - 1) + 0 = 6 unknowns and there are no observations to exceed them.
    EXPECT_EQ(text(dialog, "BAReferenceVariance"), "N/A");
}

TEST_F(PropertiesDialogs, RunningTimeReadsWholeSeconds)
{
    // 3725 = 3600 + 2 * 60 + 5, and 90061 = 86400 + 3600 + 60 + 1. Leading blanks and trailing
    // letters are accepted, as in " 42s". Text without a number, or a number beyond the 32-bit
    // range, gives an empty string, which differs from the zeros of "0".
    const std::pair<std::string, QString> cases[] = {
        {"3725", "0d 1h 2m 5s"},   {"90061", "1d 1h 1m 1s"}, {"0", "0d 0h 0m 0s"},
        {"86399", "0d 23h 59m 59s"}, {" 42s", "0d 0h 0m 42s"}, {"abc", ""},
        {"99999999999", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElementPropertiesDialog::formatRunningTime(c.first), c.second) << c.first;
}

TEST_F(PropertiesDialogs, GenerationInfoShowsTheFirstValuesAndResetsForTheNextElement)
{
    // Keys may repeat and their order counts. Preset and WindowSize occur twice so that the test
    // can tell the first value, used by the fields, from the full list in the table.
    const ElementProperties full = {{"Preset", "Default"},         {"PresetCategory", "Close Range"},
                                    {"WindowSize", "9"},           {"Preset", "Second"},
                                    {"ElapsedTime", "3725"},       {"AppId", "Ovt Corvane 3.100"},
                                    {"Date", "9:5:7 01.02.2024"},  {"VerboseOutput", "1"},
                                    {"UnknownKey", "x"},           {"WindowSize", "11"},
                                    {"Log", "/nowhere/run.log"}};
    WorkspaceStereoPointCloudPtr a = addDenseCloud("Dense A", 4, 2, full);
    // No preset at all and an elapsed time that is not a number, so both fields have nothing to
    // show after the switch from the first cloud.
    WorkspaceStereoPointCloudPtr b = addDenseCloud("Dense B", 4, 0, {{"ElapsedTime", "junk"}});

    StereoPointCloudPropertiesDialog dense(document);
    // Before any element the dense dialog's texts are empty and its
    // generation-info fields hidden.
    EXPECT_EQ(text(dense, "Points"), "");
    EXPECT_FALSE(shown(dense, "Preset"));
    dense.setStereoPointCloud(a);
    settle(dense);
    EXPECT_EQ(dense.windowTitle(), "Dense A");
    EXPECT_EQ(text(dense, "Preset"), "Default");
    EXPECT_EQ(text(dense, "PresetType"), "Close Range");
    EXPECT_EQ(text(dense, "RunningTime"), "0d 1h 2m 5s");
    EXPECT_EQ(text(dense, "AppVersion"), "Ovt Corvane 3.100");
    EXPECT_EQ(text(dense, "Date"), "9:5:7 01.02.2024");
    EXPECT_TRUE(shown(dense, "Date"));
    // Known, visible keys only, in their order, both copies of a key; the
    // preset keys are values of the settings, so they are listed too.
    EXPECT_EQ(table(dense), QStringList({"Preset=Default", "WindowSize=9", "Preset=Second", "WindowSize=11"}));
    dense.show();
    InterfaceTest::screenshot(dense, "dense-properties");

    dense.setStereoPointCloud(b);
    settle(dense);
    EXPECT_FALSE(shown(dense, "Preset"));
    // The key exists, but formatRunningTime gives an empty string for "junk", and the field is
    // hidden just as for a missing key.
    EXPECT_FALSE(shown(dense, "RunningTime"));
    EXPECT_TRUE(table(dense).isEmpty());

    // The other dialogs go back to "N/A".
    WorkspaceStereoMeshPtr withPreset = addMesh("Mesh A", 4, {{"Preset", "Default"}});
    WorkspaceStereoMeshPtr without = addMesh("Mesh B", 4);
    StereoMeshPropertiesDialog mesh(document);
    mesh.setStereoMesh(withPreset);
    // Read without settling: the preset has to be in place when setStereoMesh returns, unlike the
    // numbers, which count up.
    EXPECT_EQ(text(mesh, "Preset"), "Default");
    mesh.setStereoMesh(without);
    EXPECT_EQ(text(mesh, "Preset"), "N/A");
    // The mesh dialog keeps the field and writes "N/A" into it, where the dense dialog hides it.
    EXPECT_TRUE(shown(mesh, "Preset"));
    settle(mesh);
}

TEST_F(PropertiesDialogs, CountsAndExtentsOfEachKind)
{
    // The extents of each element are read in a job, off this thread.
    InterfaceTest::ProgressRecorder jobs;
    // Kept so that the last line can put it back. The recorder is local to this test while the
    // document belongs to the fixture and outlives it. All checks in between are EXPECT, so a
    // failed one does not skip the restore.
    VeskCore::ProgressBar* const shown = &document.context().progress();
    document.context().setProgress(&jobs);
    const auto readInAJob = [&jobs](std::size_t runs) {
        const std::vector<std::string> calls = jobs.calls();
        // At least that many starts are required, so additional reads do not fail the test.
        return std::size_t(std::count(calls.begin(), calls.end(), "start:Reading the extents...")) >= runs;
    };
    // The dense cloud counts its densification points, its extents ignore them.
    StereoPointCloudPropertiesDialog dense(document);
    dense.setStereoPointCloud(addDenseCloud("Dense", 1200, 300));
    settle(dense);
    EXPECT_TRUE(readInAJob(1));
    EXPECT_EQ(text(dense, "Points"), count(1500));
    EXPECT_EQ(text(dense, "Cameras"), "3");
    // Point 1199 is (1199, -1199, 599.5) and point 0 is the origin, hence the largest y is 0.
    EXPECT_EQ(tuple(dense, "ExtendsMax"), QStringList({" 1199", "    0", "599.5"}));

    // Meshes: vertices and whole triangles; the volume with the unit.
    StereoMeshPropertiesDialog mesh(document);
    // The volume comes from the element's properties as text and is shown digit for digit; it is
    // not computed from the vertices, which all lie at the origin.
    WorkspaceStereoMeshPtr measured = addMesh("Measured", 4, {{"Volume", "12.500000"}});
    mesh.setStereoMesh(measured);
    settle(mesh);
    EXPECT_EQ(text(mesh, "Points"), "4");
    EXPECT_EQ(text(mesh, "Triangles"), "2");
    EXPECT_EQ(text(mesh, "Volume"), "12.500000");
    // The bounding box of the vertices, the minus shown.
    measured->getStereoMesh()->vertices().col(1) << -0.0766233, 2, 1e6;
    // The vertices were changed directly, so the same mesh is set again to have its extents read
    // anew.
    mesh.setStereoMesh(measured);
    // The other three vertices are still at the origin, which supplies the zeros: the moved one is
    // lowest in x only and highest in y and z.
    EXPECT_EQ(tuple(mesh, "ExtendsMin"), QStringList({"-0.0766233", "    0", "    0"}));
    EXPECT_EQ(tuple(mesh, "ExtendsMax"), QStringList({"    0", "    2", "1e+06"}));
    document.setUnitOfMeasurement("m");
    // Setting the mesh again picks up the new unit, which is appended in cubic form to the
    // unchanged number.
    mesh.setStereoMesh(measured);
    EXPECT_EQ(text(mesh, "Volume"), "12.500000 m\u00b3");
    mesh.setStereoMesh(addMesh("Unmeasured", 4));
    EXPECT_EQ(text(mesh, "Volume"), "N/A");
    settle(mesh);

    StereoTexturedMeshPropertiesDialog textured(document);
    textured.setStereoTexturedMesh(addTexturedMesh("Textured").get());
    settle(textured);
    EXPECT_EQ(text(textured, "Points"), "5");
    EXPECT_EQ(text(textured, "Triangles"), "3");
    EXPECT_EQ(tuple(textured, "ExtendsMax"), QStringList({"    0", "    0", "    0"}));
    EXPECT_GE(textured.width(), 700);
    EXPECT_TRUE(readInAJob(6)) << "the cloud, four times a mesh and the textured mesh";
    document.context().setProgress(shown);
}

TEST_F(PropertiesDialogs, TheMeshTableAlwaysListsShapeFromSilhouette)
{
    StereoMeshPropertiesDialog mesh(document);
    mesh.setStereoMesh(addMesh("Mesh", 3,
                               {{"OctreeDepth", "10"}, {"UsedShapeFromSilhouette", "1"}, {"PointWeight", "2"}}));
    settle(mesh);
    // PointWeight is among the element's properties but is expected to stay out of the table,
    // while UsedShapeFromSilhouette is listed.
    EXPECT_EQ(table(mesh), QStringList({"OctreeDepth=10", "UsedShapeFromSilhouette=1"}));
}

TEST_F(PropertiesDialogs, SettingsExportRoundTripsThroughTheSettingsFile)
{
    const ElementProperties generation = {{"Preset", "Default"},  {"WindowSize", "9"},
                                          {"UseTiles", "0"},      {"VerboseOutput", "1"},
                                          {"UnknownKey", "x"},    {"ElapsedTime", "5"}};
    StereoPointCloudPropertiesDialog dialog(document);

    // Without an element the export is off.
    std::unique_ptr<QMenu> idle(dialog.createSettingsMenu());
    ASSERT_EQ(idle->actions().size(), 1);
    EXPECT_EQ(idle->actions()[0]->text(), "Export to file...");
    EXPECT_FALSE(idle->actions()[0]->isEnabled());

    dialog.setStereoPointCloud(addDenseCloud("Dense", 2, 0, generation));
    settle(dialog);
    // A second menu is made because the enabled state of the first was checked before the dialog
    // had an element.
    std::unique_ptr<QMenu> menu(dialog.createSettingsMenu());
    EXPECT_TRUE(menu->actions()[0]->isEnabled());

    // Cancelled: nothing written.
    menu->actions()[0]->trigger();
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"savefile Select a configuration file"}));

    const QString file = path("exported.xml");
    // Queues the answer for the next file prompt, which then goes on to write the export.
    prompts.files.push_back({file});
    menu->actions()[0]->trigger();
    // ASSERT, since the checks below mean nothing without the file.
    ASSERT_TRUE(QFileInfo::exists(file));
    SettingsQt read(file);
    // The element's values, the defaults for the rest of the category; no
    // hidden key, no key without a default, no other category.
    EXPECT_EQ(read.getString("Stereo", "WindowSize"), "9");
    EXPECT_EQ(read.getString("Stereo", "UseTiles"), "0");
    // NumberOfBins is not among the element's properties, so this value has to come from the
    // defaults.
    EXPECT_EQ(read.getString("Stereo", "NumberOfBins"), "512");
    EXPECT_FALSE(read.contains("Stereo", "VerboseOutput"));
    // The fixture stores Preset as a value without a default. That is enough for the table to list
    // it, but not for the export to write it.
    EXPECT_FALSE(read.contains("Stereo", "Preset"));
    EXPECT_FALSE(read.contains("Stereo", "UnknownKey"));
    EXPECT_TRUE(read.categoryKeys("Surface").isEmpty());
    EXPECT_TRUE(read.categoryKeys("Miravel").isEmpty());

    // Read back into the application's store, the values come back as shown.
    SettingsQt application(false, true);
    // Parsed into a fresh store, separate from the fixture's settings, so values set there cannot
    // be mistaken for imported ones.
    application.parseXml(file, false);
    EXPECT_EQ(application.getInt("Stereo", "WindowSize"), 9);
    EXPECT_FALSE(application.getBool("Stereo", "UseTiles"));
}

TEST_F(PropertiesDialogs, TheLogShowsInAReadOnlyViewOnlyForATextLogFile)
{
    // A folder with a log's extension, to show that the name alone is not enough.
    QDir().mkpath(path("folder.log"));
    const std::string logText = "Durée 12 s\nDone\n";
    // Written in binary so that the file holds exactly these bytes, with the accented letter in
    // UTF-8 and plain newlines on every platform.
    std::ofstream(folder.path("run.log"), std::ios::binary) << logText;
    std::ofstream(folder.path("run.sh"), std::ios::binary) << "#!/bin/sh\n";
    std::ofstream(folder.path("NOTES.TXT"), std::ios::binary) << "notes";

    struct Case {
        std::string path;
        bool viewable;
    };
    // The extension is matched without regard to case, as NOTES.TXT shows. A script, a folder, a
    // missing file and an empty path are all turned down.
    const Case cases[] = {{folder.path("run.log"), true},       {folder.path("NOTES.TXT"), true},
                          {folder.path("run.sh"), false},       {folder.path("folder.log"), false},
                          {folder.path("missing.log"), false},  {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(LogViewDialog::isViewableLog(QString::fromStdString(c.path)), c.viewable) << c.path;

    PointCloudPropertiesDialog dialog(document);
    // No element, then logs that are not text files: the warning, nothing opened.
    dialog.openAssociatedLog();
    WorkspacePointCloudPtr cloud = addSparseCloud(0.1, 6);
    cloud->getProperties() = {{"Log", folder.path("run.sh")}, {"Log", folder.path("folder.log")}};
    dialog.setPointCloud(cloud.get());
    dialog.findChild<QPushButton*>("OpenAssociatedLog")->click();
    // One warning from the call without an element and one from the click. The two unusable paths
    // of the cloud share a single warning.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({notFound, notFound}));
    EXPECT_TRUE(dialog.findChildren<LogViewDialog*>().isEmpty());

    // The first path is gone, the second is the run's log: shown in-app.
    cloud->getProperties() = {{"Log", folder.path("missing.log")}, {"Log", folder.path("run.log")}};
    // The paths are tried in order, and a missing first one neither stops the search nor warns
    // once a later one can be opened.
    dialog.openAssociatedLog();
    EXPECT_TRUE(prompts.take().empty());
    const auto views = dialog.findChildren<LogViewDialog*>();
    // ASSERT, because views[0] is read next.
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->windowTitle(), "run.log");
    EXPECT_TRUE(views[0]->textView()->isReadOnly());
    // The expected text ends in exactly one newline, and the accented letter only matches if the
    // view decodes the file as UTF-8.
    EXPECT_EQ(views[0]->textView()->toPlainText(), QString::fromUtf8(logText.c_str()).trimmed() + "\n");
    settle(dialog);
}

TEST_F(PropertiesDialogs, RemovalsRefillTheDenseDialogAndLeaveTheMeshDialog)
{
    WorkspaceStereoPointCloudPtr held = addDenseCloud("Held", 10, 0);
    WorkspaceStereoPointCloudPtr other = addDenseCloud("Other", 3, 0);
    StereoPointCloudPropertiesDialog dense(document);
    dense.setStereoPointCloud(held);
    dense.show();
    settle(dense);
    EXPECT_EQ(text(dense, "Points"), "10");

    // The held cloud changed; another cloud's removal refills the dialog.
    held->getStereoPointCloud()->positions().conservativeResize(3, 7);
    removeStereoPointCloud(document, other);
    // Checked before settling: running animations show that the removal itself started a new fill,
    // since the earlier counts had already ended.
    EXPECT_FALSE(dense.findChildren<QVariantAnimation*>().isEmpty());
    settle(dense);
    EXPECT_EQ(text(dense, "Points"), "7");
    EXPECT_TRUE(dense.isVisible());
    // Its own removal hides it and lets the cloud go.
    removeStereoPointCloud(document, held);
    EXPECT_FALSE(dense.isVisible());
    // The dialog gives up its reference; the test's own pointer still holds the cloud.
    EXPECT_FALSE(dense.stereoPointCloud());

    WorkspaceStereoMeshPtr mesh = addMesh("Held mesh", 4);
    WorkspaceStereoMeshPtr otherMesh = addMesh("Other mesh", 4);
    StereoMeshPropertiesDialog meshDialog(document);
    meshDialog.setStereoMesh(mesh);
    meshDialog.show();
    settle(meshDialog);
    // Nine vertices now, but nothing tells the dialog. The columns added by conservativeResize are
    // uninitialised, so only their number is meaningful here.
    mesh->getStereoMesh()->vertices().conservativeResize(3, 9);
    removeStereoMesh(document, otherMesh);
    // Unlike the dense dialog, this one does not refill when another element goes: no count is
    // running and the text still says 4, not 9.
    EXPECT_TRUE(meshDialog.findChildren<QVariantAnimation*>().isEmpty());
    EXPECT_EQ(text(meshDialog, "Points"), "4");
    EXPECT_TRUE(meshDialog.isVisible());
    removeStereoMesh(document, mesh);
    EXPECT_FALSE(meshDialog.isVisible());
    EXPECT_EQ(meshDialog.result(), QDialog::Rejected);

    // The sparse and textured dialogs forget only their own element.
    WorkspacePointCloudPtr sparse = addSparseCloud(0.1, 6);
    WorkspacePointCloudPtr sparseOther = addSparseCloud(0.1, 6);
    PointCloudPropertiesDialog sparseDialog(document);
    sparseDialog.setPointCloud(sparse.get());
    sparseDialog.show();
    removePointCloud(document, sparseOther);
    // This dialog is given a raw pointer, so the removal of its own cloud must reset it to null,
    // while the removal of another cloud must leave it alone.
    EXPECT_EQ(sparseDialog.pointCloud(), sparse.get());
    removePointCloud(document, sparse);
    EXPECT_EQ(sparseDialog.pointCloud(), nullptr);
    EXPECT_FALSE(sparseDialog.isVisible());

    WorkspaceStereoTexturedMeshPtr textured = addTexturedMesh("Textured");
    StereoTexturedMeshPropertiesDialog texturedDialog(document);
    texturedDialog.setStereoTexturedMesh(textured.get());
    texturedDialog.show();
    removeStereoTexturedMesh(document, textured);
    EXPECT_FALSE(texturedDialog.isVisible());
    EXPECT_EQ(texturedDialog.stereoTexturedMesh(), nullptr);
    // Neither dialog was settled after its element was set, so counts may still have been running
    // at the removal. They have to come to an end even with the element gone.
    settle(sparseDialog);
    settle(texturedDialog);
}

} // namespace
