// The filter dialogs as a person reaches them, under Xvfb with the 3-D
// view on the object ring: each mesh filter of Tools > Mesh Filters changes
// the mesh in one undo step that the view draws; Tools > Point Cloud
// Filters > Decimation and the dense-cloud list's Decimate open on the
// cloud they should, shown alone in the view; the mesh list's Make
// structured gives a mesh loaded from a file its visibility.
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QGroupBox>
#include <QListView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <OgreManualObject.h>

#include "Interface/Inspection/StereoPointCloudConfidenceStatisticsDialog.h"
#include "Interface/Options/FilterMeshBilateralDialog.h"
#include "Interface/Options/FilterMeshDecimatorDialog.h"
#include "Interface/Options/FilterMeshDensifierDialog.h"
#include "Interface/Options/FilterMeshFillHolesFastDialog.h"
#include "Interface/Options/FilterMeshLaplacianDialog.h"
#include "Interface/Options/FilterMeshPhotoconsistencyDialog.h"
#include "Interface/Options/FilterMeshRemeshDialog.h"
#include "Interface/Options/FilterPointCloudDecimatorDialog.h"
#include "Interface/Options/FilterPointCloudDensifierDialog.h"
#include "Interface/Tools/MakeStructuredDialog.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Panels/StereoPointCloudListModel.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ApplicationFixture.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "Rendering/Viewport/Viewport.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/RunSummary.h"
#include "VeskIO/MeshReader.h"
#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "support/ConditionWait.h"
#include "support/MenuClicks.h"
#include "support/MeshShapes.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"
#include "support/ScreenGrabs.h"
#include "support/TempFolder.h"

