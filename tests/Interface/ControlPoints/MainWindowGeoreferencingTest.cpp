// Georeferencing as a user reaches it, from the Tools menu over the main
// window, on the markers scene: the true cameras moved by a known
// similarity, control points marked at the true projections with noise,
// known coordinates typed into the constraints table. The similarity comes
// back, its report shows the residuals, undo and redo restore, and saving
// keeps the report and the constraints. The known-distance scaling alike.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <Eigen/Geometry>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "Interface/ControlPoints/AlignmentInfoDialog.h"
#include "Interface/ControlPoints/ControlPointsAlignmentDialog.h"
#include "Interface/ControlPoints/ControlPointsConstraintsTable.h"
#include "Interface/ControlPoints/DistanceAlignmentDialog.h"
#include "Interface/PhotoViews/PhotoViewsSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "support/ConditionWait.h"
#include "support/RenderedScene.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Reads the x, y and z of each marker and drops the radius: "0.1 0.2 0.3 0.05" gives (0.1, 0.2,
// 0.3). A file that cannot be opened gives an empty list, which the caller's count check catches.
std::vector<Eigen::Vector3d> markerCentres(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::vector<Eigen::Vector3d> centres;
    bool counted = false;
    while (std::getline(in, line)) {
        // Blank lines and # lines are skipped before the header test, so comments ahead of the
        // header do not use it up.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        Eigen::Vector3d c;
        double radius;
        // The first remaining line is dropped unread as the header. Later lines count only if all
        // four numbers can be read.
        if (!counted)
            counted = true;
        else if (s >> c(0) >> c(1) >> c(2) >> radius)
            centres.push_back(c);
    }
    return centres;
}

// Gaussian pixel noise from the standard's fully specified engine (Box-Muller:
// the library's distributions differ between implementations).
class PixelNoise {
public:
    // The same seed gives the same sequence, so the limits in the tests are met or missed alike on
    // each run.
    explicit PixelNoise(unsigned seed) : mEngine(seed) {}
    double next(double sigma)
    {
        // The engine yields 0 to 4294967295. Adding one and dividing by 4294967297 keeps u1
        // strictly between 0 and 1, so the logarithm stays finite; the result cannot exceed about
        // 6.7 sigma.
        const double u1 = (mEngine() + 1.0) / 4294967297.0;
        const double u2 = mEngine() / 4294967296.0;
        // A sigma of 0 gives zero noise but still uses up two draws, as any other sigma does.
        return sigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }

private:
    std::mt19937 mEngine;
};

// Takes a world point p to R p + t in the camera's frame, so the camera's centre is -R^T t. The
// alignment check relies on this form.
struct Pose {
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
};

// Returns matrices of its own, so a stored pose stays as it was when the camera is moved later.
Pose poseOf(const WorkspaceCameraPtr& camera)
{
    return {Eigen::Matrix3d(camera->getCamera()->getRotation()),
            Eigen::Vector3d(camera->getCamera()->getTranslation())};
}

