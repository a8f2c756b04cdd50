// The desktop program started on a small project under Xvfb: the project's
// sparse cloud is on the screen in the 3-D view.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include "DozuViD/Point.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceSettings/SettingsQt.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "support/ConditionWait.h"
#include "support/TempFolder.h"
#include "support/TestPaths.h"

namespace {

// Pure green pixels: the project's points and nothing else on the screen.
bool isPointGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }

// The 4-connected green blobs of the image.
int greenBlobs(const QImage& image)
{
    // One visited flag per pixel in row order, at index y * width + x. Both factors are widened
    // before the product, so it is not computed in int.
    std::vector<char> seen(std::size_t(image.width()) * std::size_t(image.height()), 0);
    int blobs = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(image.width()) + std::size_t(x);
            if (seen[i] || !isPointGreen(image.pixel(x, y)))
                continue;
            // In scan order this is the first pixel of a new blob. The fill below marks the rest
            // of it, so a row of green, black, green counts 2 and a row of three greens counts 1.
            ++blobs;
            std::vector<QPoint> stack{QPoint(x, y)};
            seen[i] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                // Diagonal neighbours are left out: two blobs that touch only at a corner count as
                // two.
                for (const QPoint& d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    // The bounds test has to come before the index: x = -1 would otherwise land on
                    // the last pixel of the row above.
                    if (!image.rect().contains(q))
                        continue;
                    const std::size_t j = std::size_t(q.y()) * std::size_t(image.width()) + std::size_t(q.x());
                    if (!seen[j] && isPointGreen(image.pixel(q))) {
                        // Marked when pushed, not when popped, so a pixel reached from two
                        // neighbours is stacked only once.
                        seen[j] = 1;
                        stack.push_back(q);
                    }
                }
            }
        }
    return blobs;
}

} // namespace

TEST(ProgramView, OpensAProjectAndShowsItsPoints)
{
    InterfaceTest::ensureApplication();
    // The test grabs the screen through its own Qt platform while the program is made to use xcb
    // below, so both must be on the same X display.
    if (QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "Needs an X display: run under xvfb-run (the CTest entry labelled gl)";
    const QString program = QString::fromUtf8(VESK_PROGRAM_FILE);
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "The program is not built: " << program.toStdString();
    VeskTest::TempFolder folder("program_view");
    const QString root = QString::fromStdString(folder.dir().string());

    // A project of a 3 x 3 grid of green points 20 m apart on the ground.
    const QString project = QDir(root).filePath("grid.cvn");
    {
        // The block ends the document and its context before the program starts; only the saved
        // file is handed over.
        SettingsQt settings(false, true);
        RecordingPrompts prompts;
        ApplicationContext context(&settings, nullptr, &prompts);
        RecordingDialogRunner dialogs{context, prompts.lines};
        WorkspaceDocument document(context);
        VeskCore::Pointer0<DozuViD::PointCloud> cloud(new DozuViD::PointCloud);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                auto* point = new DozuViD::Point;
                // Indices 0, 1, 2 give -20, 0, 20, so the grid is centred on the origin.
                point->setPosition(-20.0 + 20.0 * i, -20.0 + 20.0 * j, 0.0);
                point->setColor(0, 255, 0);
                cloud->addPoint(point);
            }
        WorkspacePointCloudPtr element(new WorkspacePointCloud(cloud));
        element->setName("Grid");
        addPointCloud(document, element);
        ASSERT_TRUE(document.save(project, true, false));
    }

    // A user who has seen the start-up notices.
    QDir().mkpath(root + "/config/Pelvar s.r.l.");
    // This lies under the folder passed as XDG_CONFIG_HOME below and has to be written before the
    // program starts.
    QFile ini(root + "/config/Pelvar s.r.l./Ovt Corvane.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Application]\nLastVersion=3.100\nIgnoreCudaWarnings=1\n");
    // Closing flushes the buffered text, so the other process can read it.
    ini.close();

    QProcess vesk;
    // Starting from the system environment keeps DISPLAY; the entries below then move the
    // program's home, settings and caches into the temporary folder, away from the user's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("HOME", root);
    environment.insert("XDG_CONFIG_HOME", root + "/config");
    environment.insert("XDG_DATA_HOME", root + "/data");
    environment.insert("XDG_CACHE_HOME", root + "/cache");
    environment.insert("TMPDIR", root);
    vesk.setProcessEnvironment(environment);
    vesk.setWorkingDirectory(root);
    vesk.setProcessChannelMode(QProcess::MergedChannels);
    vesk.start(program, {project});
    ASSERT_TRUE(vesk.waitForStarted(10000));

    // The points appear once the program has started and drawn.
    // The screen is looked at every 200 ms at most: a grab of it is costly.
    QImage screen;
    int blobs = 0;
    QElapsedTimer sinceGrab;
    (void)VeskTest::processEventsUntil([&] {
        // A program that has ended will draw nothing more, so the wait stops here instead of
        // running to its time limit.
        if (vesk.state() != QProcess::Running)
            return true;
        // The timer is invalid until its first start, so the first call grabs at once.
        if (sinceGrab.isValid() && sinceGrab.elapsed() < 200)
            return false;
        sinceGrab.start();
        // Window 0 is the whole screen, which is how another process's window gets into the image.
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        blobs = greenBlobs(screen);
        return blobs == 9;
    });
    // This is the image of the last count, taken before the program is stopped, so a failed run
    // can be looked at.
    screen.save(QString::fromStdString(VeskTest::screenshotPath("program-grid-project.png")));
    // Read before terminate(), after which the state no longer tells whether the program had ended
    // by itself.
    const bool running = vesk.state() == QProcess::Running;
    vesk.terminate();
    // terminate() only asks; a program still there after 5 s is killed, and the second wait lets
    // it end before the QProcess is destroyed.
    if (!vesk.waitForFinished(5000)) {
        vesk.kill();
        vesk.waitForFinished(5000);
    }
    EXPECT_TRUE(running) << vesk.readAll().toStdString();
    EXPECT_EQ(blobs, 9) << "one green blob per point of the project";
}
