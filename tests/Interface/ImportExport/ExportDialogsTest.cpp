// The export dialogs without a screen: which option boxes each format
// enables, the remeshing target and point count boxes, and the checks of
// the cameras-and-points dialog before anything is written.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "Interface/ImportExport/ExportMVSMeshDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/ImportExport/ExportMVSPointDialog.h"
#include "Interface/ImportExport/ExportZuZDialog.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/PixelChecks.h"

namespace {

// Each test gets fresh settings, prompts and document from this fixture, so entries added or
// prompts recorded in one test do not reach the next. Tests add their clouds and meshes before
// building a dialog, then drive its widgets by object name and read the outcome from the widgets,
// the settings or the recorded prompts.
class ExportDialogs_ : public ::testing::Test {
protected:
    // The members below are initialised before this body runs. The application therefore exists in
    // time for the dialogs the tests build, but a member that needs it while being constructed
    // could not rely on this call.
    ExportDialogs_() { InterfaceTest::ensureApplication(); }

    // Only the two counts matter to the tests, so the coordinates are random. The densification
    // points sit in a matrix of their own, which lets a test tell whether a dialog counts both.
    void addCloud(const std::string& name, int points, int densification)
    {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->setName(name);
        cloud->positions() = Eigen::MatrixXd::Random(3, points);
        cloud->densificationPositions() = Eigen::MatrixXd::Random(3, densification);
        addStereoPointCloud(document, WorkspaceStereoPointCloudPtr(new WorkspaceStereoPointCloud(cloud)));
    }
    // The mesh is one triangle whose three vertices are the columns of the identity matrix,
    // without colours or normals. The 3 vertices are what the point dialog later reports as 3
    // points.
    void addMesh(const std::string& name)
    {
        Eigen::MatrixXd v = Eigen::MatrixXd::Identity(3, 3);
        VeskBramor::StereoMesh::IndexVector t(3);
        t << 0, 1, 2;
        VeskCore::Pointer0<VeskBramor::StereoMesh> mesh(
            new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), VeskBramor::StereoMesh::ByteMatrix()));
        mesh->setName(name);
        addStereoMesh(document, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(mesh)));
    }
    template <class T>
    static T* child(QDialog& dialog, const char* name)
    {
        // The expectation records a missing widget by name but does not stop the test, so a null
        // result is still returned and the callers dereference it. Keep the names in step with the
        // dialogs' object names.
        T* w = dialog.findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    // "CNB" for the enabled colour, normal and binary boxes, "-" for each
    // disabled one.
    static std::string enabledBoxes(QDialog& dialog)
    {
        std::string out;
        out += child<QCheckBox>(dialog, "Colors")->isEnabled() ? 'C' : '-';
        out += child<QCheckBox>(dialog, "Normals")->isEnabled() ? 'N' : '-';
        out += child<QCheckBox>(dialog, "Binary")->isEnabled() ? 'B' : '-';
        return out;
    }

    // The order of these members matters: the context takes the addresses of the settings and
    // prompts, and the runner and document take the context. Destruction runs in reverse, so
    // nothing outlives what it was built on.
    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
};

} // namespace

TEST_F(ExportDialogs_, MeshFormatsEnableTheirBoxesAndPdfTurnsTheLocalFrameOn)
{
    addMesh("A");
    addMesh("B");
    // A stored target of 5 does not survive: building the dialog replaces it with 2000000 in the
    // settings, before any widget is touched.
    settings.setValue("Texture", "MaxVertices", 5);
    // With two meshes in the document, 7 matches no position in the list, and the first entry is
    // expected to be selected instead.
    ExportMVSMeshDialog dialog(InterfaceServices(document), 7);
    EXPECT_EQ(settings.getInt("Texture", "MaxVertices"), 2000000);
    EXPECT_EQ(child<QComboBox>(dialog, "Elements")->currentIndex(), 0);
    auto* formats = child<QComboBox>(dialog, "Formats");
    auto* local = child<QCheckBox>(dialog, "Local");
    // The row order is part of the test. Universal 3D follows Pdf 3D, so its false for the local
    // frame shows that leaving Pdf 3D clears the tick again.
    const struct {
        const char* format;
        const char* boxes;
        bool local, comment;
    } cases[] = {{"Stl", "--B", false, false},        {"Obj/Mtl", "CN-", false, false},
                 {"Pdf 3D", "C--", true, true},       {"Universal 3D", "C--", false, false},
                 {"Collada", "CN-", false, false},    {"Ply", "CNB", false, false}};
    for (const auto& c : cases) {
        formats->setCurrentIndex(formats->findText(c.format));
        EXPECT_EQ(enabledBoxes(dialog), c.boxes) << c.format;
        EXPECT_EQ(local->isChecked(), c.local) << c.format;
        EXPECT_EQ(child<QCheckBox>(dialog, "AddComment")->isEnabled(), c.comment) << c.format;
    }
    // The disabled comment shows its whole text, from its start.
    dialog.show();
    auto* comment = child<QLineEdit>(dialog, "Comment");
    EXPECT_FALSE(comment->isEnabled());
    EXPECT_EQ(comment->cursorPosition(), 0);
    EXPECT_GT(comment->contentsRect().width(), comment->fontMetrics().horizontalAdvance(comment->text()) + 8);
    const VeskTest::Picture shot = VeskTest::Picture::madeByTheAction(dialog.grab().toImage());
    EXPECT_TRUE(shot.usable());
    shot.save("export-mesh-comment");
    // The comment travels only with Pdf 3D and "Add Comment" ticked; the
    // remeshing target follows the box.
    formats->setCurrentIndex(formats->findText("Pdf 3D"));
    child<QCheckBox>(dialog, "AddComment")->click();
    EXPECT_TRUE(child<QWidget>(dialog, "Comment")->isEnabled());
    child<QCheckBox>(dialog, "Remesh")->click();
    EXPECT_TRUE(child<QSpinBox>(dialog, "Vertices")->isEnabled());
    child<QSpinBox>(dialog, "Vertices")->setValue(50000);
    const MeshExportRequest r = dialog.request("/tmp/x.pdf");
    EXPECT_EQ(r.comment, "Created with Ovt Corvane");
    EXPECT_TRUE(r.remesh && r.local && r.colors && !r.normals);
    EXPECT_EQ(r.remeshTarget, 50000);
    EXPECT_EQ(r.mesh, getStereoMeshes(document, true).front()->getStereoMesh());
}

