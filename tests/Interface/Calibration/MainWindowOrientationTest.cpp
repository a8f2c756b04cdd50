// The orientation tools as a person reaches them, from the Tools and
// Utilities menus, on projects made of the rendered object ring's true
// cameras: points inside the ring seen at their true projections with pixel
// noise, the cameras and points perturbed. The bundle adjustment brings the
// error down to the noise and undoes exactly; the calibration wizard finds
// the distorted ring's lens; the statistics window lists every camera.
#include <cmath>
#include <random>

#include <Eigen/Geometry>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "Commands/BundleAdjustmentCommand.h"
#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Calibration/BundleAdjustmentDialog.h"
#include "Interface/Calibration/CameraCalibrationWizard.h"
#include "Interface/Calibration/CamerasStatsWidget.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/ProjectSetup/Calibration/BAParametersWidget.h"
#include "Interface/ProjectSetup/Calibration/CalibrationFileReader.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceCore/Calibration/BundleAdjustmentJob.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"
#include "InterfaceCore/Calibration/CameraStatisticsModel.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Uniform and Gaussian draws from the standard's fully specified engine
// (the library's distributions differ between implementations).
class Draw {
public:
    explicit Draw(unsigned seed) : mEngine(seed) {}
    double uniform() { return mEngine() / 4294967296.0; }
    double gaussian(double sigma)
    {
        const double u1 = (mEngine() + 1.0) / 4294967297.0;
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * uniform());
    }
    Eigen::Vector3d gaussian3(double sigma) { return {gaussian(sigma), gaussian(sigma), gaussian(sigma)}; }

private:
    std::mt19937 mEngine;
};

// Every value the adjustment writes, for exact comparisons.
struct Values {
    std::vector<Eigen::MatrixXd> rotations, calibrations, positions;
    std::vector<Eigen::VectorXd> translations, distortions;
    std::vector<std::vector<double>> observations;

    bool operator==(const Values& o) const
    {
        return rotations == o.rotations && calibrations == o.calibrations && positions == o.positions &&
               translations == o.translations && distortions == o.distortions && observations == o.observations;
    }
};

struct RingOptions {
    bool distorted = false;
    bool oneCalibration = false; // one calibration for every photo
    double focalFactor = 1.0;    // the starting focal length against the truth
    double pixelNoise = 0.5;
    double degrees = 0.3;  // rotation perturbation
    double metres = 0.02;  // centre perturbation
    double pointMetres = 0.01;
    std::size_t points = 800;
    // The project's frame: p' = scale Q p + offset of the scene's.
    double scale = 1.0;
    Eigen::Matrix3d Q = Eigen::Matrix3d::Identity();
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
};

