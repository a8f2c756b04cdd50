// The processing report window as a user reaches it (under Xvfb), opened
// by the main window's entry slot on the object ring's project: its fresh
// state and lists, "Save" with the 3-D view's picture on the title page,
// input blocked while the report is built, and a read-only folder's error
// without a file.
#include <gtest/gtest.h>

#include <memory>

#include <sys/mount.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "Interface/Inspection/ProcessingReportDialog.h"
#include "Interface/Shell/AppViewTest.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/OgreCameraController.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/ViewportController.h"
#include "Workspace/WorkspaceDocument.h"
#include "support/ConditionWait.h"
#include "support/ExternalTools.h"
#include "support/PixelChecks.h"
#include "support/RenderedScene.h"
#include "support/TempFolder.h"

namespace {

QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class AppViewRingReport : public InterfaceTest::AppViewTest {
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << kNoDisplay;
        int status = 0;
        VeskTest::runCommand("command -v qpdf && command -v pdftotext && command -v pdftoppm", status);
        if (status != 0)
            GTEST_SKIP() << "qpdf or poppler-utils is not installed";
        ASSERT_TRUE(startShown(QSize(1000, 760), QPoint(0, 0), [this] {
            app->settings()->setValue("Rendering", "PointCloudPointSize", 3.0);
        }));
        folder = std::make_unique<VeskTest::TempFolder>("report");
        InterfaceTest::buildRingProject(*document, *app->settings(), false);
        // Looking at the ring through one of its cameras (OGRE's camera
        // looks down its -z with y up).
        const VeskTest::RenderedScene scene = VeskTest::loadScene("object_ring");
        const VeskTest::SceneCamera& view = scene.cameras[0];
        const Eigen::Matrix3d axes = view.R.transpose() * Eigen::Vector3d(1, -1, -1).asDiagonal();
        render->viewport().cameraController()->setCameraPose(view.centre(), Eigen::Quaterniond(axes));
        const long before = static_cast<long>(render->viewport().framesRendered());
        render->viewport().requestFrame();
        ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<long>(render->viewport().framesRendered()) > before; }, 5000));
    }

    ProcessingReportDialog* open()
    {
        ProcessingReportDialog* dialog = window->openProcessingReport();
        EXPECT_TRUE(dialog && QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }

    std::unique_ptr<VeskTest::TempFolder> folder;
};

} // namespace

