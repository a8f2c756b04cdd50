// The mesh and dense-cloud filter dialogs without a 3-D view: the frame's
// one undo step per run (undo gives the old mesh object back), no step for
// a filter that changes nothing or throws, one run at a time; the filters'
// known answers; the cloud filters' controls and runs.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <future>
#include <map>
#include <set>
#include <new>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QFrame>
#include <QVBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "Interface/Options/FilterMeshBilateralDialog.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Options/FilterMeshDecimatorDialog.h"
#include "Interface/Options/FilterMeshDensifierDialog.h"
#include "Interface/Options/FilterMeshFillHolesFastDialog.h"
#include "Interface/Options/FilterMeshFillHolesWaterTightDialog.h"
#include "Interface/Options/FilterMeshLaplacianDialog.h"
#include "Interface/Options/FilterMeshPhotoconsistencyDialog.h"
#include "Interface/Options/FilterMeshRemeshDialog.h"
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"
#include "Interface/Options/FilterPointCloudDensifierDialog.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskBramor/CloudTestSupport.h"
#include "VeskCore/Random.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/UndoStack.h"
#include "Workspace/UserPrompts.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "photoconsistency/BumpySphereScene.h"
#include "support/MeshShapes.h"
#include "support/TempFolder.h"

namespace {

using MeshPtr = VeskCore::Pointer0<VeskBramor::StereoMesh>;
using CloudPtr = VeskCore::Pointer0<VeskBramor::StereoPointCloud>;

// A base class of the fixture, because bases are built before members: the application then exists
// before the settings, the document and the services are made. A call in the fixture's constructor
// body would come after them.
struct FilterDialogsApplication {
    FilterDialogsApplication() { InterfaceTest::ensureApplication(); }
};

class FilterDialogs : public ::testing::Test, FilterDialogsApplication {
protected:
    FilterDialogs()
    {
        // Counts the autosaves where the program would write one. The services and the counter are
        // both members, so the captured this stays valid for as long as the callback does.
        services.setAutosave([this](bool) { ++autosaves; });
    }

    // Static and given its project, so that a test can fill a document of its own as well as the
    // fixture's. The element is returned to let the test follow which mesh object it holds before
    // and after a run.
    static WorkspaceStereoMeshPtr addMesh(WorkspaceDocument& project, const Eigen::Matrix3Xd& vertices,
                                          const VeskBramor::StereoMesh::IndexVector& triangles, const std::string& name)
    {
        VeskBramor::StereoMesh::ByteMatrix colours(3, vertices.cols());
        // The red value changes from vertex to vertex, so lost or reordered colours show in a
        // comparison. The remainder keeps it within a byte: vertex 250 gets 250 and vertex 251
        // starts again at 0.
        for (Eigen::Index i = 0; i < vertices.cols(); ++i)
            colours.col(i) << std::uint8_t(i % 251), std::uint8_t(40), std::uint8_t(200);
        MeshPtr engine(new VeskBramor::StereoMesh(vertices, triangles, Eigen::MatrixXf(), colours));
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
        element->setName(name);
        addStereoMesh(project, element);
        return element;
    }

    // An icosphere of unit radius with each vertex moved along its own direction, so only the
    // radius is disturbed. A noise of 0.02 puts the radii between 0.98 and 1.02, and 0 leaves the
    // sphere as it is. Level n has 10 * 4^n + 2 vertices: 162 at level 2, 642 at level 3.
    static WorkspaceStereoMeshPtr addSphere(WorkspaceDocument& project, int levels, double noise = 0.0)
    {
        const VeskTest::Shape shape = VeskTest::icosphere(levels);
        Eigen::Matrix3Xd v = shape.vertices.cast<double>();
        // The fixed seed gives the same noise in each run, so the thresholds in the tests meet the
        // same mesh every time.
        VeskCore::Random random(7);
        for (Eigen::Index i = 0; i < v.cols(); ++i)
            v.col(i) *= 1.0 + noise * (random.nextUnit() * 2.0 - 1.0);
        VeskBramor::StereoMesh::IndexVector t(shape.triangles.size());
        for (Eigen::Index i = 0; i < t.size(); ++i)
            t(i) = shape.triangles.data()[i];
        return addMesh(project, v, t, "Sphere");
    }

    // A flat grid of w x h vertices.
    WorkspaceStereoMeshPtr addGrid(int w, int h)
    {
        Eigen::Matrix3Xd v(3, w * h);
        // Row by row, vertex (x, y) has the index y * w + x. The heights stay between 0 and 0.04:
        // at x = 1, y = 0 the remainder of 7 by 5 is 2, which gives 0.02.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.col(y * w + x) << x, y, 0.01 * ((x * 7 + y * 3) % 5);
        std::vector<std::uint32_t> t;
        // Each cell between four vertices becomes two triangles that share the diagonal from a to
        // d. A grid of 8 x 10 has 7 * 9 = 63 cells and so 126 triangles; a single row or column
        // has none.
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x) {
                const std::uint32_t a = std::uint32_t(y * w + x), b = a + 1, c = a + std::uint32_t(w), d = c + 1;
                t.insert(t.end(), {a, b, d, a, d, c});
            }
        return addMesh(document, v, Eigen::Map<VeskBramor::StereoMesh::IndexVector>(t.data(), Eigen::Index(t.size())), "Grid");
    }

