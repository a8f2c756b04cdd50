#pragma once
// Stateless multi-view geometry on dense double matrices: projection-matrix
// decomposition, lens distortion of image points, observation sets and their
// conversions, point normalisation, triangulation, reprojection errors,
// relative pose from a fundamental matrix and robust inlier selection.
//
// Cameras are 3x4 matrices P = K [R | t] acting on (X, Y, Z, 1); an image
// point is the first two entries divided by the third. Size checks report
// "Invalid input." through the assertion check; a call that cannot go on
// returns with its outputs empty.
#include <cstdint>
#include <list>
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

// One image observation: pixel position and the index of the point (in a
// per-camera list) or of the camera (in a per-point list).
struct Observation {
    double x;
    double y;
    std::uint32_t index;
};

using ObservationList = std::list<Observation>;

// Order statistics over an index list; the values stay in place.
class IndexSelector {
public:
    explicit IndexSelector(const std::vector<double>& values);
    // Index of the value of rank k (0-based, ascending). An out-of-range k
    // reports "Index error." and answers for rank 0.
    std::uint32_t nthIndex(std::int64_t k);

private:
    const std::vector<double>& mValues;
    std::vector<std::uint32_t> mIndices;
};

namespace CvUtils {

// --- projection matrices -------------------------------------------------

// P = lambda K [R | t] with K upper triangular, positive diagonal, K(2,2) = 1
// and R a rotation. The outputs are emptied first.
void decomposeProjectionMatrix(const Eigen::MatrixXd& P, Eigen::MatrixXd& K, Eigen::MatrixXd& R,
                               Eigen::VectorXd& t);
// Same; the flag is accepted for callers that pass one and has no effect.
void decomposeProjectionMatrix(const Eigen::MatrixXd& P, Eigen::MatrixXd& K, Eigen::MatrixXd& R,
                               Eigen::VectorXd& t, bool flag);

// K [R | -R eye] of a camera at eye looking at target, +y along up.
Eigen::MatrixXd lookAtProjectionMatrix(const Eigen::MatrixXd& K, const Eigen::Vector3d& target,
                                       const Eigen::Vector3d& eye, const Eigen::Vector3d& up);
Eigen::MatrixXd lookAtCamera(const Eigen::MatrixXd& K, const Eigen::Vector3d& target, const Eigen::Vector3d& eye,
                             const Eigen::Vector3d& up);

// --- lens distortion (k1, k2, p1, p2, k3) --------------------------------

// Removes the distortion: (u, v) of the distorted camera KinInverse^-1 becomes
// the pixel of the same ray in the undistorted camera Kout.
void undistortPoint(double& u, double& v, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                    const Eigen::VectorXd& distortion);
// Applies the distortion: (u, v) of the undistorted camera becomes the pixel
// where the lens puts it in the distorted camera Kout.
void distortPoint(double& u, double& v, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                  const Eigen::VectorXd& distortion);

// In place on every column; nothing unless the matrix has exactly 2 rows.
void undistortPoints(Eigen::MatrixXd& points, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                     const Eigen::VectorXd& distortion);
void distortPoints(Eigen::MatrixXd& points, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                   const Eigen::VectorXd& distortion);
// In place on x and y of every element; the indices stay.
void undistortPoints(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                     const Eigen::VectorXd& distortion);
void distortPoints(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                   const Eigen::VectorXd& distortion);
void undistortObservations(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                           const Eigen::VectorXd& distortion);
void distortObservations(ObservationList& list, const Eigen::MatrixXd& Kout, const Eigen::MatrixXd& KinInverse,
                         const Eigen::VectorXd& distortion);

// --- observation sets ----------------------------------------------------

// Per-camera lists to one 2x(largest index + 1) matrix per list, NaN where
// there is no observation.
std::vector<Eigen::MatrixXd> observationListsToMatrices(const std::vector<ObservationList>& lists);
std::vector<Eigen::MatrixXd> observationsToMatrices(const std::vector<ObservationList>& lists);
// Dense form to per-camera lists; a column whose row 0 is NaN is skipped.
std::vector<ObservationList> observationMatricesToLists(const std::vector<Eigen::MatrixXd>& matrices);
std::vector<ObservationList> matricesToObservations(const std::vector<Eigen::MatrixXd>& matrices);
std::vector<ObservationList> makeObservations(const std::vector<Eigen::MatrixXd>& matrices);
std::vector<ObservationList> toObservationLists(const std::vector<Eigen::MatrixXd>& matrices);
// Regroups the observations by their index (per camera <-> per point).
std::vector<ObservationList> transposeObservationLists(const std::vector<ObservationList>& lists);
std::vector<ObservationList> transposeObservations(const std::vector<ObservationList>& lists);

// --- normalisation -------------------------------------------------------

// Centroid to the origin, mean distance sqrt(2) (2-D) or sqrt(3) (3-D);
// T maps (x, y, 1) or (x, y, z, 1) onto the normalised point.
void normalizeCoordinates2d(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T);
void normalizeCoordinates3d(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T);
// Skips columns with a NaN coordinate; mean distance 1/sqrt(2).
void normalizeCoordinates2dWithMissing(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized,
                                       Eigen::MatrixXd& T);
void normalize2DPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T);
void normalize3DPoints(const Eigen::MatrixXd& points, Eigen::MatrixXd& normalized, Eigen::MatrixXd& T);

