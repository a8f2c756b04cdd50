// Tools > Registration > Multi-ICP as a user runs it, on four dense clouds
// sampled from the object ring's true surfaces: C1 all round, with
// visibility (the structured leader, the reference), and C0, C2 and C3
// each over 110 degrees of directions around the object, 120 degrees
// apart, moved by known rigid motions and noised. The automatic pairing
// links each scan to the leader, the run brings every cloud back onto the
// truth as one undo step, and the project saves and loads as it is.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <omp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <qwt_plot.h>

#include "Interface/Common/ResidualsHistogram.h"
#include "Interface/Registration/ICPWizard.h"
#include "Interface/Registration/ICPWizardResultPage.h"
#include "Interface/Registration/IcpScene.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "Interface/Shell/ToolsMenu.h"
#include "InterfaceCore/Registration/MultiIcpPairing.h"
#include "InterfaceCore/Registration/MultiIcpRegistration.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/ProgressBar.h"
#include "VeskBramor/StereoSceneSupport.h"
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"
#include "support/RenderedScene.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// Swallows the progress reports of a run. The fixture sets it on the context for its whole life,
// and ExhaustedProgress inherits the silent hooks and replaces just the one that throws.
struct SilentProgress : VeskCore::ProgressBar {
    void start(const char*, bool, bool) override {}
    void finish() override {}
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
};

// Throws on the run's first global step, as a worker out of memory does.
struct ExhaustedProgress : SilentProgress {
    void updateGlobal(const char*) override { throw std::bad_alloc(); }
};

