#pragma once
// The parameters the pages of the two-object ICP wizard share, and the
// outcome of its registration.
#include <Eigen/Core>
#include <QString>
#include <QStringList>

struct ReraRoraICPWizardSharedData {
    QString movingObjectName;    // display name, or "All structured objects"
    QString referenceObjectName; // likewise
    QStringList followingObjects; // they receive the same transformation
    int maxIterations = 100;
    double absoluteError = 1e-8; // kept; the registration has one threshold (relativeError)
    double relativeError = 1e-8;
    double maxDistance = 0; // largest distance of a kept pair; 0: automatic removal (x84)
    int randomSamplingLimit = 100000;
    bool scaleAdjustment = false;

    // Written by the run page: whether the transformation was applied, why
    // not, the transformation (moving onto reference) and the registration's
    // scale (the reciprocal of the matrix's scale; 1 without adjustment).
    bool registered = false;
    QString failureReason;
    Eigen::Matrix4d transformation = Eigen::Matrix4d::Identity();
    double scale = 1.0;
};
