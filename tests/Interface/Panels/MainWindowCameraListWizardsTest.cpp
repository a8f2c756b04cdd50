// The camera page's entries that start a wizard, as a user reaches them in
// the main window: rows selected, a right click on one of them, then the
// entry. "Orient Selected" runs the add-photos wizard over the photos of
// the selected cameras that are not oriented; "New Project From Selected
// Cameras" shows the new-project wizard over the selected photos, with the
// project's control points handed over in two temporary files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>

#include "DozuViD/Camera.h"
#include "DozuViD/Clusterization/ConstraintsImporter.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/ProjectSetup/AddNewImagesWizardAddPhotosPage.h"
#include "Interface/Shell/ProjectDock.h"
#include "Interface/Panels/ProjectTabWidget.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardAddPhotosPage.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/MenuClicks.h"
#include "support/LogCapture.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

using Lines = std::vector<std::string>;

class CameraListWizards : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    void SetUp() override
    {
        // Four oriented cameras, then one without orientation. The sparse
        // cloud takes new photos: its points list no camera, so none lacks
        // its feature points.
        addSampleElements();
        for (DozuViD::Point* point : document.pointClouds().front()->getPointCloud()->getPoints())
            point->getCameras().clear();
        const QString photo = path("photos/loose.png");
        QImage(64, 48, QImage::Format_RGB32).save(photo);
        VeskCore::Pointer0<DozuViD::Camera> camera(new DozuViD::Camera);
        camera->setName("loose");
        camera->loadImage(photo.toStdString());
        addCamera(document, WorkspaceCameraPtr(new WorkspaceCamera(camera, nullptr, 0, 0, context.tempPath())));
        document.setPhotosAvailable(true);
        showWindow();
        panel = static_cast<ProjectDock*>(window->dockWidget(MainWindow::ProjectDockId))->tabWidget();
        prompts.take();
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QWizard*>(widget))
                delete widget;
    }

    QString photo(int row) const
    {
        return QString::fromStdString(document.getCameras(true)[row]->getCamera()->getImagePath());
    }

    // The rows selected in this order, then a right click on the first and
    // a click on the entry; false when it was not there to click.
    bool chooseOnSelection(const std::vector<int>& rows, const QString& key)
    {
        panel->setCurrentIndex(ProjectTabWidget::CamerasPage);
        QListView* view = panel->view(ProjectTabWidget::CamerasPage);
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
        const QRect rect = view->visualRect(view->model()->index(rows.front(), 0));
        const QPoint point(rect.left() + 40, rect.center().y());
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->objectName() == "CameraListDelegate/" + key && action->isVisible() &&
                    action->isEnabled()) {
                    chosen = true;
                    EXPECT_TRUE(VeskTest::clickEntry(menu, action));
                    return;
                }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
        QApplication::processEvents();
        return chosen;
    }

    static ProjectWizard* shownProjectWizard()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* wizard = qobject_cast<ProjectWizard*>(widget); wizard && wizard->isVisible())
                return wizard;
        return nullptr;
    }

    static QStringList linesOf(const QString& file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
            return {"<unreadable>"};
        return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // A control point measured by the photos of the rows at these pixels.
    void addControlPoint(const std::string& name, const Eigen::Vector3d& position, const Eigen::Vector3d& known,
                         const std::vector<std::pair<int, Eigen::Vector2d>>& measurements)
    {
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName(name);
        point->setPosition(position);
        point->setKnownCoordinates(known);
        WorkspaceControlPoint::CameraList cameras;
        WorkspaceControlPoint::PointList pixels;
        for (const auto& [row, pixel] : measurements) {
            cameras.push_back(document.getCameras(true)[row]->getCamera());
            pixels.push_back(pixel);
        }
        point->setMeasurements(cameras, pixels);
        ::addControlPoint(document, point);
    }

    ProjectTabWidget* panel = nullptr;
};

} // namespace