    WorkspaceStereoPointCloudPtr addCloud(const Eigen::Matrix3Xd& points, bool withVisibility)
    {
        CloudPtr engine(new VeskBramor::StereoPointCloud);
        engine->positions() = points;
        engine->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, points.cols(), 128);
        engine->normals() = VeskBramor::StereoPointCloud::Matrix3Xf::Zero(3, points.cols());
        if (withVisibility) {
            // Six cameras, one on each half axis and all looking at the centre, so that every side
            // of a sphere around the origin is faced. The factor 2 below puts them 8 units away.
            for (const Eigen::Vector3d& eye : {Eigen::Vector3d(0, 0, 4), Eigen::Vector3d(0, 0, -4), Eigen::Vector3d(4, 0, 0),
                                               Eigen::Vector3d(-4, 0, 0), Eigen::Vector3d(0, 4, 0), Eigen::Vector3d(0, -4, 0)})
                engine->cameras().push_back(CloudTest::lookAt(2.0 * eye, Eigen::Vector3d::Zero(), 300));
            // Comes after the points and the cameras are in place, since the visibility relates
            // the two.
            engine->computeVisibility(false);
        }
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(engine));
        element->setName("Cloud");
        addStereoPointCloud(document, element);
        return element;
    }

    // The spread of the distances from the centre over their mean (the
    // smoothing shrinks the sphere a little).
    static double radiusDeviation(const VeskBramor::StereoMesh& mesh)
    {
        // Dividing by the mean takes the size out: a sphere shrunk evenly keeps its value. Radii
        // of 0.9 and 1.1 in equal parts have the mean 1 and give 0.1.
        const Eigen::ArrayXd r = mesh.vertices().colwise().norm().transpose().array();
        return std::sqrt((r - r.mean()).square().mean()) / r.mean();
    }

    // Steps done (undone ones not counted).
    int steps() const { return document.undoStack()->index(); }

    SettingsQt settings{false, true};
    RecordingPrompts prompts;
    // Built without a progress display and without a view, so these tests run with both pointers
    // null.
    ApplicationContext context{&settings, nullptr, &prompts, nullptr};
    RecordingDialogRunner dialogs{context, prompts.lines};
    WorkspaceDocument document{context};
    InterfaceServices services{document};
    int autosaves = 0;
};

// A filter of the frame's own, to drive its failures and its wait.
class ProbeFilterDialog : public FilterMeshBaseDialog {
public:
    ProbeFilterDialog(const InterfaceServices& services, std::function<bool(VeskBramor::StereoMesh&)> filter)
        : FilterMeshBaseDialog(services, -1), mFilter(std::move(filter))
    {
        // The title also opens the failure message that the tests look for, "Probe failed".
        setWindowTitle("Probe");
        mContentLayout->addLayout(mMeshRow);
        mContentLayout->addWidget(mButtonBox);
        mContentFrame->setLayout(mContentLayout);
    }
    // Atomic because the filter runs on a worker while the test reads the count on the main
    // thread.
    std::atomic<int> runs{0};

protected:
    bool applyFilter(MeshPtr mesh, VeskCore::ProgressBar*) override
    {
        // Counted before the filter is called, so a run that throws is counted too.
        ++runs;
        return mFilter(*mesh);
    }

private:
    std::function<bool(VeskBramor::StereoMesh&)> mFilter;
};

} // namespace

// Every mesh filter that changes the mesh: one run is one undo step named
// by the title; undo gives back the previous mesh object itself, redo the
// filtered copy; the project is marked changed and autosaved, and saves and
// loads with the filtered mesh.
TEST_F(FilterDialogs, EveryMeshFilterIsOneUndoableStepThatSurvivesSaveAndLoad)
{
    // One dialog and how to make it do some work: make opens it on the project's first mesh, and
    // set, which may be null, changes its controls before the run.
    struct Case {
        const char* title;
        std::function<FilterMeshBaseDialog*(const InterfaceServices&)> make;
        std::function<void(FilterMeshBaseDialog&)> set;
    };
    // The sphere has 642 vertices. The targets 300 and 1200 lie below and above that count, on the
    // side where decimation and densification have something to do; the other three filters run
    // with the values they open with.
    const std::vector<Case> cases = {
        {"Laplacian Mesh Filtering", [](const InterfaceServices& s) { return new FilterMeshLaplacianDialog(s, 0); },
         nullptr},
        {"Bilateral Mesh Filtering", [](const InterfaceServices& s) { return new FilterMeshBilateralDialog(s, 0); },
         nullptr},
        {"Mesh Retopology", [](const InterfaceServices& s) { return new FilterMeshRemeshDialog(s, 0); }, nullptr},
        {"Mesh Decimation", [](const InterfaceServices& s) { return new FilterMeshDecimatorDialog(s, 0); },
         [](FilterMeshBaseDialog& d) { static_cast<FilterMeshDecimatorDialog&>(d).targetSpin()->setValue(300); }},
        {"Mesh Densification", [](const InterfaceServices& s) { return new FilterMeshDensifierDialog(s, 0); },
         [](FilterMeshBaseDialog& d) { static_cast<FilterMeshDensifierDialog&>(d).targetSpin()->setValue(1200); }},
    };
    VeskTest::TempFolder folder("filter_dialogs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case has its own document and autosave counter, so the step counts and the changed
        // flag owe nothing to the case before.
        WorkspaceDocument project(context);
        InterfaceServices projectServices(project);
        int saves = 0;
        projectServices.setAutosave([&saves](bool) { ++saves; });
        const WorkspaceStereoMeshPtr element = addSphere(project, 3, 0.02);
        const MeshPtr before = element->getStereoMesh();
        // Taken after the mesh was added. The step made by the run then has exactly this index,
        // whatever adding the mesh put on the stack.
        const int count = project.undoStack()->count();
        // Cleared after the setup, so that a set flag at the end can come only from the run.
        project.setChanged(false);

        std::unique_ptr<FilterMeshBaseDialog> dialog(c.make(projectServices));
        EXPECT_EQ(dialog->windowTitle(), c.title);
        EXPECT_EQ(dialog->objectName(), "Interface/FilterMeshBaseDialog");
        // Finds a full stop between a small and a capital letter with no space, as in "done.Then",
        // the mark of two sentences joined without a gap.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(QRegularExpression("[a-z][.][A-Z]")))
                << "a sentence run on: " << label->text().toStdString();
        // An empty std::function throws when it is called, so the cases without a setting are
        // skipped here.
        if (c.set)
            c.set(*dialog);
        // click() returns only when the run is over, so the results can be checked on the next
        // lines without waiting.
        dialog->applyButton()->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << "the dialog closes after the run";
        ASSERT_EQ(dialog->lastSummary().termination, VeskCore::RunSummary::Termination::Success)
            << dialog->lastSummary().message;
        ASSERT_EQ(project.undoStack()->count(), count + 1);
        EXPECT_EQ(project.undoStack()->command(count)->text(), c.title);
        const MeshPtr filtered = element->getStereoMesh();
        // Pointers are compared, not contents: the element holds the very object the dialog made,
        // and the old mesh is still a separate one that undo can put back.
        EXPECT_EQ(filtered.get(), dialog->filteredMesh().get());
        EXPECT_NE(filtered.get(), before.get());
        EXPECT_TRUE(project.isChanged());
        EXPECT_EQ(saves, 1);

        project.undoStack()->undo();
        EXPECT_EQ(element->getStereoMesh().get(), before.get()) << "undo gives the mesh object itself back";
        project.undoStack()->redo();
        EXPECT_EQ(element->getStereoMesh().get(), filtered.get());

        // Three titles begin with "Mesh", so those cases write the same file one after the other.
        // Each file is read back before the next case saves, so no case sees another's mesh.
        const QString path = QString::fromStdString(folder.path(std::string(c.title).substr(0, 4) + ".cvn"));
        ASSERT_TRUE(project.save(path, true, false));
        WorkspaceDocument loaded(context);
        ASSERT_TRUE(loaded.load(path, false));
        ASSERT_EQ(getNumberOfStereoMeshes(loaded, true), 1);
        const MeshPtr back = getStereoMeshes(loaded, true).first()->getStereoMesh();
        // Asserted first, because Eigen can subtract only matrices of equal size.
        ASSERT_EQ(back->vertices().cols(), filtered->vertices().cols());
        EXPECT_LT((back->vertices() - filtered->vertices()).cwiseAbs().maxCoeff(), 1e-9);
        EXPECT_EQ(back->triangles(), filtered->triangles());
    }
}

