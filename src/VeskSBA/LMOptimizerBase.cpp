/*
 * Searches for a lower error by repeatedly solving damped normal equations that a derived class
 * supplies, keeping a step only when it lowers the error. Control runs from optimize through
 * runLoop into the virtual steps, and a completed run leaves by finish, which fills the status and
 * summary. The damping lambda and its growth nu carry the record of accepted and rejected steps
 * from one iteration to the next. Each trial depends on saveState being called just before
 * applyStepAndEvaluate, so that restoreState undoes exactly that step.
 */
#include "VeskSBA/LMOptimizerBase.h"

#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace VeskSBA {

LMOptimizerBase::LMOptimizerBase()
    : status(0),
      iteration(0),
      maxIterations(50),
      minIterations(10),
      tau(1e-6),
      lambda(0.0),
      nu(2.0),
      gradientThreshold(1e-8),
      updateThreshold(1e-8),
      errorThreshold(1e-8),
      verbose(false)
{
}

LMOptimizerBase::~LMOptimizerBase() = default;

void LMOptimizerBase::increaseDamping()
{
    // Rejections in a row raise the damping ever faster: from nu = 2, three of them multiply
    // lambda by 2 * 4 * 8 = 64.
    lambda *= nu;
    nu *= 2.0;
    if (lambda > kMaxLambda)
        lambda = kMaxLambda;
}

void LMOptimizerBase::decreaseDamping(double rho)
{
    nu = 2.0;
    // rho is the trial error over the old one, so halving the error multiplies lambda by 0.05. The
    // floor keeps a rho of 0 from making lambda 0, which no later multiplication by nu could
    // raise.
    lambda *= 0.1 * rho;
    if (lambda < kMinLambda)
        lambda = kMinLambda;
}

void LMOptimizerBase::decreaseDampingByGain(double gain)
{
    nu = 2.0;
    const double g = 2.0 * gain - 1.0;
    // A gain of 0.5 leaves lambda unchanged (g = 0), 0.75 multiplies it by 0.875, and a gain near
    // 0 almost doubles it. From a gain of 1 upwards the expression is zero or negative, so the
    // limit takes over.
    lambda *= std::max(kGainDecreaseLimit, 1.0 - g * g * g);
    if (lambda < kMinLambda)
        lambda = kMinLambda;
}

void LMOptimizerBase::setIterations(unsigned int minimum, unsigned int maximum)
{
    VESK_CHECK(minimum <= maximum && maximum > 0, , "Invalid iterations on LMOptimizer");
    minIterations = static_cast<int>(minimum);
    maxIterations = static_cast<int>(maximum);
}

void LMOptimizerBase::setTau(double value)
{
    VESK_CHECK(value >= 0.0, , "Tau must be positive");
    tau = value;
}

void LMOptimizerBase::setThresholds(double gradient, double update, double error)
{
    VESK_ASSERT(!(gradient < 0.0 || update < 0.0 || error < 0.0), "Thresholds must be positive");
    // A negative value never reaches its field. 0 is accepted and switches the test off, since the
    // stop tests compare strictly.
    if (gradient >= 0.0)
        gradientThreshold = gradient;
    if (update >= 0.0)
        updateThreshold = update;
    if (error >= 0.0)
        errorThreshold = error;
}

void LMOptimizerBase::setVerbose(bool value)
{
    verbose = value;
}

bool LMOptimizerBase::isSmallGradient(double gradientNorm) const
{
    // iteration counts completed passes, so with a minimum of 10 this test can first succeed in
    // the eleventh pass.
    if (iteration < minIterations)
        return false;
    return gradientNorm < gradientThreshold;
}

bool LMOptimizerBase::isSmallUpdate(double parameterNorm, double stepNorm) const
{
    if (iteration < minIterations)
        return false;
    // The threshold added to the norm keeps the bound above zero when all parameters are 0: with
    // 1e-8 it is then 1e-16.
    return stepNorm < updateThreshold * (parameterNorm + updateThreshold);
}

bool LMOptimizerBase::isSmallErrorChange(double change, double error) const
{
    if (iteration < minIterations)
        return false;
    return std::fabs(change / error) < errorThreshold;
}

bool LMOptimizerBase::isMaxIterationsReached() const
{
    return iteration >= maxIterations;
}

using Termination = LMSummary::Termination;

// Returns null for the outcomes without a line of their own, so the result must be tested before
// it is printed.
const char* LMOptimizerBase::endText(Termination termination)
{
    switch (termination) {
    case Termination::SmallGradient:
        return "LM Finished: Small gradient update.";
    case Termination::SmallUpdate:
        return "LM Finished: Small absolute update.";
    case Termination::SmallErrorChange:
        return "LM Finished: Small relative error change.";
    case Termination::DampingCap:
        return "LM Finished: Lambda reached maximum value.";
    case Termination::IterationLimit:
        return "LM Finished: Maximum iterations.";
    default:
        return nullptr;
    }
}

void LMOptimizerBase::logEnd(Termination termination)
{
    if (termination == Termination::DampingCap)
        VeskCore::logLine(endText(termination));
}

void LMOptimizerBase::finish(Termination termination, double error)
{
    status = LMSummary::statusOf(termination);
    summary.termination = termination;
    // With nothing to optimise the loop never started, so iteration and lambda may still hold an
    // earlier run's values and stay out of the summary.
    if (termination != Termination::NothingToOptimize) {
        summary.iterations = iteration;
        summary.finalLambda = lambda;
    }
    summary.finalCost = error;
    if (verbose)
        logEnd(termination);
}

