#pragma once
// A typed handle on one workspace element of any kind, or on "all
// structured objects" together (Meta). A plain value, not a QObject: a copy
// of the handle refers to the same element (the element has identity and is
// never copied through its handle), like the shared reference it holds.
// Checked accessors give the element back as its class; equality and order
// are by display name (names are unique within a project),
// isSameElement compares identity.
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <Eigen/Core>
#include <QList>
#include <QMetaType>
#include <QCoreApplication>
#include <QString>
#include <QVariant>

#include "VeskCore/ObjectSystems/Object.h"
#include "VeskCore/memory/Pointer0.h"

class AbstractRenderObject;
class WorkspaceView;
class WorkspaceCamera;
class WorkspaceDocumentInterface;
class WorkspacePointCloud;
class WorkspaceStereoPointCloud;
class WorkspaceStereoMesh;
class WorkspaceStereoTexturedMesh;
class WorkspaceControlPoint;
class WorkspaceDistance;
class WorkspaceDrawingElement;

// The bad cast of a checked accessor, with the accessor's text.
class WorkspaceObjectBadCast : public std::bad_cast {
public:
    explicit WorkspaceObjectBadCast(const char* text) : mText(text) {}
    const char* what() const noexcept override { return mText; }

private:
    const char* mText;
};

class WorkspaceObject {
    // The translation context "WorkspaceObject" (for "Empty").
    Q_DECLARE_TR_FUNCTIONS(WorkspaceObject)
public:
    enum Type {
        Null = 0,
        Camera = 1,
        PointCloud = 2,
        StereoPointCloud = 3,
        StereoMesh = 4,
        StereoTexturedMesh = 5,
        ControlPoint = 6,
        Distance = 7,
        DrawingElement = 8,
        Meta = 9
    };

    WorkspaceObject();
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceCamera>& camera);
    WorkspaceObject(const VeskCore::Pointer0<WorkspacePointCloud>& cloud);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoPointCloud>& cloud);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoMesh>& mesh);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceStereoTexturedMesh>& mesh);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceControlPoint>& point);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceDistance>& distance);
    WorkspaceObject(const VeskCore::Pointer0<WorkspaceDrawingElement>& drawing);
    // A Null handle unless the variant holds a handle.
    explicit WorkspaceObject(const QVariant& variant);
    WorkspaceObject(const WorkspaceObject& other) = default;
    WorkspaceObject& operator=(const WorkspaceObject& other) = default;
    ~WorkspaceObject();

    static WorkspaceObject meta();
    static WorkspaceObject fromVariant(const QVariant& variant) { return WorkspaceObject(variant); }

    // The caller keeps the type and the element's class in step.
    void setObject(const VeskCore::Pointer0<VeskCore::Object>& object, int type);

    int getType() const { return mType; }
    VeskCore::Pointer0<VeskCore::Object>& getObject() { return mObject; }
    const VeskCore::Pointer0<VeskCore::Object>& getObject() const { return mObject; }

    bool isNull() const { return mType == Null; }
    bool isCamera() const { return mType == Camera; }
    bool isPointCloud() const { return mType == PointCloud; }
    bool isStereoPointCloud() const { return mType == StereoPointCloud; }
    bool isStereoMesh() const { return mType == StereoMesh; }
    bool isStereoTexturedMesh() const { return mType == StereoTexturedMesh; }
    bool isControlPoint() const { return mType == ControlPoint; }
    bool isDistance() const { return mType == Distance; }
    bool isDrawingElement() const { return mType == DrawingElement; }
    bool isMeta() const { return mType == Meta; }

    // Throw WorkspaceObjectBadCast for another type.
    VeskCore::Pointer0<WorkspaceCamera> toCamera() const;
    VeskCore::Pointer0<WorkspacePointCloud> toPointCloud() const;
    VeskCore::Pointer0<WorkspaceStereoPointCloud> toStereoPointCloud() const;
    VeskCore::Pointer0<WorkspaceStereoMesh> toStereoMesh() const;
    VeskCore::Pointer0<WorkspaceStereoTexturedMesh> toStereoTexturedMesh() const;
    VeskCore::Pointer0<WorkspaceControlPoint> toControlPoint() const;
    VeskCore::Pointer0<WorkspaceDistance> toDistance() const;
    VeskCore::Pointer0<WorkspaceDrawingElement> toDrawingElement() const;

    // "Empty" for Null, "All structured objects" for Meta (translated), else
    // the element's name.
    QString displayName() const;
    // The type's text, empty outside 0 to 9.
    QString typeName() const;
    QVariant toVariant() const;

    // 3 x N points of a dense cloud or mesh, or for Meta of all the dense
    // clouds and meshes of the document (none without a document);
    // std::runtime_error("invalid object type") for other types.
    Eigen::MatrixXd getPoints(const WorkspaceDocumentInterface* document = nullptr) const;
    // Whether the element belongs to the project's structure (a dense
    // cloud: whether it has visibility).
    bool isStructured() const;
    // The viewport's render object of the element (kinds that are drawn).
    AbstractRenderObject* getRenderObject(const WorkspaceView& viewport) const;

    // The same kind and the same element, not only the same name.
    bool isSameElement(const WorkspaceObject& o) const { return mType == o.mType && mObject == o.mObject; }
    bool operator==(const WorkspaceObject& o) const;
    bool operator!=(const WorkspaceObject& o) const { return !(*this == o); }
    bool operator<(const WorkspaceObject& o) const;
    bool operator<=(const WorkspaceObject& o) const { return !(o < *this); }
    bool operator>(const WorkspaceObject& o) const { return o < *this; }
    bool operator>=(const WorkspaceObject& o) const { return !(*this < o); }
    static bool lessByName(const WorkspaceObject& a, const WorkspaceObject& b) { return a < b; }

    // ---- Aliases: other names of operations above ----
    bool isValid() const { return isStructured(); }
    AbstractRenderObject* renderObject(const WorkspaceView& viewport) const { return getRenderObject(viewport); }
    Eigen::MatrixXd getPositions(const WorkspaceDocumentInterface* document = nullptr) const
    {
        return getPoints(document);
    }
    // ---- end of aliases ----

private:
    template <class T>
    VeskCore::Pointer0<T> checked(int type, const char* text) const;

    VeskCore::Pointer0<VeskCore::Object> mObject;
    int mType = Null;
};

using WorkspaceObjectList = QList<WorkspaceObject>;

Q_DECLARE_METATYPE(WorkspaceObject)
Q_DECLARE_METATYPE(WorkspaceObjectList)

// The meta-types the application registers once at start-up so that element
// references can travel through queued signals and QVariant.
void registerWorkspaceMetaTypes();
