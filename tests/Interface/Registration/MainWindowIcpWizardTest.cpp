// The two-object ICP wizard as a user runs it: Tools > Registration > ICP,
// the pages driven with the mouse and keyboard. On a dense cloud and a copy
// of it moved by a known rigid motion the registration is recovered within
// 0.1 degrees and 1 % of the point spacing and applied as one undo step,
// with the residuals' histogram and report; a registration that cannot run
// says why and moves nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <qwt_plot.h>

#include "Commands/BatchCommand.h"
#include "Interface/Registration/IcpScene.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Interface/Registration/ReraRoraICPWizardResultPage.h"
#include "Interface/Common/ResidualsHistogram.h"
#include "Interface/Shell/ToolsMenu.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/UndoStack.h"
#include "support/ConditionWait.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "support/PixelChecks.h"
#include "support/ScreenGrabs.h"

namespace {

// The progress display's tasks, in order.
struct TaskRecorder : VeskCore::ProgressBar {
    // Only the start and finish of a task are recorded. The tick and update callbacks below stay
    // empty, so the recorded list does not depend on how often a task reports its advance, and a
    // test can compare it line for line.
    void start(const char* title, bool, bool) override { add(std::string("start ") + title); }
    void finish() override { add("finish"); }
    void resetTicks(unsigned int, const char*) override {}
    void resetGlobalTicks(unsigned int, const char*) override {}
    void update(const char*) override {}
    void updateGlobal(const char*) override {}
    void add(const std::string& line)
    {
        // The lock lets tasks report from more than one thread. The tests read lines without it,
        // so they must do so once the wizard has closed and no task is running.
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Common ground of the tests: a shown main window whose progress display is the recorder. The
// constructor sets the display and the unit before the window is shown; the destructor takes
// things down in its own fixed order.
class IcpWizard_ : public ::testing::Test, public InterfaceTest::WindowFixture {
protected:
    IcpWizard_()
    {
        context.setProgress(&progress);
        document.setUnitOfMeasurement("m");
        showWindow();
    }
    ~IcpWizard_() override
    {
        // The window goes first, while the document it shows is still filled. The context is not a
        // member of this class and outlives progress, so its pointer has to be cleared here,
        // before the recorder is destroyed.
        window.reset();
        document.cleanup();
        context.setProgress(nullptr);
    }

    // Tools, Registration, then the entry, with the mouse; the wizard is
    // handed to drive while it is open.
    void openWizard(const std::function<void(ReraRoraICPWizard&)>& drive)
    {
        // The handler keeps its own copy of drive and stays installed after openWizard returns,
        // until another one replaces it. Any dialog other than the wizard is answered with false
        // and not driven.
        dialogs.onExec = [drive](QDialog& dialog) {
            auto* wizard = qobject_cast<ReraRoraICPWizard*>(&dialog);
            if (!wizard)
                return false;
            // The handler shows the wizard itself, because click() requires visible buttons and
            // the mouse events need a window that is exposed on the screen.
            wizard->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard));
            drive(*wizard);
            // The result is Accepted once drive has clicked Finish. An ASSERT that fails inside
            // drive leaves only drive, so the wizard then counts as not accepted and the test body
            // goes on; that is why the tests keep a flag such as reachedResults.
            return wizard->result() == QDialog::Accepted;
        };
        chooseIcpEntry();
    }
    // Tools, Registration, ICP with the mouse.
    void chooseIcpEntry()
    {
        chooseFromSubMenu("ToolsMenu", "ToolsMenu/RegistrationMenu", "ToolsMenu/ICP");
    }

