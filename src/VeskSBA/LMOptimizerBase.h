#pragma once
// Shared state of the library's Levenberg-Marquardt optimisers: iteration
// limits, damping and its growth factor, stop thresholds and the outcome of
// the last run. Each derived optimiser runs its own loop over this state.

namespace VeskSBA {

class LMOptimizerBase {
public:
    LMOptimizerBase();
    virtual ~LMOptimizerBase();

    // lambda *= nu, nu *= 2; lambda is capped at 1e128.
    virtual void increaseDamping();
    // nu = 2, lambda *= 0.1 rho; lambda is kept at or above 1e-12.
    virtual void decreaseDamping(double rho);

    // Runs the minimisation; false only when the optimiser could not run.
    virtual bool optimize() = 0;

    void setIterations(unsigned int minimum, unsigned int maximum);
    void setTau(double tau);
    void setThresholds(double gradient, double update, double error);
    void setVerbose(bool verbose);

    // Iterations completed by the last run.
    int getIterationCount() const { return iteration; }
    int getIterations() const { return iteration; }
    // 0: iteration limit or damping cap, 1: small update, 2: small gradient
    // or nothing to optimise.
    int getStatus() const { return status; }

    int getMinIterations() const { return minIterations; }
    int getMaxIterations() const { return maxIterations; }
    double getTau() const { return tau; }
    double getLambda() const { return lambda; }
    double getGradientThreshold() const { return gradientThreshold; }
    double getUpdateThreshold() const { return updateThreshold; }
    double getErrorThreshold() const { return errorThreshold; }
    bool isVerbose() const { return verbose; }

    bool isSmallGradient(double gradientNorm) const;
    bool isSmallUpdate(double parameterNorm, double stepNorm) const;
    bool isSmallErrorChange(double change, double error) const;
    bool isMaxIterationsReached() const;

    static constexpr double kMaxLambda = 1e128;
    static constexpr double kMinLambda = 1e-12;

protected:
    int status;
    int iteration;
    int maxIterations;
    int minIterations;
    double tau;
    double lambda;
    double nu;
    double gradientThreshold;
    double updateThreshold;
    double errorThreshold;
    bool verbose;
};

} // namespace VeskSBA
