#include "VeskBramor/MultiViewStereo.h"

#include "DozuViD/Camera.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Threads/Threads.h"

namespace VeskBramor {

MultiViewStereo::MultiViewStereo(VeskCore::Settings* settings, VeskCore::ProgressBar* progress,
                                 const CameraList& cameras, const VeskCore::Pointer0<DozuViD::PointCloud>& sparseCloud,
                                 bool silhouette)
    : mSettings(settings), mProgress(progress), mCameras(cameras), mSparseCloud(sparseCloud), mSilhouette(silhouette)
{
    VESK_ASSERT(!mCameras.empty() && mSparseCloud.get() && mSparseCloud->size() > 0,
                "Invalid MultiViewStereo Input");
}

MultiViewStereo::~MultiViewStereo() = default;

void MultiViewStereo::waitWhilePaused() const
{
    VeskCore::Threads::waitWhile(&mPauseFlag, 1000);
}

bool MultiViewStereo::notAborted() const
{
    if (!mAbortFlag.load())
        return true;
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginLine();
    log << "Ovt Dorneth aborted!";
    log.endLine(true);
    return false;
}

} // namespace VeskBramor