    static void click(QAbstractButton* button)
    {
        // A null, hidden or disabled button becomes a test failure instead of a crash or a click
        // without effect. ASSERT_TRUE returns from click() only, so the caller continues with its
        // next line.
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // Near the left edge: the indicator of a check box or radio button.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(10, button->width() / 2), button->height() / 2));
    }
    static void next(ReraRoraICPWizard& wizard) { click(wizard.button(QWizard::NextButton)); }
    template <class T>
    static T* child(ReraRoraICPWizard& wizard, const char* name)
    {
        // The search covers the current page alone, so a widget can be fetched only after the
        // wizard has reached its page. A missing widget is reported and returned as null, since
        // ASSERT cannot be used in a function that returns a value; callers that dereference
        // several widgets check them first.
        T* found = wizard.currentPage()->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Down the combo box with the keyboard until its text is the one given.
    static void choose(QComboBox* combo, const QString& text)
    {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        // Home starts the search at the first entry, and the loop presses Down at most count()
        // times. A text that is not in the list therefore ends the loop and fails the check below
        // instead of hanging the test.
        for (int i = 0; i < combo->count() && combo->currentText() != text; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), text);
    }
    // The entries are returned in display order, so the comparisons in the tests fix the order of
    // the list as well as its content.
    static QStringList texts(QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }
    static QStringList texts(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    TaskRecorder progress;
    // A cloud added with this camera counts as computed from the photos; one added without it
    // counts as imported. The tests choose between the two kinds through this argument alone.
    VeskCore::Pointer0<DozuViD::Camera> camera{new DozuViD::Camera};
};

TEST_F(IcpWizard_, ProjectsOfPhotoObjectsAloneAreRefusedWithTheKindsItNeeds)
{
    // Cameras, a sparse cloud and dense clouds from the photos: many
    // elements, but one object to register.
    addSampleElements();
    // Without the sample's own cloud, the two clouds added below are the only dense ones, which
    // gives the "2 dense point clouds" of the expected message.
    removeStereoPointCloud(document, document.stereoPointClouds().front());
    const Eigen::Matrix3Xd points = IcpTest::surface(20, 1.0);
    IcpTest::addCloud(document, "Photos", points, camera);
    IcpTest::addCloud(document, "Photos 2", points, camera);
    // take() hands over the recorded prompts and empties the record, so the comparison below sees
    // only what the menu entry causes.
    prompts.take();
    bool opened = false;
    // This handler notes whether the wizard came up and closes it at once by returning false. It
    // stays in place for the second attempt further down, where the same flag has to turn true.
    dialogs.onExec = [&opened](QDialog& dialog) {
        opened = opened || qobject_cast<ReraRoraICPWizard*>(&dialog);
        return false;
    };
    chooseIcpEntry();
    EXPECT_FALSE(opened);
    EXPECT_EQ(prompts.take(),
              std::vector<std::string>{
                  "warning You need at least two objects in the workspace to run the ICP algorithms.\n\nICP "
                  "registers dense point clouds and meshes: those computed from the photos count as one object "
                  "together, each imported point cloud or mesh as one more. This project has 2 dense point clouds "
                  "computed from the photos and no imported point cloud or mesh."});

    // An imported cloud is the second object: the wizard opens.
    IcpTest::addCloud(document, "Scan", points);
    chooseIcpEntry();
    EXPECT_TRUE(opened);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog Interface/ReraRoraICPWizard"});
}

TEST_F(IcpWizard_, ACopyMovedByAKnownMotionIsRegisteredBackInOneUndoStep)
{
    // The photogrammetric cloud is the truth; the scan and the model are
    // copies of it turned by 2 degrees and moved by about two spacings, the
    // scan with a noise of a twentieth of the spacing.
    const int side = 120;
    // A side of 120 points has 119 gaps, so the spacing is 10 / 119, about 0.084 m. The tolerances
    // below are fractions of it and follow when side or extent changes.
    const double extent = 10.0, spacing = extent / (side - 1);
    const Eigen::Matrix3Xd truth = IcpTest::surface(side, extent);
    const Eigen::Matrix4d M = IcpTest::similarity({1, 2, 3}, 2.0, {0.15, -0.1, 0.12});
    IcpTest::addCloud(document, "Photos", truth, camera);
    // Eigen's Random draws from std::rand, so the fixed seed keeps the noise the same from run to
    // run. Its values lie between -1 and 1, which moves each coordinate by at most 0.05 spacings,
    // about 0.0042 m.
    std::srand(7);
    const Eigen::Matrix3Xd noise = 0.05 * spacing * Eigen::Matrix3Xd::Random(3, truth.cols());
    const WorkspaceStereoPointCloudPtr scan = IcpTest::addCloud(document, "Scan", IcpTest::moved(M, truth) + noise);
    const WorkspaceStereoMeshPtr model = IcpTest::addMesh(document, "Model", IcpTest::moved(M, truth));

    // The shared pointer keeps the wizard's data alive after the wizard is gone, so that the
    // recovered motion can be checked outside the lambda.
    std::shared_ptr<ReraRoraICPWizardSharedData> data;
    bool reachedResults = false;
    openWizard([&](ReraRoraICPWizard& wizard) {
        data = wizard.sharedData();
        EXPECT_EQ(wizard.windowTitle(), "ICP Wizard");
        EXPECT_EQ(wizard.currentId(), ReraRoraICPWizard::IntroPageId);
        next(wizard);

        // Pairings: the group moves onto the scan at first; the swap turns
        // it round; the model follows.
        auto* moving = child<QComboBox>(wizard, "MovingComboBox");
        auto* reference = child<QComboBox>(wizard, "ReferenceComboBox");
        auto* following = child<QListWidget>(wizard, "FollowingList");
        ASSERT_TRUE(moving && reference && following);
        // Each list leaves out what was chosen before it: the reference list lacks the moving
        // object, and the following list lacks both.
        EXPECT_EQ(texts(moving), QStringList({IcpTest::allStructured, "Scan", "Model"}));
        EXPECT_EQ(texts(reference), QStringList({"Scan", "Model"}));
        EXPECT_EQ(texts(following), QStringList({"Model"}));
        // The click lands in the middle of the row rather than on its check box, so the whole row
        // has to toggle the choice. Item rectangles are in viewport coordinates, hence the
        // viewport as the target.
        QTest::mouseClick(following->viewport(), Qt::LeftButton, {},
                          following->visualItemRect(following->item(0)).center());
        click(child<QToolButton>(wizard, "SwapButton"));
        EXPECT_EQ(moving->currentText(), "Scan");
        EXPECT_EQ(reference->currentText(), IcpTest::allStructured);
        EXPECT_EQ(texts(reference), QStringList({IcpTest::allStructured, "Model"}));
        ASSERT_EQ(texts(following), QStringList({"Model"}));
        EXPECT_EQ(following->item(0)->checkState(), Qt::Checked) << "a chosen follower stays chosen";
        EXPECT_EQ(following->selectionMode(), QAbstractItemView::NoSelection) << "a choice, not a selection";
        next(wizard);

        // Parameters: the estimated distance, in the project's unit, with
        // the max distance removal chosen.
        ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::ParamsPageId);
        auto* distance = child<QDoubleSpinBox>(wizard, "DistanceSpinBox");
        ASSERT_TRUE(distance);
        EXPECT_TRUE(child<QRadioButton>(wizard, "DistanceRemovalButton")->isChecked());
        EXPECT_TRUE(distance->isEnabled());
        EXPECT_EQ(distance->suffix(), " m");
        // The estimate is not an exact figure, so only its order of magnitude is checked: between
        // about 0.017 m and 0.42 m for this spacing.
        EXPECT_GT(distance->value(), 0.2 * spacing);
        EXPECT_LT(distance->value(), 5 * spacing);
        next(wizard);

        ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::RunPageId);
        // Next stays disabled on this page; the way forward is the Start button. The run has to be
        // over and the result page current by the time that click returns, as the check right
        // after it expects.
        EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
        EXPECT_EQ(child<QTextEdit>(wizard, "SummaryTextEdit")->toPlainText(),
                  "Scan will move to All structured objects\nThe following objects will follow the moving "
                  "object:\nModel\n");
        click(child<QPushButton>(wizard, "StartButton"));

        ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::ResultPageId);
        reachedResults = true;
        auto* page = static_cast<ReraRoraICPWizardResultPage*>(wizard.currentPage());
        EXPECT_FALSE(wizard.button(QWizard::BackButton)->isVisible());
        const QwtPlotItemList items = page->plot()->itemList(QwtPlotItem::Rtti_PlotHistogram);
        ASSERT_EQ(items.size(), 1);
        const auto* histogram = static_cast<const ResidualsHistogram*>(items[0]);
        ASSERT_EQ(histogram->dataSize(), 128u);
        // The columns add up to the number of residuals used. For N points the upper bound 2 N
        // means that nothing was rejected, and the lower bound 1.5 N allows up to a quarter of
        // them to be dropped.
        double counted = 0;
        for (size_t i = 0; i < histogram->dataSize(); ++i)
            counted += histogram->sample(i).value;
        // Both directions of every point, less the outliers of the x84 rule.
        EXPECT_GT(counted, 1.5 * truth.cols());
        EXPECT_LE(counted, 2.0 * truth.cols());
        // Bin 127 is the last, so its upper edge is the largest residual shown. Noise of 0.05
        // spacings per coordinate is at most about 0.087 spacings long, well under the limit of
        // 0.2.
        EXPECT_LT(histogram->sample(127).interval.maxValue(), 0.2 * spacing) << "the residuals are the noise's";
        EXPECT_EQ(page->plot()->title().text(), "Global residuals histogram");
        EXPECT_EQ(page->plot()->axisTitle(QwtPlot::xBottom).text(), "Residuals  (m)");
        const QString report = page->report()->toPlainText();
        EXPECT_TRUE(report.startsWith("Summary:\n\nScan - All structured objects ---> error (m): "))
            << report.toStdString();
        EXPECT_TRUE(report.contains(" - variance: ")) << report.toStdString();
        // The number is cut out between "error (m): " and the next " - ", so "error (m): 0.001 -
        // variance: ..." gives 0.001. Text that is no number gives 0, which the lower bound below
        // turns into a failure.
        const double median = report.section("error (m): ", 1).section(" - ", 0, 0).toDouble();
        EXPECT_GT(median, 0.001 * spacing) << report.toStdString();
        EXPECT_LT(median, 0.05 * spacing) << report.toStdString();
        // The columns are drawn: blue ones for the small residuals, red ones
        // for the largest.
        const VeskTest::Picture shot = VeskTest::grabWindow(wizard);
        ASSERT_TRUE(shot.usable());
        shot.save("IcpWizard_Results");
        // The picture covers the whole wizard, so the plot's rectangle is mapped into the wizard's
        // coordinates before its pixels are counted. Far fewer red pixels than blue ones are asked
        // for, as large residuals are rare.
        const QRect plot(page->plot()->mapTo(&wizard, QPoint(0, 0)), page->plot()->size());
        EXPECT_GT(VeskTest::countNear(shot, plot, QColor(0, 0, 255), 100), 100);
        EXPECT_GT(VeskTest::countNear(shot, plot, QColor(255, 0, 0), 100), 10);
        click(wizard.button(QWizard::FinishButton));
    });
    ASSERT_TRUE(reachedResults);
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"dialog Interface/ReraRoraICPWizard"});

    // The motion recovered: the inverse of the one applied.
    ASSERT_TRUE(data && data->registered) << data->failureReason.toStdString();
    // M took the truth to the scan, and the scan is the moving object here, so the wizard has to
    // find the way back.
    const Eigen::Matrix4d inverse = M.inverse();
    EXPECT_LT(IcpTest::rotationDifferenceDegrees(data->transformation.topLeftCorner<3, 3>(),
                                                 inverse.topLeftCorner<3, 3>()),
              0.1);
    EXPECT_LT((data->transformation.topRightCorner<3, 1>() - inverse.topRightCorner<3, 1>()).norm(), 0.01 * spacing);
    // The scale box was left alone, so the scale has to stay at 1.
    EXPECT_DOUBLE_EQ(data->scale, 1.0);
    const Eigen::Matrix3Xd scanBack = scan->getStereoPointCloud()->positions();
    // The bound is the noise of 0.05 spacings plus the 0.01 allowed for the alignment. The model
    // below carries no noise, so it has to meet the 0.01 alone, which also shows that the follower
    // took the same motion as the scan.
    EXPECT_LT((scanBack - truth).cwiseAbs().maxCoeff(), 0.06 * spacing) << "no more than the noise";
    EXPECT_LT((model->getStereoMesh()->vertices() - truth).cwiseAbs().maxCoeff(), 0.01 * spacing);

    // The wizard's three tasks of the progress display (the two commands'
    // inside the second), each finished.
    EXPECT_EQ(progress.lines, (std::vector<std::string>{"start Calculating result...", "finish",
                                                        "start Computing ICP...", "start Applying transformation...",
                                                        "finish", "start Applying transformation...", "finish",
                                                        "finish", "start Calculating result...", "finish"}));

    // One undo step takes both back.
    ASSERT_EQ(document.undoStack()->count(), 1);
    EXPECT_EQ(document.undoStack()->command(0)->text(), "Apply ICP transformations");
    document.undoStack()->undo();
    const Eigen::Matrix3Xd scanAgain = scan->getStereoPointCloud()->positions();
    // Undo has to bring back the moved and noisy positions, not the truth. The tolerance of 1e-9
    // leaves room for rounding.
    EXPECT_LT((scanAgain - IcpTest::moved(M, truth) - noise).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_LT((model->getStereoMesh()->vertices() - IcpTest::moved(M, truth)).cwiseAbs().maxCoeff(), 1e-9);

}