class Orientation : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    // A project of the ring's 24 true cameras (perturbed) and 800 points in
    // front of them, each seen by at least 4.
    void buildRing(const RingOptions& o)
    {
        scene = VeskTest::loadScene("object_ring", "test", o.distorted);
        ASSERT_EQ(scene.cameras.size(), 24u);
        Draw draw(30);
        VeskCore::Pointer0<DozuViD::CameraCalibration> shared(new DozuViD::CameraCalibration);
        Eigen::Matrix3d K = scene.cameras.front().K;
        K(0, 0) *= o.focalFactor;
        K(1, 1) *= o.focalFactor;
        shared->setK(Eigen::MatrixXd(K));
        shared->setDistortion(0, 0, 0, 0, 0);
        shared->setCameraMaker("Vesk");
        shared->setCameraModel("Scene Renderer");
        std::vector<DozuViD::Camera*> engine;
        for (const VeskTest::SceneCamera& view : scene.cameras) {
            const Eigen::Matrix3d R =
                Eigen::AngleAxisd(o.degrees * M_PI / 180.0, draw.gaussian3(1.0).normalized()).toRotationMatrix() *
                view.R * o.Q.transpose();
            const Eigen::Vector3d c = o.scale * o.Q * view.centre() + o.offset + draw.gaussian3(o.scale * o.metres);
            const WorkspaceCameraPtr camera =
                PhotoViewsTest::makeSyntheticCamera(view.name, view.K, R, -R * c, scene.width, scene.height);
            if (o.oneCalibration) {
                camera->getCamera()->setCalibration(shared);
                camera->getCamera()->setRotation(Eigen::MatrixXd(R));
                camera->getCamera()->setTranslation(Eigen::VectorXd(-R * c));
            }
            engine.push_back(camera->getCamera().get());
            addCamera(document, camera);
        }
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        while (cloud->getPoints().size() < o.points) {
            // A pixel anywhere in a photo, 1.8 to 3.4 m in front of it: the
            // points cover the photos to their corners, where the lens shows.
            const VeskTest::SceneCamera& from = scene.cameras[static_cast<std::size_t>(draw.uniform() * 24)];
            const Eigen::Vector3d ray =
                from.K.inverse() * Eigen::Vector3d(draw.uniform() * scene.width, draw.uniform() * scene.height, 1.0);
            const Eigen::Vector3d X = from.R.transpose() * ((1.8 + 1.6 * draw.uniform()) * ray - from.t);
            std::vector<std::pair<int, Eigen::Vector2d>> seen;
            for (int v = 0; v < 24; ++v) {
                const VeskTest::SceneCamera& view = scene.cameras[static_cast<std::size_t>(v)];
                const Eigen::Vector2d uv = view.project(X);
                if (view.depth(X) > 0.5 && uv.x() > 5 && uv.y() > 5 && uv.x() < scene.width - 5 &&
                    uv.y() < scene.height - 5)
                    seen.emplace_back(v, uv);
            }
            if (seen.size() < 4)
                continue;
            auto* point = new DozuViD::Point;
            const Eigen::Vector3d moved = o.scale * o.Q * X + o.offset + draw.gaussian3(o.scale * o.pointMetres);
            truth.push_back(X);
            point->setPosition(moved(0), moved(1), moved(2));
            for (const auto& s : seen) {
                Eigen::MatrixXd uv(2, 1);
                uv << s.second(0) + draw.gaussian(o.pixelNoise), s.second(1) + draw.gaussian(o.pixelNoise);
                DozuViD::Camera* camera = engine[static_cast<std::size_t>(s.first)];
                point->addObservation(camera, uv);
                point->addCamera(camera);
                camera->addPoint(point, Eigen::Vector2d(uv(0), uv(1)));
            }
            cloud->getPoints().push_back(point);
        }
        sparse = WorkspacePointCloudPtr(new WorkspacePointCloud(cloud, {}));
        addPointCloud(document, sparse);
    }

    Values values() const
    {
        Values v;
        for (const WorkspaceCameraPtr& element : document.getCameras(true)) {
            const DozuViD::Camera& camera = *element->getCamera();
            v.rotations.push_back(camera.getRotation());
            v.translations.push_back(camera.getTranslation());
            v.calibrations.push_back(camera.getCalibration()->getK());
            v.distortions.push_back(camera.getCalibration()->getDistortion());
            std::vector<double> seen;
            for (const DozuViD::Camera::Observation& o : camera.getPoints())
                seen.insert(seen.end(), {double(o.first->getId()), o.second(0), o.second(1)});
            v.observations.push_back(seen);
        }
        for (const DozuViD::Point* p : sparse->getPointCloud()->getPoints()) {
            v.positions.push_back(p->getPosition());
            std::vector<double> seen;
            for (const auto& o : p->getObservations())
                seen.insert(seen.end(), {double(o.first->getId()), o.second(0), o.second(1)});
            v.observations.push_back(seen);
        }
        return v;
    }

    void chooseFromWorkspaceMenu(const QString& key)
    {
        chooseFromSubMenu("ToolsMenu", "ToolsMenu/WorkspaceMenu", "ToolsMenu/" + key);
    }

    // The dialog on the screen, grabbed.
    static QImage shown(QWidget& dialog)
    {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        return dialog.grab().toImage();
    }

    VeskTest::RenderedScene scene;
    WorkspacePointCloudPtr sparse;
    std::vector<Eigen::Vector3d> truth; // the points, in the scene's frame
};

double rmsOf(const WorkspaceDocument& document)
{
    double sum = 0.0;
    int count = 0;
    for (const WorkspaceCameraPtr& element : document.getCameras(true))
        for (const DozuViD::Camera::Observation& o : element->getCamera()->getPoints()) {
            const Eigen::MatrixXd& X = o.first->getPosition();
            Eigen::Vector2d uv;
            element->getCamera()->projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), uv, false);
            sum += (uv - o.second).squaredNorm();
            ++count;
        }
    return std::sqrt(sum / count);
}

} // namespace