// Builds a project whose true geometry is known and offers the clicks and typing to work its
// dialogs. A test calls buildProject first, checks for fatal failures, shows the window, empties
// the prompts, sets dialogs.onExec and only then chooses from the menu. The order in chosen is the
// order of the control points and of the rows in the constraints table, and the tests depend on
// that.
class Georeferencing : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    // The project frame: p' = s R p + t of the scene's.
    void buildProject(double s, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, double noise)
    {
        scene = VeskTest::loadScene("markers");
        truth = markerCentres(scene.markersPath);
        // Guards the indexing that follows: a missing or changed marker file stops here.
        ASSERT_EQ(truth.size(), 147u);
        // Putting p = R^T (p' - t) / s into the camera's equation and multiplying by s gives the
        // rotation Rv R^T and the translation s tv - Rv R^T t. The factor s scales depth and
        // sideways position alike, so the photos' projections do not change.
        for (const VeskTest::SceneCamera& view : scene.cameras)
            addCamera(document, PhotoViewsTest::makeSyntheticCamera(view.name, view.K, view.R * R.transpose(),
                                                                   s * view.t - view.R * R.transpose() * t,
                                                                   scene.width, scene.height));
        // An empty cloud, present so that the control points have an object in the project to be
        // related to.
        sparse = WorkspacePointCloudPtr(
            new WorkspacePointCloud(VeskCore::Pointer0<DozuViD::PointCloud>(new DozuViD::PointCloud), {}));
        addPointCloud(document, sparse);

        // Markers inside every view, spread ones first: each next one the
        // farthest from those taken.
        std::vector<int> seen;
        for (int i = 0; i < static_cast<int>(truth.size()); ++i) {
            bool inside = true;
            for (const VeskTest::SceneCamera& view : scene.cameras) {
                const Eigen::Vector2d uv = view.project(truth[i]);
                // The depth test is needed besides the image bounds, because a point behind the
                // camera can still project to a pixel inside the photo. The margin of 20 pixels
                // keeps noisy marks within it.
                inside = inside && view.depth(truth[i]) > 0 && uv.x() > 20 && uv.y() > 20 &&
                         uv.x() < scene.width - 20 && uv.y() < scene.height - 20;
            }
            if (inside)
                seen.push_back(i);
        }
        // With fewer than nine candidates the loop below would start taking the same marker again,
        // as a taken one still beats the starting value of -1 with its distance of 0.
        ASSERT_GE(seen.size(), 9u);
        chosen = {seen.front()};
        while (chosen.size() < 9) {
            int best = -1;
            double bestDistance = -1;
            for (int i : seen) {
                // Ends as the distance to the closest marker already taken. Of two candidates at
                // 0.3 and 0.8 the second wins; on a tie the earlier one stays.
                double nearest = 1e300;
                for (int j : chosen)
                    nearest = std::min(nearest, (truth[i] - truth[j]).norm());
                if (nearest > bestDistance) {
                    bestDistance = nearest;
                    best = i;
                }
            }
            chosen.push_back(best);
        }
        // Made once for all marks, so each mark gets fresh draws from one fixed sequence.
        PixelNoise pixels(65);
        for (int index : chosen) {
            WorkspaceControlPointPtr point(new WorkspaceControlPoint);
            // The index in truth becomes part of the name, and the alignment report is searched
            // for these names later.
            point->setName("Marker " + std::to_string(index));
            // View v of the scene is matched with oriented camera v of the document, which holds
            // because the cameras were added in the scene's order.
            for (std::size_t v = 0; v < scene.cameras.size(); ++v) {
                const Eigen::Vector2d uv = scene.cameras[v].project(truth[index]);
                point->addMeasurement(*document.getCameras(true)[static_cast<int>(v)],
                                      Eigen::Vector2d(uv.x() + pixels.next(noise), uv.y() + pixels.next(noise)));
            }
            // Comes after all of the point's measurements are in, so the position rests on every
            // view. It lies in the moved project's frame, not in the scene's.
            point->triangulate();
            point->setRelatedObject(WorkspaceObject(sparse));
            addControlPoint(document, point);
        }
    }
    // Takes only the last part of the entry's name: "AlignmentInfo" becomes
    // "ToolsMenu/AlignmentInfo".
    void chooseFromControlPointsMenu(const QString& key)
    {
        chooseFromSubMenu("ToolsMenu", "ToolsMenu/ControlPointsMenu", "ToolsMenu/" + key);
    }
    // Shows the dialog the fake runs, as the real one would be.
    static void showAndLook(QDialog& dialog, const QString& name)
    {
        // Waits until the window is exposed before the screenshot, which would otherwise have
        // nothing drawn to catch.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FALSE(InterfaceTest::screenshot(dialog, name).isNull());
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // The old text is removed first, then the new one is typed key by key, so the field's own
        // input checks apply. The last line catches characters that the field refused.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
        EXPECT_EQ(field->text(), text);
    }
    // A click on the box's indicator, where a user clicks.
    static void clickBox(QCheckBox* box)
    {
        ASSERT_NE(box, nullptr);
        QStyleOptionButton option;
        option.initFrom(box);
        // The style is asked where the indicator lies, since the box can be wider than its
        // indicator and label and a click in the middle may then miss both.
        const QPoint at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
        // Remembered so that a click without effect fails here and not later as a puzzling result.
        const bool was = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
        EXPECT_NE(box->isChecked(), was);
    }
    // Only clicks. Whether the dialog then closes is its own decision, and the distance test uses
    // this to see a refusal.
    static void clickOk(QDialog& dialog)
    {
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    VeskTest::RenderedScene scene;
    // Marker centres in the scene's frame. They serve as the known coordinates, so a correct
    // alignment brings the project back into that frame.
    std::vector<Eigen::Vector3d> truth;
    // Nine indices into truth: row r of the constraints table belongs to truth[chosen[r]].
    std::vector<int> chosen;
    // The object all control points are related to; buildProject sets it before it makes them.
    WorkspacePointCloudPtr sparse;
};

