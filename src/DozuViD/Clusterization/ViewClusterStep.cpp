// One reconstruction step: the camera model of the pair and the merge of
// their sizes.
#include "DozuViD/Clusterization/ViewCluster.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/MiravelDefaults.h"
#include "DozuViD/MultiMatch/LogLine.h"
#include "VeskCore/Assert.h"

namespace DozuViD {

namespace {

// Both calibrations are copies of their clusters with one source.
bool sameSource(const ViewCluster& q, const Camera* a, const ViewCluster& m, const Camera* b)
{
    // A calibration without a known source matches nothing, not even another one without a source.
    const auto sa = q.getSourceCalibration(a->getCalibration());
    const auto sb = m.getSourceCalibration(b->getCalibration());
    return sa && sb && sa.get() == sb.get();
}

} // namespace

// Chooses one of nine merges from the cluster sizes (view-view, view-cluster, cluster-cluster) and
// the camera model (projective, varying, Euclidean). The model is Euclidean if both clusters are,
// and projective otherwise, unless a calibration source shared by a mixed pair allows the varying
// Euclidean merge instead.
bool ViewCluster::merge(ViewCluster& other)
{
    bool projective = !(mEuclidean && other.mEuclidean);
    bool varying = mVaryingIntrinsics || other.mVaryingIntrinsics;
    const char* label = "Projective ";
    // What forcing a single projective view metric changes, to be undone
    // when the merge is rejected.
    Camera* forcedView = nullptr;
    ViewCluster* forcedCluster = nullptr;
    CameraCalibration before;
    if (projective) {
        if (mEuclidean != other.mEuclidean) {
            // Exactly one cluster is Euclidean here: Q names the projective one and M the metric
            // one, whichever of them is this.
            ViewCluster& Q = mEuclidean ? other : *this;
            ViewCluster& M = mEuclidean ? *this : other;
            bool forced = false;
            if (Q.size() == 1) {
                Camera* q = Q.mCameras.front().get();
                for (const CameraHandle& m : M.mCameras)
                    if (sameSource(Q, q, M, m.get())) {
                        forcedView = q;
                        forcedCluster = &Q;
                        // The calibration object is overwritten in place, so its old contents are
                        // saved by value first; keeping a handle would keep the new values.
                        before = *q->getCalibration();
                        *q->getCalibration() = *m->getCalibration();
                        Q.mEuclidean = true;
                        forced = true;
                        break;
                    }
            } else {
                // For a larger projective cluster, one shared source is enough to select the
                // varying merge. No calibration or flag is changed in this branch, so there is
                // nothing to undo for it.
                for (const CameraHandle& q : Q.mCameras) {
                    for (const CameraHandle& m : M.mCameras)
                        if (sameSource(Q, q.get(), M, m.get())) {
                            forced = true;
                            break;
                        }
                    if (forced)
                        break;
                }
            }
            if (forced) {
                label = "Euclidean (Varying Parameters - Forced from projective) ";
                projective = false;
                varying = true;
            }
        }
    } else {
        label = varying ? "Euclidean (Varying Parameters) " : "Euclidean ";
    }
    logLine("--------------------------------------- ");
    const std::size_t a = size();
    const std::size_t b = other.size();
    logLine(label, " Reconstruction Step. Cluster sizes: ", static_cast<unsigned long>(std::max(a, b)), " <-> ",
            static_cast<unsigned long>(std::min(a, b)), ".");

    bool result = false;
    if (a == 1 && b == 1) {
        result = projective ? mergeViewViewProjective(other)
                            : (varying ? mergeViewViewVarying(other) : mergeViewViewEuclidean(other));
    } else if ((a == 1 && b > 1) || (a > 1 && b == 1)) {
        result = projective ? mergeViewClusterProjective(other)
                            : (varying ? mergeViewClusterVarying(other) : mergeViewClusterEuclidean(other));
    } else if (a < 2 || b < 2) {
        // The earlier branches took every case with a single view, so one of the clusters is empty
        // here. Forcing needs a camera in both, so this early return leaves no forced state
        // behind.
        VESK_FAIL("Error in clusters size (merge function).");
        return false;
    } else {
        result = projective ? mergeClusterClusterProjective(other)
                            : (varying ? mergeClusterClusterVarying(other) : mergeClusterClusterEuclidean(other));
    }

    // Restore the calibration before refreshing the camera's projection, and clear the flag so
    // that a later merge again treats the cluster as projective.
    if (!result && forcedView) {
        *forcedView->getCalibration() = before;
        forcedView->refreshProjection();
        forcedCluster->mEuclidean = false;
    }

    // Runs after a rejected merge as well, by then with any forced calibration restored.
    if (MiravelDefaults::getBool(mSettings, "VerboseOutput") && (varying || projective)) {
        logLine("Verbose output - dumping internal parameters details.");
        for (const auto& entry : mCalibrationCopies) {
            const CameraCalibration& k = *entry.first;
            const Eigen::VectorXd& d = k.getDistortion();
            logLine("Focal Length: ", k.getK()(0, 0), " ", k.getK()(1, 1));
            logLine("Principal Point: ", k.getK()(0, 2), " ", k.getK()(1, 2));
            // Needs at least five coefficients, and prints the one at index 4 ahead of those at 2
            // and 3.
            logLine("Radial Distortion: ", d(0), " ", d(1), " ", d(4), " ", d(2), " ", d(3));
        }
    }
    return result;
}

} // namespace DozuViD
