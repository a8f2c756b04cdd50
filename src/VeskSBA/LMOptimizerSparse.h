#pragma once
// Generic sparse Levenberg-Marquardt engine over per-camera blocks,
// per-point blocks and one shared vector of intrinsic parameters. Every
// observation is a residual vector that depends on one camera, one point and
// the intrinsics. A derived class supplies the residuals, Jacobians and
// updates; this class builds and solves the damped normal equations, either
// as one sparse system or through the reduced camera system, on a block
// layout built once per run.
#include "VeskSBA/LMOptimizerBase.h"

#include <Eigen/Core>

#include <memory>
#include <utility>
#include <vector>

namespace VeskSBA {

// count dense matrices of rows x cols in one contiguous, zeroed buffer.
class MatrixBlockArray {
public:
    MatrixBlockArray() = default;
    MatrixBlockArray(int count, int rows, int cols) { resize(count, rows, cols); }
    void resize(int count, int rows, int cols);
    void setZero();

    int count() const { return mCount; }
    int rows() const { return mRows; }
    int cols() const { return mCols; }
    double* data(int i) { return mData.data() + static_cast<std::size_t>(i) * mRows * mCols; }
    const double* data(int i) const { return mData.data() + static_cast<std::size_t>(i) * mRows * mCols; }
    Eigen::Map<Eigen::MatrixXd> operator[](int i) { return Eigen::Map<Eigen::MatrixXd>(data(i), mRows, mCols); }
    Eigen::Map<const Eigen::MatrixXd> operator[](int i) const
    {
        return Eigen::Map<const Eigen::MatrixXd>(data(i), mRows, mCols);
    }

private:
    int mCount = 0;
    int mRows = 0;
    int mCols = 0;
    std::vector<double> mData;
};

// count dense vectors of one length in one contiguous, zeroed buffer.
class VectorBlockArray {
public:
    VectorBlockArray() = default;
    VectorBlockArray(int count, int length) { resize(count, length); }
    void resize(int count, int length);
    void setZero();

    int count() const { return mCount; }
    int length() const { return mLength; }
    double* data(int i) { return mData.data() + static_cast<std::size_t>(i) * mLength; }
    const double* data(int i) const { return mData.data() + static_cast<std::size_t>(i) * mLength; }
    Eigen::Map<Eigen::VectorXd> operator[](int i) { return Eigen::Map<Eigen::VectorXd>(data(i), mLength); }
    Eigen::Map<const Eigen::VectorXd> operator[](int i) const
    {
        return Eigen::Map<const Eigen::VectorXd>(data(i), mLength);
    }

private:
    int mCount = 0;
    int mLength = 0;
    std::vector<double> mData;
};

class LMOptimizerSparse : public LMOptimizerBase {
public:
    using BlockMap = Eigen::Map<Eigen::MatrixXd>;

    // cameraIndex and pointIndex (one entry per observation) are kept by
    // pointer and must outlive the optimiser.
    LMOptimizerSparse(int observationDim, int cameraCount, int cameraBlockSize, int pointCount,
                      int pointBlockSize, int intrinsicCount, const std::vector<int>* cameraIndex,
                      const std::vector<int>* pointIndex);
    ~LMOptimizerSparse() override;

    LMOptimizerSparse(const LMOptimizerSparse&) = delete;
    LMOptimizerSparse& operator=(const LMOptimizerSparse&) = delete;

    void setWeights(Eigen::VectorXd weights);
    void setWeights(const std::vector<double>& weights);
    const Eigen::VectorXd& getWeights() const { return weights; }

    // Below this many observations a run uses one thread whatever its count.
    static constexpr int kParallelMinimum = 4096;
    void setMultithreaded(bool value) { multithreaded = value; }
    bool isMultithreaded() const { return multithreaded; }
    void setUseSchurComplement(bool value) { useSchur = value; }
    bool isUsingSchurComplement() const { return useSchur; }

    // Leading cameras, points and intrinsic parameters held fixed.
    void setFixedCounts(int cameras, int points, int intrinsics);
    void getFixedCounts(int& cameras, int& points, int& intrinsics) const;

