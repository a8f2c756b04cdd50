#pragma once
// The pair computation's step reporting: with a verbosity of 2 or more,
// each finished step writes one line with its duration.
#include <string>

#include "VeskCore/Utils/Timer.h"

class MobImageStorageImpl;

class PhotometricGradientComputation {
public:
    explicit PhotometricGradientComputation(MobImageStorageImpl* storage);

    void setVerbosity(int level) { mVerbosity = level; }
    int verbosity() const { return mVerbosity; }
    double score() const { return mScore; }
    void setScore(double score) { mScore = score; }

    void beginStep(const std::string& label);
    void endStep(const std::string& label, double minimumSeconds);
    // The text of a step line for a duration (without the logger's prefix).
    static std::string stepLine(const std::string& label, double seconds);

private:
    MobImageStorageImpl* mStorage;
    VeskCore::Timer mStepTimer;
    double mScore = 0.0;
    int mVerbosity = 0;
};