// The known similarity: scale 2.5, 30 degrees, a large offset.
const double kScale = 2.5;
const Eigen::Matrix3d kRotation =
    Eigen::AngleAxisd(M_PI / 6, Eigen::Vector3d(0.2, -0.3, 0.9).normalized()).toRotationMatrix();
const Eigen::Vector3d kOffset(452310.25, 5101820.5, 312.75);

// All three are 0 for a perfect alignment. The last is how far the centroid of the markers ends
// from its true place after the known move and the applied one.
struct SimilarityErrors {
    double relativeScale, degrees, metresAtTheData;
};

// Adds the shared alignment run to the fixture, so the exact and the noisy test differ only in the
// noise and in the limits they set.
class GeoreferencingAlignment : public Georeferencing {
protected:
    // Builds the moved project with marks of that noise, aligns it from the
    // menu (the first 6 markers align, the last 3 are checks) and measures
    // the applied similarity against the inverse of the known one, from
    // the cameras' poses: R'' = R' Q^T, C'' = a Q C' + b.
    SimilarityErrors alignFromTheMenu(double noise)
    {
        buildProject(kScale, kRotation, kOffset, noise);
        // A failed ASSERT in buildProject only leaves that function. As this one returns a value,
        // it cannot use ASSERT itself and records the failure this way.
        EXPECT_FALSE(HasFatalFailure());
        showWindow();
        // Throws away what was shown so far, so the messages read after the menu choice come from
        // the alignment.
        prompts.take();
        // Recorded before the menu is used, because the alignment moves these cameras in place.
        for (const WorkspaceCameraPtr& camera : document.getCameras(true))
            before.push_back(poseOf(camera));
        dialogs.onExec = [this](QDialog& d) {
            auto* dialog = dynamic_cast<ControlPointsAlignmentDialog*>(&d);
            if (!dialog)
                return false;
            showAndLook(*dialog, "georeferencing-constraints");
            ControlPointsConstraintsTable* table = dialog->table();
            EXPECT_EQ(table->rowCount(), 9);
            // Bounded by the real row count too, so a short table fails the expectation above
            // without rows being asked for that do not exist.
            for (int row = 0; row < 9 && row < table->rowCount(); ++row) {
                const Eigen::Vector3d& known = truth[chosen[row]];
                for (int k = 0; k < 3; ++k)
                    type(table->coordinateField(row, k), QString::number(known(k), 'f', 7));
                // The boxes in column 0 are cleared for rows 6 to 8 only. Those points no longer
                // take part in the fit but still count as controls, as the checks on entry 6
                // confirm.
                if (row >= 6)
                    clickBox(table->checkBox(row, 0));
            }
            EXPECT_FALSE(dialog->constraints()[6].useToAlign);
            EXPECT_TRUE(dialog->constraints()[6].useAsControl);
            clickOk(*dialog);
            return dialog->result() == QDialog::Accepted;
        };
        const int resets = viewport.resets;
        chooseFromControlPointsMenu("AlignToControlPoints");
        EXPECT_EQ(document.undoStack()->count(), 1);
        EXPECT_EQ(viewport.resets, resets + 1) << "the aligned project fills the view";
        const std::vector<std::string> shown = prompts.take();
        // rfind with position 0 matches only at the start of the text, so the last message has to
        // begin with these words and may go on with figures.
        EXPECT_TRUE(!shown.empty() && shown.back().rfind("info World aligned to control points.", 0) == 0);

        const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);
        // Follows from R'' = R' Q^T: multiplying the transposed new rotation by the old one leaves
        // Q. One camera is enough, as the same turn applies to the whole project.
        const Eigen::Matrix3d Q = poseOf(cameras[0]).R.transpose() * before[0].R;
        const Eigen::Vector3d c0 = -before[0].R.transpose() * before[0].t;
        const Eigen::Vector3d c1 = -before[1].R.transpose() * before[1].t;
        const Eigen::Vector3d d0(cameras[0]->getCamera()->getCenter());
        const Eigen::Vector3d d1(cameras[1]->getCamera()->getCenter());
        // The scale is the ratio of the distance between the first two camera centres after and
        // before, so these two cameras must not stand in one place.
        const double a = (d1 - d0).norm() / (c1 - c0).norm();
        // Solves C'' = a Q C' + b for the first camera.
        const Eigen::Vector3d b = d0 - a * Q * c0;
        Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
        for (const Eigen::Vector3d& p : truth)
            centroid += p / static_cast<double>(truth.size());
        // A perfect run has a = 0.4, as 0.4 x 2.5 is 1, and Q the transpose of the known rotation.
        // The shift is judged at the markers and not from b, because an angle error of 0.000001
        // radians moves b by about 5 m over an offset of 5100 km.
        return {std::abs(a * kScale - 1.0), Eigen::AngleAxisd(Q * kRotation).angle() * 180.0 / M_PI,
                (a * Q * (kScale * kRotation * centroid + kOffset) + b - centroid).norm()};
    }
    // Poses ahead of the alignment, in the order of the oriented cameras; the undo check compares
    // with them again.
    std::vector<Pose> before;
};

