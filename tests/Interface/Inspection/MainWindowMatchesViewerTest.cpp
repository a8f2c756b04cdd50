// The matches viewer as a user reaches it (under Xvfb): Utilities > Matches
// Viewer on the object ring's true cameras and sparse cloud, with the first
// camera's observations moved by known amounts. The first page picks the
// first camera and its first partner in project order; the second page
// joins the two observations of every shared point, shows the engine's
// reprojection errors, draws a marker at every match and thins them with
// the slider. Without the photos nothing opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWizard>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "Interface/Inspection/MatchesViewerCamerasSelectionPage.h"
#include "Interface/Inspection/MatchesViewerGraphicsScene.h"
#include "Interface/Inspection/MatchesViewerGraphicsView.h"
#include "Interface/Inspection/MatchesViewerViewPage.h"
#include "Interface/Inspection/MatchesViewerWizard.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/WorkspaceCamera.h"
#include "support/ConditionWait.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

using PixelPair = std::pair<std::pair<double, double>, std::pair<double, double>>;

std::map<const DozuViD::Point*, Eigen::Vector2d> observationsOf(const WorkspaceCameraPtr& camera)
{
    std::map<const DozuViD::Point*, Eigen::Vector2d> out;
    for (const DozuViD::Camera::Observation& o : camera->getCamera()->getPoints())
        out[o.first] = o.second;
    return out;
}

} // namespace

class MatchesViewerWindow_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    MatchesViewerWindow_() { showWindow(); }
};