namespace {

using VeskTest::Picture;

class FiltersOnTheRing : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        scene = VeskTest::loadScene("object_ring");
        ASSERT_TRUE(mesh.readPly(scene.meshPath)) << scene.meshPath;
        ASSERT_TRUE(startShown(QSize(1280, 800)));
        frames = std::make_unique<VeskTest::ViewFrames>(*widget);
    }

    void TearDown() override
    {
        frames.reset();
        fixture.reset();
    }

    // Coloured by height (the view draws vertex colours unlit): the ground
    // dark, the objects standing on it light. With a hole, the ground in
    // front of the objects is cut away: a hole in sight.
    WorkspaceStereoMeshPtr addMesh(bool hole = false)
    {
        const auto& faces = mesh.getFaces();
        const Eigen::MatrixXd& v = mesh.getVertices();
        const double z0 = v.row(2).minCoeff(), z1 = v.row(2).maxCoeff();
        Eigen::Vector3d centre;
        double size = 0;
        objectsBox(centre, size);
        const Eigen::Vector2d front = centre.head<2>() - Eigen::Vector2d(0, 0.45 * size);
        std::vector<std::uint32_t> kept;
        for (Eigen::Index k = 0; k + 2 < Eigen::Index(faces.size()); k += 3) {
            bool cut = hole;
            for (int j = 0; j < 3; ++j) {
                const Eigen::Vector3d p = v.col(Eigen::Index(faces.data()[k + j]));
                cut = cut && p.z() < z0 + 0.05 * (z1 - z0) && (p.head<2>() - front).norm() < 0.15 * size;
            }
            if (!cut)
                for (int j = 0; j < 3; ++j)
                    kept.push_back(std::uint32_t(faces.data()[k + j]));
        }
        const VeskBramor::StereoMesh::IndexVector triangles =
            Eigen::Map<VeskBramor::StereoMesh::IndexVector>(kept.data(), Eigen::Index(kept.size()));
        VeskBramor::StereoMesh::ByteMatrix colours(3, v.cols());
        for (Eigen::Index i = 0; i < v.cols(); ++i) {
            const double t = (v(2, i) - z0) / (z1 - z0);
            colours.col(i) << std::uint8_t(60 + 195 * t), std::uint8_t(60 + 120 * t), std::uint8_t(200 - 140 * t);
        }
        VeskCore::Pointer0<VeskBramor::StereoMesh> engine(
            new VeskBramor::StereoMesh(v, triangles, Eigen::MatrixXf(), colours));
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
        element->setName("Ring mesh");
        addStereoMesh(*document, element);
        return element;
    }

    // The mesh's vertices, every step-th, as a dense cloud.
    WorkspaceStereoPointCloudPtr addCloud(const char* name, int step, std::uint8_t grey)
    {
        const Eigen::MatrixXd& v = mesh.getVertices();
        Eigen::Matrix3Xd points(3, (v.cols() + step - 1) / step);
        for (Eigen::Index i = 0; i < points.cols(); ++i)
            points.col(i) = v.col(i * step);
        VeskBramor::StereoPointCloud::ByteMatrix colours(3, points.cols());
        colours.setConstant(grey);
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> engine(new VeskBramor::StereoPointCloud(
            points, colours, Eigen::MatrixXf(), std::uint32_t(points.cols()), {}));
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(engine));
        element->setName(name);
        addStereoPointCloud(*document, element);
        return element;
    }

    // Centre and diagonal of the box of the objects standing on the ground.
    void objectsBox(Eigen::Vector3d& c, double& size)
    {
        const Eigen::MatrixXd& v = mesh.getVertices();
        const double z0 = v.row(2).minCoeff(), z1 = v.row(2).maxCoeff();
        const double ground = z0 + 0.05 * (z1 - z0);
        Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
        for (Eigen::Index i = 0; i < v.cols(); ++i)
            if (v(2, i) > ground) {
                lo = lo.cwiseMin(v.col(i));
                hi = hi.cwiseMax(v.col(i));
            }
        c = (lo + hi) / 2;
        size = (hi - lo).norm();
    }

    // The objects standing on the ground, seen from the side and above.
    void lookAtTheRing()
    {
        Eigen::Vector3d c;
        double size = 0;
        objectsBox(c, size);
        render->viewport().activeViewport()->lookAt(c + Eigen::Vector3d(0, -1.2 * size, 0.6 * size), c,
                                         Eigen::Vector3d::UnitZ());
    }

    // Tools, the submenu, then its entry, with the mouse.
    void chooseFilter(const char* subMenu, const char* key)
    {
        auto* tools = static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId));
        QAction* entry = tools->action(key);
        ASSERT_TRUE(entry && entry->isVisible() && entry->isEnabled()) << key;
        auto* sub = window->findChild<QMenu*>(QString("ToolsMenu/%1Menu").arg(subMenu));
        ASSERT_TRUE(sub);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(VeskTest::chooseFromMenus(window->menuBar(), {tools, sub}, entry));
    }

    // A right click on the row of the project panel's page, then the entry
    // of its context menu, with the mouse.
    void chooseListEntry(ProjectTabWidget::Page page, int row, const QString& entryName)
    {
        auto* tabs = window->dockWidget(MainWindow::ProjectDockId)->findChild<ProjectTabWidget*>();
        ASSERT_TRUE(tabs);
        tabs->setCurrentIndex(page);
        QListView* view = tabs->view(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        const QModelIndex index = view->model()->index(row, 0);
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        view->setCurrentIndex(index);
        const QPoint at = view->visualRect(index).center();
        QTimer::singleShot(0, view, [entryName] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            for (QAction* action : menu->actions())
                if (action->objectName() == entryName) {
                    ASSERT_TRUE(VeskTest::clickEntry(menu, action));
                    return;
                }
            ADD_FAILURE() << "no entry " << entryName.toStdString();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
    }

    bool shownAlone(AbstractRenderObject* object) const
    {
        if (!object || !render->scene().isRenderObjectVisible(object))
            return false;
        for (StereoPointCloudRenderObject* other : render->scene().stereoPointCloudRenderObjects(true))
            if (other != object)
                return false;
        for (StereoMeshRenderObject* other : render->scene().stereoMeshRenderObjects(true))
            if (other != object)
                return false;
        return true;
    }

    // Every other view of the scene (photos in `temp`) and their tie
    // points in the project: every 16th vertex of the mesh, in each view it
    // projects into, as orientation leaves them.
    VeskBramor::StereoMesh::CameraList addSeenViews(const VeskTest::TempFolder& temp)
    {
        VeskBramor::StereoMesh::CameraList cameras;
        std::vector<const VeskTest::SceneCamera*> views;
        for (std::size_t c = 0; c < scene.cameras.size(); c += 2) {
            const WorkspaceCameraPtr camera =
                PhotoViewsTest::makeSceneCamera(scene.cameras[c], temp.dir().string() + "/");
            addCamera(*document, camera);
            cameras.push_back(camera->getCamera());
            views.push_back(&scene.cameras[c]);
        }
        VeskCore::Pointer0<DozuViD::PointCloud> ties(new DozuViD::PointCloud);
        const Eigen::MatrixXd& truth = mesh.getVertices();
        for (Eigen::Index i = 0; i < truth.cols(); i += 16) {
            auto* point = new DozuViD::Point;
            ties->addPoint(point);
            for (std::size_t c = 0; c < views.size(); ++c) {
                const Eigen::Vector2d x = views[c]->project(truth.col(i), false);
                if (views[c]->depth(truth.col(i)) > 0 && x.x() >= 0 && x.y() >= 0 && x.x() < scene.width &&
                    x.y() < scene.height) {
                    point->addCamera(cameras[c].get());
                    cameras[c]->addPoint(point, x);
                }
            }
        }
        addPointCloud(*document, WorkspacePointCloudPtr(new WorkspacePointCloud(ties)));
        return cameras;
    }

    // The ring mesh as those views see it, with visibility, colours from
    // the photos and normals.
    WorkspaceStereoMeshPtr addSeenMesh(const VeskTest::TempFolder& temp, const Eigen::Matrix3Xd* vertices = nullptr)
    {
        const VeskBramor::StereoMesh::CameraList cameras = addSeenViews(temp);
        const auto& faces = mesh.getFaces();
        VeskBramor::StereoMesh::IndexVector triangles(faces.size());
        for (Eigen::Index i = 0; i < triangles.size(); ++i)
            triangles(i) = std::uint32_t(faces.data()[i]);
        VeskCore::Pointer0<VeskBramor::StereoMesh> engine(new VeskBramor::StereoMesh(
            vertices ? Eigen::MatrixXd(*vertices) : mesh.getVertices(), triangles, cameras, nullptr, true, false, true,
            true));
        WorkspaceStereoMeshPtr element(new WorkspaceStereoMesh(engine));
        element->setName("Ring mesh");
        addStereoMesh(*document, element);
        return element;
    }

    // Tools > Mesh Filters > the entry, then `drive` sets the dialog up
    // (modal, or a tool window beside the view) and Apply runs it (then
    // `applied`): one step named by the dialog's title and no warning swaps
    // a new mesh in, the view draws it, undo and redo swap the mesh objects
    // themselves and undo shows the old mesh again, and the project saves
    // and loads the new mesh; undone at the end.
    // What the boxes of the last filterInOneStep said, a line each.
    std::string toldByLastFilter;

    void filterInOneStep(const WorkspaceStereoMeshPtr& element, const char* key, const QString& title,
                         const std::function<void(FilterMeshBaseDialog&)>& drive,
                         const std::function<void(const VeskBramor::StereoMesh&, const VeskBramor::StereoMesh&)>& check,
                         bool looksTheSame, const QString& shot,
                         const std::function<void(FilterMeshBaseDialog&)>& applied = nullptr,
                         const std::string& expectedWarning = {})
    {
        ASSERT_TRUE(frames->waitForFrame());
        const Picture before = frames->grab(shot + "-before");
        ASSERT_TRUE(before.usable());
        const VeskCore::Pointer0<VeskBramor::StereoMesh> original = element->getStereoMesh();
        UndoStack& stack = *document->undoStack();
        const int steps = stack.index();

        bool seen = false;
        const auto run = [&](FilterMeshBaseDialog& dialog) {
            seen = true;
            EXPECT_EQ(dialog.windowTitle(), title);
            EXPECT_EQ(dialog.meshList()->currentText(), QString::fromStdString(element->getName()));
            if (drive)
                drive(dialog);
            ASSERT_TRUE(dialog.applyButton()->isEnabled());
            QTest::mouseClick(dialog.applyButton(), Qt::LeftButton);
            if (applied)
                applied(dialog);
        };
        fixture->dialogs.onExec = [&](QDialog& d) {
            auto* dialog = qobject_cast<FilterMeshBaseDialog*>(&d);
            EXPECT_TRUE(dialog);
            if (!dialog)
                return false;
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            run(*dialog);
            return dialog->result() == QDialog::Accepted;
        };
        chooseFilter("MeshFilters", key);
        FilterMeshBaseDialog* tool = nullptr;
        ASSERT_TRUE(VeskTest::processEventsUntil([&] {
            tool = qobject_cast<FilterMeshBaseDialog*>(window->currentToolWindow());
            return seen || (tool && tool->isVisible());
        })) << "no dialog for " << key;
        if (!seen) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
            run(*tool);
        }
        const bool stepped = VeskTest::processEventsUntil([&] { return stack.index() == steps + 1; });
        std::string told;
        for (const std::string& line : fixture->prompts.take())
            told += "\n  " + line;
        ASSERT_TRUE(stepped) << "no step from " << key << told;
        toldByLastFilter = told;
        if (!expectedWarning.empty()) {
            const std::size_t at = told.find("\n  warning " + expectedWarning);
            EXPECT_NE(at, std::string::npos) << told;
            if (at != std::string::npos)
                told.erase(at, told.find('\n', at + 1) - at);
        }
        EXPECT_EQ(told.find("warning"), std::string::npos) << told;
        EXPECT_EQ(told.find("error"), std::string::npos) << told;
        fixture->dialogs.onExec = nullptr;
        EXPECT_EQ(stack.index(), steps + 1);
        EXPECT_EQ(stack.command(steps)->text(), title);
        const VeskCore::Pointer0<VeskBramor::StereoMesh> filtered = element->getStereoMesh();
        ASSERT_NE(filtered.get(), original.get());
        check(*original, *filtered);

        const Picture after = frames->grab(shot + "-after");
        ASSERT_TRUE(after.usable());
        // A clean surface that gains vertices or is smoothed with its edges
        // kept looks the same; the others change what the view shows.
        const int changed = VeskTest::changedPixels(after, before.image());
        if (looksTheSame)
            EXPECT_LT(changed, after.image().width() * after.image().height() / 100) << "the view still shows it all";
        else
            EXPECT_GT(changed, 100) << "the view draws the new mesh";
        stack.undo();
        EXPECT_EQ(element->getStereoMesh().get(), original.get());
        const Picture undone = frames->grab(shot + "-undone");
        ASSERT_TRUE(undone.usable());
        EXPECT_LT(VeskTest::changedPixels(undone, before.image()), 50) << "undo shows the mesh as it was";
        stack.redo();
        EXPECT_EQ(element->getStereoMesh().get(), filtered.get());
        // The project saves and loads the filtered mesh.
        {
            VeskTest::TempFolder folder("filters-ring-saved");
            const QString path = QString::fromStdString(folder.path("filtered.cvn"));
            ASSERT_TRUE(document->save(path, true, false));
            // Loaded away from the window's view.
            ApplicationContext away(document->context().settings());
            WorkspaceDocument loaded(away);
            ASSERT_TRUE(loaded.load(path, false));
            const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(loaded, true);
            ASSERT_EQ(meshes.size(), 1);
            const VeskCore::Pointer0<VeskBramor::StereoMesh> back = meshes.first()->getStereoMesh();
            ASSERT_EQ(back->vertices().cols(), filtered->vertices().cols());
            EXPECT_LT((back->vertices() - filtered->vertices()).cwiseAbs().maxCoeff(), 1e-9);
            EXPECT_EQ(back->triangles(), filtered->triangles());
        }
        stack.undo(); // the next filter starts from the same mesh
        if (window->currentToolWindow())
            window->currentToolWindow()->close();
        ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !window->hasToolWindow(); }));
    }

    VeskTest::RenderedScene scene;
    VeskIO::MeshReader mesh;
    std::unique_ptr<VeskTest::ViewFrames> frames;
};

} // namespace