// The frame's failures: a filter that changes nothing and one that throws
// (memory exhausted) leave the project, its undo stack and its changed
// flag alone and write no autosave; the throw is reported and the program
// runs on.
TEST_F(FilterDialogs, AFilterThatChangesNothingOrThrowsLeavesTheProjectAlone)
{
    const WorkspaceStereoMeshPtr element = addSphere(document, 2);
    const MeshPtr before = element->getStereoMesh();
    // Adding the sphere belongs to the setup; with the flag cleared, a change made by one of the
    // runs would show.
    document.setChanged(false);
    struct Case {
        const char* what;
        std::function<bool(VeskBramor::StereoMesh&)> filter;
        bool reported;
    };
    // The first filter does alter the mesh it is given and still returns false, so the return
    // value decides whether there is a step. The two that throw state their return type, because
    // without it the lambda would return void and not fit the signature.
    const std::vector<Case> cases = {
        {"nothing to change", [](VeskBramor::StereoMesh& m) { m.vertices() *= 2.0; return false; }, false},
        {"out of memory", [](VeskBramor::StereoMesh&) -> bool { throw std::bad_alloc(); }, true},
        {"engine error", [](VeskBramor::StereoMesh&) -> bool { throw std::runtime_error("broken mesh"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeFilterDialog dialog(services, c.filter);
        dialog.applyButton()->click();
        EXPECT_EQ(dialog.runs, 1);
        EXPECT_EQ(steps(), 0);
        EXPECT_FALSE(document.isChanged());
        EXPECT_EQ(autosaves, 0);
        EXPECT_EQ(element->getStereoMesh().get(), before.get());
        // Holds for the filter that returned false as well: having changed nothing, it does not
        // count as a success, though it is not reported either.
        EXPECT_FALSE(dialog.lastSummary().succeeded());
        // Taken in each round, so the lines of one case cannot count for the next.
        const std::vector<std::string> lines = prompts.take();
        EXPECT_EQ(!lines.empty(), c.reported);
        if (c.reported)
            EXPECT_NE(lines.front().find("Probe failed"), std::string::npos) << lines.front();
    }
    // The first filter doubled its mesh. The unit radius is still here, so it worked on a copy.
    EXPECT_NEAR(before->vertices().col(0).norm(), 1.0, 1e-6) << "the project's mesh is never the one filtered";
}

// Apply while a run waits starts nothing: the worker is held until a timer
// inside the wait has pressed Apply again.
TEST_F(FilterDialogs, ASecondApplyDuringARunStartsNothing)
{
    addSphere(document, 2);
    std::promise<void> release;
    // Shared because the lambda is stored in a std::function, which has to be copyable; a plain
    // future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    ProbeFilterDialog dialog(services, [released](VeskBramor::StereoMesh& m) {
        released.wait();
        m.vertices() *= 1.5;
        return true;
    });
    bool runningDuringWait = false;
    // The zero timer fires once events are handled again, which happens inside the click below
    // while the run waits for its worker. The worker cannot end before release is set, so
    // everything in this block takes place during the run.
    QTimer::singleShot(0, &dialog, [&] {
        runningDuringWait = dialog.isRunning();
        EXPECT_FALSE(dialog.applyButton()->isEnabled());
        // The slot is called directly, because the button is disabled and would swallow a click.
        // This way the guard within the slot is tested too.
        QMetaObject::invokeMethod(&dialog, "onAcceptButton", Qt::DirectConnection);
        // Has to come last: from here on the worker may finish. If it were left out, the worker
        // would wait for ever and the click would not return.
        release.set_value();
    });
    dialog.applyButton()->click();
    // Proves that the timer fired during the run; without it, a single run and a single step would
    // say nothing about the second Apply.
    EXPECT_TRUE(runningDuringWait);
    EXPECT_EQ(dialog.runs, 1);
    EXPECT_EQ(steps(), 1);
}

// Decimator on 80 vertices: the target's range shrinks to 80..80 and Apply
// changes nothing; one below the count gives one "Mesh Decimation" step.
// Densifier: the minimum follows the mesh, a target not above it changes
// nothing.
TEST_F(FilterDialogs, DecimatorAndDensifierFollowTheMeshesVertexCount)
{
    const WorkspaceStereoMeshPtr grid = addGrid(8, 10);
    {
        FilterMeshDecimatorDialog dialog(services, 0);
        EXPECT_EQ(dialog.targetSpin()->minimum(), 80);
        EXPECT_EQ(dialog.targetSpin()->maximum(), 80);
        EXPECT_EQ(dialog.targetSpin()->value(), 80);
        dialog.applyButton()->click();
        EXPECT_EQ(steps(), 0);
        // The dialog closes as accepted even though no step was made.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        FilterMeshDecimatorDialog dialog(services, 0);
        // The range has shrunk to 80..80, and a spin box moves a value outside its range to the
        // nearest bound, so 79 would become 80 unless the minimum is lowered first.
        dialog.targetSpin()->setMinimum(1);
        dialog.targetSpin()->setValue(79);
        dialog.applyButton()->click();
        ASSERT_EQ(steps(), 1);
        EXPECT_EQ(document.undoStack()->command(0)->text(), "Mesh Decimation");
        EXPECT_LT(grid->getStereoMesh()->getNumVertices(), 80u);
    }
    const WorkspaceStereoMeshPtr sphere = addSphere(document, 3); // 642 vertices
    FilterMeshDensifierDialog dialog(services, 0);
    // Read again after the decimation, as the grid now has fewer than its 80 vertices.
    const int gridCount = int(grid->getStereoMesh()->getNumVertices());
    EXPECT_EQ(dialog.targetSpin()->minimum(), gridCount);
    EXPECT_EQ(dialog.targetSpin()->value(), 100000) << "a value above the count stays";
    // The value starts at the lower bound, so each change of mesh shows what the new bound does to
    // it: going to the sphere lifts it to 642, and going back lowers the bound but leaves the
    // value alone.
    dialog.targetSpin()->setValue(gridCount);
    dialog.meshList()->setCurrentIndex(1);
    EXPECT_EQ(dialog.targetSpin()->minimum(), 642);
    EXPECT_EQ(dialog.targetSpin()->value(), 642);
    dialog.meshList()->setCurrentIndex(0);
    EXPECT_EQ(dialog.targetSpin()->minimum(), gridCount);
    EXPECT_EQ(dialog.targetSpin()->value(), 642) << "the value stays above the new minimum";
    // On the sphere again, where 642 is the vertex count itself. The one step still counted is the
    // decimation's.
    dialog.meshList()->setCurrentIndex(1);
    dialog.applyButton()->click();
    EXPECT_EQ(steps(), 1) << "a target equal to the count changes nothing";
}

// Laplacian smoothing of a noisy sphere brings it nearer the sphere; the
// colours stay and no visibility appears.
TEST_F(FilterDialogs, LaplacianSmoothsANoisySphereAndKeepsItsColours)
{
    const WorkspaceStereoMeshPtr element = addSphere(document, 3, 0.05);
    const MeshPtr before = element->getStereoMesh();
    FilterMeshLaplacianDialog dialog(services, -1);
    EXPECT_EQ(dialog.iterationsSpin()->value(), 5);
    EXPECT_EQ(dialog.iterationsSpin()->minimum(), 1);
    EXPECT_EQ(dialog.iterationsSpin()->maximum(), 20);
    dialog.iterationsSpin()->setValue(3);
    dialog.applyButton()->click();
    ASSERT_EQ(steps(), 1);
    const MeshPtr after = element->getStereoMesh();
    // The smoothed sphere may keep at most six tenths of its unevenness. The measure is relative
    // to the mean radius, so mere shrinking would not pass.
    EXPECT_LT(radiusDeviation(*after), 0.6 * radiusDeviation(*before));
    // Smoothing moves the vertices but neither adds, drops nor reorders them, so the colours can
    // be compared one to one.
    EXPECT_EQ(after->colors(), before->colors());
    EXPECT_EQ(after->hasVisibility(), before->hasVisibility());
    EXPECT_EQ(after->normals().cols(), after->vertices().cols()) << "new normals";
}

// Watertight filling on a mesh loaded from a file (no visibility): the
// warning, no step; the dialog closes on any change of the project.
TEST_F(FilterDialogs, WatertightOnAMeshWithoutVisibilityWarnsAndAddsNoStep)
{
    addSphere(document, 2);
    document.setChanged(false);
    FilterMeshFillHolesWaterTightDialog dialog(services, 0);
    EXPECT_EQ(dialog.applyButton()->text(), "Fill All");
    dialog.applyButton()->click();
    EXPECT_EQ(steps(), 0);
    // The flag was cleared after the sphere was added, so this shows that the refused run left the
    // project unmarked.
    EXPECT_FALSE(document.isChanged());
    EXPECT_EQ(autosaves, 0);
    const std::vector<std::string> lines = prompts.take();
    // Exactly one line: the refusal is told once, and no general failure message follows it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("visibility information is missing. Cannot compute a watertight filling"),
              std::string::npos)
        << lines[0];
}

