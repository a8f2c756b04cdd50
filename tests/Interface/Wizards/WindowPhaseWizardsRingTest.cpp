// The dense, mesh and textured-mesh wizards from the Workflow menu on a
// project of the rendered object ring built from the scene's truth (its true
// cameras and a sparse cloud of true surface points): each run adds its
// element as one undo step, near the true surface, shown alone in the view;
// an abort from the progress dialog says so on each wizard's last page,
// leaves the project as it was and offers Back to the run page.
#include <gtest/gtest.h>

#include <cmath>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "DozuViD/PointCloud.h"
#include "Interface/Wizards/PhaseRunPage.h"
#include "Interface/Common/StyledWizardPage.h"
#include "Interface/Wizards/TexturedMeshWizardResultPage.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "support/MeshShapes.h"
#include "support/RenderedScene.h"
#include "VeskBramor/StereoSceneSupport.h"

namespace {

// Records what the view was asked to show alone.
struct RingViewport : InterfaceTest::CountingViewport {
    void showOnly(const WorkspaceObject& element) override { shownAlone.push_back(element.getObject().get()); }
    std::vector<const void*> shownAlone;
};

struct PhaseWizardsOnTheObjectRing : ::testing::Test, InterfaceTest::WindowFixture {
    PhaseWizardsOnTheObjectRing()
    {
        settings.setValue("Presets", "SettingsMode", 1);
        // Each depth map matches its view with two neighbours along
        // whole-pixel steps in a volume of 256 bins: the quality of the
        // dense cloud is the stereo tests' and the sample job's.
        settings.setValue("Stereo", "NumberOfNearestCameras", 2);
        settings.setValue("Stereo", "EpipolarLineStep", 1.0);
        settings.setValue("Stereo", "NumberOfBins", 256);
        context.setViewport(&view);
        context.setProgress(&progress);
    }
    // The window and the project go while the fixture's view and progress
    // still live.
    ~PhaseWizardsOnTheObjectRing() override
    {
        window.reset();
        document.cleanup();
        context.setViewport(&viewport);
        context.setProgress(nullptr);
    }

    void buildProject(bool truthElements, std::size_t cameras = 24)
    {
        InterfaceTest::buildRingProject(document, settings, truthElements, cameras);
        const DozuViD::PointCloud& cloud = *document.pointClouds().front()->getPointCloud();
        const Eigen::VectorXd lo = cloud.getBoundingBox().min, hi = cloud.getBoundingBox().max;
        ASSERT_EQ(lo.size(), 3);
        // The region: the sparse cloud's own box, without a turn.
        WorkspaceBox box;
        box.centre = 0.5 * (lo.head<3>() + hi.head<3>());
        box.halfExtents = 0.5 * (hi.head<3>() - lo.head<3>());
        document.setWorkspaceBox(box);
    }

    // Runs the Workflow entry's wizard as a user does: Next to the run page
    // (mode 1: through the advanced page), Run, and on the progress
    // dialog's first update the action, until the wizard's last page; then
    // hands the last page to check.
    void runFromMenu(const char* entry, const std::function<void()>& onFirstUpdate,
                     const std::function<void(QWizard&)>& check)
    {
        InterfaceTest::GateProgress gate;
        progress.setDisplay(&gate);
        bool ran = false;
        dialogs.onExec = [&](QDialog& dialog) {
            auto& wizard = static_cast<QWizard&>(dialog);
            wizard.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&wizard));
            wizard.next();
            wizard.next();
            auto* run = qobject_cast<PhaseRunPage*>(wizard.currentPage());
            EXPECT_NE(run, nullptr);
            if (!run)
                return false;
            QTest::mouseClick(run->runButton(), Qt::LeftButton);
            EXPECT_FALSE(run->runButton()->isEnabled());
            EXPECT_TRUE(view.stopped);
            const bool reached = QTest::qWaitFor([&] { return gate.reached(); }, 10 * 60 * 1000);
            EXPECT_TRUE(reached) << "no progress update";
            if (onFirstUpdate)
                onFirstUpdate();
            gate.release();
            const bool ended = QTest::qWaitFor([&] { return wizard.currentPage()->isFinalPage(); }, 40 * 60 * 1000);
            EXPECT_TRUE(ended) << "the run did not end";
            EXPECT_FALSE(view.stopped);
            if (ended)
                check(wizard);
            ran = true;
            return true;
        };
        chooseFromMenu("ProjectsMenu", entry);
        dialogs.onExec = nullptr;
        progress.setDisplay(nullptr);
        EXPECT_TRUE(ran) << entry;
    }

    static std::string title(QWizard& wizard)
    {
        auto* page = dynamic_cast<StyledWizardPage*>(wizard.currentPage());
        return page ? page->styledTitle().toStdString() : std::string();
    }

    struct Counts {
        int dense, meshes, textured, steps;
        bool operator==(const Counts& o) const
        {
            return dense == o.dense && meshes == o.meshes && textured == o.textured && steps == o.steps;
        }
    };
    Counts counts() const
    {
        return {getNumberOfStereoPointClouds(document, true), getNumberOfStereoMeshes(document, true),
                getNumberOfStereoTexturedMeshes(document), document.undoStack()->count()};
    }

    ProgressBarQt progress;
    RingViewport view;
};

