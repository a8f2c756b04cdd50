// How long the window stops answering while the tools run their long
// work: a 5 ms timer on the GUI thread records the longest gap between its
// ticks (the longest stall of the event loop) during
//  1. an orthomosaic of a project's sparse cloud (Herz-Jesu-P8 by default),
//     made as a user makes it in the program's window: Tools > Generate
//     Orthomosaic, the +Z axis as the plane, Next (the page measures the
//     extent and estimates the ground sample distance), the width, then
//     Generate and the file name, until the wizard closes;
//  2. "Autocompute All" of the sections drawing window over 100 slices of a
//     dense cloud (a noisy cylinder, 4 M points by default).
// Beside each, the same work done the way the tools did it before they ran
// their jobs through the job runner (on the GUI thread, events processed
// between slices): the longest of those steps is that form's stall.
// Goal: under 100 ms with the job runner. The 3-D view needs an X display
// (bench/window-stall.sh runs it under xvfb-run).
//
//   window_stall_bench PROJECT.cvn [--width W] [--points N] [--slices S] [--out DIR]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Common/SliderInputDialog.h"
#include "Interface/Orthophoto/OrthoPhotoCameraPositionPage.h"
#include "Interface/Orthophoto/OrthoPhotoPointsSelectionPage.h"
#include "Interface/Orthophoto/OrthoPhotoWizard.h"
#include "Interface/Sections/SectionsDrawingDialog.h"
#include "Interface/Shell/Application.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OpenGLProbe.h"
#include "InterfaceCore/Report/ReportStatistics.h"
#include "InterfaceCore/Sections/SectionFrame.h"
#include "InterfaceCore/Sections/SectionTracing.h"
#include "Output/MeshSection.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Math/Plane.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace {

// The longest gap between the ticks of a 5 ms timer while it runs.
class StallMeter {
public:
    StallMeter()
    {
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        mLongest = 0;
        mClock.start();
        mLast = 0;
        mTimer.start();
    }
    double stop()
    {
        tick();
        mTimer.stop();
        return mLongest;
    }

private:
    void tick()
    {
        const double now = mClock.nsecsElapsed() / 1e6;
        mLongest = std::max(mLongest, now - mLast);
        mLast = now;
    }
    QTimer mTimer;
    QElapsedTimer mClock;
    double mLast = 0, mLongest = 0;
};

double msSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The machine's OpenGL as it is: the view needs no probe.
class AnyOpenGL : public OpenGLProbe {
public:
    bool supports(int, int) override { return true; }
};