// Cloud decimation by each method: to an exact count, by spacing (no two
// kept points closer than it), by octree size; the octree size typed is
// rounded to a power of two.
TEST_F(FilterDialogs, CloudDecimationByCountSpacingAndOctree)
{
    const WorkspaceStereoPointCloudPtr element = addCloud(CloudTest::spherePoints(5000), false);
    {
        FilterPointCloudDecimatorDialog dialog(services, true, {});
        EXPECT_EQ(dialog.targetPointsSpin()->maximum(), 5000);
        EXPECT_EQ(dialog.targetPointsSpin()->value(), 5000);
        // The dialog is not shown yet, so isVisible() would be false for all its controls.
        // isVisibleTo() tells whether a control would appear with the dialog.
        EXPECT_TRUE(dialog.targetPointsSpin()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.targetDistanceSpin()->isVisibleTo(&dialog));
        dialog.modeCombo()->setCurrentIndex(3);
        EXPECT_TRUE(dialog.octreeSizeSpin()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.targetPointsSpin()->isVisibleTo(&dialog));
        dialog.show();
        // The nearer power wins: 700 is 188 away from 512 and 324 from 1024, while 800 is nearer
        // to 1024. In the same way 100 goes up to 128 and 90 down to 64.
        for (const auto& [typed, rounded] : std::vector<std::pair<const char*, int>>{
                 {"600", 512}, {"700", 512}, {"800", 1024}, {"100", 128}, {"90", 64}}) {
            // Typed, then the edit ends (as when the focus leaves; Return
            // would apply the filter).
            dialog.octreeSizeSpin()->selectAll();
            QTest::keyClicks(dialog.octreeSizeSpin(), typed);
            QMetaObject::invokeMethod(dialog.octreeSizeSpin(), "editingFinished");
            EXPECT_EQ(dialog.octreeSizeSpin()->value(), rounded) << typed;
        }
        dialog.modeCombo()->setCurrentIndex(0);
        dialog.targetPointsSpin()->setValue(1234);
        dialog.applyButton()->click();
        ASSERT_EQ(steps(), 1);
        EXPECT_EQ(document.undoStack()->command(0)->text(), "Point Cloud Decimation");
        const CloudPtr cloud = element->getStereoPointCloud();
        // Both kinds of points make up the cloud, so the target is met by their sum.
        EXPECT_EQ(cloud->getNumPoints() + cloud->getNumDensificationPoints(), 1234u);
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << "the project's change closes the dialog";
        EXPECT_EQ(autosaves, 1);
    }
    // Brings back the 5000 points for the second method and the step count to 0, so the next run
    // is again step 1.
    document.undoStack()->undo();
    {
        // This dialog is handed the cloud to work on, where the one before was opened with an
        // empty pointer.
        FilterPointCloudDecimatorDialog dialog(services, true, element->getStereoPointCloud());
        const double spacing = 0.1;
        dialog.modeCombo()->setCurrentIndex(2);
        dialog.targetDistanceSpin()->setValue(spacing);
        dialog.applyButton()->click();
        ASSERT_EQ(steps(), 1);
        // One point per cell of about the spacing: every point of the cloud
        // keeps a neighbour within a cell's diagonal, and no point is kept
        // twice.
        const Eigen::Matrix3Xd& kept = element->getStereoPointCloud()->positions();
        // Wide bounds against the two ways to go wrong: almost nothing kept, or at least half of
        // the points still there.
        ASSERT_GT(kept.cols(), 50);
        ASSERT_LT(kept.cols(), 2500);
        // Made again with the same count, which is relied on to give the same points as the cloud
        // had at the start.
        const Eigen::Matrix3Xd all = CloudTest::spherePoints(5000);
        double farthest = 0.0;
        // For each original point the distance to its nearest kept point is found, and the largest
        // of these remains: the worst gap the decimation left.
        for (Eigen::Index i = 0; i < all.cols(); ++i)
            farthest = std::max(farthest, (kept.colwise() - all.col(i)).colwise().norm().minCoeff());
        // The diagonal of a cell with the side 0.1 is about 0.173; five per cent more allows
        // 0.182, as the cells have only about the chosen spacing.
        EXPECT_LE(farthest, std::sqrt(3.0) * spacing * 1.05);
        double closest = 1e300;
        // Compares each pair once, at most some 3.1 million pairs below the limit of 2500 points.
        // Points of neighbouring cells can lie close to the wall between them, so only a distance
        // of 0 is ruled out.
        for (Eigen::Index i = 0; i < kept.cols(); ++i)
            for (Eigen::Index j = i + 1; j < kept.cols(); ++j)
                closest = std::min(closest, (kept.col(i) - kept.col(j)).norm());
        EXPECT_GT(closest, 0.0) << "no point kept twice";
    }
}

