// The new-project wizard's mask page: the mask files found beside the
// photos and loaded into the cameras, the row menu (load from a file,
// clear, the masking program), the masking program run while the page
// waits without blocking, and Next waiting for the loads.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "DozuViD/Camera.h"
#include "Interface/Common/ExternalMaskingTool.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/ProjectSetup/ProjectWizardMaskPage.h"
#include "InterfaceCore/InstallRegistry.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Interface/Shell/MainWindowFixture.h"
#include "support/ConditionWait.h"

namespace {

// Records the runs and starts; a run ends when the test calls its end.
struct FakeMaskingTool : ExternalMaskingTool {
    bool start(const QString& program, const QStringList& arguments) override
    {
        starts.push_back(program + " " + arguments.join("|"));
        return startResult;
    }
    void run(const QString& program, const QStringList& arguments, Finished finished) override
    {
        runs.push_back(program + " " + arguments.join("|"));
        pending = std::move(finished);
    }
    std::vector<QString> starts;
    std::vector<QString> runs;
    Finished pending;
    bool startResult = true;
};

// A mask image: set (white) where x < split.
QImage leftMask(int width, int height, int split)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < split ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

VeskCore::BitArray2d leftBits(std::uint32_t width, std::uint32_t height, std::uint32_t split)
{
    VeskCore::BitArray2d bits(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            bits.set(x, y, x < split);
    return bits;
}

struct ProjectWizardMaskPageTest : ::testing::Test, InterfaceTest::WindowFixture {
    ProjectWizardMaskPageTest()
    {
        makeWindow();
        context.setProgress(&progress);
        QDir().mkpath(path("photos"));
    }
    ~ProjectWizardMaskPageTest() override { context.setProgress(nullptr); }

    // A photo of 16 x 12 pixels on disk and its camera, named after it.
    ProjectWizard::CameraPtr photo(const QString& name, bool alpha = false)
    {
        const QString file = path("photos/" + name);
        QImage image(16, 12, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(QColor(90, 120, 150));
        if (alpha)
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    image.setPixelColor(x, y, QColor(90, 120, 150, x < 5 ? 255 : 0));
        EXPECT_TRUE(image.save(file, alpha ? "PNG" : nullptr));
        ProjectWizard::CameraPtr camera(new DozuViD::Camera);
        camera->setName(name.toStdString());
        camera->setImagePath(file.toStdString(), 16, 12);
        return camera;
    }
    void writeBim(const QString& name, const VeskCore::BitArray2d& bits)
    {
        std::ofstream out(path("photos/" + name).toStdString(), std::ios::binary);
        ASSERT_TRUE(bits.save(out));
    }

    ProjectWizardMaskPage& openOn(std::vector<ProjectWizard::CameraPtr> cameras)
    {
        wizard = std::make_unique<ProjectWizard>(window->services(), false);
        for (auto& camera : cameras)
            wizard->cameras().push_back(camera);
        page = dynamic_cast<ProjectWizardMaskPage*>(wizard->page(wizard->pageIds().masks));
        EXPECT_NE(page, nullptr);
        auto tool = std::make_unique<FakeMaskingTool>();
        fake = tool.get();
        page->setMaskingTool(std::move(tool));
        wizard->setStartId(wizard->pageIds().masks);
        wizard->restart();
        return *page;
    }
    // Names the masking program in an install registry of the test.
    void configureMaskingProgram(const QString& program)
    {
        const QString ini = path("install.ini");
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[Paths]\nTivora=" + program + "\n").toUtf8());
        file.close();
        page->setInstallRegistry(std::make_unique<InstallRegistry>(ini));
    }
    QString cell(int row, int column) const { return page->table()->item(row, column)->text(); }
    QColor statusColor(int row) const { return page->table()->item(row, 2)->foreground().color(); }
    bool waitForLoads()
    {
        return VeskTest::processEventsUntil([this] {
            for (int row = 0; row < page->table()->rowCount(); ++row)
                if (cell(row, 2) == "Loading...")
                    return false;
            return true;
        });
    }
    QAction* menuAction(QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }

    InterfaceTest::ProgressRecorder progress;
    std::unique_ptr<ProjectWizard> wizard;
    ProjectWizardMaskPage* page = nullptr;
    FakeMaskingTool* fake = nullptr;
};

TEST_F(ProjectWizardMaskPageTest, MasksAreFoundBesideThePhotosAndLoadedIntoTheCameras)
{
    // IMG_1.JPG with a mask image and a binary mask: the binary mask is
    // found first.
    auto first = photo("IMG_1.JPG");
    leftMask(16, 12, 3).save(path("photos/IMG_1_mask.png"));
    writeBim("IMG_1.bim", leftBits(16, 12, 7));
    auto second = photo("b.png");
    leftMask(16, 12, 9).save(path("photos/b_masked.tif"));
    auto wrongSize = photo("c.png");
    leftMask(8, 6, 2).save(path("photos/c_mask.png"));
    auto withAlpha = photo("d.png", true);
    auto none = photo("e.jpg");

    InterfaceTest::LogRecorder log;
    ProjectWizardMaskPage& page = openOn({first, second, wrongSize, withAlpha, none});
    EXPECT_EQ(page.styledTitle(), "Masking");
    EXPECT_EQ(page.styledSubTitle(), "Setup images mask");
    QTableWidget* table = page.table();
    ASSERT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Camera");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Status");
    ASSERT_TRUE(waitForLoads());

    struct Row {
        ProjectWizard::CameraPtr camera;
        QString mask;
        QString status;
        VeskCore::BitArray2d bits;
    };
    const Row rows[] = {
        {first, path("photos/IMG_1.bim"), "Loaded", leftBits(16, 12, 7)},
        {second, path("photos/b_masked.tif"), "Loaded", leftBits(16, 12, 9)},
        {wrongSize, path("photos/c_mask.png"), "Not found", {}},
        {withAlpha, "", "Loaded", leftBits(16, 12, 5)},
        {none, "", "Not found", {}},
    };
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const Row& r = rows[row];
        EXPECT_EQ(cell(row, 0).toStdString(), r.camera->getName());
        EXPECT_EQ(table->item(row, 0)->data(Qt::UserRole).value<quintptr>(), reinterpret_cast<quintptr>(r.camera.get()));
        EXPECT_FALSE(table->item(row, 0)->icon().isNull());
        EXPECT_EQ(cell(row, 1), r.mask);
        EXPECT_EQ(cell(row, 2), r.status);
        EXPECT_EQ(statusColor(row), r.status == "Loaded" ? QColor(Qt::green) : QColor(Qt::red));
        EXPECT_TRUE(r.camera->getMask() == r.bits);
        for (int column = 0; column < 3; ++column)
            EXPECT_FALSE(table->item(row, column)->flags() & Qt::ItemIsEditable);
    }
    // The mask of another size is reported once.
    int reported = 0;
    for (const std::string& line : log.lines())
        reported += line.find("Error while loading a mask file") != std::string::npos;
    EXPECT_EQ(reported, 1);

    // A camera holding a mask of its photo's width keeps it on refresh, even
    // when the file changed.
    writeBim("IMG_1.bim", leftBits(16, 12, 1));
    page.refreshButton()->click();
    ASSERT_TRUE(waitForLoads());
    EXPECT_EQ(cell(0, 2), "Loaded");
    EXPECT_TRUE(first->getMask() == leftBits(16, 12, 7));

    wizard->resize(800, 700);
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    const QImage shot = InterfaceTest::screenshot(*wizard, "project-wizard-masks");
    // The green and red states are drawn in the status column.
    int green = 0, red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = shot.width() * 2 / 3; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(green, 10);
    EXPECT_GT(red, 10);
}

TEST_F(ProjectWizardMaskPageTest, TheRowMenuLoadsAFileChosenByHandAndClears)
{
    auto camera = photo("a.png");
    auto other = photo("b.png");
    leftMask(16, 12, 4).save(path("photos/b_mask.png"));
    ProjectWizardMaskPage& page = openOn({camera, other});
    ASSERT_TRUE(waitForLoads());
    ASSERT_EQ(cell(0, 2), "Not found");

    // No masking program configured: its entries are hidden.
    EXPECT_TRUE(page.launchButton()->isHidden());
    EXPECT_FALSE(page.launchButton()->isEnabled());
    {
        std::unique_ptr<QMenu> menu(page.createContextMenu(0, nullptr));
        EXPECT_FALSE(menuAction(*menu, "Edit with Tivora...")->isVisible());
        EXPECT_TRUE(menuAction(*menu, "Load from file...")->isEnabled());
        EXPECT_FALSE(menuAction(*menu, "Clear")->isEnabled());
    }
    EXPECT_EQ(page.createContextMenu(2, nullptr), nullptr);

    // Load from file...: the chosen file becomes the row's mask.
    writeBim("chosen.bim", leftBits(16, 12, 11));
    prompts.files.push_back({path("photos/chosen.bim")});
    {
        std::unique_ptr<QMenu> menu(page.createContextMenu(0, nullptr));
        menuAction(*menu, "Load from file...")->trigger();
    }
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"file Select a mask file"});
    EXPECT_EQ(cell(0, 1), path("photos/chosen.bim"));
    ASSERT_TRUE(waitForLoads());
    EXPECT_EQ(cell(0, 2), "Loaded");
    EXPECT_TRUE(camera->getMask() == leftBits(16, 12, 11));

    // A row with a mask path offers Clear, not Load; while it loads, neither
    // Clear nor the masking program.
    configureMaskingProgram(path("tivora"));
    {
        std::unique_ptr<QMenu> menu(page.createContextMenu(1, nullptr));
        EXPECT_FALSE(menuAction(*menu, "Load from file...")->isEnabled());
        EXPECT_TRUE(menuAction(*menu, "Clear")->isEnabled());
        EXPECT_TRUE(menuAction(*menu, "Edit with Tivora...")->isVisible());
        EXPECT_TRUE(menuAction(*menu, "Edit with Tivora...")->isEnabled());
    }
    page.table()->item(1, 2)->setText("Loading...");
    {
        std::unique_ptr<QMenu> menu(page.createContextMenu(1, nullptr));
        EXPECT_FALSE(menuAction(*menu, "Clear")->isEnabled());
        EXPECT_FALSE(menuAction(*menu, "Edit with Tivora...")->isEnabled());
    }
    page.table()->item(1, 2)->setText("Loaded");

    // Clear empties the camera's mask and the row.
    ASSERT_NE(other->getMask().getWidth(), 0u);
    {
        std::unique_ptr<QMenu> menu(page.createContextMenu(1, nullptr));
        menuAction(*menu, "Clear")->trigger();
    }
    EXPECT_EQ(other->getMask().getWidth(), 0u);
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_EQ(cell(1, 2), "");
}