TEST_F(AppViewRingReport, SavesTheReportWithTheViewsPictureAndBlocksInputMeanwhile)
{
    ProcessingReportDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), window);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->computeMeshesAreaBox()->isChecked());
    EXPECT_TRUE(dialog->computeMeshesVolumeBox()->isChecked());
    EXPECT_EQ(dialog->demList()->count(), 0);
    EXPECT_EQ(dialog->orthophotoList()->count(), 0);
    for (const char* text : {"Remove DEM", "Clear DEM list", "Remove Orthophoto", "Clear Orthophoto list"}) {
        ASSERT_TRUE(button(dialog, text)) << text;
        EXPECT_FALSE(button(dialog, text)->isEnabled()) << text;
    }
    EXPECT_TRUE(button(dialog, "Add DEM")->isEnabled());
    EXPECT_EQ(dialog->buttons()->button(QDialogButtonBox::Ok)->text(), "Save");

    // The same DEM twice lists it twice; Remove without a row removes none.
    const QString dem = QString::fromStdString(folder->path("missing_dem.tiff"));
    fixture->prompts.files.push_back({dem, dem});
    QTest::mouseClick(button(dialog, "Add DEM"), Qt::LeftButton);
    ASSERT_EQ(dialog->demList()->count(), 2);
    dialog->demList()->setCurrentRow(-1);
    QTest::mouseClick(button(dialog, "Remove DEM"), Qt::LeftButton);
    EXPECT_EQ(dialog->demFiles().size(), 2);
    dialog->demList()->setCurrentRow(1);
    QTest::mouseClick(button(dialog, "Remove DEM"), Qt::LeftButton);
    EXPECT_EQ(dialog->demFiles(), QStringList{dem});
    EXPECT_TRUE(button(dialog, "Clear DEM list")->isEnabled());

    const QImage shown = InterfaceTest::screenshot(*dialog, "processing-report-window");
    const VeskTest::Picture picture = VeskTest::Picture::madeByTheAction(shown);
    ASSERT_TRUE(picture.usable());
    // The window's lists, buttons and check boxes: more than a few colours.
    EXPECT_GT(VeskTest::distinctColours(picture, shown.rect()), 8);

    // Cancelling the save file dialog keeps the window open.
    fixture->prompts.files.push_back({QString()});
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());

    // Save: a click on "Clear DEM list" while the report is built does
    // nothing; the window closes when the report is written.
    const QString pdf = QString::fromStdString(folder->path("ring report.pdf"));
    fixture->prompts.files.push_back({pdf});
    fixture->prompts.take();
    bool clickedWhileBuilding = false;
    QTimer::singleShot(0, dialog, [&] {
        clickedWhileBuilding = dialog->isBuilding();
        QTest::mouseClick(button(dialog, "Clear DEM list"), Qt::LeftButton);
    });
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(clickedWhileBuilding);
    EXPECT_EQ(dialog->demFiles(), QStringList{dem});
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(dialog->lastSummary().written) << dialog->lastSummary().message;
    // The missing DEM is named in the window's warning; no error box.
    const std::vector<std::string> boxes = fixture->prompts.take();
    bool warned = false;
    for (const std::string& line : boxes) {
        EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
        warned = warned || (line.rfind("warning", 0) == 0 && line.find("missing_dem.tiff") != std::string::npos);
    }
    EXPECT_TRUE(warned);

    int status = 0;
    const std::string quoted = "'" + pdf.toStdString() + "'";
    const std::string check = VeskTest::runCommand("qpdf --check " + quoted, status);
    EXPECT_EQ(status, 0) << check;
    const std::string text = VeskTest::runCommand("pdftotext " + quoted + " -", status);
    for (const char* section : {"Project Data", "Internal Camera Parameters", "3D Points From Matches",
                                "3D Reconstruction Info", "Mean Reprojection Error Distribution"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
    // The title page shows the 3-D view: the ring's sparse points, not a
    // uniform picture.
    const std::string first = folder->path("first");
    VeskTest::runCommand("pdftoppm -f 1 -l 1 -r 72 -png " + quoted + " '" + first + "'", status);
    ASSERT_EQ(status, 0);
    QStringList pages = QDir(QString::fromStdString(folder->path(""))).entryList({"first*.png"});
    ASSERT_EQ(pages.size(), 1);
    const QImage page(QString::fromStdString(folder->path(pages[0].toStdString())));
    const VeskTest::Picture titlePage = VeskTest::Picture::madeByTheAction(page);
    titlePage.save("processing-report-title-page");
    ASSERT_TRUE(titlePage.usable());
    const QRect middle(page.width() / 4, page.height() / 3, page.width() / 2, page.height() / 3);
    // The ring's points drawn dark on the transparent (white) background.
    int drawn = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x)
            drawn += qGray(page.pixel(x, y)) < 200 ? 1 : 0;
    EXPECT_GT(drawn, 500);
    // The histogram's plot page: red bars.
    VeskTest::runCommand("pdftoppm -f " + std::to_string(dialog->lastSummary().pages) + " -l " +
                             std::to_string(dialog->lastSummary().pages) + " -r 40 -png " + quoted + " '" +
                             folder->path("last") + "'",
                         status);
    pages = QDir(QString::fromStdString(folder->path(""))).entryList({"last*.png"});
    ASSERT_EQ(pages.size(), 1);
    const VeskTest::Picture plot =
        VeskTest::Picture::madeByTheAction(QImage(QString::fromStdString(folder->path(pages[0].toStdString()))));
    plot.save("processing-report-histogram-page");
    EXPECT_GT(VeskTest::countPure(plot, qRed), 20);
    // No picture stays in the temporary folder.
    const QString temp = QString::fromStdString(app->settings()->getString("Workspace", "TempPath"));
    for (const char* name : {"reportConfidenceImage.png", "logoPelvar.png", "reportImage.png", "meanRepError.png"})
        EXPECT_FALSE(QFile::exists(QDir(temp.isEmpty() ? QDir::tempPath() : temp).absoluteFilePath(name))) << name;
}

TEST_F(AppViewRingReport, AReadOnlyFolderGivesTheErrorAndNoFile)
{
    // As root a read-only tmpfs (root writes through permission bits).
    const std::string readonly = folder->path("readonly");
    QDir().mkpath(QString::fromStdString(readonly));
    const bool made = ::geteuid() == 0
                          ? ::mount("tmpfs", readonly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0
                          : QFile::setPermissions(QString::fromStdString(readonly), QFile::ReadOwner | QFile::ExeOwner);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{readonly};
    if (!made)
        GTEST_SKIP() << "no read-only folder can be made here";
    ProcessingReportDialog* dialog = open();
    ASSERT_TRUE(dialog);
    fixture->prompts.files.push_back({QString::fromStdString(readonly + "/report.pdf")});
    fixture->prompts.take();
    QTest::mouseClick(dialog->buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->lastSummary().written);
    bool error = false;
    for (const std::string& line : fixture->prompts.take())
        // The box carries the reason.
        error = error || (line.rfind("error There was an error during the saving of the report: ", 0) == 0 &&
                          line.size() > std::string("error There was an error during the saving of the report: ").size());
    EXPECT_TRUE(error);
    EXPECT_TRUE(QDir(QString::fromStdString(readonly)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
