#pragma once
// Searches the photos of workspace cameras for the markers of a dictionary,
// one photo after another (each on the worker pool inside the detector),
// with one progress step per camera and an abort checked between cameras.
// A photo that cannot be read is skipped and named in the summary. Reads no
// document: safe on a worker thread while the cameras live.
#include <atomic>
#include <vector>

#include <QVector>

#include "InterfaceCore/CodedTargets/CodedTargetFinds.h"
#include "InterfaceCore/CodedTargets/CodedTargetSearchSummary.h"
#include "MarkerDetector/MarkerDetector.h"

namespace VeskCore {
class ProgressBar;
}

class CodedTargetSearch {
public:
    explicit CodedTargetSearch(MarkersDictionary dictionary, MarkerDetectorOptions options = {});

    // finds receives one entry per camera searched, in camera order (null
    // cameras are left out). progress may be null; abort may be null.
    CodedTargetSearchSummary run(const QVector<WorkspaceCameraPtr>& cameras, std::vector<CodedTargetFinds>& finds,
                                 VeskCore::ProgressBar* progress, const std::atomic<bool>* abort) const;
    // One photo; false with the reason when it cannot be read.
    bool searchCamera(const WorkspaceCamera& camera, std::vector<DetectedMarker>& markers, QString* problem) const;

    const MarkerDetector& detector() const { return mDetector; }

private:
    MarkerDetector mDetector;
};