// Perturbed cameras and points, 0.5 px noise: from several pixels down to
// the noise of the two axes (0.71 px), the summary in the dialog; undo
// restores every value bit for bit, redo writes the adjusted ones again.
TEST_F(Orientation, BundleAdjustmentFromTheMenuBringsTheErrorDownToTheNoiseAndUndoesExactly)
{
    RingOptions options;
    options.oneCalibration = true; // one camera model, as the ring's photos
    showWindow();
    buildRing(options);
    ASSERT_FALSE(HasFatalFailure());
    prompts.take();
    const Values before = values();
    const double rmsBefore = rmsOf(document);
    QString report;
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = dynamic_cast<BundleAdjustmentDialog*>(&d);
        if (!dialog)
            return false;
        EXPECT_FALSE(dialog->parameters()->useControlPointsBox()->isEnabled());
        // Two rounds of the outer loop are enough here (the default is 5).
        dialog->parameters()->outerLoopBox()->setValue(2);
        const QImage idle = shown(*dialog);
        QTest::mouseClick(dialog->runButton(), Qt::LeftButton);
        report = dialog->report()->toPlainText();
        const VeskTest::Picture done = VeskTest::Picture::changedFrom(dialog->grab().toImage(), idle);
        EXPECT_TRUE(done.usable());
        // The report's area now holds text: dark pixels on its white.
        const QRect area = dialog->report()->geometry();
        EXPECT_GT(VeskTest::countNear(done, area, Qt::black, 120), 50);
        done.save("orientation-bundle-adjustment");
        dialog->reject();
        return false;
    };
    chooseFromWorkspaceMenu("BundleAdjustment");
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"dialog BundleAdjustmentDialog"}));
    const double rmsAfter = rmsOf(document);
    const double noise = options.pixelNoise * std::sqrt(2.0);
    std::printf("RMS before %.3f px, after %.3f px (noise %.3f px)\n", rmsBefore, rmsAfter, noise);
    EXPECT_GT(rmsBefore, 4.0);
    EXPECT_LT(rmsAfter, 1.1 * noise);
    EXPECT_GT(rmsAfter, 0.8 * noise);
    EXPECT_TRUE(report.contains("success")) << report.toStdString();
    EXPECT_TRUE(report.contains(QString("RMS reprojection error before: %1 px").arg(rmsBefore, 0, 'f', 4)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QString("RMS reprojection error after: %1 px").arg(rmsAfter, 0, 'f', 4)))
        << report.toStdString();
    EXPECT_TRUE(report.contains("Iterations: ")) << report.toStdString();

    const Values after = values();
    EXPECT_FALSE(after == before);
    document.undoStack()->undo();
    EXPECT_TRUE(values() == before);
    document.undoStack()->redo();
    EXPECT_TRUE(values() == after);
}

// A project whose cameras are not oriented has nothing to adjust: the
// dialog says so and pushes nothing.
TEST_F(Orientation, BundleAdjustmentWithoutOrientedCamerasRefuses)
{
    addCamera(document, PhotoViewsTest::makeSyntheticCamera("a.jpg", Eigen::Matrix3d::Identity(),
                                                           Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    makeWindow();
    BundleAdjustmentDialog dialog(window->services(), window.get());
    EXPECT_FALSE(dialog.runAdjustment());
    EXPECT_EQ(document.undoStack()->count(), 0);
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"error There is no oriented camera to adjust."}));
}