// Holds two scenes, and a test fills one of them itself: addClouds makes four separately sampled
// scans, addPieces cuts nine overlapping pieces from one sample. Both keep the true points and the
// motion that displaced them, so a test can multiply the motion found by the known one and expect
// the identity. openWizard runs a test's steps inside the wizard's exec, and throughToRun covers
// the pages up to the run for the four scans.
class MultiIcpOnTheRing : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MultiIcpOnTheRing()
    {
        // The context is handed a plain pointer to a member of this fixture, which the destructor
        // has to take back.
        context.setProgress(&progress);
        // The unit shows up later in the distance box's suffix, the plot's axis title and the
        // report's error lines, where the tests look for it.
        document.setUnitOfMeasurement("m");
        showWindow();
    }
    ~MultiIcpOnTheRing() override
    {
        // The window goes first, while the document it shows is still there. The progress pointer
        // is cleared because the progress member is destroyed before the base fixture that holds
        // the context.
        window.reset();
        document.cleanup();
        context.setProgress(nullptr);
    }

    // The four clouds: C1 the leader, C0, C2 and C3 moved.
    void addClouds()
    {
        const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
        const StereoTest::SceneMesh mesh = StereoTest::readMesh(scene.objectMeshPath);
        ASSERT_GT(mesh.triangles.cols(), 0) << scene.objectMeshPath;
        const Eigen::Vector3d low = mesh.vertices.rowwise().minCoeff(), high = mesh.vertices.rowwise().maxCoeff();
        // The centre is that of the bounding box, not the mean of the points. The box diagonal is
        // the length against which shifts and tolerances are measured.
        centre = (low + high) / 2;
        size = (high - low).norm();
        const int perCloud = 40000; // over the whole surface; each keeps its range
        double area = 0;
        for (Eigen::Index f = 0; f < mesh.triangles.cols(); ++f) {
            const Eigen::Vector3d a = mesh.vertices.col(mesh.triangles(0, f)), b = mesh.vertices.col(mesh.triangles(1, f)),
                                  c = mesh.vertices.col(mesh.triangles(2, f));
            // Half the length of the cross product of two edges is the triangle's area.
            area += 0.5 * (b - a).cross(c - a).norm();
        }
        // The side of the square that one sample would have to itself: an area of 4 shared by
        // 40000 samples gives 0.01.
        spacing = std::sqrt(area / perCloud);

        // Turns of 10, 6 and 8 degrees with shifts of 5, 4 and 3 % of the diagonal; the direction
        // vectors have length 1, so the factors are the true shift lengths. C1 gets the identity
        // because it is the reference.
        const Eigen::Matrix4d motions[4] = {
            around(IcpTest::similarity({0.2, 0.3, 1}, 10.0, 0.05 * size * Eigen::Vector3d(0.6, -0.8, 0))),
            Eigen::Matrix4d::Identity(),
            around(IcpTest::similarity({1, -1, 0.5}, 6.0, 0.04 * size * Eigen::Vector3d(0, 0.6, 0.8))),
            around(IcpTest::similarity({-0.5, 1, 1}, 8.0, 0.03 * size * Eigen::Vector3d(-0.8, 0, -0.6))),
        };
        std::mt19937 random(11);
        // Up to a fifth of the spacing on each axis, so a point moves by at most 0.35 of the
        // spacing (0.2 times the root of 3).
        std::uniform_real_distribution<double> noise(-0.2 * spacing, 0.2 * spacing);
        for (int k = 0; k < 4; ++k) {
            // A seed for each cloud, so two clouds sample the same surface at different points and
            // the registration cannot lean on identical ones.
            VeskTest::SyntheticRandom sampling(100 + k);
            const std::vector<Eigen::Vector3d> all = StereoTest::sampleSurface(mesh, perCloud, sampling);
            std::vector<std::size_t> kept;
            for (std::size_t i = 0; i < all.size(); ++i) {
                double azimuth = std::atan2(all[i].y() - centre.y(), all[i].x() - centre.x()) * 180 / M_PI;
                // atan2 gives -180 to 180 degrees; this brings the angle into 0 to 360, so that
                // -90 becomes 270 and the ranges below need no wrap-around.
                azimuth = std::fmod(azimuth + 360.0, 360.0);
                // C0, C2 and C3 start at 0, 120 and 240 degrees and end at 110, 230 and 350. The
                // gaps of 10 degrees keep the scans from overlapping one another, so C1 is their
                // only link. The value is not used for C1, which keeps all points.
                const double from = 120.0 * (k == 0 ? 0 : k - 1);
                if (k == 1 || (azimuth >= from && azimuth <= from + 110.0))
                    kept.push_back(i);
            }
            Eigen::Matrix3Xd truth(3, static_cast<Eigen::Index>(kept.size()));
            for (std::size_t j = 0; j < kept.size(); ++j)
                truth.col(static_cast<Eigen::Index>(j)) = all[kept[j]];
            for (Eigen::Index i = 0; i < truth.cols(); ++i)
                for (int r = 0; r < 3; ++r)
                    truth(r, i) += noise(random);
            // Stored with the noise already in it: the cloud and its truth match column by column
            // and differ by the motion alone, so the noise does not count as an error of the
            // registration.
            truths[k] = truth;
            M[k] = motions[k];
            // Only C1 gets a camera. The wizard then lists it as structured and the other three as
            // unstructured, which throughToRun checks.
            clouds[k] = IcpTest::addCloud(document, "C" + std::to_string(k), IcpTest::moved(M[k], truth),
                                          k == 1 ? camera : VeskCore::Pointer0<DozuViD::Camera>());
        }
    }
    // The motion about the object's centre.
    Eigen::Matrix4d around(const Eigen::Matrix4d& motion) const
    {
        Eigen::Matrix4d to = Eigen::Matrix4d::Identity(), back = Eigen::Matrix4d::Identity();
        to.topRightCorner<3, 1>() = -centre;
        back.topRightCorner<3, 1>() = centre;
        // Read from right to left: the centre goes to the origin, the motion is applied, and the
        // centre goes back. The centre itself is displaced by exactly the motion's shift, however
        // far the scene lies from the origin. The centre has to be set before this is called.
        return back * motion * to;
    }

    // The steps are copied into the handler, which outlives this call. A fatal assertion inside
    // them leaves only the lambda, not the test, which is why the tests set a flag on the results
    // page and assert it afterwards. The wizard runs to its end within the menu call, so they need
    // no wait.
    void openWizard(const std::function<void(ICPWizard&)>& drive)
    {
        dialogs.onExec = [drive](QDialog& dialog) {
            auto* wizard = qobject_cast<ICPWizard*>(&dialog);
            if (!wizard)
                return false;
            wizard->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
            drive(*wizard);
            return wizard->result() == QDialog::Accepted;
        };
        chooseFromSubMenu("ToolsMenu", "ToolsMenu/RegistrationMenu", "ToolsMenu/MultiICP");
    }

    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // Check boxes and radio buttons react on their indicator and text only, so the click stays
        // near the left edge: at x = 10 on a button 200 wide, at x = 6 on one 12 wide.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(10, button->width() / 2), button->height() / 2));
    }
    static void next(ICPWizard& wizard) { click(wizard.button(QWizard::NextButton)); }
    template <class T>
    static T* child(ICPWizard& wizard, const char* name)
    {
        // Searches the current page only, so it has to be called again after a page change. A
        // widget that is not found is recorded as a failure and returned as null, which click then
        // turns down.
        T* found = wizard.currentPage()->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    static QStringList texts(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static void clickItem(QListWidget* list, int row)
    {
        // The rectangle is in viewport coordinates, so the event goes to the viewport and not to
        // the list around it. The row has to be in view, as nothing is scrolled here.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    // Through the pages to the run page with the automatic pairings.
    void throughToRun(ICPWizard& wizard)
    {
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::FilterPageId);
        auto* unstructured = child<QListWidget>(wizard, "UnstructuredList");
        ASSERT_TRUE(unstructured);
        EXPECT_EQ(texts(unstructured), QStringList({"C0 (Unstructured)", "C2 (Unstructured)", "C3 (Unstructured)"}));
        EXPECT_EQ(unstructured->selectedItems().size(), 3) << "all start chosen";
        // The structured list is expected on the screen only after this box is ticked, so its
        // visibility is checked next.
        click(child<QCheckBox>(wizard, "UseStructuredCheckBox"));
        auto* structured = child<QListWidget>(wizard, "StructuredList");
        ASSERT_TRUE(structured && structured->isVisible());
        EXPECT_EQ(texts(structured), QStringList({"C1"}));
        // The unstructured clouds start chosen, but C1 is picked by hand.
        clickItem(structured, 0);
        next(wizard);

        ASSERT_EQ(wizard.currentId(), ICPWizard::ReferencePageId);
        // The group of structured objects is already proposed as the reference. It holds just C1
        // here, so C1 is what the scans will move to.
        EXPECT_EQ(wizard.sharedData()->referenceName, IcpTest::allStructured);
        next(wizard);

        ASSERT_EQ(wizard.currentId(), ICPWizard::PairingsPageId);
        auto* pairings = child<QListWidget>(wizard, "PairingList");
        ASSERT_TRUE(pairings);
        // The star around the leader; the scans, its leaves, share nothing.
        EXPECT_EQ(texts(pairings), QStringList({"C0 ---> " + IcpTest::allStructured, "C2 ---> " + IcpTest::allStructured, "C3 ---> " + IcpTest::allStructured}));
        next(wizard);

        ASSERT_EQ(wizard.currentId(), ICPWizard::ParamsPageId);
        QStringList groups;
        for (const QGroupBox* box : wizard.currentPage()->findChildren<QGroupBox*>())
            groups << box->title();
        EXPECT_TRUE(groups.contains("Search parameters")) << groups.join(", ").toStdString();
        auto* distance = child<QDoubleSpinBox>(wizard, "DistanceSpinBox");
        ASSERT_TRUE(distance);
        // The suffix is the document's unit, set in the fixture's constructor.
        EXPECT_EQ(distance->suffix(), " m");
        EXPECT_GT(distance->value(), 0.0) << "the automatic pairing's mean distance";
        // The clouds overlap in part: the automatic removal of outlying
        // pairs instead of the proposed distance.
        EXPECT_TRUE(child<QRadioButton>(wizard, "DistanceRemovalButton")->isChecked());
        click(child<QRadioButton>(wizard, "AutomaticRemovalButton"));
        EXPECT_FALSE(distance->isEnabled());
        next(wizard);
        // The choice of automatic removal reaches the shared data as a distance of 0, although the
        // box held a positive value.
        EXPECT_EQ(wizard.sharedData()->distance, 0.0);
        ASSERT_EQ(wizard.currentId(), ICPWizard::RunPageId);
        // Next stays locked here because nothing has been run yet.
        EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    }

    // The object ring's dense cloud cut into a 3 x 3 grid of pieces across
    // x and y, each cell grown by a third of its width on every side (a
    // corner piece shares about a quarter of itself with the centre one),
    // every piece but the centre P4 turned by 2.6 to 4.9 degrees about its
    // centre and shifted by 0.5 to 1.9 % of the scene.
    void addPieces()
    {
        const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
        const StereoTest::SceneMesh mesh = StereoTest::readMesh(scene.objectMeshPath);
        ASSERT_GT(mesh.triangles.cols(), 0) << scene.objectMeshPath;
        const Eigen::Vector3d low = mesh.vertices.rowwise().minCoeff(), high = mesh.vertices.rowwise().maxCoeff();
        size = (high - low).norm();
        // One sample serves all nine pieces, without noise, so pieces that overlap share the very
        // same points and an exact fit exists. That is why the tolerances for the pieces can be
        // much tighter than those for the four scans.
        VeskTest::SyntheticRandom sampling(7);
        const std::vector<Eigen::Vector3d> dense = StereoTest::sampleSurface(mesh, 120000, sampling);
        const Eigen::Vector3d cell = (high - low) / 3;
        int moved = 0;
        for (int k = 0; k < 9; ++k) {
            // k % 3 is the column and k / 3, an integer division, the row. For k = 5 that is
            // column 2, row 1: x runs from 5/3 to 10/3 cells and y from 2/3 to 7/3, the cell
            // itself plus a third on either side.
            const Eigen::Vector2d from(low.x() + (k % 3 - 1.0 / 3) * cell.x(), low.y() + (k / 3 - 1.0 / 3) * cell.y());
            std::vector<Eigen::Vector3d> kept;
            // The box is open in z and includes its borders. The grown ranges overlap only between
            // neighbours, so a point lands in one, two or four pieces.
            for (const Eigen::Vector3d& p : dense)
                if (p.x() >= from.x() && p.x() <= from.x() + 5.0 / 3 * cell.x() && p.y() >= from.y() &&
                    p.y() <= from.y() + 5.0 / 3 * cell.y())
                    kept.push_back(p);
            Eigen::Matrix3Xd truth(3, static_cast<Eigen::Index>(kept.size()));
            for (std::size_t i = 0; i < kept.size(); ++i)
                truth.col(static_cast<Eigen::Index>(i)) = kept[i];
            Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
            if (k != 4) {
                // Counts the moved pieces and not k, so that skipping P4 leaves no gap: the eight
                // shares run from 0 to 1. P5 is the fifth, with share 4/7, a turn of 3.9 degrees
                // and a shift of 1.3 % of the diagonal.
                const double share = moved++ / 7.0;
                const Eigen::Vector3d pieceCentre = truth.rowwise().mean();
                const Eigen::Matrix4d turn = IcpTest::similarity(
                    {std::sin(k + 1.0), std::cos(2.0 * k), 1.0}, 2.6 + 2.3 * share,
                    (0.005 + 0.014 * share) * size * Eigen::Vector3d(std::cos(2.1 * k), std::sin(2.1 * k), 0.3).normalized());
                // The same three steps as in around, but about the piece's own mean point, so that
                // a piece at the rim is not swung away by its turn.
                Eigen::Matrix4d to = Eigen::Matrix4d::Identity(), back = Eigen::Matrix4d::Identity();
                to.topRightCorner<3, 1>() = -pieceCentre;
                back.topRightCorner<3, 1>() = pieceCentre;
                motion = back * turn * to;
            }
            pieceTruths[k] = truth;
            pieceMotions[k] = motion;
            // No camera is given, so all nine count as unstructured.
            pieces[k] = IcpTest::addCloud(document, "P" + std::to_string(k), IcpTest::moved(motion, truth));
        }
    }

    // Degrees of the rotation that moves the farthest point (half the
    // diagonal from the centre) by a quarter of the point spacing.
    double rotationBound() const { return 0.5 * spacing / size * 180 / M_PI; }

    SilentProgress progress;
    VeskCore::Pointer0<DozuViD::Camera> camera{new DozuViD::Camera};
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    // Both are 1 until a scene is added. addClouds sets the two, addPieces only the size, so
    // rotationBound and spacing have a meaning for the four scans alone.
    double size = 1, spacing = 1;
    Eigen::Matrix3Xd truths[4];
    // M[k] took truths[k] to the positions the cloud was added with; a perfect registration
    // therefore applies its inverse.
    Eigen::Matrix4d M[4];
    WorkspaceStereoPointCloudPtr clouds[4];
    Eigen::Matrix3Xd pieceTruths[9];
    Eigen::Matrix4d pieceMotions[9];
    WorkspaceStereoPointCloudPtr pieces[9];
};

// Returns a copy, so a result kept from before the run does not follow the cloud when it moves.
Eigen::Matrix3Xd positions(const WorkspaceStereoPointCloudPtr& cloud)
{
    return cloud->getStereoPointCloud()->positions();
}

TEST_F(MultiIcpOnTheRing, TheCloudsLandOnTheTruthInOneUndoStep)
{
    addClouds();
    Eigen::Matrix3Xd before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = positions(clouds[k]);

    bool reachedResults = false;
    openWizard([&](ICPWizard& wizard) {
        EXPECT_EQ(wizard.windowTitle(), "ICP Wizard");
        EXPECT_GE(wizard.minimumWidth(), 800);
        EXPECT_GE(wizard.minimumHeight(), 600);
        throughToRun(wizard);
        // The summary names C1 as the target although the reference is the group, so the group has
        // been resolved to its one member.
        EXPECT_EQ(child<QTextEdit>(wizard, "SummaryTextEdit")->toPlainText(),
                  "Max Iterations: 100\nRelative Error threshold: 1e-08\nAbsolute Error threshold: 0.001\n"
                  "Reference Object: All structured objects\n- C0 will move to C1\n- C2 will move to C1\n"
                  "- C3 will move to C1\n");
        // The run finishes within the click, so the page is checked without a wait.
        click(child<QPushButton>(wizard, "StartButton"));

        ASSERT_EQ(wizard.currentId(), ICPWizard::ResultPageId);
        reachedResults = true;
        EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
        auto* page = static_cast<ICPWizardResultPage*>(wizard.currentPage());
        const QwtPlotItemList items = page->plot()->itemList(QwtPlotItem::Rtti_PlotHistogram);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(static_cast<const ResidualsHistogram*>(items[0])->dataSize(), 128u);
        EXPECT_EQ(page->plot()->axisTitle(QwtPlot::xBottom).text(), "Residuals  (m)");
        const QString report = page->report()->toPlainText();
        EXPECT_TRUE(report.startsWith("Converged after ")) << report.toStdString();
        EXPECT_TRUE(report.contains("Pairs error summary:\n\nC0 - C1 ---> error (m): ")) << report.toStdString();
        EXPECT_LT(report.indexOf("C2 - C1"), report.indexOf("C3 - C1")) << report.toStdString();
        InterfaceTest::screenshot(wizard, "MultiIcpOnTheRing_Results");
        click(wizard.button(QWizard::FinishButton));
    });
    ASSERT_TRUE(reachedResults);

    // Every cloud on its truth: the applied motion undoes the known one.
    Eigen::Matrix3Xd after[4];
    for (int k = 0; k < 4; ++k) {
        after[k] = positions(clouds[k]);
        // Column i is the same point before and after, so this fit, with scaling turned off,
        // recovers the rigid motion that was applied. Multiplied by M[k] it should give the
        // identity.
        const Eigen::Matrix4d applied = Eigen::umeyama(before[k], after[k], false);
        const Eigen::Matrix4d residual = applied * M[k];
        EXPECT_LT(IcpTest::rotationDifferenceDegrees(residual.topLeftCorner<3, 3>(), Eigen::Matrix3d::Identity()),
                  rotationBound())
            << "C" << k;
        // The rotation check says nothing about the shift, so the farthest point of the cloud is
        // held to one point spacing as well.
        EXPECT_LT((after[k] - truths[k]).colwise().norm().maxCoeff(), spacing) << "C" << k;
    }
    // Compared exactly: the reference may not even pick up a rounding error.
    EXPECT_TRUE(after[1] == before[1]) << "the reference stays";

    // One undo step restores every cloud exactly; redo moves them again.
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "Apply ICP transformations");
    document.undoStack()->undo();
    // Exact again: an undo that multiplied by the inverse motion would leave rounding errors and
    // fail here.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(positions(clouds[k]) == before[k]) << "C" << k;
    document.undoStack()->redo();
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(positions(clouds[k]) == after[k]) << "C" << k;

    const QString project = path("ring.psz");
    ASSERT_TRUE(document.save(project, true, false).ok);
    ASSERT_TRUE(document.load(project, true));
    for (int k = 0; k < 4; ++k) {
        // Looked up by name, since the clouds now come from the file and not from the handles that
        // addClouds kept.
        const WorkspaceObject loaded = findObjectByName(document, QString("C%1").arg(k));
        ASSERT_TRUE(loaded.isStereoPointCloud()) << "C" << k;
        const Eigen::MatrixXd points = loaded.getPoints();
        // The sizes have to agree before the subtraction below, which Eigen defines only for equal
        // ones.
        ASSERT_EQ(points.cols(), after[k].cols());
        EXPECT_LT((points - after[k]).cwiseAbs().maxCoeff(), 1e-9) << "C" << k;
    }
}