// --- triangulation -------------------------------------------------------

// Depth-reweighted linear triangulation; every camera sees every point.
void triangulateIterative(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                          Eigen::MatrixXd& points, int maxIterations);
// The same with NaN columns for missing observations; a point seen by fewer
// than two cameras is NaN.
void triangulateIterativeWithMissing(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<Eigen::MatrixXd>& observations, Eigen::MatrixXd& points,
                                     int maxIterations);
void triangulate(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                 Eigen::MatrixXd& points, int maxIterations);
// One point from a 2x1 observation per camera into a 3x1 point.
void triangulatePoint(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                      Eigen::MatrixXd& point, int maxIterations);

// Least-squares intersection of the viewing rays. A point with fewer than
// two rays, or whose normal matrix has a condition number not below the
// limit, is NaN.
void triangulateRays(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                     Eigen::MatrixXd& points, double maxConditionNumber);
// Per-point lists whose elements carry camera indices.
void triangulateRays(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                     Eigen::MatrixXd& points, double maxConditionNumber);
void triangulatePoints(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                       Eigen::MatrixXd& points, double maxConditionNumber);
void triangulateViews(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                      Eigen::MatrixXd& points, double maxConditionNumber);
void triangulateTracks(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                       Eigen::MatrixXd& points, double maxConditionNumber);

// --- reprojection errors (squared pixels) --------------------------------
// Each returns the mean of all squared errors it computed (NaN for none).

// Per point: mean squared error, NaN for a point without observation.
double computeMeanReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                     Eigen::VectorXd& errors);
double computeMeanReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                     const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                     Eigen::VectorXd& errors);
// Per point: greatest squared error, 0 for a point without observation.
double computeMaxReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors);
double computeMaxReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors);
// Cameras x points matrix of squared errors, 0 where there is no observation.
double computeReprojectionErrorMatrix(const std::vector<Eigen::MatrixXd>& cameras,
                                      const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                      Eigen::MatrixXd& errors);
double computeReprojectionErrorMatrix(const std::vector<Eigen::MatrixXd>& cameras,
                                      const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                      Eigen::MatrixXd& errors);

double computeReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                 const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                 Eigen::VectorXd& errors);
double computeReprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras,
                                 const std::vector<ObservationList>& observations, const Eigen::MatrixXd& points,
                                 Eigen::VectorXd& errors);
double reprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                          const Eigen::MatrixXd& points, Eigen::VectorXd& errors);
double reprojectionErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<ObservationList>& observations,
                          const Eigen::MatrixXd& points, Eigen::VectorXd& errors);
double meanSquaredReprojectionError(const std::vector<Eigen::MatrixXd>& cameras,
                                    const std::vector<Eigen::MatrixXd>& observations, const Eigen::MatrixXd& points,
                                    Eigen::VectorXd& errors);
double viewErrors(const std::vector<Eigen::MatrixXd>& cameras, const std::vector<Eigen::MatrixXd>& observations,
                  const Eigen::MatrixXd& points, Eigen::MatrixXd& errors);

// --- relative pose -------------------------------------------------------

// R, t of the second camera (X' = R X + t, |t| = 1) from F with
// x1^T F x0 = 0: the first of the four essential-matrix candidates that puts
// more than half of the matches in front of both cameras. useRays selects
// triangulateRays (limit 100000) over triangulateIterative (20 iterations).
bool relativePoseFromFundamental(const std::vector<Eigen::MatrixXd>& K, const std::vector<Eigen::MatrixXd>& points,
                                 const Eigen::MatrixXd& F, Eigen::MatrixXd& R, Eigen::VectorXd& t, bool useRays);

// --- robust inlier selection ---------------------------------------------

// Indices (ascending) of the values within factor * MAD + epsilon of the
// median (the value of rank n/2, the upper median for an even count). The
// indices of the other values, NaN included, are appended to outliers when
// given.
std::vector<std::uint32_t> selectInliersByMad(const std::vector<double>& values, double factor,
                                              std::vector<std::uint32_t>* outliers, double epsilon);
std::vector<std::uint32_t> x84Inliers(const std::vector<double>& values, double factor,
                                      std::vector<std::uint32_t>* outliers, double epsilon);
std::vector<std::uint32_t> madOutliers(const std::vector<double>& values, double factor,
                                       std::vector<std::uint32_t>* outliers, double epsilon);
std::vector<std::uint32_t> rejectOutliers(const std::vector<double>& values, double factor, double epsilon);

} // namespace CvUtils

namespace Math {
using CvUtils::selectInliersByMad;
} // namespace Math

} // namespace VeskCore