// Densification lists only clouds with visibility; a target not above the
// count adds nothing and keeps the dialog open; the element's
// UseShapeFromSilhouette reaches the run as the flag.
TEST_F(FilterDialogs, CloudDensificationTargetAndShapeFromSilhouette)
{
    class Densifier : public FilterPointCloudDensifierDialog {
    public:
        using FilterPointCloudDensifierDialog::FilterPointCloudDensifierDialog;
        // Stays at -1 if the filter is never reached, which tells that case apart from a flag that
        // was read as 0.
        int seen = -1;

    protected:
        bool applyFilter(CloudPtr cloud, VeskCore::ProgressBar* progress) override
        {
            // Noted inside the run itself and then passed on to the real filter, so both the flag
            // and the resulting step can be checked.
            seen = useShapeFromSilhouette() ? 1 : 0;
            return FilterPointCloudDensifierDialog::applyFilter(cloud, progress);
        }
    };
    // The cloud without visibility comes first and has another count. The target of 2000 below
    // therefore shows which cloud the dialog picked, besides the length of the list.
    addCloud(CloudTest::spherePoints(300), false);
    const WorkspaceStereoPointCloudPtr seen = addCloud(CloudTest::spherePoints(2000), true);
    ASSERT_TRUE(seen->getStereoPointCloud()->hasVisibility());
    {
        Densifier dialog(services, true, {});
        ASSERT_EQ(dialog.cloudList()->count(), 1) << "only the cloud with visibility";
        EXPECT_EQ(dialog.densifyTargetSpin()->value(), 2000);
        dialog.show();
        dialog.applyButton()->click();
        EXPECT_EQ(steps(), 0);
        EXPECT_TRUE(dialog.isVisible()) << "nothing changed: the dialog stays open";
    }
    // Only "1" and "true" of these switch the flag on; "yes" and an empty text count as off.
    for (const auto& [property, flag] :
         std::vector<std::pair<const char*, int>>{{"1", 1}, {"true", 1}, {"yes", 0}, {"", 0}}) {
        SCOPED_TRACE(property);
        // Set before the dialog is made, so the value is in place however early the dialog reads
        // it.
        seen->setProperty("UseShapeFromSilhouette", property);
        Densifier dialog(services, false, seen->getStereoPointCloud());
        // 600 above the count of 2000, so each round has points to add and makes its step.
        dialog.densifyTargetSpin()->setValue(2600);
        const int before = steps();
        dialog.applyButton()->click();
        EXPECT_EQ(dialog.seen, flag);
        EXPECT_EQ(steps(), before + 1);
        // Returns the cloud to 2000 points, so each property is tried on the same start and 2600
        // stays above the count.
        document.undoStack()->undo();
    }
}

