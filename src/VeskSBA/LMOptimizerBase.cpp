#include "VeskSBA/LMOptimizerBase.h"

#include "VeskCore/Assert.h"

#include <cmath>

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
    lambda *= nu;
    nu *= 2.0;
    if (lambda > kMaxLambda)
        lambda = kMaxLambda;
}

void LMOptimizerBase::decreaseDamping(double rho)
{
    nu = 2.0;
    lambda *= 0.1 * rho;
    if (lambda < kMinLambda)
        lambda = kMinLambda;
}

void LMOptimizerBase::setIterations(unsigned int minimum, unsigned int maximum)
{
    if (minimum <= maximum && maximum > 0) {
        minIterations = static_cast<int>(minimum);
        maxIterations = static_cast<int>(maximum);
        return;
    }
    VESK_FAIL("Invalid iterations on LMOptimizer");
}

void LMOptimizerBase::setTau(double value)
{
    if (value >= 0.0) {
        tau = value;
        return;
    }
    VESK_FAIL("Tau must be positive");
}

void LMOptimizerBase::setThresholds(double gradient, double update, double error)
{
    VESK_ASSERT(!(gradient < 0.0 || update < 0.0 || error < 0.0), "Thresholds must be positive");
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
    if (iteration < minIterations)
        return false;
    return gradientNorm < gradientThreshold;
}

bool LMOptimizerBase::isSmallUpdate(double parameterNorm, double stepNorm) const
{
    if (iteration < minIterations)
        return false;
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

} // namespace VeskSBA