TEST_F(MatchesViewerWindow_, JoinsTheObservationsOfEverySharedPointWithTheEngineErrors)
{
    InterfaceTest::buildRingProject(document, settings, false);
    const QVector<WorkspaceCameraPtr> oriented = document.getCameras(false);
    ASSERT_GE(oriented.size(), 3);
    // The first camera's observations move by up to a pixel and a half.
    const WorkspaceCameraPtr left = oriented.first();
    int k = 0;
    for (DozuViD::Camera::Observation& o : left->getCamera()->getPoints()) {
        o.second += Eigen::Vector2d(0.5 * (k % 4), 0.25 * (k % 3));
        ++k;
    }
    // Its partner: the first camera in project order that shares a point.
    WorkspaceCameraPtr right;
    for (const WorkspaceCameraPtr& c : oriented)
        if (!right && c != left)
            for (const DozuViD::Camera::Observation& o : c->getCamera()->getPoints())
                if (o.first->getCameras().count(left->getCamera().get()))
                    right = c;
    ASSERT_TRUE(right);
    const auto leftSeen = observationsOf(left), rightSeen = observationsOf(right);
    std::set<PixelPair> expected;
    for (const auto& entry : leftSeen)
        if (rightSeen.count(entry.first))
            expected.insert({{entry.second(0), entry.second(1)},
                             {rightSeen.at(entry.first)(0), rightSeen.at(entry.first)(1)}});
    ASSERT_GE(expected.size(), 5u);

    bool seen = false;
    dialogs.onExec = [&](QDialog& d) {
        auto* wizard = qobject_cast<MatchesViewerWizard*>(&d);
        EXPECT_TRUE(wizard);
        if (!wizard)
            return false;
        seen = true;
        wizard->resize(1200, 700);
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
        wizard->restart();
        EXPECT_EQ(wizard->windowTitle(), "Matches viewer wizard");
        MatchesViewerCamerasSelectionPage* selection = wizard->camerasSelectionPage();
        EXPECT_EQ(selection->leftList()->count(), oriented.size());
        EXPECT_EQ(wizard->leftCamera(), left);
        EXPECT_EQ(wizard->rightCamera(), right);
        EXPECT_EQ(selection->rightList()->currentCamera(), right);
        QAbstractButton* next = wizard->button(QWizard::NextButton);
        EXPECT_TRUE(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        MatchesViewerViewPage* page = wizard->viewPage();
        EXPECT_TRUE(VeskTest::processEventsUntil([&] { return wizard->currentPage() == page; }));

        // Every match joins the two observations of one point.
        const ImageMatches& lists = page->imageMatches();
        EXPECT_EQ(lists.matches.size(), expected.size());
        std::set<PixelPair> unmatched = expected;
        for (const ImageMatch& m : lists.matches) {
            // Through the lens model of a camera without distortion.
            const auto same = [&m](const PixelPair& p) {
                return std::hypot(p.first.first - m.left(0), p.first.second - m.left(1)) < 1e-9 &&
                       std::hypot(p.second.first - m.right(0), p.second.second - m.right(1)) < 1e-9;
            };
            const auto found = std::find_if(unmatched.begin(), unmatched.end(), same);
            EXPECT_TRUE(found != unmatched.end()) << m.left.transpose() << " - " << m.right.transpose();
            if (found != unmatched.end())
                unmatched.erase(found);
        }
        EXPECT_TRUE(unmatched.empty());
        EXPECT_EQ(lists.leftOnly.size() + lists.matches.size(), leftSeen.size());
        EXPECT_EQ(lists.rightOnly.size() + lists.matches.size(), rightSeen.size());
        EXPECT_EQ(page->subTitle(), QString("Showing %1 matches.").arg(expected.size()));
        EXPECT_EQ(page->leftPointsLabel()->text(), QString("Visible points: %1").arg(leftSeen.size()));
        EXPECT_EQ(page->rightPointsLabel()->text(), QString("Visible points: %1").arg(rightSeen.size()));

        // The right camera's observations are exact: a match carries half of
        // the left error, so the left camera's errors add up to the engine's
        // mean reprojection error times its observations.
        double leftErrors = 0.0, largest = 0.0, sum = 0.0;
        for (const ImageMatch& m : lists.matches) {
            leftErrors += 2.0 * m.error;
            largest = std::max(largest, m.error);
            sum += m.error;
        }
        for (const ImageKeypoint& p : lists.leftOnly) {
            leftErrors += p.error;
            largest = std::max(largest, p.error);
            sum += p.error;
        }
        for (const ImageKeypoint& p : lists.rightOnly) {
            EXPECT_LT(p.error, 1e-6);
            largest = std::max(largest, p.error);
            sum += p.error;
        }
        const std::size_t shown = lists.matches.size() + lists.leftOnly.size() + lists.rightOnly.size();
        EXPECT_NEAR(leftErrors / leftSeen.size(), left->meanReprojectionError(), 1e-9);
        EXPECT_NEAR(right->meanReprojectionError(), 0.0, 1e-6);
        EXPECT_GT(largest, 1.0);
        // The largest shown error, with the count and mean it stands out of.
        EXPECT_EQ(page->errorLabel()->text(), QString("%1 px of %2 points shown (mean %3 px)")
                                                  .arg(QString::number(largest, 'g', 4))
                                                  .arg(shown)
                                                  .arg(QString::number(sum / double(shown), 'g', 4)));
        for (std::size_t i = 1; i < lists.matches.size(); ++i)
            EXPECT_LE(lists.matches[i - 1].error, lists.matches[i].error);

        // Drawn: a marker at both ends of every match over the photographs.
        MatchesViewerGraphicsView* view = page->graphicsView();
        MatchesViewerGraphicsScene* scene = view->matchesScene();
        EXPECT_EQ(scene->matchLineCount(), int(expected.size()));
        EXPECT_EQ(scene->sceneRect(), QRectF(0, 0, 2 * 640, 480));
        const QImage all = InterfaceTest::screenshot(*view->viewport(), "matches-viewer-all");
        InterfaceTest::screenshot(*wizard, "matches-viewer-wizard");
        page->densitySlider()->setValue(0);
        EXPECT_EQ(scene->matchLineCount(), 0);
        EXPECT_TRUE(scene->items().isEmpty());
        EXPECT_EQ(page->errorLabel()->text(), "no point shown");
        const VeskTest::Picture none = VeskTest::grabWindow(*view->viewport());
        const VeskTest::Picture drawn = VeskTest::Picture::changedFrom(all, none.image());
        EXPECT_TRUE(drawn.usable());
        int marked = 0;
        for (const ImageMatch& m : lists.matches)
            for (const QPoint at : {view->mapFromScene(QPointF(m.left(0), m.left(1))),
                                      view->mapFromScene(QPointF(640 + m.right(0), m.right(1)))})
                if (drawn.image().pixel(at) != none.image().pixel(at))
                    ++marked;
        EXPECT_GE(marked, int(0.95 * 2 * expected.size()));
        // The photographs themselves: the left one fills the left half.
        EXPECT_GT(VeskTest::distinctColours(none, QRect(0, 0, view->viewport()->width() / 2, view->viewport()->height())), 50);

        // Half the density keeps the most accurate half of the matches.
        page->densitySlider()->setValue(50);
        EXPECT_EQ(scene->matchLineCount(), int(expected.size() * 0.5));
        wizard->close();
        return false;
    };
    chooseFromMenu("UtilsMenu", "UtilsMenu/MatchesViewer");
    EXPECT_TRUE(seen);

    // A project whose photos are missing opens nothing.
    seen = false;
    document.setPhotosAvailable(false);
    chooseFromMenu("UtilsMenu", "UtilsMenu/MatchesViewer");
    QApplication::processEvents();
    EXPECT_FALSE(seen);
}