// Control points with known coordinates in the scene's frame, the project
// in another (scale 2, 20 degrees, an offset): the adjustment that uses them
// brings the cameras into the scene's frame and the triangulated control
// points onto their coordinates.
TEST_F(Orientation, BundleAdjustmentWithControlPointsMovesTheProjectIntoTheirFrame)
{
    RingOptions options;
    options.scale = 2.0;
    options.Q = Eigen::AngleAxisd(20 * M_PI / 180.0, Eigen::Vector3d(0.3, 0.2, 0.9).normalized()).toRotationMatrix();
    options.offset = Eigen::Vector3d(100.0, -50.0, 20.0);
    makeWindow();
    buildRing(options);
    ASSERT_FALSE(HasFatalFailure());
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);
    for (int i = 0; i < 6; ++i) {
        const Eigen::Vector3d& X = truth[static_cast<std::size_t>(i * 100)];
        WorkspaceControlPointPtr point(new WorkspaceControlPoint);
        point->setName("Point " + std::to_string(i));
        for (int v = 0; v < 24; ++v) {
            const VeskTest::SceneCamera& view = scene.cameras[static_cast<std::size_t>(v)];
            const Eigen::Vector2d uv = view.project(X);
            if (view.depth(X) > 0 && uv.x() > 5 && uv.y() > 5 && uv.x() < scene.width - 5 &&
                uv.y() < scene.height - 5)
                point->addMeasurement(*cameras[v], uv);
        }
        point->triangulate();
        point->setKnownCoordinates(X);
        addControlPoint(document, point);
    }
    BundleAdjustmentDialog dialog(window->services(), window.get());
    ASSERT_TRUE(dialog.parameters()->useControlPointsBox()->isEnabled());
    dialog.parameters()->useControlPointsBox()->setChecked(true);
    ASSERT_TRUE(dialog.runAdjustment()) << dialog.report()->toPlainText().toStdString();
    const QString report = dialog.report()->toPlainText();
    EXPECT_TRUE(report.contains("control points: 6")) << report.toStdString();
    double worst = 0.0;
    for (int v = 0; v < 24; ++v)
        worst = std::max(worst, (Eigen::Vector3d(cameras[v]->getCamera()->getCenter()) -
                                 scene.cameras[static_cast<std::size_t>(v)].centre())
                                    .norm());
    EXPECT_LT(worst, 0.02);
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        EXPECT_LT((Eigen::Vector3d(point->position()) - Eigen::Vector3d(point->knownCoordinates())).norm(), 0.01)
            << point->getName();
    // Undo puts the control points back where they were triangulated.
    document.undoStack()->undo();
    EXPECT_GT((Eigen::Vector3d(document.controlPoints()[0]->position()) - truth[0]).norm(), 10.0);
}

