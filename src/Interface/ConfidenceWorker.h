#pragma once
// Computes the per-point confidence of dense clouds with the dense engine's
// calculator. A QThread like the drivers, but its creator calls run()
// directly on a pool thread; it adds no element and has no controls. Before
// each cloud it writes the cloud's window size, working resolution and
// neighbour count (or their defaults) into the application's "Stereo"
// settings, which keep the last cloud's values.
#include <vector>

#include <QThread>

#include "VeskCore/memory/Pointer0.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace VeskCore {
class ProgressBar;
class Settings;
} // namespace VeskCore
class WorkspaceDocumentInterface;

class ConfidenceWorker : public QThread {
public:
    // Takes what it needs of the document on the creator's (GUI) thread: the
    // first sparse cloud and the context's settings and progress display.
    explicit ConfidenceWorker(const WorkspaceDocumentInterface& document);
    ~ConfidenceWorker() override;

    void setStereoPointClouds(std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds);
    // Without a sparse cloud or settings it logs why and computes nothing.
    void run() override;

private:
    std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> mClouds;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparse;
    VeskCore::Settings* mSettings;
    VeskCore::ProgressBar* mProgress;
};
