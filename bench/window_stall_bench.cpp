// How long the window stops answering while the tools run their long
// work: a 5 ms timer on the GUI thread records the longest gap between its
// ticks (the longest stall of the event loop) during
//  1. an orthophoto of a project's sparse cloud (Herz-Jesu-P8 by default),
//     run as the orthophoto page runs it: the page's ground sample distance
//     estimate, the builder as a job of the runner, then the output files written;
//  2. "Autocompute All" of the sections drawing window over 100 slices of a
//     dense cloud (a noisy cylinder, 4 M points by default).
// Beside each, the same work done the way the tools did it before they ran
// their jobs through the job runner (on the GUI thread, events processed
// between slices): the longest of those steps is that form's stall.
// Goal: under 100 ms with the job runner.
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

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/RecordingDialogRunner.h"
#include "Interface/Common/SliderInputDialog.h"
#include "Interface/Sections/SectionsDrawingDialog.h"
#include "InterfaceCore/Orthophoto/OrthoCameraPlacement.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoBuilder.h"
#include "InterfaceCore/Orthophoto/OrthoPhotoOutputFiles.h"
#include "InterfaceCore/Report/ReportStatistics.h"
#include "InterfaceCore/Sections/SectionFrame.h"
#include "InterfaceCore/Sections/SectionTracing.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Output/MeshSection.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Math/Plane.h"
#include "VeskCore/ObjectSystems/InitTerm.h"
#include "Workspace/ApplicationContext.h"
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

