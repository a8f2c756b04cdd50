#pragma once
// Deletes the points of a dense cloud whose confidence is below a threshold,
// with the densification points tied to them. The deletion is computed
// first, off the GUI thread and outside any command (compute, or the
// threshold form constructed in a job); the command only applies the
// result: it exchanges the element's engine cloud for the computed one and
// undo gives the element its own cloud back, exactly as it was. Both clouds
// are kept while the command lives.
#include <cstddef>


#include "Workspace/DocumentCommand.h"
#include "Workspace/WorkspaceStereoPointCloud.h"

class DeleteLowConfidencePointsCommand : public DocumentCommand {
public:
    using Cloud = VeskBramor::StereoPointCloud;

    // The cloud without its low-confidence points: null when the element
    // had no engine cloud.
    struct Result {
        VeskCore::Pointer0<Cloud> kept;
        std::size_t deletedPoints = 0;
        std::size_t deletedDensificationPoints = 0;
    };

    // The job: a copy of the cloud without the points whose confidence is
    // below the threshold (equal stays) and the densification points tied
    // to them; the cloud itself is only read. Any thread.
    static Result compute(const Cloud& cloud, double threshold);

    // Applies a computed result.
    DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud, const Result& result);
    // The threshold form: computes on the calling thread at construction (no
    // event loop runs), for small clouds and tests.
    DeleteLowConfidencePointsCommand(const WorkspaceStereoPointCloudPtr& cloud, double threshold);
    ~DeleteLowConfidencePointsCommand() override;

    void redo() override;
    void undo() override;

    const Result& result() const { return mResult; }

private:
    void exchange(const VeskCore::Pointer0<Cloud>& cloud);

    WorkspaceStereoPointCloudPtr mCloud;
    Result mResult;
    VeskCore::Pointer0<Cloud> mOriginal;
};
