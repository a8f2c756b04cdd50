/*
 * Implements a handle that lets one type stand for every kind of workspace element: a shared
 * pointer to the common base plus a type number. The typed constructors set both, and the
 * conversions check the number before casting back. Names, points, visibility and render objects
 * are all chosen by that number. Handles also travel inside a QVariant, and compare by type and
 * displayed name rather than by object.
 */
#include "Workspace/WorkspaceObject.h"

#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDistance.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

#include <QCoreApplication>
#include <QVector>


WorkspaceObject::WorkspaceObject() = default;

// The type is set even for a null pointer, here and in the constructors below, so a Camera handle
// may hold no camera.
WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceCamera>& camera)
    : mObject(camera), mType(Camera)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspacePointCloud>& cloud)
    : mObject(cloud), mType(PointCloud)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoPointCloud>& cloud)
    : mObject(cloud), mType(StereoPointCloud)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoMesh>& mesh)
    : mObject(mesh), mType(StereoMesh)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoTexturedMesh>& mesh)
    : mObject(mesh), mType(StereoTexturedMesh)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceControlPoint>& point)
    : mObject(point), mType(ControlPoint)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceDistance>& distance)
    : mObject(distance), mType(Distance)
{
}

WorkspaceObject::WorkspaceObject(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing)
    : mObject(drawing), mType(DrawingElement)
{
}

WorkspaceObject::WorkspaceObject(const QVariant& variant)
{
    // A variant holding anything else leaves the handle as the default constructor would.
    if (variant.userType() == qMetaTypeId<WorkspaceObject>()) {
        const WorkspaceObject held = variant.value<WorkspaceObject>();
        mObject = held.mObject;
        mType = held.mType;
    }
}

WorkspaceObject::~WorkspaceObject() = default;

WorkspaceObject WorkspaceObject::meta()
{
    // Stands for the whole project instead of one element and holds no object. It is built once,
    // on the first call, and handed out as a copy.
    static const WorkspaceObject handle = [] {
        WorkspaceObject m;
        m.mType = Meta;
        return m;
    }();
    return handle;
}

void WorkspaceObject::setObject(const VeskCore::Pointer0<VeskCore::Object>& object, int type)
{
    // The type is taken on trust: it must match the object's real class, because the conversions
    // rely on it for an unchecked cast.
    mType = type;
    if (mObject != object)
        mObject = object;
}

template <class T>
VeskCore::Pointer0<T> WorkspaceObject::checked(int type, const char* text) const
{
    // This test is all that guards the static_cast below. A handle of the right type without an
    // object passes it and yields a null pointer, so callers still have to test the result.
    if (mType != type)
        throw WorkspaceObjectBadCast(text);
    return VeskCore::Pointer0<T>(static_cast<T*>(mObject.get()));
}

VeskCore::Pointer0<WorkspaceCamera> WorkspaceObject::toCamera() const
{
    return checked<WorkspaceCamera>(Camera, "Object is not a WorkspaceCamera");
}

VeskCore::Pointer0<WorkspacePointCloud> WorkspaceObject::toPointCloud() const
{
    return checked<WorkspacePointCloud>(PointCloud, "Object is not a WorkspacePointCloud");
}

VeskCore::Pointer0<WorkspaceStereoPointCloud> WorkspaceObject::toStereoPointCloud() const
{
    return checked<WorkspaceStereoPointCloud>(StereoPointCloud, "Object is not a WorkspaceStereoPointCloud");
}

VeskCore::Pointer0<WorkspaceStereoMesh> WorkspaceObject::toStereoMesh() const
{
    return checked<WorkspaceStereoMesh>(StereoMesh, "Object is not a WorkspaceStereoMesh");
}

VeskCore::Pointer0<WorkspaceStereoTexturedMesh> WorkspaceObject::toStereoTexturedMesh() const
{
    return checked<WorkspaceStereoTexturedMesh>(StereoTexturedMesh, "Object is not a WorkspaceStereoTexturedMesh");
}

VeskCore::Pointer0<WorkspaceControlPoint> WorkspaceObject::toControlPoint() const
{
    return checked<WorkspaceControlPoint>(ControlPoint, "Object is not a WorkspaceControlPoint");
}

VeskCore::Pointer0<WorkspaceDistance> WorkspaceObject::toDistance() const
{
    return checked<WorkspaceDistance>(Distance, "Object is not a WorkspaceDistance");
}

VeskCore::Pointer0<WorkspaceDrawingElement> WorkspaceObject::toDrawingElement() const
{
    return checked<WorkspaceDrawingElement>(DrawingElement, "Object is not a WorkspaceDrawingElement");
}

QString WorkspaceObject::displayName() const
{
    if (mType == Null)
        return tr("Empty");
    if (mType == Meta)
        return QCoreApplication::translate("QCoreApplication", "All structured objects");
    // A typed handle without an object has an empty name.
    return mObject ? QString::fromStdString(mObject->getName()) : QString();
}