// A piece that shares a quarter of itself with the reference: the run says
// that the overlap is under the method's limit, and the piece stays where
// it was unless the user takes the alignment.
TEST_F(IcpWizard_, APoorlyOverlappingPairIsAppliedOnlyWhenTheUserTakesIt)
{
    const Eigen::Matrix3Xd surface = IcpTest::randomSurface(8000, 9.0, 3);
    // Cuts a 6 by 6 square out of the surface by x and y, borders included. piece(0) covers 0 to 6
    // and piece(3) covers 3 to 9 on both axes, so they share the square from 3 to 6: 9 of 36 units
    // of area, a quarter.
    const auto piece = [&surface](double from) {
        std::vector<Eigen::Index> kept;
        for (Eigen::Index i = 0; i < surface.cols(); ++i)
            if (surface(0, i) >= from && surface(0, i) <= from + 6 && surface(1, i) >= from &&
                surface(1, i) <= from + 6)
                kept.push_back(i);
        Eigen::Matrix3Xd out(3, static_cast<Eigen::Index>(kept.size()));
        for (std::size_t k = 0; k < kept.size(); ++k)
            out.col(static_cast<Eigen::Index>(k)) = surface.col(kept[k]);
        return out;
    };
    IcpTest::addCloud(document, "Reference", piece(0));
    const Eigen::Matrix4d M = IcpTest::similarity({1, 2, 3}, 3.83, {0.1, -0.08, 0.05});
    const WorkspaceStereoPointCloudPtr moving = IcpTest::addCloud(document, "Piece", IcpTest::moved(M, piece(3)));
    // A copy of the positions, not a reference, so it still holds the starting state after the
    // piece has moved.
    const Eigen::Matrix3Xd start = moving->getStereoPointCloud()->positions();

    // The refusal has to come first: it leaves the undo stack empty and the piece at its start,
    // which is the state the second round begins with. After an accepted run neither check of the
    // refused branch could hold.
    for (const bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "refused");
        prompts.take();
        // The answer is queued before the wizard opens, because the question comes up during the
        // run. Each round asks exactly one question, so no answer is left for the next.
        prompts.answers.push_back(take);
        QString report;
        openWizard([&](ReraRoraICPWizard& wizard) {
            next(wizard);
            // The moving object is chosen before the reference, since the reference list depends
            // on it.
            choose(child<QComboBox>(wizard, "MovingComboBox"), "Piece");
            choose(child<QComboBox>(wizard, "ReferenceComboBox"), "Reference");
            next(wizard);
            next(wizard);
            ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::RunPageId);
            click(child<QPushButton>(wizard, "StartButton"));
            ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::ResultPageId);
            report = static_cast<ReraRoraICPWizardResultPage*>(wizard.currentPage())->report()->toPlainText();
            click(wizard.button(QWizard::FinishButton));
        });
        std::vector<std::string> told = prompts.take();
        // The entry for the wizard itself is dropped, which leaves the question as the only
        // prompt.
        told.erase(std::remove(told.begin(), told.end(), "dialog Interface/ReraRoraICPWizard"), told.end());
        ASSERT_EQ(told.size(), 1u);
        // rfind with position 0 looks at the very start only, so this is a test for a prefix. The
        // percentage itself is left open; just the words around it are fixed.
        EXPECT_EQ(told[0].rfind("yesno Only ", 0), 0u) << told[0];
        EXPECT_NE(told[0].find("% of the moving object overlaps the reference; the method needs 50 %."),
                  std::string::npos)
            << told[0];
        if (!take) {
            EXPECT_TRUE(report.startsWith("Registration failed\n\nPiece - Reference: Only ")) << report.toStdString();
            EXPECT_TRUE(report.contains("No object was moved.")) << report.toStdString();
            EXPECT_EQ(document.undoStack()->count(), 0);
            // Exact equality is meant: a refused alignment must not touch the coordinates at all,
            // not even by rounding.
            EXPECT_TRUE(moving->getStereoPointCloud()->positions() == start) << "the piece stays";
        } else {
            EXPECT_TRUE(report.startsWith("Summary:")) << report.toStdString();
            EXPECT_EQ(document.undoStack()->count(), 1);
            EXPECT_FALSE(moving->getStereoPointCloud()->positions() == start) << "the piece moved";
        }
    }
}

