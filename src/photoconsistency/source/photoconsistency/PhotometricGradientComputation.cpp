/*
 * Times the steps of a pair's computation with a single timer and turns each duration into a log
 * line. beginStep starts the timer and endStep reads it, so steps are meant to follow one another,
 * not nest.
 */
#include "photoconsistency/PhotometricGradientComputation.h"

#include "VeskCore/Logger.h"

#include <sstream>

PhotometricGradientComputation::PhotometricGradientComputation(MobImageStorageImpl* storage)
    : mStorage(storage), mStepTimer(true)
{
}

void PhotometricGradientComputation::beginStep(const std::string& label)
{
    if (mVerbosity < 2)
        return;
    mStepTimer.start();
    if (!label.empty())
        VeskCore::logLine(label);
}

// A step of 0.25 seconds with an empty label ends in "[0.250000] Done!"; below 0.00001 a bound
// replaces digits that would be nearly all zero.
std::string PhotometricGradientComputation::stepLine(const std::string& label, double seconds)
{
    std::ostringstream s;
    s.setf(std::ios::fixed | std::ios::showpoint);
    s.precision(6);
    s << "      -> ";
    if (seconds < 0.00001)
        s << "[<0.00001] ";
    else
        s << "[" << seconds << "] ";
    s << (label.empty() ? std::string("Done!") : label);
    return s.str();
}

void PhotometricGradientComputation::endStep(const std::string& label, double minimumSeconds)
{
    if (mVerbosity < 2)
        return;
    const double t = mStepTimer.elapsedSeconds();
    if (minimumSeconds > t)
        return;
    VeskCore::logLine(stepLine(label, t));
}
