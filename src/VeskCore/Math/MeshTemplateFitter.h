#pragma once
// Deforms a template mesh towards target points: every vertex gets its own
// affine transform (3x3 matrix and translation), found by L-BFGS on a data
// term that pulls each vertex onto its target point and a smoothness term
// that makes neighbouring transforms alike. Correspondences (each vertex's
// nearest target among those that chose it) are fixed before the
// minimisation. The deformed positions are written back into the mesh.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

class Mesh;

class MeshTemplateFitter {
public:
    // `targets`: 3 x T positions, or 6 x T with normals in rows 3-5 (any
    // other row count leaves no targets). `maxNormalAngle` in degrees: a
    // target whose normal is further than that from its nearest vertex's
    // normal is ignored. With `fixBoundary`, boundary vertices keep their
    // positions. The mesh must outlive the fitter.
    MeshTemplateFitter(Mesh& mesh, const Eigen::MatrixXd& targets, int fixBoundary, double maxNormalAngle,
                       double dataWeight, double smoothnessWeight);
    ~MeshTemplateFitter();

    // The whole fit; problems are log lines ("Template error!", "Data
    // error!").
    void run();

    // Energy and its forward-difference gradient at `x` (12 values per
    // vertex: the row-major [A | t]), as the minimiser sees them.
    double evaluate(const double* x, double* gradient);
    // Index of the target each vertex follows, -1 for none (after run).
    const std::vector<std::int32_t>& correspondences() const { return mCorrespondence; }

private:
    double dataTerm(const double* xi, std::size_t i) const;
    double smoothTerm(const double* xa, const double* xb) const;

    Mesh* mMesh;
    int mFixBoundary;
    double mNormalLimit;
    double mDataWeight;
    double mSmoothnessWeight;
    double mStep = 1e-8;
    Eigen::MatrixXd mTargets;
    Eigen::MatrixXd mTargetNormals;
    Eigen::MatrixXd mTemplate;
    Eigen::MatrixXd mTemplateNormals;
    Eigen::Matrix<std::int32_t, 2, Eigen::Dynamic> mEdges;
    std::vector<std::int32_t> mFixed;
    double mOffset[3] = {0, 0, 0};
    double mScale = 1;
    std::vector<std::int32_t> mCorrespondence;
    std::vector<double> mVariables;
    std::vector<double> mGradient;
};

} // namespace VeskCore

// The name the scripting console uses.
using MeshPointsOptimizer = VeskCore::MeshTemplateFitter;