QString WorkspaceObject::typeName() const
{
    // Indexed by the type number, so the order must follow the enumeration: 3 gives "Stereo Point
    // Cloud". Numbers outside 0 to 9 give an empty string. Unlike displayName, these texts are not
    // translated.
    static const char* const names[] = {"Null",    "Camera",        "Point Cloud",     "Stereo Point Cloud",
                                        "Stereo Mesh", "Stereo Textured Mesh", "Control Point", "Distance",
                                        "Drawing Element", "Meta"};
    return mType >= 0 && mType <= 9 ? QString::fromLatin1(names[mType]) : QString();
}

// The constructor from QVariant is the way back.
QVariant WorkspaceObject::toVariant() const { return QVariant::fromValue(*this); }

Eigen::MatrixXd WorkspaceObject::getPoints(const WorkspaceDocumentInterface* document) const
{
    if (mType == StereoPointCloud) {
        // Points are columns of a matrix with three rows. An element without an engine cloud gives
        // 3 by 0, so callers can still rely on the row count.
        const auto cloud = toStereoPointCloud()->getStereoPointCloud();
        return cloud ? Eigen::MatrixXd(cloud->positions()) : Eigen::MatrixXd(3, 0);
    }
    if (mType == StereoMesh) {
        const auto mesh = toStereoMesh()->getStereoMesh();
        return mesh ? Eigen::MatrixXd(mesh->vertices()) : Eigen::MatrixXd(3, 0);
    }
    // Only dense clouds, meshes and the meta handle have points to give; any other type throws.
    if (mType != Meta)
        throw std::runtime_error("invalid object type");
    // Stays 0 by 0, not 3 by 0, without a document or when the project has no dense cloud or mesh.
    Eigen::MatrixXd all(0, 0);
    if (!document)
        return all;
    for (const WorkspaceObject& o : document->getAllWorkspaceObjects()) {
        // Filters by type only, so clouds and meshes without visibility are included. It also
        // keeps the call below from meeting a meta handle, so the recursion is one level deep.
        if (!o.isStereoPointCloud() && !o.isStereoMesh())
            continue;
        const Eigen::MatrixXd points = o.getPoints();
        const Eigen::Index before = all.cols();
        // conservativeResize keeps the columns already gathered; a plain resize could lose them. A
        // cloud of 100 points followed by a mesh of 50 vertices gives 3 by 150, the mesh in
        // columns 100 to 149.
        all.conservativeResize(3, before + points.cols());
        all.rightCols(points.cols()) = points;
    }
    return all;
}

bool WorkspaceObject::isStructured() const
{
    // Dense clouds and meshes count as structured only if their engine object exists and has
    // visibility. The other element kinds and the meta handle always do, a null handle or unknown
    // number never.
    switch (mType) {
    case Camera:
    case PointCloud:
    case StereoTexturedMesh:
    case ControlPoint:
    case Distance:
    case DrawingElement:
    case Meta:
        return true;
    case StereoPointCloud: {
        const auto cloud = toStereoPointCloud()->getStereoPointCloud();
        return cloud && cloud->hasVisibility();
    }
    case StereoMesh: {
        const auto mesh = toStereoMesh()->getStereoMesh();
        return mesh && mesh->hasVisibility();
    }
    default:
        return false;
    }
}

AbstractRenderObject* WorkspaceObject::getRenderObject(const WorkspaceView& viewport) const
{
    switch (mType) {
    case Camera:
    case PointCloud:
    case StereoPointCloud:
    case StereoMesh:
    case StereoTexturedMesh:
    case DrawingElement:
        return viewport.renderObject(*this);
    // Control points, distances, the meta handle and null handles get no render object from here,
    // so callers must expect null.
    default:
        return nullptr;
    }
}

bool WorkspaceObject::operator==(const WorkspaceObject& o) const
{
    // Two different cameras with the same name compare equal, and renaming an element makes it
    // differ from a handle to another object that matched it before. Handles of different types
    // are never equal, whatever their names.
    return mType == o.mType && displayName() == o.displayName();
}

// Orders by name alone, so a camera and a mesh of the same name are unequal yet neither comes
// first; an ordered set would keep just one of them.
bool WorkspaceObject::operator<(const WorkspaceObject& o) const { return displayName() < o.displayName(); }

void registerWorkspaceMetaTypes()
{
    // The static initializer runs the registrations on the first call only. Qt needs these types
    // registered to copy them as arguments of queued signals, so the call has to come before such
    // a signal is used.
    static const bool once = [] {
        qRegisterMetaType<QVector<int>>("QVector<int>");
        qRegisterMetaType<WorkspaceCameraPtr>("WorkspaceCameraPtr");
        qRegisterMetaType<WorkspacePointCloudPtr>("WorkspacePointCloudPtr");
        qRegisterMetaType<WorkspaceStereoPointCloudPtr>("WorkspaceStereoPointCloudPtr");
        qRegisterMetaType<WorkspaceStereoMeshPtr>("WorkspaceStereoMeshPtr");
        qRegisterMetaType<WorkspaceObject>("WorkspaceObject");
        qRegisterMetaType<WorkspaceObjectList>("WorkspaceObjectList");
        return true;
    }();
    (void)once;
}