TEST_F(GeoreferencingAlignment, ExactMarksGiveTheKnownSimilarityBack)
{
    // Far inside 1e-4, 0.01 degrees and 1 mm: what is left comes from the
    // typed 7 decimals and the scene files' digits.
    const SimilarityErrors e = alignFromTheMenu(0.0);
    EXPECT_LT(e.relativeScale, 1e-6);
    EXPECT_LT(e.degrees, 1e-4);
    EXPECT_LT(e.metresAtTheData, 1e-5);
}

// Runs the alignment with noisy marks and then follows its result through report, undo, redo,
// saving and loading.
TEST_F(GeoreferencingAlignment, NoisyMarksAlignWithTheirResidualsKeptUndoneAndSaved)
{
    // 0.3 px at 640 x 480 and 2.3 m is about 1 mm on a marker (the checks'
    // residuals show it): 6 markers 1.2 m apart fix the rotation to some
    // hundredths of a degree, not better.
    const SimilarityErrors e = alignFromTheMenu(0.3);
    EXPECT_LT(e.relativeScale, 1e-3);
    EXPECT_LT(e.degrees, 0.2);
    EXPECT_LT(e.metresAtTheData, 2e-3);
    const QVector<WorkspaceCameraPtr> cameras = document.getCameras(true);

    // The report names every constraint with its residual.
    QString report;
    dialogs.onExec = [&report](QDialog& d) {
        auto* dialog = dynamic_cast<AlignmentInfoDialog*>(&d);
        if (!dialog)
            return false;
        showAndLook(*dialog, "georeferencing-alignment-info");
        report = dialog->view()->toPlainText();
        return true;
    };
    chooseFromControlPointsMenu("AlignmentInfo");
    // All nine names must appear, the three check points as well as the six that were aligned.
    for (int index : chosen)
        EXPECT_TRUE(report.contains(QStringLiteral("Marker %1").arg(index))) << index;
    const int at = report.indexOf("RMS of the controls (3): ");
    ASSERT_GE(at, 0) << report.toStdString();
    // The searched label is 25 characters long, so the text after it starts with the number.
    // Cutting at the line end and then at the first space turns "0.0012 m" into 0.0012; unreadable
    // text gives 0 and fails the lower limit.
    const double controlRms = report.mid(at + 25).section('\n', 0, 0).section(' ', 0, 0).toDouble();
    // A lower limit as well, since marks with noise cannot leave a residual of practically zero.
    EXPECT_GT(controlRms, 1e-4);
    EXPECT_LT(controlRms, 3e-3);
    // Compared again after redo and after loading, where the report has to come back word for
    // word.
    const QString kept = AlignmentInfoDialog::alignmentInfo(document);
    EXPECT_FALSE(kept.isEmpty());

    // Undo restores the poses, the known coordinates and the report's
    // absence (to rounding: the world moves back by the inverse); redo
    // applies them again.
    std::vector<Pose> after;
    for (const WorkspaceCameraPtr& camera : cameras)
        after.push_back(poseOf(camera));
    // The translation gets a wider limit than the rotation because it is in the millions before
    // the alignment, where neighbouring doubles already lie about 0.000000001 apart.
    const auto samePoses = [&cameras](const std::vector<Pose>& poses) {
        for (int v = 0; v < cameras.size(); ++v) {
            const Pose now = poseOf(cameras[v]);
            EXPECT_LT((now.R - poses[v].R).norm(), 1e-12) << v;
            EXPECT_LT((now.t - poses[v].t).norm(), 1e-8) << v;
        }
    };
    document.undoStack()->undo();
    samePoses(before);
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        EXPECT_FALSE(point->hasKnownCoordinates());
    EXPECT_TRUE(AlignmentInfoDialog::alignmentInfo(document).isEmpty());
    document.undoStack()->redo();
    samePoses(after);
    EXPECT_EQ(AlignmentInfoDialog::alignmentInfo(document), kept);

    // Saving and loading keep the report and the constraints.
    const QString project = path("georeferenced.cvn");
    ASSERT_TRUE(document.save(project, false, false).ok);
    ASSERT_TRUE(document.load(project, false));
    EXPECT_EQ(AlignmentInfoDialog::alignmentInfo(document), kept);
    // An ASSERT because the loop indexes nine points. They are fetched from the document again,
    // not reused from before the loading.
    ASSERT_EQ(document.controlPoints().size(), 9);
    for (int row = 0; row < 9; ++row) {
        const WorkspaceControlPointPtr point = document.controlPoints()[row];
        ASSERT_TRUE(point->hasKnownCoordinates()) << row;
        // Typing seven decimals rounds each coordinate by at most 0.00000005, well inside this
        // limit.
        EXPECT_LT((Eigen::Vector3d(point->knownCoordinates()) - truth[chosen[row]]).norm(), 1e-6) << row;
    }
}