// Share of the points within tolerance of the surface.
double shareNear(const Eigen::Matrix3Xd& points, const VeskTest::SurfaceDistance& surface, double tolerance)
{
    if (points.cols() == 0)
        return 0.0;
    Eigen::Index near = 0;
    for (Eigen::Index i = 0; i < points.cols(); ++i)
        near += surface.within(points.col(i), tolerance);
    return static_cast<double>(near) / static_cast<double>(points.cols());
}

} // namespace

TEST_F(PhaseWizardsOnTheObjectRing, AnAbortSaysSoKeepsTheProjectAndOffersBackToTheRunPage)
{
    showWindow();
    buildProject(true);
    ASSERT_FALSE(HasFatalFailure());
    const Counts before = counts();
    const auto abort = [this] {
        // As the progress dialog does once the user confirmed; the queued
        // terminate reaches the driver before its worker goes on.
        progress.pressAbort();
        QCoreApplication::processEvents();
    };
    // The last page says the run was aborted and what the project kept, and
    // Back leads to the run page, ready for another run.
    const auto aborted = [](const QString& what, bool preparedOnEntry) {
        return [what, preparedOnEntry](QWizard& wizard) {
            EXPECT_EQ(title(wizard), "Processing Aborted");
            auto* label = wizard.currentPage()->findChild<QLabel*>("Explanation");
            if (!label)
                label = wizard.currentPage()->findChild<QLabel*>("Outcome");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->text().startsWith(what + " was aborted.\nThe project keeps its "))
                << label->text().toStdString();
            EXPECT_TRUE(label->text().endsWith("Press Back to run it again, or Finish to close the wizard."));
            EXPECT_FALSE(label->text().contains("embarrassing") || label->text().contains("other photos"));
            QAbstractButton* back = wizard.button(QWizard::BackButton);
            ASSERT_TRUE(back->isVisible() && back->isEnabled());
            QTest::mouseClick(back, Qt::LeftButton);
            auto* run = qobject_cast<PhaseRunPage*>(wizard.currentPage());
            ASSERT_NE(run, nullptr);
            EXPECT_TRUE(run->runButton()->isEnabled());
            // The dense page prepares its driver on entry: again after Back.
            EXPECT_EQ(run->driver() != nullptr, preparedOnEntry);
        };
    };
    runFromMenu("ProjectsMenu/DenseCloud", abort, aborted("The dense point cloud", true));
    EXPECT_TRUE(counts() == before);
    runFromMenu("ProjectsMenu/Mesh", abort, aborted("The mesh", false));
    EXPECT_TRUE(counts() == before);
    runFromMenu("ProjectsMenu/TexturedMesh", abort, aborted("The textured mesh", false));
    EXPECT_TRUE(counts() == before);
    EXPECT_TRUE(view.shownAlone.empty());
    EXPECT_EQ(view.stops, 3);
}

