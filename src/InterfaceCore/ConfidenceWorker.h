#pragma once
// Computes the per-point confidence of dense clouds with the dense engine's
// calculator. A QThread like the drivers, but its creator calls run()
// directly on a pool thread; it adds no element and has no controls. It
// works on its own copy of the settings, taken when it is created: before
// each cloud it writes the cloud's window size, working resolution and
// neighbour count (or their defaults) into the copy's "Stereo" category;
// the application's settings are never written.
#include <memory>
#include <vector>

#include <QThread>

#include "VeskCore/RunSummary.h"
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
    // first sparse cloud, a copy of the context's settings and its progress
    // display.
    explicit ConfidenceWorker(const WorkspaceDocumentInterface& document);
    ~ConfidenceWorker() override;

    void setStereoPointClouds(std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> clouds);
    // Without a sparse cloud or settings it logs why and computes nothing.
    // An error of the calculator ends the run as Failed (logged, the
    // progress closed); nothing leaves the calling thread.
    void run() override;
    // How the last run ended (NotRun before one).
    const VeskCore::RunSummary& summary() const { return mSummary; }

    // The worker's own settings (null without a store in the context).
    const VeskCore::Settings* settings() const { return mSettings.get(); }

private:
    void compute();

    VeskCore::RunSummary mSummary;
    std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>> mClouds;
    VeskCore::Pointer0<DozuViD::PointCloud> mSparse;
    std::unique_ptr<VeskCore::Settings> mSettings;
    VeskCore::ProgressBar* mProgress;
};