// The photoconsistency dialog's controls load the "Surface" keys clamped to
// their ranges; a clamped value is written back only where the control's
// value changed.
TEST_F(FilterDialogs, PhotoconsistencyControlsClampTheStoredValues)
{
    addSphere(document, 1);
    // Reads the stored text itself, without clamping, so what the controls show can be set against
    // what the settings keep.
    const auto text = [this](const char* key) { return settings.getString("Surface", key); };
    {
        // The test has stored nothing under "Surface" so far, so the controls show their defaults
        // here.
        FilterMeshPhotoconsistencyDialog dialog(services, -1);
        EXPECT_EQ(dialog.maxVerticesSpin()->value(), 5000000);
        EXPECT_EQ(dialog.maxVerticesSpin()->minimum(), 100000) << "the key's range";
        EXPECT_EQ(dialog.maxVerticesSpin()->maximum(), 30000000);
        EXPECT_EQ(dialog.resolutionSlider()->value(), 50);
        EXPECT_EQ(dialog.resolutionLabel()->text(), "50 %");
        EXPECT_EQ(dialog.neighboursCombo()->currentText(), "4");
        EXPECT_EQ(dialog.maxIterationsSpin()->value(), 40);
        EXPECT_EQ(dialog.reprojectionAreaSpin()->value(), 20.0);
        EXPECT_EQ(dialog.subdivisionsSpin()->value(), 1);
        EXPECT_FALSE(dialog.symmetricPairsCheck()->isChecked());
    }
    // shown reads one control of the opened dialog. shownText is what it has to say, and
    // storedAfter what the settings hold once the dialog has loaded.
    struct Case {
        const char* key;
        const char* stored;
        std::function<QString(FilterMeshPhotoconsistencyDialog&)> shown;
        const char* shownText;
        const char* storedAfter;
    };
    // The entry "12" moves the control to 10, and 10 is stored. "0" is clamped to 1 and the
    // settings keep "0", which fits a control that stands at its lowest value already. The same
    // shows with 0.5 per cent: the slider stays at 1, no change is signalled, and the label
    // remains empty.
    const std::vector<Case> cases = {
        {"PCNumberOfNeighbors", "12", [](auto& d) { return d.neighboursCombo()->currentText(); }, "10", "10"},
        {"PCNumberOfNeighbors", "0", [](auto& d) { return d.neighboursCombo()->currentText(); }, "1", "0"},
        {"PCMaxResolutionPercent", "0.5", [](auto& d) { return QString::number(d.resolutionSlider()->value()); },
         "1", "0.5"},
        {"PCMaxResolutionPercent", "0.5", [](auto& d) { return d.resolutionLabel()->text(); }, "", "0.5"},
        {"PCMaxResolutionPercent", "150", [](auto& d) { return d.resolutionLabel()->text(); }, "100 %", "100"},
        {"PCTargetReprojectionArea", "400", [](auto& d) { return QString::number(d.reprojectionAreaSpin()->value()); },
         "256", "256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored);
        settings.setValue("Surface", c.key, std::string(c.stored));
        FilterMeshPhotoconsistencyDialog dialog(services, -1);
        EXPECT_EQ(c.shown(dialog), c.shownText);
        EXPECT_EQ(text(c.key), c.storedAfter);
        // Puts a value within the range in place of the one just tried. The next line has to
        // follow, because for the resolution key it replaces the 4 by the usual 50.
        settings.setValue("Surface", c.key, std::string("4"));
        settings.setValue("Surface", "PCMaxResolutionPercent", 50.0);
    }
    FilterMeshPhotoconsistencyDialog dialog(services, -1);
    // No Apply is needed: each of these changes goes to the settings as soon as the control
    // changes.
    dialog.maxIterationsSpin()->setValue(7);
    dialog.neighboursCombo()->setCurrentIndex(2);
    dialog.symmetricPairsCheck()->setChecked(true);
    EXPECT_EQ(settings.getInt("Surface", "PCMaxIterations"), 7);
    // The list starts at 1, so the entry with the index 2 is 3.
    EXPECT_EQ(text("PCNumberOfNeighbors"), "3");
    EXPECT_TRUE(settings.getBool("Surface", "PCSymmetricPairs"));

    // A mesh from a file (no visibility): the warning and no step.
    dialog.applyButton()->click();
    EXPECT_EQ(steps(), 0);
    const std::vector<std::string> lines = prompts.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Cannot run the photoconsistency based optimization procedure"), std::string::npos);
}

namespace {

// Edges used by one triangle only, and the loops they form.
struct Boundary {
    int edges = 0;
    int loops = 0;
};

Boundary boundaryOf(const VeskBramor::StereoMesh& mesh)
{
    // The key is the smaller vertex followed by the larger one, so the two triangles on either
    // side of an edge, which run along it in opposite directions, count for the same entry.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    const auto& t = mesh.triangles();
    for (Eigen::Index k = 0; k + 2 < t.size(); k += 3)
        for (int j = 0; j < 3; ++j)
            ++uses[std::minmax(t(k + j), t(k + (j + 1) % 3))];
    // Links the two ends of each open edge in both directions, so that a loop can be followed from
    // any of its vertices.
    std::map<std::uint32_t, std::vector<std::uint32_t>> next;
    Boundary b;
    for (const auto& [edge, n] : uses)
        if (n == 1) {
            ++b.edges;
            next[edge.first].push_back(edge.second);
            next[edge.second].push_back(edge.first);
        }
    std::set<std::uint32_t> seen;
    // A vertex not seen before starts a new loop, and the walk marks everything it can reach along
    // open edges. One triangle cut out of a closed mesh gives 3 edges and 1 loop. Two holes that
    // meet in a vertex would count as one.
    for (const auto& [start, _] : next) {
        if (!seen.insert(start).second)
            continue;
        ++b.loops;
        std::vector<std::uint32_t> stack{start};
        while (!stack.empty()) {
            const std::uint32_t v = stack.back();
            stack.pop_back();
            for (std::uint32_t w : next[v])
                if (seen.insert(w).second)
                    stack.push_back(w);
        }
    }
    return b;
}

// V - E + F over the vertices the triangles use.
int eulerCharacteristic(const VeskBramor::StereoMesh& mesh)
{
    // Sets count shared vertices and edges once. Vertices that no triangle uses any more, as after
    // cutting a hole, stay out of the sum. A tetrahedron gives 4 - 6 + 4 = 2, the value of any
    // closed sphere.
    std::set<std::uint32_t> vertices;
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    const auto& t = mesh.triangles();
    for (Eigen::Index k = 0; k + 2 < t.size(); k += 3)
        for (int j = 0; j < 3; ++j) {
            vertices.insert(t(k + j));
            edges.insert(std::minmax(t(k + j), t(k + (j + 1) % 3)));
        }
    return int(vertices.size()) - int(edges.size()) + int(t.size() / 3);
}

} // namespace

// A sphere with three holes cut: the list shows 0, 1, 2 and previews hole
// 0; Fill Selected closes that one only, in one step; the last two holes of
// the list by size close the rest, leaving a closed sphere.
TEST_F(FilterDialogs, SelectiveFillingClosesTheChosenHoles)
{
    const WorkspaceStereoMeshPtr element = addSphere(document, 3);
    {
        // The one-rings of three icosahedron corners, far apart, go.
        const VeskBramor::StereoMesh::IndexVector all = element->getStereoMesh()->triangles();
        std::vector<std::uint32_t> kept;
        // A triangle goes if one of its three corners is 0, 3 or 5. Five triangles meet at such a
        // corner, so 15 of the 1280 go and each hole is a pentagon. The corners themselves stay in
        // the vertex list, used by nothing.
        for (Eigen::Index k = 0; k < all.size(); k += 3) {
            bool cut = false;
            for (int j = 0; j < 3; ++j)
                cut = cut || all(k + j) == 0 || all(k + j) == 3 || all(k + j) == 5;
            if (!cut)
                kept.insert(kept.end(), {all(k), all(k + 1), all(k + 2)});
        }
        element->getStereoMesh()->triangles() =
            Eigen::Map<VeskBramor::StereoMesh::IndexVector>(kept.data(), Eigen::Index(kept.size()));
    }
    // Checks the cut before any filling: three separate holes, not two that have run together.
    ASSERT_EQ(boundaryOf(*element->getStereoMesh()).loops, 3);
    {
        FilterMeshFillHolesFastDialog dialog(services, 0);
        EXPECT_EQ(dialog.windowTitle(), "Fill Holes - Selective");
        EXPECT_EQ(dialog.applyButton()->text(), "Fill Selected");
        dialog.show();
        ASSERT_EQ(dialog.holeList()->count(), 3);
        EXPECT_EQ(dialog.holeList()->itemText(0), "0");
        EXPECT_EQ(dialog.holeList()->itemText(2), "2");
        EXPECT_EQ(dialog.selectedHoles(), std::vector<int>{0});
        // A polygon with n sides closes with n - 2 triangles, so the pentagon takes 3, with 9
        // indices.
        EXPECT_EQ(dialog.previewIndices().size(), 9) << "a pentagon closes with three triangles";
        EXPECT_TRUE(dialog.applyButton()->isEnabled());
        dialog.applyButton()->click();
    }
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "Fill Holes - Selective");
    // The other two holes are left open, so only the chosen one was filled.
    EXPECT_EQ(boundaryOf(*element->getStereoMesh()).loops, 2);
    {
        FilterMeshFillHolesFastDialog dialog(services, 0);
        dialog.show();
        ASSERT_EQ(dialog.numberOfHoles(), 2);
        dialog.sizeGroup()->setChecked(true);
        EXPECT_FALSE(dialog.numberGroup()->isChecked()) << "the two groups are a pair";
        // In this mode the slider gives the number of holes, here both that are left.
        EXPECT_EQ(dialog.slider()->value(), 2);
        EXPECT_EQ(dialog.selectedHoles(), (std::vector<int>{1, 0})) << "the last holes of the list, last first";
        dialog.applyButton()->click();
    }
    ASSERT_EQ(steps(), 2);
    const Boundary closed = boundaryOf(*element->getStereoMesh());
    // No open edge means a closed mesh, but a torus has none either; the value 2 below leaves only
    // the sphere.
    EXPECT_EQ(closed.edges, 0);
    EXPECT_EQ(eulerCharacteristic(*element->getStereoMesh()), 2);
    // None of the two fillings told the user anything, so the only message to come is the one
    // about the closed mesh.
    EXPECT_TRUE(prompts.take().empty());

    // A closed mesh: the warning, and nothing to fill.
    FilterMeshFillHolesFastDialog none(services, 0);
    none.show();
    EXPECT_EQ(none.holeList()->count(), 0);
    EXPECT_FALSE(none.holeList()->isEnabled());
    EXPECT_FALSE(none.applyButton()->isEnabled());
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning No holes found in the selected mesh"});
}