TEST_F(ExportDialogs_, CloudCountsIncludeDensificationAndMeshesFollowTheClouds)
{
    addCloud("Dense", 1000, 500);
    addCloud("Few", 4, 0);
    addMesh("Mesh");
    ExportMVSPointDialog dialog(InterfaceServices(document), 1);
    auto* elements = child<QComboBox>(dialog, "Elements");
    auto* count = child<QSpinBox>(dialog, "MaxPoints");
    EXPECT_EQ(elements->count(), 3);
    // Clouds come first in the order they were added and the mesh last, so index 1 is "Few", index
    // 0 "Dense" and index 2 the mesh.
    EXPECT_EQ(elements->currentIndex(), 1);
    EXPECT_EQ(count->minimum(), 10);
    EXPECT_EQ(count->maximum(), 10); // fewer than 10 points keep the minimum
    elements->setCurrentIndex(0);
    // 1000 positions plus 500 densification points give 1500. The value moves up from 10 along
    // with the maximum, although the box stays disabled until decimation is ticked.
    EXPECT_EQ(count->maximum(), 1500);
    EXPECT_EQ(count->value(), 1500);
    EXPECT_FALSE(count->isEnabled());
    child<QCheckBox>(dialog, "Decimate")->click();
    EXPECT_TRUE(count->isEnabled());
    elements->setCurrentIndex(2);
    // This must be an assertion that ends the test, because the next line dereferences the cloud
    // made from the mesh.
    ASSERT_TRUE(dialog.selectedPointCloud());
    EXPECT_EQ(dialog.selectedPointCloud()->getNumPoints(), 3u);

    auto* formats = child<QComboBox>(dialog, "Formats");
    const std::pair<const char*, const char*> cases[] = {{"Pts", "C--"}, {"Ptx", "C--"}, {"Xyz", "---"},
                                                         {"Txt", "CN-"}, {"Las", "C--"}, {"E57", "C--"},
                                                         {"Ply", "CNB"}};
    for (const auto& [format, boxes] : cases) {
        formats->setCurrentIndex(formats->findText(format));
        EXPECT_EQ(enabledBoxes(dialog), boxes) << format;
    }
}

TEST_F(ExportDialogs_, CamerasAndPointsRefusesAnEmptyChoiceAndAMissingFolder)
{
    const std::string stored = settings.getString("Directories", "Exports");
    ExportZuZDialog dialog{InterfaceServices(document)};
    auto* sparse = child<QCheckBox>(dialog, "SparseCloud");
    auto* visibility = child<QCheckBox>(dialog, "Visibility");
    // A click toggles, so this one and the sparse cloud's below clear boxes that start ticked; the
    // first warning depends on nothing being left selected.
    child<QCheckBox>(dialog, "InternalsAndExternals")->click();
    EXPECT_FALSE(child<QComboBox>(dialog, "Axis0")->isEnabled());
    sparse->click();
    EXPECT_FALSE(visibility->isEnabled());
    // The box keeps its tick while disabled, so the options cannot be taken from the tick alone:
    // they report visibility as off.
    EXPECT_TRUE(visibility->isChecked());
    EXPECT_FALSE(dialog.options().visibility);
    auto* exportButton = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    exportButton->click();
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning Please select at least one entry to export"});

    // One ticked entry is enough to pass the first check, so the second click on OK reaches the
    // folder choice.
    child<QCheckBox>(dialog, "Bundler")->click();
    exportButton->click(); // the folder choice is cancelled
    EXPECT_EQ(prompts.take(), (std::vector<std::string>{"folder Select a directory where to export SfM output",
                                                         "warning Please select a valid export folder"}));
    // Rejected is also the result of a dialog that has not finished, so this shows only that the
    // export was not accepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(settings.getString("Directories", "Exports"), stored);
}