TEST_F(Georeferencing, FewerThanThreeFullConstraintsPushNothing)
{
    buildProject(1.0, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 0.0);
    ASSERT_FALSE(HasFatalFailure());
    showWindow();
    prompts.take();
    dialogs.onExec = [this](QDialog& d) {
        auto* dialog = dynamic_cast<ControlPointsAlignmentDialog*>(&d);
        if (!dialog)
            return false;
        ControlPointsConstraintsTable* table = dialog->table();
        // Rows 0 and 1 get all three coordinates, row 2 only the first two. Three rows are thus
        // started but only two are complete, which is the number the error names.
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < (row < 2 ? 3 : 2); ++k)
                type(table->coordinateField(row, k), QString::number(truth[chosen[row]](k), 'f', 4));
        clickOk(*dialog);
        return dialog->result() == QDialog::Accepted;
    };
    chooseFromControlPointsMenu("AlignToControlPoints");
    EXPECT_EQ(document.undoStack()->count(), 0);
    // Compares the whole list, so an additional message or a second dialog would fail as well.
    EXPECT_EQ(prompts.take(), std::vector<std::string>({"dialog ControlPointsAlignmentDialog",
                                                        "error At least 3 constraints used to align need all three "
                                                        "known coordinates; 2 have them."}));
}