    int getObservationCount() const { return observationCount; }
    int getIntrinsicCount() const { return intrinsicCount; }

protected:
    // Fills residual i with the residual of observation i; may use threads.
    virtual void computeResidualsParallel(VectorBlockArray& residuals) = 0;
    virtual void computeResiduals(VectorBlockArray& residuals) = 0;
    // One multiplier per observation from the current residuals; the default
    // copies the stored weights.
    virtual void computeWeights(const VectorBlockArray& residuals, Eigen::VectorXd& multipliers);
    // What the error adds to the weighted squares of the residuals (not yet
    // weighted) under these multipliers: the constant part of a robust cost
    // whose gradient the weighted squares give. The default adds nothing.
    virtual double errorOffset(const VectorBlockArray& residuals, const Eigen::VectorXd& multipliers);
    // Derivatives of one observation's residual. The intrinsic block holds the
    // columns getIntrinsicRange names for the observation's camera, in order.
    // Called concurrently for different observations when multithreaded.
    virtual void computeJacobian(BlockMap cameraBlock, BlockMap pointBlock, BlockMap intrinsicBlock,
                                 int camera, int point, int observation) = 0;
    // computeJacobian's derivatives times weight (the observation's
    // multiplier), which the default applies afterwards. A problem that
    // multiplies each derivative as it stores it spares the wide reads of
    // the narrow stores just made, which wait until those stores complete.
    virtual void computeWeightedJacobian(BlockMap cameraBlock, BlockMap pointBlock, BlockMap intrinsicBlock,
                                         int camera, int point, int observation, double weight);
    // The intrinsic parameters first .. first+count-1 that observations of a
    // camera may depend on. The default is every intrinsic parameter. Two
    // cameras' ranges are either equal or disjoint.
    virtual void getIntrinsicRange(int camera, int& first, int& count) const;
    double getParameterNorm() override = 0;
    // One delta per camera (per point); fixed ones are zero.
    virtual void updateCameras(const VectorBlockArray& deltas) = 0;
    virtual void updatePoints(const VectorBlockArray& deltas) = 0;
    // Delta of the full intrinsic vector; fixed entries are zero.
    virtual void updateIntrinsics(const Eigen::VectorXd& delta) = 0;
    void saveState() override = 0;
    void restoreState() override = 0;
    // After a step is applied and before its error is evaluated: takes back
    // the parts of the trial state the problem does not admit (the state
    // before the step is the one saveState kept). The default keeps it all.
    virtual void constrainTrial() {}

    void setIntrinsicCount(int count) { intrinsicCount = count; }
    // Threads only pay off above a few thousand observations.
    bool threaded() const { return multithreaded && observationCount >= kParallelMinimum; }

    int observationCount;
    int observationDim;
    int cameraCount;
    int cameraBlockSize;
    int pointCount;
    int pointBlockSize;
    int intrinsicCount;
    int fixedCameras;
    int fixedPoints;
    int fixedIntrinsics;
    bool multithreaded;
    const std::vector<int>* cameraIndex;
    const std::vector<int>* pointIndex;
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> pairIndex;
    Eigen::VectorXd weights;
    bool useSchur;

private:
    // The steps of the base's loop.
    bool canRun() override;
    bool hasFreeParameters() override;
    void beginRun() override;
    void endRun() override;
    double evaluateError() override;
    void acceptTrial() override;
    void linearize() override;
    double gradientMaxNorm() const override;
    double largestNormalDiagonal() const override;
    bool solveStep(double lambda) override;
    double stepNorm() const override;
    double predictedDecrease() const override;
    double applyStepAndEvaluate() override;
    bool canExtendStep() const override { return true; }
    void scaleStep(double factor) override;
    double evaluateTrial() override;
    void logIteration(double error) override;
    void logTrial(double newError, double oldError, double rho, bool accepted) override;

    struct Work;
    std::unique_ptr<Work> work;
    void evaluateResiduals(Work& w, VectorBlockArray& residuals, double& error);
    bool jacobianOfObservation(Work& w, int observation, double* cameraBlock, double* pointBlock,
                               double* intrinsicBlock);
    void buildNormalEquations(Work& w);
    template <int OD, int CBS, int PBS>
    void buildNormalEquationsOf(Work& w);
    void writeCameraSide(Work& w, int block, int column, double damping, double* values);
    void fillWholeSystem(Work& w);
    bool solveWholeSystem(Work& w, double damping);
    template <int PBS>
    void buildReducedSystem(Work& w, double damping);
    void preparePointMajor(Work& w);
    template <int PBS>
    void buildReducedSystemByPoints(Work& w, double damping);
    bool solveCameraSide(Work& w);
    template <int PBS>
    void solvePoints(Work& w);
    bool solveReducedSystem(Work& w, double damping);
    void unpackDelta(Work& w);
};

} // namespace VeskSBA
