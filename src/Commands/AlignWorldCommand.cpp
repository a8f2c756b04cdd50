/*
 * Turns and places the whole scene so that a chosen up vector, with a target or two directions,
 * fits the world axes. The work has two stages: input() gathers what is needed from the document,
 * and compute() turns that into a list of world steps without touching the document. Redo carries
 * out the steps through an inner WorldTransformationCommand and then turns the rendering reference
 * system; undo reverses both.
 */
#include "Commands/AlignWorldCommand.h"

#include "Commands/CommandSupport.h"

#include <memory>

#include <QCoreApplication>

#include "Commands/WorldTransformationCommand.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/SceneLevelling.h"

namespace {

QString alignText() { return QCoreApplication::translate("QCoreApplication", "Align UCS"); }

// Leaves threeVectors at its default, which has to be false for compute() to use the target.
AlignWorldCommand::Vectors upAndTarget(const Eigen::Vector3d& up, const Eigen::Vector3d& target)
{
    AlignWorldCommand::Vectors v;
    v.up = up;
    v.target = target;
    return v;
}

AlignWorldCommand::Vectors upAndDirections(const Eigen::Vector3d& up, const Eigen::Vector3d& first,
                                           const Eigen::Vector3d& second)
{
    AlignWorldCommand::Vectors v;
    v.up = up;
    v.firstDirection = first;
    v.secondDirection = second;
    v.threeVectors = true;
    return v;
}

} // namespace

// Without a first sparse cloud the result goes back with hasCloud unset, and compute() answers
// that with no steps.
AlignWorldCommand::Input AlignWorldCommand::input(const WorkspaceDocument& document)
{
    Input in;
    // Only sparse clouds can be the reference element so far.
    if (document.pointClouds().isEmpty() || !document.pointClouds().front()->getPointCloud())
        return in;
    const DozuViD::PointCloud& cloud = *document.pointClouds().front()->getPointCloud();
    EngineCameraList cameras;
    // Null elements and cameras without an engine object are left out, so the centres need not
    // match the document's camera list index by index.
    for (const WorkspaceCameraPtr& c : document.getCameras(false))
        if (c && c->getCamera())
            cameras.push_back(c->getCamera());
    in.centres = cameraCentres(cameras);
    in.points = pointPositions(cloud);
    in.selection = selectReliablePoints(cloud);
    in.gridSize = gridSize(document.context().settings());
    in.hasCloud = true;
    return in;
}

std::vector<WorldStep> AlignWorldCommand::compute(Input in, const Vectors& v)
{
    if (!in.hasCloud)
        return {};
    if (v.threeVectors)
        return threeVectorAlignment(in.centres, in.points, in.selection, v.up, v.firstDirection, v.secondDirection,
                                    in.gridSize);
    return upVectorAlignment(in.centres, in.points, in.selection, v.up, v.target, in.gridSize);
}

// Does the computation up front and stores the steps in the command. The document pointer is just
// passed on, not read, so the input must have been taken from that same document.
std::unique_ptr<UndoCommand> AlignWorldCommand::computeEdit(WorkspaceDocument* document, Input in,
                                                           const Vectors& vectors)
{
    return std::make_unique<AlignWorldCommand>(document, vectors, compute(std::move(in), vectors));
}

AlignWorldCommand::AlignWorldCommand(WorkspaceDocument* document, const Vectors& vectors,
                                     const std::vector<WorldStep>& steps)
    : mDocument(document), mVectors(vectors), mSteps(steps)
{
    setText(alignText());
}

AlignWorldCommand::AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                                     const Eigen::Vector3d& firstDirection, const Eigen::Vector3d& secondDirection)
    : AlignWorldCommand(document, upAndDirections(upVector, firstDirection, secondDirection), {})
{
    // The delegated constructor has stored the vectors with no steps, and these are worked out now
    // from the document's present state. With a null document the list stays empty and redo
    // changes nothing.
    if (mDocument)
        mSteps = compute(input(*mDocument), mVectors);
}

AlignWorldCommand::AlignWorldCommand(WorkspaceDocument* document, const Eigen::Vector3d& upVector,
                                     const Eigen::Vector3d& targetVector)
    : AlignWorldCommand(document, upAndTarget(upVector, targetVector), {})
{
    if (mDocument)
        mSteps = compute(input(*mDocument), mVectors);
}

AlignWorldCommand::~AlignWorldCommand() = default;

// The scales of successive steps multiply: 2 and then 3 give 6. With no steps the result is 1.
double AlignWorldCommand::scale() const
{
    double s = 1.0;
    for (const WorldStep& step : mSteps)
        s *= step.scale;
    return s;
}

void AlignWorldCommand::redo()
{
    // Reset first, so that after an early return undo has nothing to reverse.
    mApplied = false;
    if (!mDocument || mSteps.empty()) {
        VeskCore::logLine("Trying to align an empty workspace...");
        return;
    }
    {
        // The reference system is saved before anything moves, because alignToUpVector changes it
        // below and undo writes these values back.
        const Eigen::Vector3d t = mDocument->renderingReferenceTranslation();
        mSavedReferenceTranslation = {t(0), t(1), t(2)};
    }
    mSavedReferenceScale = mDocument->renderingReferenceScale();
    {
        const Eigen::Vector4d q = mDocument->renderingReferenceRotation();
        mSavedReferenceRotation = {q(0), q(1), q(2), q(3)};
    }
    // Built at the first redo and kept: later redos repeat the same steps, and undo needs the very
    // object that applied them.
    if (!mMove) {
        mMove = std::make_unique<WorldTransformationCommand>(text(), mSteps, false);
        mMove->attach(*mDocument);
    }
    mMove->redo();
    // The up vector shown as +Y.
    alignToUpVector(*mDocument, mVectors.threeVectors ? Eigen::Vector3d(mVectors.up.normalized()) : mVectors.up,
                               Eigen::Vector3d::UnitY(), true);
    mApplied = true;
}

void AlignWorldCommand::undo()
{
    // Covers a redo that found nothing to align, in which case mMove may not exist.
    if (!mApplied)
        return;
    mDocument->setRenderingReferenceSystem(mSavedReferenceTranslation, mSavedReferenceScale, mSavedReferenceRotation);
    mMove->undo();
    mApplied = false;
}