TEST_F(PhaseWizardsOnTheObjectRing, EachWizardAddsItsElementAsOneUndoStepNearTheTrueSurface)
{
    showWindow();
    // The wizards are under test, not the model: eight neighbouring views of
    // the ring carry every phase.
    buildProject(false, 8);
    ASSERT_FALSE(HasFatalFailure());
    const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
    const StereoTest::SceneMesh all = StereoTest::readMesh(scene.meshPath);
    const StereoTest::SceneMesh object = StereoTest::readMesh(scene.objectMeshPath);
    const VeskTest::SurfaceDistance truth(all.vertices.cast<float>(), all.triangles.cast<std::uint32_t>());
    const double size = StereoTest::sceneBox(object, 0.0).size;
    const double tolerance = 0.01 * size;

    // The result page's headline, as shown.
    QString headline;
    const auto outcome = [&headline](QWizard& wizard, const char* shot) {
        const QLabel* label = wizard.currentPage()->findChild<QLabel*>("Outcome");
        ASSERT_NE(label, nullptr);
        headline = label->text();
        InterfaceTest::screenshot(wizard, shot);
        EXPECT_LE(label->minimumSizeHint().width(), label->width()) << "cut on the right";
    };
    runFromMenu("ProjectsMenu/DenseCloud", nullptr, [&](QWizard& wizard) {
        EXPECT_EQ(title(wizard), "Dense point cloud generation successful");
        outcome(wizard, "dense-wizard-result");
    });
    ASSERT_EQ(getNumberOfStereoPointClouds(document, true), 1);
    const WorkspaceStereoPointCloudPtr dense = getStereoPointClouds(document, true).front();
    {
        // It names every point the cloud holds, the two kinds apart.
        const VeskBramor::StereoPointCloud& cloud = *dense->getStereoPointCloud();
        const std::uint32_t main = cloud.getNumPoints(), densified = cloud.getNumDensificationPoints();
        QString named = QString("\n\n%1 points").arg(main + densified);
        if (densified > 0)
            named += QString(" (%1 from the photographs, %2 from densification)").arg(main).arg(densified);
        EXPECT_TRUE(headline.contains(named + " from 8 photographs\n")) << headline.toStdString();
    }
    EXPECT_EQ(dense->getName(), "Dense Point Cloud 1");
    EXPECT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(view.shownAlone, std::vector<const void*>{dense.get()});
    const Eigen::Matrix3Xd& points = dense->getStereoPointCloud()->positions();
    const double denseNear = shareNear(points, truth, tolerance);
    RecordProperty("DensePoints", static_cast<int>(points.cols()));
    RecordProperty("DenseShareNear", std::to_string(denseNear));
    // Measured: 26,380 points from the eight views, 99.3 % of them near the
    // truth.
    EXPECT_GT(points.cols(), 20000);
    EXPECT_GT(denseNear, 0.95) << points.cols() << " points";

    runFromMenu("ProjectsMenu/Mesh", nullptr, [&](QWizard& wizard) {
        EXPECT_EQ(title(wizard), "Mesh Creation successful");
        outcome(wizard, "mesh-wizard-result");
    });
    ASSERT_EQ(getNumberOfStereoMeshes(document, true), 1);
    const WorkspaceStereoMeshPtr mesh = getStereoMeshes(document, true).front();
    EXPECT_TRUE(headline.contains(QString("\n\n%1 triangles, %2 vertices\n")
                                      .arg(mesh->getStereoMesh()->getNumTriangles())
                                      .arg(mesh->getStereoMesh()->getNumVertices())))
        << headline.toStdString();
    EXPECT_EQ(mesh->getName(), "Mesh 1");
    EXPECT_EQ(document.undoStack()->count(), 2);
    EXPECT_EQ(view.shownAlone.back(), mesh.get());
    const double meshNear = shareNear(mesh->getStereoMesh()->vertices(), truth, tolerance);
    RecordProperty("MeshVertices", static_cast<int>(mesh->getStereoMesh()->getNumVertices()));
    RecordProperty("MeshShareNear", std::to_string(meshNear));
    EXPECT_GT(mesh->getStereoMesh()->getNumTriangles(), 1000u);
    // Measured: 98.3 % of 12,225 vertices.
    EXPECT_GT(meshNear, 0.9);

    runFromMenu("ProjectsMenu/TexturedMesh", nullptr, [](QWizard& wizard) {
        auto* result = qobject_cast<TexturedMeshWizardResultPage*>(wizard.currentPage());
        ASSERT_NE(result, nullptr);
        // The fixed line, then the run's message and one line per stage.
        const QString outcome = result->outcomeLabel()->text();
        const VeskCore::RunSummary& summary = PhaseRunPage::of(&wizard)->lastSummary();
        ASSERT_FALSE(summary.message.empty());
        ASSERT_FALSE(summary.stages.empty());
        EXPECT_TRUE(outcome.startsWith("Textured mesh computation successful!\nA new textured mesh object has "
                                       "been added to the workspace.\n\n" +
                                       QString::fromStdString(summary.message) + "\n" +
                                       QString::fromStdString(summary.stages.front().name)))
            << outcome.toStdString();
        EXPECT_EQ(outcome.count('\n'), 3 + int(summary.stages.size()));
    });
    ASSERT_EQ(getNumberOfStereoTexturedMeshes(document), 1);
    const WorkspaceStereoTexturedMeshPtr textured = document.stereoTexturedMeshes().front();
    EXPECT_EQ(textured->getName(), "Textured Mesh 1");
    EXPECT_EQ(document.undoStack()->count(), 3);
    EXPECT_EQ(view.shownAlone.back(), textured.get());
    const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> model = textured->getStereoTexturedMesh();
    ASSERT_TRUE(model && model->hasTexture());
    EXPECT_GT(model->getNumTriangles(), 1000u);
    // The photographs' colours are in the atlas: not one flat colour.
    const MobImage<unsigned char> atlas = model->getTextureImage();
    double sum = 0.0, squares = 0.0;
    for (unsigned int y = 0; y < atlas.height(); y += 4)
        for (unsigned int x = 0; x < atlas.width(); x += 4) {
            const double v = atlas(x, y, 0);
            sum += v;
            squares += v * v;
        }
    const double n = std::ceil(atlas.height() / 4.0) * std::ceil(atlas.width() / 4.0);
    EXPECT_GT(std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n))), 10.0);

    // Each run is one step: three undos take the three elements away.
    for (int i = 0; i < 3; ++i)
        document.undoStack()->undo();
    EXPECT_EQ(getNumberOfStereoPointClouds(document, true) + getNumberOfStereoMeshes(document, true) +
                  getNumberOfStereoTexturedMeshes(document),
              0);
}
