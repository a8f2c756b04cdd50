#pragma once
// Proposes where a control point marked in some photographs lies in a target
// photograph: the best normalised cross-correlation of a square window along
// the target's epipolar line of the point in a reference photograph, near an
// estimate of the point; with several marks a candidate also pays for its
// distance from the other marks. Marks and the result are in the
// photographs' own (distorted) pixels; the image work is on the undistorted
// grey images.
#include <map>
#include <vector>

#include <Eigen/Core>

#include "Workspace/WorkspaceCamera.h"

namespace VeskCore {
class Settings;
}
template <class T>
class MobImage;
struct PinholeView;

class ControlPointsMatcher {
public:
    // Ordered by camera element; each value a 2-vector (x, y).
    using Marks = std::map<WorkspaceCameraPtr, Eigen::VectorXd>;

    // The score when no candidate could be compared: the lowest float.
    static const double kNoMatch;

    // An even window size is raised by one.
    ControlPointsMatcher(int windowSize, int neighbourCount, double searchRange);

    int windowSize() const { return mWindowSize; }
    int neighbourCount() const { return mNeighbourCount; }
    double searchRange() const { return mSearchRange; }

    // The settings the undistorted images are made with (the temporary
    // folder); null: none.
    void setSettings(const VeskCore::Settings* settings) { mSettings = settings; }

    // The chosen candidate's correlation in [-1, 1] and the candidate in
    // position; kNoMatch when nothing was compared (position then carries no
    // result).
    double matchPoint(const Marks& marks, const WorkspaceCameraPtr& target, Eigen::VectorXd& position) const;

    // The normalised cross-correlation of n values; -1 when the covariance
    // vanishes (a flat window).
    static double correlate(const float* a, const float* b, int n);

private:
    double matchSingleView(const WorkspaceCameraPtr& reference, const Eigen::VectorXd& mark,
                           const WorkspaceCameraPtr& target, const Eigen::VectorXd* targetMark,
                           Eigen::VectorXd& position) const;
    double matchMultiView(const Marks& marks, const WorkspaceCameraPtr& target, const Eigen::VectorXd* targetMark,
                          Eigen::VectorXd& position) const;
    // Along the target's epipolar line of the reference's undistorted mark,
    // over the line parameters of the estimates (undistorted target pixels)
    // widened by searchRange on each side; no estimate: nothing compared.
    // The other marked photos (multi-view, with their undistorted marks) take
    // part in every comparison, and a candidate pays for its distance from
    // their marks.
    double search(const WorkspaceCameraPtr& reference, const Eigen::Vector2d& undistortedMark,
                  const WorkspaceCameraPtr& target, const std::vector<Eigen::Vector2d>& estimates,
                  const std::vector<WorkspaceCameraPtr>& others, const std::vector<Eigen::Vector2d>& otherMarks,
                  Eigen::VectorXd& position) const;
    // The best over the window comparisons of one candidate: the windows as
    // they lie, then carried through planes of several slants; with other
    // marked photos the mean over every pair of photos.
    double scoreCandidate(const MobImage<float>& referenceImage, const MobImage<float>& referenceWindow,
                          const PinholeView& referenceView, const Eigen::Vector2d& mark,
                          const MobImage<float>& targetImage, const PinholeView& targetView,
                          const Eigen::Vector2d& candidate, const std::vector<MobImage<float>>& otherImages,
                          const std::vector<PinholeView>& otherViews) const;
    MobImage<float> extractWindow(const MobImage<float>& image, double x, double y) const;
    // The window whose pixel (j, i) samples the image at toImage applied to
    // the centre's pixel offset by (j - h, i - h).
    MobImage<float> extractWindow(const MobImage<float>& image, const Eigen::Matrix3d& toImage,
                                  const Eigen::Vector2d& centre) const;

    int mWindowSize;
    int mNeighbourCount;
    double mSearchRange;
    const VeskCore::Settings* mSettings = nullptr;
};