TEST_F(ProjectWizardMaskPageTest, TheMaskingProgramRunsWhileThePageWaits)
{
    auto first = photo("a.png");
    auto second = photo("b.png");
    ProjectWizardMaskPage& page = openOn({first, second});
    ASSERT_TRUE(waitForLoads());
    const QString program = path("tivora");
    configureMaskingProgram(program);
    EXPECT_TRUE(page.launchButton()->isEnabled());
    EXPECT_FALSE(page.launchButton()->isHidden());

    const auto edit = [&](int row) {
        std::unique_ptr<QMenu> menu(page.createContextMenu(row, nullptr));
        menuAction(*menu, "Edit with Tivora...")->trigger();
    };
    struct Case {
        ExternalMaskingTool::Outcome outcome;
        int exitCode;
        const char* logLine;
        std::vector<std::string> prompted;
    };
    const Case cases[] = {
        {ExternalMaskingTool::Outcome::Exited, 0, "Tivora exited with code 0", {}},
        {ExternalMaskingTool::Outcome::Crashed, -1, "Tivora crashed!", {}},
        {ExternalMaskingTool::Outcome::NotStarted, -2, nullptr, {"error Unable to open Tivora"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        fake->runs.clear();
        edit(1);
        // The photo is the one argument; the page waits, disabled.
        EXPECT_EQ(fake->runs, std::vector<QString>{program + " " + path("photos/b.png")});
        EXPECT_TRUE(page.isMaskingToolRunning());
        EXPECT_FALSE(page.isEnabled());
        EXPECT_FALSE(page.isComplete());
        // The mask the program writes is picked up when it exits.
        leftMask(16, 12, 6).save(path("photos/b_mask.png"));
        InterfaceTest::LogRecorder log;
        fake->pending(c.outcome, c.exitCode);
        EXPECT_FALSE(page.isMaskingToolRunning());
        EXPECT_TRUE(page.isEnabled());
        EXPECT_TRUE(page.isComplete());
        if (c.logLine)
            EXPECT_TRUE(log.contains(c.logLine));
        EXPECT_EQ(prompts.take(), c.prompted);
        ASSERT_TRUE(waitForLoads());
        // Only an exit refreshes the rows.
        EXPECT_EQ(cell(1, 1), c.outcome == ExternalMaskingTool::Outcome::Exited ? path("photos/b_mask.png") : "");
        QFile::remove(path("photos/b_mask.png"));
        second->setMask(VeskCore::BitArray2d());
        page.refresh();
        ASSERT_TRUE(waitForLoads());
    }

    // "Launch Tivora" starts the program detached with the first photo.
    page.launchButton()->click();
    EXPECT_EQ(fake->starts, std::vector<QString>{program + " " + path("photos/a.png")});
    EXPECT_TRUE(prompts.take().empty());
    fake->startResult = false;
    InterfaceTest::LogRecorder log;
    page.launchButton()->click();
    EXPECT_TRUE(log.contains(("Tivora executable not found at path: " + program).toStdString()));
    EXPECT_EQ(prompts.take(), std::vector<std::string>{"error Unable to open Tivora"});
}

TEST_F(ProjectWizardMaskPageTest, ARealProgramRunsWithoutBlockingTheInterface)
{
    auto camera = photo("a.png");
    leftMask(16, 12, 10).save(path("drawn.png"));
    // A stand-in masking program: it writes the mask beside the photo it is
    // given, a little later, and exits with 3.
    const QString program = path("masking-program.sh");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nsleep 0.4\ncp '" + path("drawn.png") + "' \"${1%.*}_mask.png\"\nexit 3\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    openOn({camera});
    ASSERT_TRUE(waitForLoads());
    page->setMaskingTool(std::make_unique<ExternalMaskingTool>());
    configureMaskingProgram(program);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    InterfaceTest::LogRecorder log;
    {
        std::unique_ptr<QMenu> menu(page->createContextMenu(0, nullptr));
        menuAction(*menu, "Edit with Tivora...")->trigger();
    }
    // Back at once, the page disabled until the program ends.
    EXPECT_TRUE(page->isMaskingToolRunning());
    EXPECT_FALSE(page->isEnabled());
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return !page->isMaskingToolRunning(); }));
    EXPECT_GT(ticks, 5);
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(log.contains("Tivora exited with code 3"));
    ASSERT_TRUE(waitForLoads());
    EXPECT_EQ(cell(0, 1), path("photos/a_mask.png"));
    EXPECT_EQ(cell(0, 2), "Loaded");
    EXPECT_TRUE(camera->getMask() == leftBits(16, 12, 10));
}