// The defaults as a user meets them, reference the centre piece: every
// piece paired with the reference and its best overlaps (a chain of
// pairings added the errors up), one run to the truth, and its convergence
// on the results page.
TEST_F(MultiIcpOnTheRing, NinePiecesOfOneCloudLandOnTheTruthInOneDefaultRun)
{
    addPieces();
    Eigen::Matrix3Xd before[9];
    for (int k = 0; k < 9; ++k)
        before[k] = positions(pieces[k]);
    bool reachedResults = false;
    openWizard([&](ICPWizard& wizard) {
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::FilterPageId);
        EXPECT_EQ(child<QListWidget>(wizard, "UnstructuredList")->selectedItems().size(), 9);
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::ReferencePageId);
        auto* reference = child<QComboBox>(wizard, "ReferenceComboBox");
        ASSERT_TRUE(reference);
        // findText gives -1 for a name that is not listed, and the next assertion then stops the
        // steps. It also shows that the shared data follows the box at once, before Next.
        reference->setCurrentIndex(reference->findText("P4"));
        ASSERT_EQ(wizard.sharedData()->referenceName, "P4");
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::PairingsPageId);
        const QStringList pairings = texts(child<QListWidget>(wizard, "PairingList"));
        // The side pieces onto the reference; the corners, which meet it
        // little on the round object, onto both their sides.
        for (int k : {1, 3, 5, 7})
            EXPECT_TRUE(pairings.contains(QString("P%1 ---> P4").arg(k))) << k << " " << pairings.join(", ").toStdString();
        // The corners of the 3 x 3 grid. P0, for example, needs at least two entries in which it
        // is the piece that moves.
        for (int k : {0, 2, 6, 8})
            EXPECT_GE(pairings.filter(QString("P%1 ---> ").arg(k)).size(), 2)
                << k << " " << pairings.join(", ").toStdString();
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::ParamsPageId);
        // Passed through untouched, so the run takes the parameters the wizard proposes.
        next(wizard);
        ASSERT_EQ(wizard.currentId(), ICPWizard::RunPageId);
        click(child<QPushButton>(wizard, "StartButton"));
        ASSERT_EQ(wizard.currentId(), ICPWizard::ResultPageId);
        reachedResults = true;
        auto* page = static_cast<ICPWizardResultPage*>(wizard.currentPage());
        EXPECT_EQ(page->styledSubTitle(), "Results");
        const QString report = page->report()->toPlainText();
        EXPECT_TRUE(report.startsWith("Converged after ")) << report.toStdString();
        click(wizard.button(QWizard::FinishButton));
    });
    ASSERT_TRUE(reachedResults);
    for (int k = 0; k < 9; ++k) {
        const Eigen::Matrix3Xd after = positions(pieces[k]);
        const Eigen::Matrix4d residual = Eigen::umeyama(before[k], after, false) * pieceMotions[k];
        EXPECT_LT(IcpTest::rotationDifferenceDegrees(residual.topLeftCorner<3, 3>(), Eigen::Matrix3d::Identity()),
                  0.01)
            << "P" << k;
        // A ten-thousandth of the diagonal, for the farthest point of each piece.
        EXPECT_LT((after - pieceTruths[k]).colwise().norm().maxCoeff(), 1e-4 * size) << "P" << k;
    }
}

