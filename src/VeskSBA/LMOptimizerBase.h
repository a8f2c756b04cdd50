#pragma once
// Levenberg-Marquardt optimiser base: iteration limits, damping and its
// growth factor, stop thresholds, the outcome of the last run, and the one
// damping loop that every optimiser of the library runs. A derived class
// supplies the problem through the protected steps below.
#include "VeskSBA/LMSummary.h"

namespace VeskSBA {

class LMOptimizerBase {
public:
    LMOptimizerBase();
    virtual ~LMOptimizerBase();

    // lambda *= nu, nu *= 2; lambda is capped at 1e128.
    virtual void increaseDamping();
    // nu = 2, lambda *= 0.1 rho; lambda is kept at or above 1e-12.
    virtual void decreaseDamping(double rho);
    // After an accepted step whose gain (actual over predicted decrease) is
    // known: nu = 2, lambda *= max(1e-3, 1 - (2 gain - 1)^3), kept at or above
    // 1e-12. A step the model predicted to within rounding lowers the damping
    // a thousandfold (a gain of 0.99 about twentyfold), a poor one raises it a
    // little.
    void decreaseDampingByGain(double gain);

    // Runs the damping loop on the problem's current parameters and leaves the
    // last accepted state in the problem's storage. false only when the
    // optimiser could not run; getSummary() tells how it ended.
    bool optimize();

    void setIterations(unsigned int minimum, unsigned int maximum);
    void setTau(double tau);
    // Stops from minIterations on: the largest gradient entry below gradient,
    // a step below update times the parameter norm, an accepted step that
    // changes the error by less than error times it.
    void setThresholds(double gradient, double update, double error);
    void setVerbose(bool verbose);

    // Iterations completed by the last run.
    int getIterationCount() const { return iteration; }
    int getIterations() const { return iteration; }
    // 0: iteration limit or damping cap, 1: small update or error change, 2: small gradient
    // or nothing to optimise. The summary tells these apart.
    int getStatus() const { return status; }
    const LMSummary& getSummary() const { return summary; }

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
    static constexpr double kGainDecreaseLimit = 1e-3;
    static constexpr double kMinLambda = 1e-12;
    // An accepted step at the damping's floor that lowered the error by more
    // than this times the predicted decrease is tried again further along,
    // doubling at most kMaxExtensions times.
    static constexpr double kExtensionGain = 1.5;
    static constexpr int kMaxExtensions = 30;

protected:
    // The problem's steps, in the order the loop calls them.
    //
    // false: the problem cannot be run (optimize() returns false).
    virtual bool canRun() { return true; }
    // false: nothing to optimise (status 2, the iteration counter untouched).
    virtual bool hasFreeParameters() = 0;
    // Working storage of one run; endRun releases it, also after an exception.
    virtual void beginRun() {}
    virtual void endRun() {}
    // Residuals and error at the current parameters (first iteration).
    virtual double evaluateError() = 0;
    // The residuals of the accepted trial become the current ones.
    virtual void acceptTrial() = 0;
    // Jacobian, normal matrix and gradient at the current residuals.
    virtual void linearize() = 0;
    // Largest absolute gradient entry (0 without parameters), and largest
    // diagonal entry of the undamped normal matrix in the damping's units
    // (the first damping is tau times it).
    virtual double gradientMaxNorm() const = 0;
    virtual double largestNormalDiagonal() const = 0;
    // Solves the normal equations with the diagonal damped by lambda (added
    // to it, or scaling it, as the problem defines); false
    // when the solver fails. Called again with a new lambda after a rejected
    // step, with the normal equations unchanged.
    virtual bool solveStep(double lambda) = 0;
    virtual double stepNorm() const = 0;
    // The error decrease the linear model predicts for the last solved step,
    // or 0 when the problem cannot tell (the loop then uses decreaseDamping).
    virtual double predictedDecrease() const { return 0.0; }
    virtual double getParameterNorm() = 0;
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    // Applies the step and returns the error of the trial state.
    virtual double applyStepAndEvaluate() = 0;
    // Extending an accepted step along its direction (extendStep): false from
    // canExtendStep when the problem cannot. scaleStep multiplies the solved
    // step that applyStepAndEvaluate applies next; evaluateTrial gives the
    // error of the current state as the accepted trial's.
    virtual bool canExtendStep() const { return false; }
    virtual void scaleStep(double) {}
    virtual double evaluateTrial() { return 0.0; }
    // After every completed iteration.
    virtual void endIteration() {}
    // Log lines of a verbose run: one per iteration, one per trial, and the
    // end. The base writes "LM Finished: Lambda reached maximum value." for
    // the damping cap only.
    virtual void logIteration(double error) = 0;
    virtual void logTrial(double newError, double oldError, double rho, bool accepted) = 0;
    virtual void logEnd(LMSummary::Termination termination);
    // The text of an end line.
    static const char* endText(LMSummary::Termination termination);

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
    LMSummary summary;

private:
    bool runLoop();
    double extendStep(double trialError);
    void finish(LMSummary::Termination termination, double error);
};

} // namespace VeskSBA