// Tools > Mesh Filters > Laplacian Smoother: the dialog opens on the mesh,
// Apply Filter smooths it in one "Laplacian Mesh Filtering" step, and the
// view draws the smoothed mesh.
TEST_F(FiltersOnTheRing, LaplacianSmootherFromTheMenuAppliesOneStep)
{
    const WorkspaceStereoMeshPtr element = addMesh();
    lookAtTheRing();
    ASSERT_TRUE(frames->waitForFrame());
    const Picture before = frames->grab("filters-ring-before-laplacian");
    ASSERT_TRUE(before.usable());
    const VeskCore::Pointer0<VeskBramor::StereoMesh> original = element->getStereoMesh();
    UndoStack& stack = *document->undoStack();
    const int steps = stack.index();

    bool seen = false;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<FilterMeshLaplacianDialog*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        seen = true;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->meshList()->currentText(), "Ring mesh");
        dialog->iterationsSpin()->setValue(20);
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        return dialog->result() == QDialog::Accepted;
    };
    chooseFilter("MeshFilters", "Laplacian");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return seen && stack.index() == steps + 1; }));
    EXPECT_EQ(stack.command(steps)->text(), "Laplacian Mesh Filtering");
    ASSERT_NE(element->getStereoMesh().get(), original.get());
    EXPECT_EQ(element->getStereoMesh()->getNumVertices(), original->getNumVertices());
    EXPECT_GT((element->getStereoMesh()->vertices() - original->vertices()).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_FALSE(window->hasToolWindow()) << "the dialog is gone";

    const Picture after = frames->grab("filters-ring-after-laplacian");
    ASSERT_TRUE(after.usable());
    EXPECT_GT(VeskTest::changedPixels(after, before.image()), 100) << "the view draws the smoothed mesh";
    stack.undo();
    EXPECT_EQ(element->getStereoMesh().get(), original.get());
}