// The nine pieces' default run at 1, 2, 4 and 8 threads: the same pieces
// registered, the same poses to the last bit, and every registered piece
// within three of its reported deviations of its truth.
TEST_F(MultiIcpOnTheRing, NinePiecesDecideAlikeAtAnyThreadCountWithinTheirDeviations)
{
    addPieces();
    std::vector<Eigen::MatrixXd> samples;
    for (int k = 0; k < 9; ++k)
        samples.emplace_back(positions(pieces[k]));
    // Computed once, before the thread count changes, so the runs share their pairs and distance
    // and a difference between them can only come from solve. The wizard is left out of this test.
    const MultiIcpPairing::Result pairing = MultiIcpPairing::compute(samples, 4, -1);
    MultiIcpRegistration::Parameters parameters;
    parameters.distance = pairing.distance;
    // The setting outlives the test, so it is kept here and put back after the loop. No fatal
    // assertion stands in between that could skip the restore.
    const int threads = omp_get_max_threads();
    std::vector<MultiIcpRegistration::Summary> runs;
    for (int t : {1, 2, 4, 8}) {
        omp_set_num_threads(t);
        runs.push_back(MultiIcpRegistration::solve(samples, pairing.pairs, parameters, nullptr));
    }
    omp_set_num_threads(threads);
    const MultiIcpRegistration::Summary& one = runs.front();
    ASSERT_TRUE(one.succeeded) << one.message.toStdString();
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].message, one.message) << r;
        ASSERT_EQ(runs[r].transformations.size(), one.transformations.size()) << r;
        for (std::size_t k = 0; k < one.transformations.size(); ++k) {
            EXPECT_EQ(runs[r].objects[k].registered, one.objects[k].registered) << r << " P" << k;
            // Exact equality: a sum gathered in an order that depends on the threads would round
            // differently and show up here.
            EXPECT_TRUE(runs[r].transformations[k] == one.transformations[k]) << r << " P" << k;
        }
    }
    int registered = 0;
    for (int k = 0; k < 9; ++k) {
        const MultiIcpRegistration::ObjectCheck& c = one.objects[static_cast<std::size_t>(k)];
        // A piece that was not registered makes no promise about its pose, so it is not measured.
        if (!c.registered)
            continue;
        ++registered;
        const Eigen::Matrix4d residual = one.transformations[static_cast<std::size_t>(k)] * pieceMotions[k];
        // The reported deviation is in degrees, like the measured difference. A piece that reports
        // 0.002 may be off by 0.006.
        EXPECT_LE(IcpTest::rotationDifferenceDegrees(residual.topLeftCorner<3, 3>(), Eigen::Matrix3d::Identity()),
                  3 * c.turnDeviation)
            << "P" << k;
        const Eigen::Matrix3Xd back = IcpTest::moved(one.transformations[static_cast<std::size_t>(k)],
                                                     samples[static_cast<std::size_t>(k)]);
        EXPECT_LE((back - pieceTruths[k]).colwise().norm().maxCoeff(), 3 * c.shiftDeviation) << "P" << k;
    }
    // Without this count a run that registered nothing would pass the loop above.
    EXPECT_EQ(registered, 8) << one.message.toStdString();
}

