#pragma once
// Computes the per-point confidence of dense clouds with the dense engine's
// calculator, as one step of a job (VeskCore::runJob): it has no thread and
// opens no progress display of its own; the calculator reports to the
// job's display and nothing is added to the project. It works on its own
// copy of the settings, taken when it is made: before each cloud it writes
// the cloud's window size, working resolution and neighbour count (or
// their defaults) into the copy's "Stereo" category; the application's
// settings are never written.
#include <memory>
#include <vector>

#include "VeskCore/memory/Pointer0.h"
#include "DozuViD/PointCloud.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

namespace VeskCore {
class JobControl;
class Settings;
} // namespace VeskCore
class WorkspaceDocumentInterface;

class ConfidenceComputation {
public:
    // Takes what it needs of the document on the creator's (GUI) thread: the
    // first sparse cloud and a copy of the context's settings.
    explicit ConfidenceComputation(const WorkspaceDocumentInterface& document);
    ~ConfidenceComputation();
    ConfidenceComputation(const ConfidenceComputation&) = delete;
    ConfidenceComputation& operator=(const ConfidenceComputation&) = delete;

    // Any thread, one call at a time: the clouds' confidences, computed in
    // place, in order; a set cancel flag stops before the next cloud. With
    // clouds but without a sparse cloud or settings it logs why and throws
    // the reason, computing nothing; an error of the calculator leaves as
    // it was thrown.
    void compute(VeskCore::JobControl& control,
                 const std::vector<VeskCore::Pointer0<WorkspaceStereoPointCloud>>& clouds);

    // The computation's own settings (null without a store in the context).
    const VeskCore::Settings* settings() const { return mSettings.get(); }

private:
    VeskCore::Pointer0<DozuViD::PointCloud> mSparse;
    std::unique_ptr<VeskCore::Settings> mSettings;
};
