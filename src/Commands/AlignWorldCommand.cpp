#include "Commands/AlignWorldCommand.h"

#include "Commands/CommandSupport.h"

#include <cmath>

#include <Eigen/LU>
#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "Commands/WorldTransformationCommand.h"
#include "Workspace/WaitForFuture.h"
#include "DozuViD/Point.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/Absolute.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceView.h"

AlignWorldCommand::AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                                     const Eigen::Vector3d& firstDirection, const Eigen::Vector3d& secondDirection)
    : mDocument(document),
      mUpVector(upVector),
      mFirstDirection(firstDirection),
      mSecondDirection(secondDirection),
      mUpVectorMode(false)
{
    setText(QCoreApplication::translate("QCoreApplication", "Align UCS"));
}

AlignWorldCommand::AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                                     const Eigen::Vector3d& targetVector)
    : mDocument(document), mUpVector(upVector), mTargetVector(targetVector), mUpVectorMode(true)
{
    setText(QCoreApplication::translate("QCoreApplication", "Align UCS"));
}

AlignWorldCommand::~AlignWorldCommand() = default;

void AlignWorldCommand::setTransformation(const Eigen::Matrix4d& M, double x)
{
    WorldTransformationCommand::decompose(M, x, mRotationMatrix, mTranslation, mEulerAngles, mScale);
}

Eigen::Matrix3Xd AlignWorldCommand::referencePositions() const
{
    const auto& points = mDocument->pointClouds().front()->getPointCloud()->getPoints();
    Eigen::Matrix3Xd p(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        p.col(static_cast<Eigen::Index>(i)) = points[i]->getPosition().col(0).head<3>();
    return p;
}

void AlignWorldCommand::align()
{
    Eigen::MatrixXd pairs(6, 0);
    const Eigen::Matrix3Xd before = referencePositions();
    if (mUpVectorMode) {
        mDocument->alignToUpVector(mUpVector, mTargetVector, false);
        mDocument->alignToUpVector(mUpVector, Eigen::Vector3d::UnitY(), true);
    } else {
        mDocument->alignToThreeVectors(mUpVector, mFirstDirection, mSecondDirection);
    }
    if (before.cols() <= 3)
        return;
    pairs.resize(6, before.cols());
    pairs.topRows<3>() = before;
    pairs.bottomRows<3>() = referencePositions();
    VeskCore::Absolute absolute;
    if (!absolute.compute(pairs))
        return;
    const Eigen::Matrix4d A = absolute.getMatrix();
    const Eigen::Matrix4d forward = A.partialPivLu().inverse();
    setTransformation(forward, 1.0 / absolute.getScale());
    mMeasured = true;
}

void AlignWorldCommand::redo()
{
    // Only sparse clouds can be the reference element so far.
    if (mDocument->getNumberOfPointClouds() == 0) {
        VeskCore::logLine("Trying to align an empty workspace...");
        mSavedReferenceRotation.clear();
        return;
    }
    VeskCore::ProgressBar* progress = &mDocument->context().progress();
    progress->start("Computing...", false, true);
    progress->resetTicks(0, "");
    mSavedReferenceTranslation = mDocument->renderingReferenceTranslationVector();
    mSavedReferenceScale = mDocument->renderingReferenceScale();
    mSavedReferenceRotation = mDocument->renderingReferenceRotationVector();
    mMeasured = false;
    waitForFuture(QtConcurrent::run([this] { align(); }));
    // The box and the key points move on the GUI thread, after the wait,
    // while nothing renders them half-moved.
    if (mMeasured)
        WorldTransformationCommand::moveBoxAndKeyPoints(*mDocument, mTranslation, mEulerAngles, mScale, false);
    progress->finish();
}

void AlignWorldCommand::undo()
{
    // A redo that found an empty workspace saved nothing to restore.
    if (mSavedReferenceRotation.empty())
        return;
    VeskCore::ProgressBar* progress = &mDocument->context().progress();
    progress->start("Computing...", false, true);
    progress->resetTicks(0, "");
    waitForFuture(QtConcurrent::run([this] {
        mDocument->setRenderingReferenceSystem(mSavedReferenceTranslation, mSavedReferenceScale,
                                               mSavedReferenceRotation);
        mDocument->inverseTransformWorld(mTranslation, mEulerAngles, mScale, false);
    }));
    WorldTransformationCommand::moveBoxAndKeyPoints(*mDocument, mTranslation, mEulerAngles, mScale, true);
    progress->finish();
}