// Tools > Point Cloud Filters > Decimation opens on the first cloud, shown
// alone while the window is; the dense-cloud list's Decimate opens on the
// row's cloud.
TEST_F(FiltersOnTheRing, DecimationOpensWithTheCloudChosen)
{
    const WorkspaceStereoPointCloudPtr first = addCloud("Ring cloud", 1, 200);
    const WorkspaceStereoPointCloudPtr second = addCloud("Sparse ring cloud", 5, 90);
    lookAtTheRing();
    ASSERT_TRUE(frames->waitForFrame());

    QString chosen;
    bool alone = false;
    int count = -1;
    // The view while the window shows; closing it gives both clouds back.
    QString grabName = "filters-ring-decimation-first-cloud";
    std::optional<VeskTest::Picture> seen;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<FilterPointCloudDecimatorDialog*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        chosen = dialog->cloudList()->currentText();
        const WorkspaceStereoPointCloudPtr element = chosen == "Ring cloud" ? first : second;
        alone = shownAlone(render->scene().stereoPointCloudRenderObject(element.get()));
        count = dialog->targetPointsSpin()->value();
        seen = frames->grab(grabName);
        dialog->close();
        return false;
    };
    // The panel on the cameras: the cloud the window shows turns it to the
    // clouds, and Cancel turns it back.
    auto* tabs = window->dockWidget(MainWindow::ProjectDockId)->findChild<ProjectTabWidget*>();
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(ProjectTabWidget::CamerasPage);
    chooseFilter("PointCloudFilters", "CloudDecimation");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !chosen.isEmpty() && !window->hasToolWindow(); }));
    EXPECT_EQ(tabs->currentIndex(), int(ProjectTabWidget::CamerasPage));
    EXPECT_EQ(chosen, "Ring cloud");
    EXPECT_TRUE(alone) << "the chosen cloud is shown alone";
    EXPECT_EQ(count, int(first->getStereoPointCloud()->getNumPoints() +
                         first->getStereoPointCloud()->getNumDensificationPoints()));
    ASSERT_TRUE(seen);
    const Picture onlyFirst = *seen;
    EXPECT_TRUE(onlyFirst.usable());

    // The dense-cloud list: right click on the second row, then Decimate.
    chosen.clear();
    seen.reset();
    grabName = "filters-ring-decimation-second-cloud";
    chooseListEntry(ProjectTabWidget::DensePage, 1, "StereoPointCloudListDelegate/Decimate");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !chosen.isEmpty() && !window->hasToolWindow(); }));
    EXPECT_EQ(chosen, "Sparse ring cloud");
    EXPECT_TRUE(alone);
    // Closed, what it hid shows again; the panel stays on the page it came from.
    EXPECT_EQ(tabs->currentIndex(), int(ProjectTabWidget::DensePage));
    EXPECT_EQ(count, int(second->getStereoPointCloud()->getNumPoints() +
                         second->getStereoPointCloud()->getNumDensificationPoints()));
    ASSERT_TRUE(seen);
    const Picture onlySecond = *seen;
    ASSERT_TRUE(onlySecond.usable());
    EXPECT_GT(VeskTest::changedPixels(onlySecond, onlyFirst.image()), 100) << "the other cloud is shown";
}