// An orthographic view along the normal of the plane fitted to the sparse
// points, towards the cameras, over the points' extent (2nd to 98th
// percentile).
bool orthoOptions(const WorkspaceDocument& document, int width, OrthoPhotoOptions& options)
{
    const auto clouds = document.pointClouds();
    if (clouds.isEmpty() || !clouds.first()->getPointCloud())
        return false;
    std::vector<Eigen::Vector3d> xs;
    for (const DozuViD::Point* point : clouds.first()->getPointCloud()->getPoints())
        if (point && point->getPosition().size() >= 3)
            xs.push_back(point->getPosition().col(0).head<3>());
    if (xs.size() < 3)
        return false;
    Eigen::MatrixXd points(3, static_cast<Eigen::Index>(xs.size()));
    for (std::size_t i = 0; i < xs.size(); ++i)
        points.col(static_cast<Eigen::Index>(i)) = xs[i];
    VeskCore::Plane plane;
    plane.fit(points);
    Eigen::Vector3d n = plane.getNormal().normalized();
    Eigen::Vector3d eye = Eigen::Vector3d::Zero();
    int cameras = 0;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        if (camera->getCamera() && camera->getCamera()->getCenter().size() >= 3) {
            eye += camera->getCamera()->getCenter().head<3>();
            ++cameras;
        }
    const Eigen::Vector3d centre = points.rowwise().mean();
    if (cameras > 0 && n.dot(eye / cameras - centre) < 0)
        n = -n;
    Eigen::Vector3d u = n.unitOrthogonal();
    Eigen::Vector3d v = n.cross(u);
    std::vector<double> us, vs;
    for (const Eigen::Vector3d& x : xs) {
        us.push_back(u.dot(x - centre));
        vs.push_back(v.dot(x - centre));
    }
    std::sort(us.begin(), us.end());
    std::sort(vs.begin(), vs.end());
    const auto at = [](const std::vector<double>& s, double q) { return s[std::size_t(q * double(s.size() - 1))]; };
    const double u0 = at(us, 0.02), u1 = at(us, 0.98), v0 = at(vs, 0.02), v1 = at(vs, 0.98);
    const double hw = (u1 - u0) / 2, hh = (v1 - v0) / 2;
    const Eigen::Vector3d middle = centre + u * (u0 + u1) / 2 + v * (v0 + v1) / 2;
    options.outputWidth = width;
    options.outputHeight = std::max(10, static_cast<int>(std::lround(width * hh / hw)));
    options.viewportWidth = options.outputWidth;
    options.viewportHeight = options.outputHeight;
    options.referencePlane = VeskCore::Plane(middle, n);
    options.inverseViewProjection.setIdentity();
    options.inverseViewProjection.col(0).head<3>() = hw * u;
    options.inverseViewProjection.col(1).head<3>() = hh * v;
    options.inverseViewProjection.col(2).head<3>() = -n;
    options.inverseViewProjection.col(3).head<3>() = middle;
    options.composeImage = true;
    return true;
}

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
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    if (out.isEmpty())
        out = scratch.path();

    SettingsQt settings(false, true);
    RecordingPrompts prompts;
    ApplicationContext context(&settings, nullptr, &prompts, nullptr);
    RecordingDialogRunner dialogs(context, prompts.lines);
    WorkspaceDocument document(context);
    InterfaceServices services(document);
    StallMeter meter;

    std::printf("| work | longest stall, job runner (ms) | longest stall, on the GUI thread (ms) | work (ms) |\n");
    std::printf("|------|------|------|------|\n");

    // 1. The orthophoto.
    if (!document.load(QString::fromLocal8Bit(argv[1]), false) || document.pointClouds().isEmpty()) {
        std::string why;
        for (const std::string& line : prompts.take())
            why += " " + line;
        std::printf("| orthophoto | %s has no sparse cloud:%s skipped | | |\n", argv[1], why.c_str());
    } else {
        const VeskCore::Pointer0<DozuViD::PointCloud> sparse = document.pointClouds().first()->getPointCloud();
        // The page's estimate: every sparse point against each camera that
        // sees it (the same walk as the report's mean).
        auto begin = std::chrono::steady_clock::now();
        const double direct = ReportStatistics::meanGroundSamplingDistance(*sparse);
        const double gsdDirect = msSince(begin);
        meter.start();
        begin = std::chrono::steady_clock::now();
        const auto gsd = JobRunner(services, "Estimating").wait([&sparse] {
            return ReportStatistics::meanGroundSamplingDistance(*sparse);
        });
        const double gsdWork = msSince(begin);
        const double gsdStall = meter.stop();
        std::printf("| ground sample distance (%.4f), %zu points | %.1f | %.1f | %.1f |\n", direct,
                    sparse->getPoints().size(), gsdStall, gsdDirect, gsdWork);
        (void)gsd;

        OrthoPhotoOptions options;
        orthoOptions(document, width, options);
        std::vector<DozuViD::Camera*> cameras;
        for (const WorkspaceCameraPtr& camera : document.getCameras(false))
            if (camera->getCamera())
                cameras.push_back(camera->getCamera().get());
        OrthoPhotoOutputFiles::Request request;
        request.exportImage = true;
        request.exportWorldFile = true;
        request.pixelToWorld = OrthoCameraPlacement::pixelToWorld(options);

        OrthoPhotoBuilder builder(options, document.pointClouds().first(), cameras, &settings);
        meter.start();
        begin = std::chrono::steady_clock::now();
        const auto orthophoto = JobRunner(services, "Computing Orthophoto")
                                    .abortable()
                                    .withStages()
                                    .wait([&builder](VeskCore::JobControl& control) { return builder.run(control); });
        const double built = msSince(begin);
        const double buildStall = meter.stop();
        if (!orthophoto.succeeded() || !builder.isCompleted()) {
            std::printf("| orthophoto | not computed: %s | | |\n", builder.summary().line().c_str());
            return 1;
        }
        std::printf("| orthophoto %d x %d from %zu photographs (job runner) | %.1f | %.1f | %.1f |\n",
                    options.outputWidth, options.outputHeight, cameras.size(), buildStall, buildStall, built);

        request.fileName = QDir(out).filePath("direct.tif");
        begin = std::chrono::steady_clock::now();
        const OrthoPhotoOutputFiles::Outcome directWrite = OrthoPhotoOutputFiles::write(builder, request);
        const double writeDirect = msSince(begin);
        request.fileName = QDir(out).filePath("runner.tif");
        meter.start();
        begin = std::chrono::steady_clock::now();
        const auto written = JobRunner(services, "Writing").wait([&builder, &request] {
            return OrthoPhotoOutputFiles::write(builder, request);
        });
        const double writeWork = msSince(begin);
        const double writeStall = meter.stop();
        const bool ok = directWrite.succeeded() && written.value && written.value->succeeded();
        std::printf("| GeoTIFF and world file written%s | %.1f | %.1f | %.1f |\n", ok ? "" : " (FAILED)", writeStall,
                    writeDirect, writeWork);
    }

    // 2. A section of many slices over a dense cloud.
    const WorkspaceStereoPointCloudPtr cloud = cylinder(pointCount);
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
    dialogs.onExec = [](QDialog& d) {
        if (auto* slider = qobject_cast<SliderInputDialog*>(&d))
            slider->setValue(20);
        return true;
    };
    prompts.buttons = {QMessageBox::No};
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