TEST_F(IcpWizard_, ARegistrationThatCannotRunSaysWhyAndMovesNothing)
{
    const Eigen::Matrix3Xd truth = IcpTest::surface(30, 10.0);
    IcpTest::addCloud(document, "Photos", truth, camera);
    // Two points are one short of the three that the registration asks of a moving object, which
    // makes the run fail for a known reason.
    const WorkspaceStereoPointCloudPtr tiny = IcpTest::addCloud(document, "Tiny", truth.leftCols(2));

    bool reachedResults = false;
    openWizard([&](ReraRoraICPWizard& wizard) {
        next(wizard);
        choose(child<QComboBox>(wizard, "MovingComboBox"), "Tiny");
        EXPECT_EQ(child<QComboBox>(wizard, "ReferenceComboBox")->currentText(), IcpTest::allStructured);
        next(wizard);

        // The automatic removal and the scale: the distance is off and
        // becomes 0.
        click(child<QRadioButton>(wizard, "AutomaticRemovalButton"));
        EXPECT_FALSE(child<QDoubleSpinBox>(wizard, "DistanceSpinBox")->isEnabled());
        click(child<QCheckBox>(wizard, "ScaleCheckBox"));
        next(wizard);
        // The shared data is read after Next has left the parameters page, so this checks what the
        // page handed on, not what its widgets show.
        EXPECT_EQ(wizard.sharedData()->maxDistance, 0.0);
        EXPECT_TRUE(wizard.sharedData()->scaleAdjustment);

        // A run that fails still leads to the result page, which then carries the reason in place
        // of the summary.
        click(child<QPushButton>(wizard, "StartButton"));
        ASSERT_EQ(wizard.currentId(), ReraRoraICPWizard::ResultPageId);
        reachedResults = true;
        auto* page = static_cast<ReraRoraICPWizardResultPage*>(wizard.currentPage());
        EXPECT_EQ(page->report()->toPlainText().toStdString(),
                  "Registration failed\n\nTiny - All structured objects: The moving object has fewer than 3 points.\n"
                  "No object was moved.\n");
        // The plot must hold no histogram and be hidden as well, so that a failed run does not
        // show an empty diagram.
        EXPECT_TRUE(page->plot()->itemList(QwtPlotItem::Rtti_PlotHistogram).isEmpty());
        EXPECT_FALSE(page->plot()->isVisible());
        InterfaceTest::screenshot(wizard, "IcpWizard_Failed");
        click(wizard.button(QWizard::FinishButton));
    });
    ASSERT_TRUE(reachedResults);
    // The wizard was closed with Finish just as after a successful run, yet no command may reach
    // the undo stack, and the two points must compare exactly equal to those put in.
    EXPECT_EQ(document.undoStack()->count(), 0) << "nothing pushed";
    EXPECT_TRUE(tiny->getStereoPointCloud()->positions() == truth.leftCols(2));
}

} // namespace