// The mesh list's "Make structured" on a mesh loaded without visibility:
// the dialog offers the project's cameras, OK gives the mesh visibility in
// one "Structure Mesh" step, which undo takes back.
TEST_F(FiltersOnTheRing, MakeStructuredFromTheMeshListGivesVisibility)
{
    const WorkspaceStereoMeshPtr element = addMesh();
    ASSERT_FALSE(element->getStereoMesh()->hasVisibility());
    VeskTest::TempFolder temp("structure-ring");
    // Every fourth view, oriented: one tie point each.
    VeskCore::Pointer0<DozuViD::PointCloud> ties(new DozuViD::PointCloud);
    for (std::size_t c = 0; c < scene.cameras.size(); c += 4) {
        const WorkspaceCameraPtr camera = PhotoViewsTest::makeSceneCamera(scene.cameras[c], temp.dir().string() + "/");
        auto* point = new DozuViD::Point;
        ties->addPoint(point);
        point->addCamera(camera->getCamera().get());
        camera->getCamera()->addPoint(point, Eigen::Vector2d(1, 1));
        addCamera(*document, camera);
    }
    addPointCloud(*document, WorkspacePointCloudPtr(new WorkspacePointCloud(ties)));
    lookAtTheRing();
    ASSERT_TRUE(frames->waitForFrame());
    const VeskTest::Picture before = frames->grab("structure-ring-before");
    ASSERT_TRUE(before.usable());

    QString title;
    bool workspaceCameras = false, bubbleViews = true;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<MakeStructuredDialog*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        title = dialog->windowTitle();
        workspaceCameras = dialog->workspaceCamerasButton()->isChecked();
        bubbleViews = dialog->bubbleViewsButton()->isEnabled();
        dialog->seedPointsBox()->setValue(20000);
        const VeskTest::Picture shown = VeskTest::grabWindow(*dialog);
        EXPECT_TRUE(shown.usable());
        shown.save("structure-ring-dialog");
        QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        return dialog->result() == QDialog::Accepted;
    };
    chooseListEntry(ProjectTabWidget::MeshesPage, 0, "StereoMeshListDelegate/MakeStructured");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return element->getStereoMesh()->hasVisibility(); }));
    EXPECT_EQ(title, "Make stereo meshes structured");
    EXPECT_TRUE(workspaceCameras);
    EXPECT_FALSE(bubbleViews) << "meshes have no bubble views";
    EXPECT_EQ(document->undoStack()->undoText(), "Structure Mesh");
    ASSERT_TRUE(frames->waitForFrame());
    EXPECT_TRUE(frames->grab("structure-ring-after").usable());

    document->undoStack()->undo();
    EXPECT_FALSE(element->getStereoMesh()->hasVisibility());
}