TEST_F(CameraListWizards, EachEntryOpensItsWizardOverTheSelectedPhotos)
{
    QStringList addPhotosListed;
    dialogs.onExec = [&](QDialog& dialog) {
        if (auto* wizard = qobject_cast<AddNewImagesWizard*>(&dialog))
            addPhotosListed = wizard->photosPage()->photoPaths();
        return false;
    };
    // Oriented cameras are left out of the orientation; selection order
    // is kept.
    ASSERT_TRUE(chooseOnSelection({4, 1}, "OrientSelected"));
    EXPECT_EQ(prompts.take(), Lines{"dialog AddNewImagesWizard"});
    EXPECT_EQ(addPhotosListed, QStringList{photo(4)});

    ASSERT_TRUE(chooseOnSelection({2, 0, 4}, "NewProject"));
    ProjectWizard* wizard = shownProjectWizard();
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->photos(), QStringList({photo(2), photo(0), photo(4)}));
    EXPECT_TRUE(wizard->isModal());
    EXPECT_TRUE(wizard->testAttribute(Qt::WA_DeleteOnClose));
    // Without control points nothing is handed over.
    EXPECT_FALSE(wizard->fromExistingProject());
    EXPECT_TRUE(wizard->temporaryConstraintFile2d().isEmpty());
    QPointer<ProjectWizard> watched(wizard);
    wizard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());

    // Only oriented cameras selected: nothing to orient. Without a sparse
    // cloud photos cannot be added.
    EXPECT_FALSE(chooseOnSelection({0, 1}, "OrientSelected"));
    removePointCloud(document, document.pointClouds().front());
    EXPECT_TRUE(chooseOnSelection({4}, "OrientSelected"));
    EXPECT_EQ(prompts.take(), Lines{"error This workspace is unstructured and images cannot be added."});
    // An unreadable photo opens no wizard.
    QFile::remove(photo(3));
    VeskTest::LogCapture log;
    EXPECT_TRUE(chooseOnSelection({3, 0}, "NewProject"));
    EXPECT_EQ(shownProjectWizard(), nullptr);
    EXPECT_TRUE(log.contains(photo(3).toStdString() + " not found or not readable."));
    EXPECT_EQ(prompts.take().back().rfind("error One or more images could not be found.", 0), 0u);

    // Next on the welcome page (the project is let go) lists the photos.
    ASSERT_TRUE(chooseOnSelection({2, 0, 4}, "NewProject"));
    wizard = shownProjectWizard();
    ASSERT_NE(wizard, nullptr);
    const QStringList selected = {photo(2), photo(0), photo(4)};
    prompts.buttons = {QMessageBox::No};
    wizard->button(QWizard::NextButton)->click();
    EXPECT_EQ(getNumberOfCameras(document, true), 0);
    ASSERT_EQ(wizard->currentId(), wizard->pageIds().photos);
    auto* page = qobject_cast<ProjectWizardAddPhotosPage*>(wizard->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->photoPaths(), selected);
    const QImage shot = InterfaceTest::screenshot(*wizard, "camera-list-new-project");
    EXPECT_FALSE(shot.isNull());
}

TEST_F(CameraListWizards, ControlPointsReachTheNewProjectInTemporaryFilesThatGoWithTheWizard)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    addControlPoint("A", {1.5, -2, 0.25}, {10, 20, 30}, {{0, {10.5, 20.25}}, {1, {30, 40}}});
    addControlPoint("B 2", {0.125, 4, -8}, {nan, 1, 2}, {{2, {1, 2}}});
    const QString measurements = "\"A\"\t\"photo_0\"\t1.05000000e+01\t2.02500000e+01;"
                                 "\"A\"\t\"photo_1\"\t3.00000000e+01\t4.00000000e+01;"
                                 "\"B 2\"\t\"photo_2\"\t1.00000000e+00\t2.00000000e+00";
    struct Case {
        const char* name;
        Eigen::Vector3d knownOfB;
        QString coordinates;
    } cases[] = {
        // One point lacks a known coordinate: the computed positions.
        {"computed", {nan, 1, 2},
         "\"A\"\t1.50000000e+00\t-2.00000000e+00\t2.50000000e-01;"
         "\"B 2\"\t1.25000000e-01\t4.00000000e+00\t-8.00000000e+00"},
        {"known", {7, 8, 9},
         "\"A\"\t1.00000000e+01\t2.00000000e+01\t3.00000000e+01;"
         "\"B 2\"\t7.00000000e+00\t8.00000000e+00\t9.00000000e+00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document.controlPoints()[1]->setKnownCoordinates(c.knownOfB);
        ASSERT_TRUE(chooseOnSelection({0, 1, 2}, "NewProject"));
        ProjectWizard* wizard = shownProjectWizard();
        ASSERT_NE(wizard, nullptr);
        EXPECT_TRUE(wizard->fromExistingProject());
        const QString points2d = wizard->temporaryConstraintFile2d();
        const QString points3d = wizard->temporaryConstraintFile3d();
        EXPECT_TRUE(points2d.startsWith(QString::fromStdString(context.tempPath())));
        EXPECT_NE(points2d, points3d);
        EXPECT_EQ(linesOf(points2d).join(';'), measurements);
        EXPECT_EQ(linesOf(points3d).join(';'), c.coordinates);

        // The constraints importer reads them back against the photos'
        // cameras, quoted names included.
        std::vector<VeskCore::Pointer0<DozuViD::Camera>> cameras;
        for (const WorkspaceCameraPtr& camera : document.getCameras(true))
            cameras.push_back(camera->getCamera());
        DozuViD::ConstraintsImporter importer(cameras);
        ASSERT_TRUE(importer.importControlPoints(points2d.toStdString(), points3d.toStdString()));
        ASSERT_EQ(importer.getPointConstraints().size(), 2u);
        EXPECT_EQ(importer.getPointConstraints()[1].name, "B 2");
        EXPECT_EQ(importer.getPointConstraints()[0].observations.size(), 2u);

        wizard->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shownProjectWizard(), nullptr);
        EXPECT_FALSE(QFile::exists(points2d));
        EXPECT_FALSE(QFile::exists(points3d));
    }
}
