/*
 * Cameras are taken in order, and each photo is loaded as 8-bit grey and shown to the detector
 * through a view of its pixels. A photo that searchCamera refuses costs only that camera: the
 * reason goes into the summary and the loop moves on. Results live in the caller's containers, so
 * the detector is the only member both methods use.
 */
#include "InterfaceCore/CodedTargets/CodedTargetSearch.h"

#include <optional>
#include <set>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "DozuViD/Camera.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/ProgressScope.h"

CodedTargetSearch::CodedTargetSearch(MarkersDictionary dictionary, MarkerDetectorOptions options)
    : mDetector(std::move(dictionary), std::move(options))
{
}

bool CodedTargetSearch::searchCamera(const WorkspaceCamera& camera, std::vector<DetectedMarker>& markers,
                                     QString* problem) const
{
    // Emptied before the checks, so a photo refused before detection leaves no markers from an
    // earlier call.
    markers.clear();
    const auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera.getCamera();
    if (!engine)
        return fail(QStringLiteral("no photo"));
    const QString path = QString::fromStdString(engine->getImagePath());
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return fail(QStringLiteral("the photo %1 is missing").arg(path));
    // The pixels as stored: measurements are in the photo's own orientation.
    QImageReader reader(path);
    // With the transform on, a 4000 x 3000 photo tagged as turned by 90 degrees would load as 3000
    // x 4000, and the size check below would refuse it.
    reader.setAutoTransform(false);
    // Converting a null image gives a null image, so the one test below also covers a failed read.
    const QImage grey = reader.read().convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return fail(QStringLiteral("the photo %1 cannot be read: %2").arg(path, reader.errorString()));
    // A camera with a zero width or height skips this test. Otherwise the sizes must match
    // exactly: in a 2000 x 1500 copy of a 4000 x 3000 photo every centre would come out at half
    // its true coordinates.
    if (engine->getWidth() && engine->getHeight() &&
        (static_cast<unsigned>(grey.width()) != engine->getWidth() ||
         static_cast<unsigned>(grey.height()) != engine->getHeight()))
        return fail(QStringLiteral("the photo %1 is %2 x %3 pixels, the camera %4 x %5")
                        .arg(path)
                        .arg(grey.width())
                        .arg(grey.height())
                        .arg(engine->getWidth())
                        .arg(engine->getHeight()));
    MarkerImageView view;
    // The view borrows the pixels, so the image has to outlive the detect call.
    view.data = grey.constBits();
    view.width = grey.width();
    view.height = grey.height();
    // Rows are padded to multiples of four bytes: a grey row 4001 pixels wide takes 4004, so the
    // width cannot stand in for the stride.
    view.stride = grey.bytesPerLine();
    const MarkerDetectionSummary summary = mDetector.detect(view, markers);
    if (summary.termination != MarkerDetectionSummary::Termination::Success)
        return fail(QString::fromStdString(summary.message));
    return true;
}

CodedTargetSearchSummary CodedTargetSearch::run(const QVector<WorkspaceCameraPtr>& cameras,
                                                std::vector<CodedTargetFinds>& finds,
                                                VeskCore::ProgressBar* progress,
                                                const std::atomic<bool>* abort) const
{
    QElapsedTimer timer;
    timer.start();
    finds.clear();
    CodedTargetSearchSummary summary;
    // The summary starts out as InvalidInput, so returning here needs only the message; finds is
    // already empty.
    if (mDetector.dictionary().size() == 0) {
        summary.message = QStringLiteral("The marker dictionary holds no marker.");
        return summary;
    }
    summary.termination = CodedTargetSearchSummary::Termination::Completed;
    // Optional because the scope needs a bar to refer to; it lasts until the function returns.
    std::optional<VeskCore::ProgressScope> shown;
    if (progress) {
        shown.emplace(*progress, "Detecting markers", true);
        progress->resetTicks(static_cast<unsigned>(cameras.size()), "");
    }
    std::set<int> distinct;
    for (const WorkspaceCameraPtr& camera : cameras) {
        // Leaves the loop rather than the function, so the totals below are still filled in for
        // the cameras already searched.
        if (abort && abort->load()) {
            summary.termination = CodedTargetSearchSummary::Termination::Aborted;
            summary.message = QStringLiteral("Detection was aborted.");
            break;
        }
        if (!camera)
            continue;
        const std::string name = camera->getName();
        // Advanced before the search, so the name shown is that of the photo in work, and a photo
        // that is then skipped has still taken its step.
        if (progress)
            progress->update(name.c_str());
        CodedTargetFinds found;
        found.camera = camera;
        QString problem;
        if (!searchCamera(*camera, found.markers, &problem)) {
            ++summary.skipped;
            summary.skippedNames << QString::fromStdString(name) + ": " + problem;
            continue;
        }
        ++summary.cameras;
        summary.finds += static_cast<int>(found.markers.size());
        // A marker seen in three photos adds three to the finds but one to the distinct markers.
        for (const DetectedMarker& marker : found.markers)
            distinct.insert(marker.index);
        // A photo without markers gets an entry too. The move comes last because the markers are
        // read above.
        finds.push_back(std::move(found));
    }
    summary.markers = static_cast<int>(distinct.size());
    summary.seconds = timer.elapsed() / 1000.0;
    return summary;
}