// Selective hole filling, densification, bilateral smoothing, decimation
// and retopology from Tools > Mesh Filters on the ring mesh with a hole in
// sight, one step each.
TEST_F(FiltersOnTheRing, MeshFiltersFromTheMenuApplyOneStepEach)
{
    const WorkspaceStereoMeshPtr element = addMesh(true);
    ASSERT_LT(Eigen::Index(element->getStereoMesh()->getNumTriangles()), mesh.getFaces().size() / 3) << "a hole";
    lookAtTheRing();
    using Mesh = VeskBramor::StereoMesh;
    const auto moved = [](const Mesh& a, const Mesh& b) {
        ASSERT_EQ(b.getNumVertices(), a.getNumVertices());
        EXPECT_GT((b.vertices() - a.vertices()).cwiseAbs().maxCoeff(), 1e-6);
    };
    const struct {
        const char* key;
        const char* title;
        std::function<void(FilterMeshBaseDialog&)> drive;
        std::function<void(const Mesh&, const Mesh&)> check;
        bool looksTheSame;
    } cases[] = {
        {"FillHolesSelective", "Fill Holes - Selective",
         [](FilterMeshBaseDialog& d) {
             auto& fill = static_cast<FilterMeshFillHolesFastDialog&>(d);
             EXPECT_GT(fill.holeList()->count(), 0);
             fill.sizeGroup()->setChecked(true); // every hole, by size
         },
         [](const Mesh& a, const Mesh& b) { EXPECT_GT(b.getNumTriangles(), a.getNumTriangles()); }, false},
        {"MeshDensification", "Mesh Densification",
         [](FilterMeshBaseDialog& d) {
             auto& densifier = static_cast<FilterMeshDensifierDialog&>(d);
             densifier.targetSpin()->setValue(2 * densifier.targetSpin()->minimum());
         },
         [](const Mesh& a, const Mesh& b) { EXPECT_GT(b.getNumVertices(), a.getNumVertices() * 3 / 2); }, true},
        {"Bilateral", "Bilateral Mesh Filtering",
         [](FilterMeshBaseDialog& d) { static_cast<FilterMeshBilateralDialog&>(d).iterationsSpin()->setValue(20); },
         moved, true},
        {"MeshDecimation", "Mesh Decimation",
         [](FilterMeshBaseDialog& d) {
             auto& decimator = static_cast<FilterMeshDecimatorDialog&>(d);
             decimator.targetSpin()->setValue(decimator.targetSpin()->value() / 4);
         },
         [](const Mesh& a, const Mesh& b) {
             EXPECT_LT(b.getNumVertices(), a.getNumVertices() / 2);
             EXPECT_GT(b.getNumVertices(), a.getNumVertices() / 5);
         },
         true},
        {"Retopology", "Mesh Retopology", nullptr,
         [](const Mesh& a, const Mesh& b) {
             EXPECT_NE(b.getNumTriangles(), a.getNumTriangles());
             // Every object on the ground is still there with its shape.
             const VeskTest::SurfaceDistance surface(b.vertices().cast<float>(),
                                                     Eigen::Map<const VeskTest::Triangles>(
                                                         b.triangles().data(), 3, b.triangles().size() / 3));
             double worst = 0;
             for (Eigen::Index i = 0; i < a.vertices().cols(); ++i)
                 worst = std::max(worst, surface(a.vertices().col(i)));
             EXPECT_LT(worst, 0.01) << "the original surface is covered";
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        filterInOneStep(element, c.key, c.title, c.drive, c.check, c.looksTheSame,
                        QString("filters-ring-%1").arg(c.key));
        if (HasFatalFailure())
            return;
    }
}

// Watertight filling needs the photos: on the ring mesh as its views see
// it, one step. The ground disc has no thickness and the objects stand on
// it, so the closed surface is not one solid, and the user is told.
TEST_F(FiltersOnTheRing, WatertightFillingOnTheSeenMeshAppliesOneStep)
{
    VeskTest::TempFolder temp("filters-ring-seen");
    const WorkspaceStereoMeshPtr element = addSeenMesh(temp);
    ASSERT_TRUE(element->getStereoMesh()->hasVisibility());
    ASSERT_TRUE(document->arePhotosAvailable());
    lookAtTheRing();
    using Mesh = VeskBramor::StereoMesh;
    // The faster tool the dialog points to is an entry of the same menu.
    const auto names = [this](FilterMeshBaseDialog& dialog) {
        QString named;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().contains("faster way"))
                named = label->text().section('\'', 1, 1);
        ASSERT_FALSE(named.isEmpty()) << "the description names no tool";
        auto* sub = window->findChild<QMenu*>("ToolsMenu/MeshFiltersMenu");
        ASSERT_TRUE(sub);
        QStringList entries;
        for (const QAction* action : sub->actions())
            entries << action->text();
        EXPECT_TRUE(entries.contains(named)) << named.toStdString() << " in " << entries.join(", ").toStdString();
    };
    filterInOneStep(
        element, "FillHolesWaterTight", "Fill Holes - WaterTight", names,
        [](const Mesh& a, const Mesh& b) { EXPECT_NE(b.getNumTriangles(), a.getNumTriangles()); }, false,
        "filters-ring-watertight", nullptr,
        "The holes were filled, but not into one solid. The surface has ");
}

namespace {

// The refinement and the densification on the ring as its views see it,
// each reached from its menu entry.
class RefinementOnTheRing : public FiltersOnTheRing {};

// The true surface's distance from the mesh's vertices, on average.
double meanDistance(const VeskTest::SurfaceDistance& truth, const VeskBramor::StereoMesh& mesh)
{
    double sum = 0;
    for (Eigen::Index i = 0; i < mesh.vertices().cols(); ++i)
        sum += truth(mesh.vertices().col(i));
    return sum / double(mesh.vertices().cols());
}

} // namespace

// Tools > Mesh Filters > Photoconsistency Based Optimization on the ring's
// mesh as its photographs see it: the controls set a small run, Apply
// refines it in one step that the view draws and that stays on the true
// surface, undo gives the mesh back, and the project saves and loads the
// refined mesh.
TEST_F(RefinementOnTheRing, PhotoconsistencyFromTheMenuRefinesInOneStep)
{
    VeskTest::TempFolder temp("refine-ring");
    const WorkspaceStereoMeshPtr element = addSeenMesh(temp);
    ASSERT_TRUE(element->getStereoMesh()->hasVisibility());
    ASSERT_TRUE(document->arePhotosAvailable());
    const auto& faces = mesh.getFaces();
    const VeskTest::SurfaceDistance truth(
        mesh.getVertices().cast<float>(),
        VeskTest::Triangles(Eigen::Map<const VeskTest::Triangles>(faces.data(), 3, faces.size() / 3)));
    lookAtTheRing();

    VeskCore::RunSummary summary;
    using Mesh = VeskBramor::StereoMesh;
    filterInOneStep(
        element, "Photoconsistency", "Photoconsistency Based Mesh Optimization",
        [](FilterMeshBaseDialog& d) {
            auto& refine = static_cast<FilterMeshPhotoconsistencyDialog&>(d);
            refine.resolutionSlider()->setValue(100);
            refine.maxIterationsSpin()->setValue(10);
            refine.subdivisionsSpin()->setValue(0);
            refine.maxVerticesSpin()->setValue(refine.maxVerticesSpin()->minimum());
        },
        [&](const Mesh& a, const Mesh& b) {
            EXPECT_TRUE(summary.succeeded()) << summary.line();
            EXPECT_TRUE(b.hasVisibility());
            // Refined at the photos' resolution (a pixel is about 4 mm on
            // the objects): remeshed finer and within a pixel and a half of
            // the true surface.
            EXPECT_GT(b.getNumVertices(), a.getNumVertices());
            EXPECT_LT(meanDistance(truth, b), 0.006);
            EXPECT_EQ(meanDistance(truth, a), 0.0) << "the project's mesh was never the one refined";
        },
        false, "refine-ring-photoconsistency",
        [&](FilterMeshBaseDialog& d) {
            summary = static_cast<FilterMeshPhotoconsistencyDialog&>(d).refinementSummary();
            EXPECT_TRUE(d.lastSummary().succeeded()) << d.lastSummary().message << "; " << summary.line();
            EXPECT_NE(summary.message.find("triangles before"), std::string::npos) << summary.message;
        });
    // The user is told what the refinement made of the mesh.
    EXPECT_NE(toldByLastFilter.find("triangles before"), std::string::npos) << toldByLastFilter;
}

// Tools > Point Cloud Filters > Densification on a cloud of every eighth
// vertex of the ring, seen by its views: Apply doubles the cloud in one
// step that fills the view's gaps, undo gives the cloud back and shows it
// as it was, and the project saves and loads the densified cloud; then
// Decimation halves it in one step that saves and loads.
TEST_F(RefinementOnTheRing, CloudDensificationAndDecimationFromTheMenuApplyOneStepEach)
{
    VeskTest::TempFolder temp("densify-ring");
    const Eigen::MatrixXd& v = mesh.getVertices();
    const VeskBramor::StereoMesh::CameraList views = addSeenViews(temp);
    // Of every eighth vertex, the points some view sees: an unseen point of
    // a project whose views keep no neighbour lists is loaded back among the
    // densification points.
    const auto seenCloud = [&views](const Eigen::Matrix3Xd& points) {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        cloud->positions() = points;
        cloud->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, points.cols(), 128);
        cloud->normals() = VeskBramor::StereoPointCloud::Matrix3Xf::Zero(3, points.cols());
        for (const auto& camera : views)
            cloud->cameras().push_back(camera);
        cloud->computeVisibility(false);
        return cloud;
    };
    const int step = 8;
    Eigen::Matrix3Xd every(3, (v.cols() + step - 1) / step);
    for (Eigen::Index i = 0; i < every.cols(); ++i)
        every.col(i) = v.col(i * step);
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> all = seenCloud(every);
    std::vector<Eigen::Index> visible;
    for (Eigen::Index i = 0; i < every.cols(); ++i)
        if (!all->visibility()[std::size_t(i)].empty())
            visible.push_back(i);
    Eigen::Matrix3Xd points(3, Eigen::Index(visible.size()));
    for (std::size_t i = 0; i < visible.size(); ++i)
        points.col(Eigen::Index(i)) = every.col(visible[i]);
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> engine = seenCloud(points);
    engine->computeColors();
    ASSERT_TRUE(engine->hasVisibility());
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(engine));
    element->setName("Ring cloud");
    addStereoPointCloud(*document, element);
    const std::uint32_t count = engine->getNumPoints() + engine->getNumDensificationPoints();
    lookAtTheRing();
    ASSERT_TRUE(frames->waitForFrame());
    const Picture before = frames->grab("densify-ring-before");
    ASSERT_TRUE(before.usable());
    UndoStack& stack = *document->undoStack();
    const int steps = stack.index();

    bool seen = false;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<FilterPointCloudDensifierDialog*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        seen = true;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_EQ(dialog->cloudList()->currentText(), "Ring cloud");
        EXPECT_EQ(dialog->densifyTargetSpin()->value(), int(count));
        dialog->densifyTargetSpin()->setValue(int(2 * count));
        // The change of the project closes the dialog, and it may be gone
        // once Apply returns.
        const QPointer<FilterPointCloudDensifierDialog> alive(dialog);
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        return alive && alive->result() == QDialog::Accepted;
    };
    chooseFilter("PointCloudFilters", "CloudDensification");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return seen && !window->hasToolWindow(); }));
    fixture->dialogs.onExec = nullptr;
    ASSERT_EQ(stack.index(), steps + 1);
    EXPECT_EQ(stack.command(steps)->text(), "Point Cloud Densification");
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> densified = element->getStereoPointCloud();
    ASSERT_NE(densified.get(), engine.get());
    const std::uint32_t now = densified->getNumPoints() + densified->getNumDensificationPoints();
    EXPECT_GT(now, count + count / 2);
    EXPECT_LE(now, 2 * count);
    EXPECT_EQ(engine->getNumPoints() + engine->getNumDensificationPoints(), count) << "the project's cloud kept";
    // The added points lie on the ring's surface.
    const auto& faces = mesh.getFaces();
    const VeskTest::SurfaceDistance truth(
        v.cast<float>(), VeskTest::Triangles(Eigen::Map<const VeskTest::Triangles>(faces.data(), 3, faces.size() / 3)));
    const Eigen::Matrix3Xd positions = densified->getAllPositions();
    double sum = 0;
    for (Eigen::Index i = 0; i < positions.cols(); ++i)
        sum += truth(positions.col(i));
    EXPECT_LT(sum / double(positions.cols()), 0.01);

    // The view adds the densification points a few at a time while the
    // camera rests.
    ASSERT_TRUE(VeskTest::processEventsUntil([&] {
        const StereoPointCloudRenderObject* object = render->scene().stereoPointCloudRenderObject(element.get());
        return object && !object->chunks().empty() &&
               std::all_of(object->chunks().begin(), object->chunks().end(),
                           [](const Ogre::ManualObject* chunk) { return chunk->getVisible(); });
    })) << "the added points are never shown";
    const Picture after = frames->grab("densify-ring-after");
    ASSERT_TRUE(after.usable());
    EXPECT_GT(VeskTest::changedPixels(after, before.image()), 100) << "the view draws the added points";
    stack.undo();
    EXPECT_EQ(element->getStereoPointCloud().get(), engine.get());
    const Picture undone = frames->grab("densify-ring-undone");
    ASSERT_TRUE(undone.usable());
    EXPECT_LT(VeskTest::changedPixels(undone, before.image()), 50) << "undo shows the cloud as it was";

    stack.redo();
    const QString path = QString::fromStdString(temp.path("densified.cvn"));
    ASSERT_TRUE(document->save(path, true, false));
    ApplicationContext away(document->context().settings());
    WorkspaceDocument loaded(away);
    ASSERT_TRUE(loaded.load(path, false));
    ASSERT_EQ(getNumberOfStereoPointClouds(loaded, true), 1);
    const auto back = getStereoPointClouds(loaded, true).first()->getStereoPointCloud();
    EXPECT_EQ(back->getNumPoints() + back->getNumDensificationPoints(), now);

    // Tools > Point Cloud Filters > Decimation on the cloud as it was: half
    // of its points in one step, fewer points in the view, and saved so.
    stack.undo();
    ASSERT_TRUE(frames->waitForFrame());
    seen = false;
    fixture->dialogs.onExec = [&](QDialog& d) {
        auto* dialog = qobject_cast<FilterPointCloudDecimatorDialog*>(&d);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return false;
        seen = true;
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->modeCombo()->setCurrentIndex(0);
        dialog->targetPointsSpin()->setValue(int(count / 2));
        const QPointer<FilterPointCloudDecimatorDialog> alive(dialog);
        QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        return alive && alive->result() == QDialog::Accepted;
    };
    chooseFilter("PointCloudFilters", "CloudDecimation");
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return seen && !window->hasToolWindow(); }));
    fixture->dialogs.onExec = nullptr;
    ASSERT_EQ(stack.index(), steps + 1);
    EXPECT_EQ(stack.command(steps)->text(), "Point Cloud Decimation");
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> decimated = element->getStereoPointCloud();
    ASSERT_NE(decimated.get(), engine.get());
    EXPECT_EQ(decimated->getNumPoints() + decimated->getNumDensificationPoints(), count / 2);
    const Picture thinned = frames->grab("decimate-ring-after");
    ASSERT_TRUE(thinned.usable());
    EXPECT_GT(VeskTest::changedPixels(thinned, before.image()), 100) << "the view draws fewer points";
    const QString thinnedPath = QString::fromStdString(temp.path("decimated.cvn"));
    ASSERT_TRUE(document->save(thinnedPath, true, false));
    WorkspaceDocument reloaded(away);
    ASSERT_TRUE(reloaded.load(thinnedPath, false));
    ASSERT_EQ(getNumberOfStereoPointClouds(reloaded, true), 1);
    const auto thinnedBack = getStereoPointClouds(reloaded, true).first()->getStereoPointCloud();
    EXPECT_EQ(thinnedBack->getNumPoints() + thinnedBack->getNumDensificationPoints(), count / 2);
    stack.undo();
    EXPECT_EQ(element->getStereoPointCloud().get(), engine.get());
}

