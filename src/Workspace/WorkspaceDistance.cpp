/*
 * Measures between two ends, each of which refers to a control point or a camera element. Setting
 * one kind clears the other and rebuilds the name, while positions are fetched from the ends on
 * every call, so a moved point changes the length at once. A renamed end shows in the stored name
 * only after the next updateName(). Loading restores four references, link() resolves them, and
 * postLink() can then build the name from the ends.
 */
#include "Workspace/WorkspaceDistance.h"

#include "VeskCore/ObjectSystems/Stream.h"

VESK_DEFINE_CLASS_ID(WorkspaceDistance, ".WorkspaceDistance");

namespace {

Eigen::VectorXd endPosition(const WorkspaceControlPointPtr& point, const WorkspaceCameraPtr& camera)
{
    if (point)
        return point->position();
    // A camera element without an engine camera falls through to the origin, though endName()
    // still gives its name.
    if (camera && camera->getCamera())
        return camera->getCamera()->getCenter();
    return Eigen::VectorXd::Zero(3);
}

QString endName(const WorkspaceControlPointPtr& point, const WorkspaceCameraPtr& camera)
{
    if (point)
        return QString::fromStdString(point->getName());
    if (camera)
        return QString::fromStdString(camera->getName());
    return QStringLiteral("N/A");
}

} // namespace

WorkspaceDistance::WorkspaceDistance() = default;
WorkspaceDistance::~WorkspaceDistance() = default;

void WorkspaceDistance::setFirstControlPoint(const WorkspaceControlPointPtr& point)
{
    mFirstPoint = point;
    mFirstCamera = nullptr;
    updateName();
}

void WorkspaceDistance::setFirstCamera(const WorkspaceCameraPtr& camera)
{
    mFirstCamera = camera;
    mFirstPoint = nullptr;
    updateName();
}

void WorkspaceDistance::clearFirstEnd()
{
    mFirstPoint = nullptr;
    mFirstCamera = nullptr;
    updateName();
}

void WorkspaceDistance::setSecondControlPoint(const WorkspaceControlPointPtr& point)
{
    mSecondPoint = point;
    mSecondCamera = nullptr;
    updateName();
}

void WorkspaceDistance::setSecondCamera(const WorkspaceCameraPtr& camera)
{
    mSecondCamera = camera;
    mSecondPoint = nullptr;
    updateName();
}

void WorkspaceDistance::clearSecondEnd()
{
    mSecondPoint = nullptr;
    mSecondCamera = nullptr;
    updateName();
}

Eigen::VectorXd WorkspaceDistance::firstPosition() const { return endPosition(mFirstPoint, mFirstCamera); }
Eigen::VectorXd WorkspaceDistance::secondPosition() const { return endPosition(mSecondPoint, mSecondCamera); }
QString WorkspaceDistance::firstName() const { return endName(mFirstPoint, mFirstCamera); }
QString WorkspaceDistance::secondName() const { return endName(mSecondPoint, mSecondCamera); }

double WorkspaceDistance::length() const
{
    // An empty end would otherwise count as the origin: a point at (3, 4, 0) with no partner would
    // measure 5.
    if (!hasFirstEnd() || !hasSecondEnd())
        return 0.0;
    const Eigen::VectorXd a = firstPosition(), b = secondPosition();
    // Eigen can subtract only vectors of equal size, and a control point may hold an empty
    // position.
    if (a.size() != b.size() || b.size() == 0)
        return 0.0;
    return (a - b).norm();
}

bool WorkspaceDistance::usesControlPoint(const WorkspaceControlPointPtr& point) const
{
    // Without the null test, a null argument would match any distance that has an empty control
    // point slot.
    return point && (mFirstPoint.get() == point.get() || mSecondPoint.get() == point.get());
}

bool WorkspaceDistance::usesCamera(const WorkspaceCameraPtr& camera) const
{
    return camera && (mFirstCamera.get() == camera.get() || mSecondCamera.get() == camera.get());
}

void WorkspaceDistance::updateName()
{
    // Passing both names to one arg() call fills the places in a single pass. With chained calls,
    // a first end named "P%2" would have its own "%2" replaced by the second name.
    setName(QStringLiteral("%1 <-> %2").arg(firstName(), secondName()).toStdString());
}

std::int64_t WorkspaceDistance::getStreamingSize(const std::string& version) const
{
    // Four links of 4 bytes each; empty ones are written too, so the size does not depend on which
    // ends are set.
    return Object::getStreamingSize(version) + 16;
}

void WorkspaceDistance::save(VeskCore::OutStream& stream)
{
    const std::uint64_t start = stream.getBytesWritten();
    Object::save(stream);
    // Both control points come before both cameras, and load() must read them in this order.
    stream.writeLink(mFirstPoint);
    stream.writeLink(mSecondPoint);
    stream.writeLink(mFirstCamera);
    stream.writeLink(mSecondCamera);
    stream.checkSavedSize(start, WorkspaceDistance::getStreamingSize(stream.getVersion()));
}

void WorkspaceDistance::load(VeskCore::InStream& stream)
{
    const std::uint64_t start = stream.getBytesRead();
    Object::load(stream);
    if (!stream.readLink(mFirstPoint) || !stream.readLink(mSecondPoint) || !stream.readLink(mFirstCamera) ||
        !stream.readLink(mSecondCamera))
        return;
    stream.checkLoadedSize(start, getClassId(), WorkspaceDistance::getStreamingSize(stream.getVersion()));
}

void WorkspaceDistance::link(VeskCore::InStream& stream)
{
    Object::link(stream);
    // The references have to be resolved before the tests below, which let the control point win,
    // as endPosition() and endName() do.
    stream.resolveLink(mFirstPoint);
    stream.resolveLink(mSecondPoint);
    stream.resolveLink(mFirstCamera);
    stream.resolveLink(mSecondCamera);
    // One end holds one reference at most.
    if (mFirstPoint)
        mFirstCamera = nullptr;
    if (mSecondPoint)
        mSecondCamera = nullptr;
}

void WorkspaceDistance::postLink()
{
    Object::postLink();
    // Has to wait until the ends are resolved; the name built here replaces the one read from the
    // stream.
    updateName();
}

bool WorkspaceDistance::registerObjects(VeskCore::OutStream& stream)
{
    if (!Object::registerObjects(stream))
        return false;
    // Registers the ends themselves, so that the links written by save() have objects to refer to;
    // a control point passes this on to its cameras.
    for (VeskCore::Object* o : {static_cast<VeskCore::Object*>(mFirstPoint.get()),
                                static_cast<VeskCore::Object*>(mSecondPoint.get()),
                                static_cast<VeskCore::Object*>(mFirstCamera.get()),
                                static_cast<VeskCore::Object*>(mSecondCamera.get())})
        if (o)
            o->registerObjects(stream);
    return true;
}