// The distorted ring (k1 -0.12, k2 0.05) started from no distortion and a
// focal length 3 % off: the wizard finds the lens within 0.01 and the focal
// length within 0.5 %, stores it under a free name and saves it; the
// project keeps its calibration.
TEST_F(Orientation, CalibrationWizardFromTheUtilitiesMenuFindsTheDistortedLens)
{
    RingOptions options;
    options.distorted = true;
    options.oneCalibration = true;
    options.focalFactor = 1.03;
    options.pixelNoise = 0.3;
    options.points = 2000;
    showWindow();
    buildRing(options);
    ASSERT_FALSE(HasFatalFailure());
    prompts.take();
    const Values before = values();
    const QString file = path("ring calibration.xml");
    prompts.files.push_back({file});
    VeskCore::Pointer0<DozuViD::CameraCalibration> stored;
    QString storedName;
    dialogs.onExec = [&](QDialog& d) {
        auto* wizard = dynamic_cast<CameraCalibrationWizard*>(&d);
        if (!wizard)
            return false;
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_EQ(wizard->currentId(), CameraCalibrationWizard::SourcePage);
        EXPECT_EQ(wizard->calibrationChoice()->count(), 1);
        EXPECT_EQ(wizard->calibrationChoice()->currentText(), "Vesk Scene Renderer (24 oriented photos)");
        const QImage first = shown(*wizard);
        QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
        EXPECT_EQ(wizard->currentId(), CameraCalibrationWizard::ResultPage);
        const VeskTest::Picture result = VeskTest::Picture::changedFrom(wizard->grab().toImage(), first);
        EXPECT_TRUE(result.usable());
        const QRect area(wizard->report()->mapTo(wizard, QPoint(0, 0)), wizard->report()->size());
        EXPECT_GT(VeskTest::countNear(result, area, Qt::black, 120), 50);
        result.save("orientation-calibration-wizard");
        EXPECT_EQ(wizard->nameField()->text(), "Vesk Scene Renderer");
        // The name is taken: Finish stores under the next free one.
        wizard->calibrationsManager().addCalibration(
            "Vesk Scene Renderer", VeskCore::Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
        // A file that cannot be written is reported; then the chosen one.
        EXPECT_FALSE(wizard->saveResult(path("no such folder/ring.xml")));
        QTest::mouseClick(wizard->saveButton(), Qt::LeftButton);
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        storedName = wizard->storedName();
        stored = wizard->calibrationsManager().calibration(storedName);
        return wizard->result() && d.result() == QDialog::Accepted;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/CameraCalibration");
    EXPECT_EQ(prompts.take(), std::vector<std::string>(
                                  {"dialog CameraCalibrationWizard",
                                   "error The calibration could not be written to " +
                                       path("no such folder/ring.xml").toStdString() + ".",
                                   "savefile Save calibration"}));
    EXPECT_EQ(storedName, "Vesk Scene Renderer 2");
    ASSERT_TRUE(stored);
    const VeskTest::SceneCamera& truth = scene.cameras.front();
    const Eigen::Vector2d f = stored->getFocals();
    const Eigen::VectorXd& d = stored->getDistortion();
    std::printf("focal %.2f px (%+.3f %%), k1 %.4f, k2 %.4f\n", f(0), 100.0 * (f(0) / truth.K(0, 0) - 1.0), d(0),
                d(1));
    EXPECT_NEAR(f(0), truth.K(0, 0), 0.005 * truth.K(0, 0));
    EXPECT_NEAR(d(0), -0.12, 0.01);
    EXPECT_NEAR(d(1), 0.05, 0.01);
    // Saved in the form that the calibration dialogs import; the project
    // unchanged.
    DozuViD::CameraCalibration read;
    QString error;
    ASSERT_TRUE(calibrationFileReader()(file, read, error)) << error.toStdString();
    EXPECT_EQ(read.getDistortion(), d);
    EXPECT_EQ(read.getFocals(), f);
    EXPECT_EQ(read.getPrincipalPoint(), stored->getPrincipalPoint());
    EXPECT_TRUE(values() == before);
    EXPECT_EQ(document.undoStack()->count(), 0);
}

// The statistics window from the menu: one row per camera with its
// observations and errors as the camera element measures them; after an
// adjustment it shows the smaller errors without being reopened.
TEST_F(Orientation, CameraStatsFromTheMenuListsEveryCameraAndFollowsTheProject)
{
    showWindow();
    buildRing(RingOptions());
    ASSERT_FALSE(HasFatalFailure());
    chooseFromWorkspaceMenu("CameraStats");
    auto* stats = window->findChild<CamerasStatsWidget*>();
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stats));
    QAbstractItemModelTester tester(stats->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QImage shot = InterfaceTest::screenshot(*stats, "orientation-camera-stats");
    const VeskTest::Picture picture = VeskTest::Picture::madeByTheAction(shot);
    const QRect table(stats->table()->mapTo(stats, QPoint(0, 0)), stats->table()->size());
    EXPECT_GT(VeskTest::distinctColours(picture, table), 3);

    const std::vector<CameraStatisticsModel::Row>& rows = stats->model()->rows();
    ASSERT_EQ(rows.size(), 24u);
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);
    double meanBefore = 0.0;
    for (int i = 0; i < 24; ++i) {
        const CameraStatisticsModel::Row& row = rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.name.toStdString(), cameras[i]->getName());
        EXPECT_TRUE(row.oriented);
        EXPECT_EQ(row.observations, static_cast<int>(cameras[i]->getCamera()->getPoints().size()));
        EXPECT_DOUBLE_EQ(row.meanError, cameras[i]->meanReprojectionError());
        EXPECT_GE(row.maxError, row.meanError);
        meanBefore += row.meanError / 24;
    }
    EXPECT_TRUE(stats->summary()->text().startsWith("24 of 24 cameras oriented"))
        << stats->summary()->text().toStdString();

    BundleAdjustmentJob::Options quick;
    quick.outerLoopIterations = 1;
    BundleAdjustmentJob job(document, quick);
    ASSERT_TRUE(job.run(nullptr).summary.succeeded()) << job.result().text().toStdString();
    document.pushCommand(job.takeCommand("adjust").release());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return stats->model()->rows()[0].meanError < 1.0; }));
    double meanAfter = 0.0;
    for (const CameraStatisticsModel::Row& row : stats->model()->rows())
        meanAfter += row.meanError / 24;
    EXPECT_LT(meanAfter, 0.25 * meanBefore);
    // Escape closes it, as it closes every dialog.
    stats->activateWindow();
    QTest::keyClick(stats->table(), Qt::Key_Escape);
    EXPECT_TRUE(VeskTest::processEventsUntil([this] { return !window->findChild<CamerasStatsWidget*>(); }));
}