// A noisy cylinder of radius 5 and height 10 around the z axis.
WorkspaceStereoPointCloudPtr cylinder(Eigen::Index count)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud(new VeskBramor::StereoPointCloud);
    cloud->positions().resize(3, count);
    cloud->colors() = VeskBramor::StereoPointCloud::Matrix3Xb::Constant(3, count, 160);
    cloud->normals() = VeskBramor::StereoPointCloud::Matrix3Xf::Zero(3, count);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (Eigen::Index i = 0; i < count; ++i) {
        const double a = 2 * M_PI * unit(random), r = 5 + 0.02 * (unit(random) - 0.5);
        cloud->positions().col(i) << r * std::cos(a), r * std::sin(a), 10 * unit(random);
    }
    WorkspaceStereoPointCloudPtr element(new WorkspaceStereoPointCloud(cloud));
    element->setName("Cylinder");
    return element;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROJECT.cvn [--width W] [--points N] [--slices S] [--out DIR]\n", argv[0]);
        return 2;
    }
    int width = 4000, slices = 100;
    Eigen::Index pointCount = 4000000;
    QString out;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--width"))
            width = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--points"))
            pointCount = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--slices"))
            slices = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--out"))
            out = argv[i + 1];
    }
    VeskCore::InitTerm::executeInitializers();
    // The program's folders in a scratch folder of the bench's own.
    QTemporaryDir scratch;
    if (out.isEmpty())
        out = scratch.path();
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = scratch.filePath(folder);
        QDir().mkpath(path);
        qputenv(folder, path.toUtf8());
    }
    AnyOpenGL openGL;
    RecordingPrompts appPrompts;
    RecordingDialogRunner appDialogs(appPrompts.lines);
    Application::Options appOptions;
    appOptions.openGL = &openGL;
    appOptions.prompts = &appPrompts;
    appOptions.dialogs = &appDialogs;
    appOptions.hasSse42 = [] { return true; };
    appOptions.showSplash = false;
    appOptions.settingsFolder = scratch.filePath("settings").toStdString();
    appOptions.createMainWindow = [](Application& a) { return new MainWindow(&a); };
    int appArgc = 1;
    char* appArgv[] = {argv[0], nullptr};
    Application application(appArgc, appArgv, appOptions);
    MainWindow* window = application.mainWindow();
    if (!window) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    window->resize(1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the main window is not shown (an X display is needed)\n");
        return 1;
    }

    const InterfaceServices services = window->services();
    StallMeter meter;

    std::printf("| work | longest stall, job runner (ms) | longest stall, on the GUI thread (ms) | work (ms) |\n");
    std::printf("|------|------|------|------|\n");

    // 1. The orthophoto, in the program's window.
    WorkspaceDocument& project = *application.workspaceDocument();
    if (!project.load(QString::fromLocal8Bit(argv[1]), false) || project.pointClouds().isEmpty()) {
        std::string why;
        for (const std::string& line : appPrompts.take())
            why += " " + line;
        std::printf("| orthophoto | %s has no sparse cloud:%s skipped | | |\n", argv[1], why.c_str());
    } else {
        const VeskCore::Pointer0<DozuViD::PointCloud> sparse = project.pointClouds().first()->getPointCloud();
        // The estimate the page once made on the GUI thread: every sparse
        // point against each camera that sees it.
        auto begin = std::chrono::steady_clock::now();
        const double direct = ReportStatistics::meanGroundSamplingDistance(*sparse);
        const double gsdDirect = msSince(begin);

        QAction* entry = window->findChild<QAction*>("ToolsMenu/OrthoMosaic");
        // The menus follow the loaded project once its events are handled.
        if (!entry || !QTest::qWaitFor([entry] { return entry->isEnabled(); }, 60000)) {
            std::printf("| orthophoto | the Tools menu has no enabled Generate Orthomosaic | | |\n");
            return 1;
        }
        entry->trigger();
        QPointer<OrthoPhotoWizard> wizard = window->findChild<OrthoPhotoWizard*>();
        if (!wizard || !QTest::qWaitForWindowExposed(wizard)) {
            std::printf("| orthophoto | the wizard did not open | | |\n");
            return 1;
        }
        wizard->pointsPage()->axisGroup()->setChecked(true);
        OrthoPhotoCameraPositionPage* page = wizard->cameraPage();
        meter.start();
        begin = std::chrono::steady_clock::now();
        QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
        const bool onPage = QTest::qWaitFor([&] { return wizard && wizard->currentPage() == page; }, 600000);
        const double nextWork = msSince(begin);
        const double nextStall = meter.stop();
        if (!onPage) {
            std::printf("| orthophoto | Next did not reach the camera page | | |\n");
            return 1;
        }
        std::printf("| orthomosaic page: Next (extent, ground sample distance %.4f), %zu points | %.1f | %.1f | "
                    "%.1f |\n",
                    direct, sparse->getPoints().size(), nextStall, gsdDirect, nextWork);

        page->widthBox()->setValue(width);
        const int height = page->heightBox()->value();
        appPrompts.take();
        appPrompts.files.push_back({QDir(out).filePath("orthophoto")});
        meter.start();
        begin = std::chrono::steady_clock::now();
        QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
        const bool closed = QTest::qWaitFor([&] { return wizard.isNull(); }, 3600000);
        const double built = msSince(begin);
        const double buildStall = meter.stop();
        const std::vector<std::string> lines = appPrompts.take();
        const bool made = closed && !lines.empty() && lines.back().rfind("info ", 0) == 0;
        if (!made) {
            std::string why;
            for (const std::string& line : lines)
                why += " " + line;
            std::printf("| orthophoto | not made:%s | | |\n", why.c_str());
            return 1;
        }
        std::printf("| orthomosaic page: Generate, %d x %d, files written | %.1f | | %.1f |\n", width,
                    height, buildStall, built);
    }

    // 2. A section of many slices over a dense cloud.
    const WorkspaceStereoPointCloudPtr cloud = cylinder(pointCount);
    WorkspaceDocument& document = *application.workspaceDocument();
    addStereoPointCloud(document, cloud);
    std::vector<SectionPlane> planes;
    for (int i = 0; i < slices; ++i) {
        SectionPlane plane;
        plane.centre = {0, 0, 10.0 * (i + 0.5) / slices};
        plane.width = 12;
        plane.height = 12;
        plane.depth = 10.0 / slices / 2;
        planes.push_back(plane);
    }
    // The former form: the positions copied, projected and traced at each
    // step on the GUI thread, events processed between steps.
    double longestStep = 0, allSteps = 0;
    for (const SectionPlane& plane : planes) {
        const auto begin = std::chrono::steady_clock::now();
        const auto positions = cloud->getStereoPointCloud()->getAllPositions();
        const SliceProjection projection = projectIntoSlice(plane, positions);
        const SectionPolylines lines = traceSectionPolylines(projection.points, 0.2f);
        const double step = msSince(begin);
        longestStep = std::max(longestStep, step);
        allSteps += step;
        (void)lines;
    }
    SectionsDrawingDialog drawing(services, nullptr);
    drawing.setSlices(cloud.get(), planes, SectionSliceKind::LevelCurves);
    drawing.show();
    appDialogs.onExec = [](QDialog& d) {
        if (auto* slider = qobject_cast<SliderInputDialog*>(&d))
            slider->setValue(20);
        return true;
    };
    appPrompts.buttons = {QMessageBox::No};
    QAction* autocomputeAll = drawing.action(SectionsDrawingDialog::Action::AutocomputeAll);
    if (!autocomputeAll) {
        std::printf("| Autocompute All | no such action in the section drawing | | |\n");
        return 1;
    }
    meter.start();
    const auto begin = std::chrono::steady_clock::now();
    autocomputeAll->trigger();
    const double traced = msSince(begin);
    const double traceStall = meter.stop();
    int tracedSlices = 0;
    for (const SectionPolylines& lines : drawing.slicePolylines())
        tracedSlices += lines.isEmpty() ? 0 : 1;
    std::printf("| Autocompute All, %d slices (%d traced) of %lld points | %.1f | %.1f | %.1f |\n", slices,
                tracedSlices, static_cast<long long>(pointCount), traceStall, longestStep, traced);
    std::printf("\nthe former section form took %.1f ms in all; goal: every stall with the job runner under 100 ms\n",
                allSteps);
    return 0;
}
