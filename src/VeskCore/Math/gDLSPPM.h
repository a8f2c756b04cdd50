#pragma once
// Generalised pose and scale of a camera rig: the similarity T (X = T Y) that
// carries points Y of the rig's frame onto 3-D points X of another frame,
// from the rig cameras' pixel observations of those points, by the
// generalised direct least-squares (gDLS) method. The data are 1 x S
// matrices of point indices. A model of the robust sampler.
#include "VeskCore/Random.h"

#include <Eigen/Core>

#include <cstdint>
#include <vector>

namespace VeskCore {

class gDLSPPM {
public:
    // projections: 3 x 4 rig-frame cameras (pixels); the first nOfFixedCameras
    // are ignored by every operation. points: 3 x N in the point frame.
    // observations: 2 x N per camera, NaN where unseen. seed starts the
    // object's own generator, which draws the linear form of every estimate.
    gDLSPPM(const std::vector<Eigen::MatrixXd>& projections, int nOfFixedCameras, Eigen::MatrixXd points,
            const std::vector<Eigen::MatrixXd>& observations, std::uint32_t seed = 1);

    void seedRandom(std::uint32_t seed) { mRandom.seed(seed); }

    // gDLS estimate from at least 4 indices; T is unchanged when no candidate
    // survives.
    void compute(const Eigen::MatrixXd& sample);
    // Levenberg-Marquardt over rotation vector, translation and scale; needs at
    // least 7 indices.
    void refine(const Eigen::MatrixXd& data);
    // Mean squared reprojection error over the rig cameras that see each
    // point (NaN for a point none sees or an index out of range).
    void computeErrors(const Eigen::MatrixXd& data, Eigen::VectorXd& errors);
    // True unless the sample's points are seen by at least two rig cameras.
    bool isDegenerate(const Eigen::MatrixXd& sample) const;

    static int getSampleSize() { return 7; }
    static int getMinimumSize() { return 4; }
    static int getMinRefineSize() { return 7; }
    const Eigen::MatrixXd& getMatrix() const { return mMatrix; }

    // Names used by the orientation engine's sampler.
    void fit(const Eigen::MatrixXd& sample) { compute(sample); }
    void computeResiduals(const Eigen::MatrixXd& data, Eigen::VectorXd& errors) { computeErrors(data, errors); }
    static int getMinimumRefineSize() { return getMinRefineSize(); }

    static int refineResiduals(void* userData, int m, int n, const double* x, double* fvec, double* fjac, int iflag);

private:
    int firstRigCamera() const;
    int rigEnd() const;
    // The point index of a data column, -1 when outside the point set.
    int pointIndex(double value) const;

    Eigen::MatrixXd mMatrix;
    Eigen::MatrixXd mPoints;
    std::vector<Eigen::MatrixXd> mProjections;
    std::vector<Eigen::VectorXd> mCentres;
    std::vector<Eigen::MatrixXd> mInverseBlocks;
    std::vector<Eigen::MatrixXd> mTransformedProjections;
    std::vector<Eigen::MatrixXd> mObservations;
    std::int32_t mNOfFixedCameras;
    std::int32_t mCameraCount;
    Random mRandom;
};

} // namespace VeskCore