// The confidence windows as a user reaches them, on two dense clouds of the
// ring seen by its views: Tools > Workspace > Enable/Disable Confidence
// colours the view by confidence and shows the first cloud's statistics,
// and closing the window gives the colours back; the dense-cloud list's
// Confidence Info shows the statistics of the row's cloud.
TEST_F(RefinementOnTheRing, ConfidenceEntriesShowTheStatisticsOfTheirCloud)
{
    VeskTest::TempFolder temp("confidence-ring");
    const Eigen::MatrixXd& v = mesh.getVertices();
    const VeskBramor::StereoMesh::CameraList views = addSeenViews(temp);
    const auto addSeenCloud = [&](int step, const char* name) {
        VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
        Eigen::Matrix3Xd points(3, (v.cols() + step - 1) / step);
        for (Eigen::Index i = 0; i < points.cols(); ++i)
            points.col(i) = v.col(i * step);
        cloud->positions() = points;
        cloud->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, points.cols(), 128);
        cloud->normals() = VeskBramor::StereoPointCloud::Matrix3Xf::Zero(3, points.cols());
        for (const auto& camera : views)
            cloud->cameras().push_back(camera);
        cloud->computeVisibility(false);
        cloud->computeColors();
        WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
        element->setName(name);
        addStereoPointCloud(*document, element);
        return element;
    };
    addSeenCloud(8, "Ring cloud");
    addSeenCloud(12, "Coarse ring cloud");
    lookAtTheRing();
    const Picture before = frames->grab("confidence-ring-before");
    ASSERT_TRUE(before.usable());

    // Clouds whose confidence was never computed are computed after Yes.
    fixture->prompts.buttons.push_back(QMessageBox::Yes);
    const auto statistics = [this]() -> StereoPointCloudConfidenceStatisticsDialog* {
        StereoPointCloudConfidenceStatisticsDialog* dialog = nullptr;
        const bool shown = VeskTest::processEventsUntil([&] {
            dialog = window->findChild<StereoPointCloudConfidenceStatisticsDialog*>();
            return dialog && dialog->isVisible() && dialog->cloudCombo()->count() == 2;
        });
        EXPECT_TRUE(shown) << "no statistics window";
        if (dialog)
            dialog->move(window->frameGeometry().right() + 10, 0);
        return shown ? dialog : nullptr;
    };
    chooseFilter("Workspace", "Confidence");
    StereoPointCloudConfidenceStatisticsDialog* dialog = statistics();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->cloudCombo()->currentText(), "Ring cloud");
    const Picture coloured = frames->grab("confidence-ring-coloured");
    ASSERT_TRUE(coloured.usable());
    // The clouds' points: the pixels lighter than the dark background.
    int drawn = 0;
    for (int y = 0; y < before.image().height(); ++y)
        for (int x = 0; x < before.image().width(); ++x)
            drawn += qGray(before.image().pixel(x, y)) > 60 ? 1 : 0;
    ASSERT_GT(drawn, 500);
    EXPECT_GT(VeskTest::changedPixels(coloured, before.image(), 24), drawn / 2) << "the view is not recoloured";
    const QImage shot = InterfaceTest::screenshot(*dialog, "confidence-statistics-window");
    EXPECT_GT(VeskTest::distinctColours(Picture::madeByTheAction(shot), shot.rect()), 8);

    dialog->reject();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isVisible(); }));
    const Picture restored = frames->grab("confidence-ring-restored");
    EXPECT_LT(VeskTest::changedPixels(restored, before.image(), 24), drawn / 20) << "the colours are not back";

    chooseListEntry(ProjectTabWidget::DensePage, 1, "StereoPointCloudListDelegate/ConfidenceInfo");
    dialog = statistics();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->cloudCombo()->currentText(), "Coarse ring cloud");
    EXPECT_TRUE(static_cast<ToolsMenu*>(window->menu(MainWindow::ToolsMenuId))->confidenceAction()->isChecked());
    dialog->reject();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !dialog->isVisible(); }));
}