TEST_F(Georeferencing, KnownDistancesScaleTheProjectBack)
{
    // The project at 0.4 of the scene's size; two distances of known length
    // and one check.
    buildProject(0.4, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 0.0);
    ASSERT_FALSE(HasFatalFailure());
    const QVector<WorkspaceControlPointPtr> points = document.controlPoints();
    // Index pairs into the control points. No point is used twice, so the three distances are
    // independent of each other.
    const int ends[3][2] = {{0, 1}, {2, 3}, {4, 5}};
    for (const auto& pair : ends) {
        WorkspaceDistancePtr distance(new WorkspaceDistance);
        distance->setFirstControlPoint(points[pair[0]]);
        distance->setSecondControlPoint(points[pair[1]]);
        addDistance(document, distance);
    }
    // Measured between the true centres in the scene's frame. The project's own length is 0.4 of
    // it, so the expected correction is 2.5.
    const auto trueLength = [this, &ends](int row) {
        return (truth[chosen[ends[row][0]]] - truth[chosen[ends[row][1]]]).norm();
    };
    showWindow();
    prompts.take();
    int attempt = 0;
    dialogs.onExec = [&](QDialog& d) {
        auto* dialog = dynamic_cast<DistanceAlignmentDialog*>(&d);
        if (!dialog)
            return false;
        showAndLook(*dialog, "georeferencing-distances");
        EXPECT_EQ(dialog->table()->rowCount(), 3);
        // The two distances that set the scale get their true length and a click on the box in
        // column 3, which turns them on for the scaling.
        for (int row = 0; row < 2; ++row) {
            type(dialog->knownLengthField(row), QString::number(trueLength(row), 'f', 9));
            clickBox(dialog->checkBox(row, 3));
        }
        // A zero length is refused, the dialog stays and nothing changes.
        type(dialog->knownLengthField(2), "0");
        clickBox(dialog->checkBox(2, 3));
        clickOk(*dialog);
        ++attempt;
        // Both checks have to come before the input is corrected, as the next Ok closes the dialog
        // and pushes the step.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(document.undoStack()->count(), 0);
        // Used as a check only, with its length.
        clickBox(dialog->checkBox(2, 3));
        type(dialog->knownLengthField(2), QString::number(trueLength(2), 'f', 9));
        clickOk(*dialog);
        return dialog->result() == QDialog::Accepted;
    };
    const int resets = viewport.resets;
    chooseFromControlPointsMenu("ScaleWithDistances");
    // The count of 1 shows that the refusal and the accepted Ok happened in one run of the dialog,
    // not in a second one opened afterwards.
    EXPECT_EQ(attempt, 1);
    ASSERT_EQ(document.undoStack()->count(), 1);
    // The view is fitted to the scaled project.
    EXPECT_EQ(viewport.resets, resets + 1);
    const std::vector<std::string> shown = prompts.take();
    // The entries are read by position: the dialog itself at 0, the refusal of the zero length at
    // 1 and the success message at 2.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "error The known length of " +
                            (points[4]->getName() + " <-> " + points[5]->getName()) + " must be greater than 0.");
    EXPECT_EQ(shown[2].rfind("info World scaled with control distances", 0), 0u) << shown[2];
    // The project was shrunk about the origin, so each centre has to return to the scene's own.
    // The limit grows with the centre's distance from the origin.
    for (int v = 0; v < document.getCameras(true).size(); ++v) {
        const Eigen::Vector3d centre(document.getCameras(true)[v]->getCamera()->getCenter());
        EXPECT_LT((centre - scene.cameras[v].centre()).norm(), 1e-6 * scene.cameras[v].centre().norm()) << v;
    }
    EXPECT_TRUE(AlignmentInfoDialog::alignmentInfo(document).contains("World scaled with control distances"));
}

} // namespace