TEST_F(ProjectWizardMaskPageTest, NextWaitsForTheLoadsAndGoingBackCancelsThoseNotStarted)
{
    auto first = photo("a.png");
    auto second = photo("b.png");
    leftMask(16, 12, 4).save(path("photos/a_mask.png"));
    leftMask(16, 12, 4).save(path("photos/b_mask.png"));
    ProjectWizardMaskPage& page = openOn({first, second});
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(page.validatePage());

    // The pool's one thread held: the loads wait in its queue.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    QFuture<void> blocker = QtConcurrent::run([&hold] { hold.acquire(); });
    first->setMask(VeskCore::BitArray2d());
    second->setMask(VeskCore::BitArray2d());
    page.refresh();
    EXPECT_EQ(cell(0, 2), "Loading...");
    // Going back cancels them.
    page.cleanupPage();
    ASSERT_TRUE(VeskTest::processEventsUntil([&] { return cell(0, 2) != "Loading..." && cell(1, 2) != "Loading..."; }));
    EXPECT_EQ(cell(0, 2), "Failed");
    EXPECT_EQ(cell(1, 2), "Failed");
    EXPECT_EQ(statusColor(0), QColor(Qt::red));
    EXPECT_EQ(first->getMask().getWidth(), 0u);

    // Next while loads wait: the progress display, and on by itself when
    // they have finished.
    page.refresh();
    EXPECT_FALSE(page.validatePage());
    EXPECT_EQ(progress.calls(), (std::vector<std::string>{"start:Loading masks", "ticks:Loading masks", "ticks:"}));
    hold.release();
    blocker.waitForFinished();
    const bool finished = VeskTest::processEventsUntil([&] { return progress.calls().back() == "finish"; });
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(finished);
    EXPECT_EQ(progress.calls().back(), "finish");
    EXPECT_EQ(cell(0, 2), "Loaded");
    EXPECT_EQ(cell(1, 2), "Loaded");
    EXPECT_NE(second->getMask().getWidth(), 0u);
}

} // namespace