TEST_F(MultiIcpOnTheRing, ARunWhoseWorkerRunsOutOfMemorySaysSoAndChangesNothing)
{
    addClouds();
    Eigen::Matrix3Xd before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = positions(clouds[k]);
    ExhaustedProgress exhausted;
    bool reachedResults = false;
    openWizard([&](ICPWizard& wizard) {
        throughToRun(wizard);
        // Empties the prompts recorded so far, so that the comparison below sees only what the
        // failed run brings up.
        prompts.take();
        // Swapped in just around the click and taken out right after it, so the second start
        // reports to the silent bar and can go through.
        context.setProgress(&exhausted);
        click(child<QPushButton>(wizard, "StartButton"));
        context.setProgress(&progress);
        EXPECT_EQ(wizard.currentId(), ICPWizard::RunPageId) << "the page stays";
        // The box carries what the worker threw.
        EXPECT_EQ(prompts.take(), std::vector<std::string>{"warning The registration stopped: There is not enough memory."});
        // No undo step and no moved point: the failed run has left the document as it was.
        EXPECT_EQ(document.undoStack()->count(), 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(positions(clouds[k]) == before[k]) << "C" << k;

        // Start again: the run a first press gives.
        click(child<QPushButton>(wizard, "StartButton"));
        ASSERT_EQ(wizard.currentId(), ICPWizard::ResultPageId);
        reachedResults = true;
        click(wizard.button(QWizard::FinishButton));
    });
    ASSERT_TRUE(reachedResults);
    // Only the second run leaves a step.
    ASSERT_EQ(document.undoStack()->count(), 1);
    // C1 is left out because it is the reference and does not move.
    for (int k : {0, 2, 3}) {
        const Eigen::Matrix4d applied = Eigen::umeyama(before[k], positions(clouds[k]), false);
        EXPECT_LT(IcpTest::rotationDifferenceDegrees((applied * M[k]).topLeftCorner<3, 3>(),
                                                     Eigen::Matrix3d::Identity()),
                  rotationBound())
            << "C" << k;
    }
}

} // namespace