// One refinement from the dialog on a rendered bumpy sphere (the test size
// of the engine's own test): one undo step that moves the mesh towards the
// truth; the options come from the store as the dialog left it.
TEST_F(FilterDialogs, PhotoconsistencyRefinesTheMeshInOneStep)
{
    VeskTest::TempFolder folder("filters-pc");
    BumpySphere::Options o;
    o.cameras = 10;
    // Photographs without tie points give the refinement no pairs: the
    // warning says why, and no step is added.
    {
        VeskTest::TempFolder untiedFolder("filters-pc-untied");
        // This scene has a folder and cameras of its own, because its cameras lose their points.
        // The scene further down is made anew with its points in place.
        BumpySphere::Scene untied(o, untiedFolder.dir().string());
        // A project of its own keeps this failed attempt out of the fixture's document, where the
        // one step is counted later.
        WorkspaceDocument project(context);
        InterfaceServices projectServices(project);
        const VeskCore::Mesh start = untied.startMesh();
        // Has to outlive the call below, which reads the matrix through a map as one flat list of
        // indices, three for each triangle.
        const VeskCore::Mesh::IndexMatrix f = VeskCore::meshTriangles(start);
        MeshPtr engine(new VeskBramor::StereoMesh(
            VeskCore::meshVertices(start).cast<double>(),
            Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(f.data(), f.size()),
            VeskBramor::StereoMesh::CameraList(untied.cameras().begin(), untied.cameras().end()), nullptr, true,
            false, false, true));
        // With visibility present, the refusal below can only concern the photographs and not the
        // mesh.
        ASSERT_TRUE(engine->hasVisibility());
        // Done after the mesh has its visibility, so only the refinement meets cameras without
        // points.
        for (const auto& camera : untied.cameras())
            camera->clearPoints();
        addStereoMesh(project, WorkspaceStereoMeshPtr(new WorkspaceStereoMesh(engine)));
        addPointCloud(project, WorkspacePointCloudPtr(new WorkspacePointCloud(
            VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud))));
        FilterMeshPhotoconsistencyDialog dialog(projectServices, 0);
        dialog.applyButton()->click();
        EXPECT_EQ(project.undoStack()->count(), 0);
        EXPECT_FALSE(dialog.refinementSummary().succeeded());
        const std::vector<std::string> lines = prompts.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("optimization failed"), std::string::npos) << lines[0];
        // The warning repeats the reason given in the summary, so the user and the caller learn
        // the same.
        EXPECT_NE(lines[0].find("Reason: " + dialog.refinementSummary().message), std::string::npos) << lines[0];
    }
    BumpySphere::Scene scene(o, folder.dir().string());
    const VeskCore::Mesh start = scene.startMesh();
    const Eigen::MatrixXf p = VeskCore::meshVertices(start);
    const VeskCore::Mesh::IndexMatrix f = VeskCore::meshTriangles(start);
    const VeskBramor::StereoMesh::CameraList cameras(scene.cameras().begin(), scene.cameras().end());
    MeshPtr engine(new VeskBramor::StereoMesh(
        p.cast<double>(), Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(f.data(), f.size()), cameras, nullptr,
        true, false, false, true));
    ASSERT_TRUE(engine->hasVisibility());
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
    element->setName("Bumpy sphere");
    addStereoMesh(document, element);
    VeskCore::Pointer0<DozuViD::PointCloud> sparse(new DozuViD::PointCloud);
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(sparse)));

    // Stored before the dialog is made, because its controls load these keys when it opens and the
    // run takes its options from there.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"PCMaxResolutionPercent", "100"}, {"PCSubdivisions", "1"}, {"PCMaxNumberOfVertices", "100000"},
             {"PCMaxSimilarityError", "1.0"}, {"PCMaxPairAngle", "160"}, {"PCMinPairAngle", "1"},
             {"PCNumberOfNeighbors", "4"}, {"PCGradientWindowSize", "5"}, {"PCMeanWindowSize", "7"},
             {"PCBlurWindowSize", "0"}, {"PCMaxIterations", "8"}, {"PCConvergenceThreshold", "0"},
             {"PCIsotropicRemesherType", "0"}, {"PCTargetReprojectionArea", "20"}})
        settings.setValue("Surface", key, std::string(value));
    settings.setValue("Workspace", "TempPath", folder.dir().string() + "/");

    // The mean gap between the mesh and the true surface, measured along the line from the centre
    // through each vertex. A vertex at 1.03 where the true radius is 1.00 adds 0.03. Inward and
    // outward gaps both count as positive and cannot cancel out.
    const auto distance = [&scene](const VeskBramor::StereoMesh& mesh) {
        double sum = 0;
        for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i) {
            const Eigen::Vector3d q = mesh.vertices().col(i);
            sum += std::abs(q.norm() - scene.radius(q.normalized()));
        }
        return sum / double(mesh.vertices().cols());
    };
    // Measured before the run, as the comparison needs the untouched mesh.
    const double before = distance(*engine);
    FilterMeshPhotoconsistencyDialog dialog(services, 0);
    dialog.applyButton()->click();
    ASSERT_TRUE(dialog.refinementSummary().succeeded()) << dialog.refinementSummary().line();
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "Photoconsistency Based Mesh Optimization");
    // Measured on the mesh the element holds now, which has to be at least a fifth nearer to the
    // truth.
    EXPECT_LT(distance(*element->getStereoMesh()), 0.8 * before);
    // Exact equality is right here: the same sum over unchanged numbers gives the same result to
    // the last bit.
    EXPECT_EQ(distance(*engine), before) << "the project's mesh was never the one refined";
    // One box says what the refinement made of the mesh.
    const std::vector<std::string> told = prompts.take();
    ASSERT_EQ(told.size(), 1u);
    // Matches only at the start of the line, so the message has to be an information and not a
    // warning.
    EXPECT_EQ(told[0].rfind("info Photoconsistency based optimization: ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find(" triangles before, "), std::string::npos) << told[0];
}

// The dialog's factory defaults on a fine mesh (faces of about a pixel):
// the refinement keeps its detail, at least nine tenths of its triangles;
// a coarser image resolution chosen on the slider still coarsens it.
TEST_F(FilterDialogs, PhotoconsistencyDefaultsKeepAFineMeshsDetail)
{
    VeskTest::TempFolder folder("filters-pc-detail");
    BumpySphere::Options o;
    o.cameras = 10;
    o.subdivisions = 5;
    BumpySphere::Scene scene(o, folder.dir().string());
    const VeskCore::Mesh start = scene.startMesh();
    const VeskCore::Mesh::IndexMatrix f = VeskCore::meshTriangles(start);
    MeshPtr engine(new VeskBramor::StereoMesh(
        VeskCore::meshVertices(start).cast<double>(),
        Eigen::Map<const VeskBramor::StereoMesh::IndexVector>(f.data(), f.size()),
        VeskBramor::StereoMesh::CameraList(scene.cameras().begin(), scene.cameras().end()), nullptr, true, false,
        false, true));
    ASSERT_TRUE(engine->hasVisibility());
    WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
    addStereoMesh(document, element);
    addPointCloud(document, WorkspacePointCloudPtr(new WorkspacePointCloud(
                                VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud))));
    settings.setValue("Workspace", "TempPath", folder.dir().string() + "/");
    // Taken from the mesh that went in; both rounds are measured against it, as undo brings it
    // back in between.
    const std::int64_t before = engine->getNumTriangles();
    // 0 stands for leaving the slider at its default, and 10 is a resolution set by hand.
    for (const int resolution : {0, 10}) {
        SCOPED_TRACE(resolution);
        FilterMeshPhotoconsistencyDialog dialog(services, 0);
        // Checked in each round, because a resolution left in the settings by another round would
        // make this a test of something else.
        ASSERT_EQ(dialog.resolutionSlider()->value(), 50) << "the factory default";
        if (resolution)
            dialog.resolutionSlider()->setValue(resolution);
        dialog.maxIterationsSpin()->setValue(2);
        dialog.applyButton()->click();
        ASSERT_TRUE(dialog.refinementSummary().succeeded()) << dialog.refinementSummary().line();
        // One step in each round, since the undo at the end takes the count back to 0.
        ASSERT_EQ(steps(), 1);
        const std::int64_t after = element->getStereoMesh()->getNumTriangles();
        std::printf("[dialog, slider %d] %lld triangles before, %lld after\n", dialog.resolutionSlider()->value(),
                    (long long)before, (long long)after);
        // Whole numbers are used, so 9 is multiplied before the division by 10; 9 / 10 alone would
        // be 0. With 5000 triangles before, the default has to leave at least 4500, and the slider
        // at 10 fewer than 2500.
        if (resolution)
            EXPECT_LT(after, before / 2);
        else
            EXPECT_GE(after, before * 9 / 10);
        // Empties the recorded report of this round, which is not checked here.
        prompts.take();
        document.undoStack()->undo();
        // Moving the slider wrote 10 to the settings; the default goes back, so that a further
        // round would open at 50 again.
        settings.setValue("Surface", "PCMaxResolutionPercent", 50.0);
    }
}