bool LMOptimizerBase::optimize()
{
    status = 0;
    summary = LMSummary();
    bool ran = false;
    std::string failure;
    try {
        ran = runLoop();
    } catch (const std::exception& e) {
        VeskCore::logLine("Warning: Optimisation stopped: ", e.what());
        failure = e.what();
    } catch (...) {
        VeskCore::logLine("Warning: Optimisation stopped");
        failure = "an unknown error";
    }
    if (!ran) {
        // Reached after an exception or when canRun refused; in the latter case the failure text
        // is empty.
        status = 0;
        summary.termination = Termination::Failed;
        summary.failure = failure;
    }
    try {
        // Runs even when beginRun was never reached, so an override must cope with storage that
        // was not set up. Its exceptions are swallowed to keep the outcome already recorded.
        endRun();
    } catch (...) {
    }
    return ran;
}

// A step at the damping's floor that lowered the error by far more than its
// model predicted went where the model curves more than the error: a robust
// cost, linear beyond its threshold, modelled by weighted squares. The
// damping cannot lengthen such a step, so the same direction is tried at
// two, four, ... times its length while the error keeps falling; the last
// state that lowered it is kept.
double LMOptimizerBase::extendStep(double trialError)
{
    double best = trialError;
    for (int k = 0; k < kMaxExtensions; ++k) {
        // Moves the restore point to the last state that lowered the error, so a failed extension
        // loses only itself. The total length goes 1, 2, 4, 8 as steps of 1, 2 and 4 are added.
        saveState();
        // The state is 2^k steps along: add as much again.
        if (k > 0)
            scaleStep(2.0);
        const double extended = applyStepAndEvaluate();
        if (verbose)
            logTrial(extended, best, extended / best, extended < best);
        if (!(extended < best)) {
            restoreState();
            // The failed attempt was the last state evaluated, so the restored one is evaluated
            // again before acceptTrial takes over its residuals.
            return evaluateTrial();
        }
        best = extended;
        ++summary.extendedSteps;
    }
    return best;
}

// The damping loop: a rejected step is solved again with the next damping on
// the same normal equations; an accepted one is linearised afresh.
bool LMOptimizerBase::runLoop()
{
    if (!canRun())
        return false;
    if (!hasFreeParameters()) {
        finish(Termination::NothingToOptimize, 0.0);
        return true;
    }
    beginRun();
    iteration = 0;
    bool relinearize = true;
    bool haveTrial = false;
    double error = 0.0;
    double trialError = 0.0;
    while (iteration < maxIterations) {
        if (relinearize) {
            if (haveTrial) {
                // The trial was already evaluated when it was accepted, so its residuals are taken
                // over instead of being computed again.
                acceptTrial();
                error = trialError;
            } else {
                error = evaluateError();
                summary.initialCost = error;
            }
            linearize();
            if (isSmallGradient(gradientMaxNorm())) {
                finish(Termination::SmallGradient, error);
                return true;
            }
            if (iteration == 0) {
                // The first damping needs the normal matrix, hence its place after linearize;
                // later passes keep the adapted value.
                lambda = tau * largestNormalDiagonal();
                summary.initialLambda = lambda;
            }
        }
        if (verbose)
            logIteration(error);

        bool accepted = false;
        if (solveStep(lambda)) {
            if (isSmallUpdate(getParameterNorm(), stepNorm())) {
                finish(Termination::SmallUpdate, error);
                return true;
            }
            // Read before the step is applied, while the model still belongs to the current
            // parameters.
            const double predicted = predictedDecrease();
            saveState();
            trialError = applyStepAndEvaluate();
            const double rho = trialError / error;
            // A step that removes the error completely is a success too.
            accepted = rho >= 0.0 && rho < 1.0 && trialError < error;
            if (verbose)
                logTrial(trialError, error, rho, accepted);
            if (accepted) {
                if (predicted > 0.0) {
                    // The accepted test compares strictly, so a NaN trial error counts as a
                    // rejection and never gets here.
                    const double gain = (error - trialError) / predicted;
                    // Above the floor, the lower damping lengthens the next
                    // step anyway.
                    const bool atFloor = lambda <= kMinLambda;
                    // atFloor is read first because this call changes lambda.
                    decreaseDampingByGain(gain);
                    if (atFloor && gain > kExtensionGain && canExtendStep())
                        trialError = extendStep(trialError);
                } else {
                    decreaseDamping(rho);
                }
                ++summary.acceptedSteps;
                relinearize = true;
                haveTrial = true;
            } else {
                restoreState();
            }
        }
        if (!accepted) {
            // A failed solve counts as a rejection too, but has no state to restore because no
            // step was applied.
            ++summary.rejectedSteps;
            const double before = lambda;
            increaseDamping();
            // An unchanged lambda means that more damping is no longer possible, and the same
            // equations would only give the same step again.
            if (lambda == before) {
                finish(Termination::DampingCap, error);
                return true;
            }
            relinearize = false;
        }
        endIteration();
        ++iteration;
        // The cost has stopped falling: further steps only polish rounding.
        if (accepted && isSmallErrorChange(error - trialError, error)) {
            finish(Termination::SmallErrorChange, trialError);
            return true;
        }
    }
    // After an accepted last step its error is still in trialError, as only the next pass would
    // move it to error. After a rejected one trialError belongs to the undone step, so error is
    // reported.
    finish(Termination::IterationLimit, relinearize && haveTrial ? trialError : error);
    return true;
}

} // namespace VeskSBA
