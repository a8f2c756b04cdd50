#pragma once
// The open project: the element lists under unique names, the undo stack,
// the rendering reference system, the world transformation, the workspace
// box and the camera animation's key points. Every change
// of the lists and of an element's data goes through the one generic
// element interface (add, remove, rename, change), which emits a fixed
// sequence of signals; the view and the panels follow them. What the
// document asks of the rest of the application (settings, progress, the
// user, the 3-D view) goes through its ApplicationContext. Used on the GUI
// thread; no lock.
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>

#include "VeskCore/Math/AABB.h"
#include "Workspace/SaveResult.h"
#include "Workspace/WorkspaceDocumentInterface.h"

class ApplicationContext;
class UndoCommand;
class UndoStack;
class WorkspaceImporter;

class WorkspaceDocument : public QObject, public WorkspaceDocumentInterface {
    Q_OBJECT
public:
    // Reads Application/UpAxis from the context's settings store. The
    // context (not owned) outlives the document; without one the document
    // has its own with nothing installed.
    explicit WorkspaceDocument(ApplicationContext& context);
    WorkspaceDocument();
    // Runs cleanup first.
    ~WorkspaceDocument() override;

    // The application's services, for the document's operations and for the
    // commands pushed on it.
    ApplicationContext& context() const override { return *mContext; }

    // What changed in an element whose data changed in place.
    enum class ElementChange {
        Data,     // its data (points, vertices, polylines, colour, volume): redraw it
        Replaced, // its engine object was exchanged: rebuild its render object
        Rotated   // a camera's photograph turned (rotateCamera)
    };
    Q_ENUM(ElementChange)

    // One implementation for every element kind (a Null or Meta handle, and
    // removing or renaming an element the project does not hold, are
    // refused with a check). Each emits changed(true) unless blocked and one
    // generic signal, whose handle carries the element and its kind (the
    // per-kind names, of the operations and of the signals, are free
    // functions in WorkspaceDocumentKinds.h):
    // - add: the name made unique (distances take no part in naming), the
    //   engine object named alike, the name recorded, the dense engines given
    //   the context's settings, the element appended; changed, elementAdded
    //   (sparse clouds: elementAdded first; control points: changed,
    //   elementAdded, then the name recorded);
    // - remove: elementAboutToBeRemoved, the element taken out (by
    //   identity), its names released, changed, elementRemoved (control
    //   points and distances: changed and elementRemoved before the name is
    //   released);
    // - rename: the old name released, the new one made unique and recorded
    //   (so renaming to its own name keeps it), changed, elementRenamed with
    //   the previous name;
    // - change: changed, elementChanged.
    void addElement(const WorkspaceObject& element);
    // add at that index of its kind's list (appended when out of range), as
    // undoing a removal needs.
    void insertElement(const WorkspaceObject& element, int index);
    void removeElement(const WorkspaceObject& element);
    void renameElement(const WorkspaceObject& element, const QString& name);
    void changeElement(const WorkspaceObject& element, ElementChange what = ElementChange::Data);

    // Changed follows the undo stack's clean state (set where the project
    // was saved or opened) unless something changed outside the history.
    bool isChanged() const { return mModified; }
    void setChanged(bool value);
    // A restored session: named after the file it was saved to, and
    // changed until it is saved again.
    void nameRestoredProject(const QString& filePath);
    void setChangedSignalBlocked(bool blocked) { mChangedSignalBlocked = blocked; }
    bool isChangedSignalBlocked() const { return mChangedSignalBlocked; }

    void setUnitOfMeasurement(const QString& text);
    void setProjectionMethod(const QString& text);
    QString unitOfMeasurement() const override { return mUnit; }
    QString projectionMethod() const override { return mProjection; }

    QString filePath() const { return mFilePath; }
    std::ifstream* projectFileStream() const { return mProjectStream.get(); }
    UndoStack* undoStack() const { return mUndoStack; }
    // Pushes the command on the undo stack, which runs its first redo; a
    // DocumentCommand is handed the document first.
    void pushCommand(UndoCommand* command);
    // Pushes the command from the event loop, once the current push, undo or
    // redo has returned (a follow-up command decided inside a redo); deleted
    // unpushed when the document is closing or gone by then.
    void pushCommandLater(UndoCommand* command);

    bool arePhotosAvailable() const;
    void setPhotosAvailable(bool available) { mPhotosAvailable = available; }

    std::string makeUniqueName(const std::string& name) const;
    bool isNameUsed(const std::string& name) const { return mUsedNames.count(name) != 0; }

    QVector<WorkspaceCameraPtr> getCameras(bool all) const override;
    QVector<WorkspacePointCloudPtr> pointClouds() const override { return mElements.pointClouds; }
    QVector<WorkspaceControlPointPtr> controlPoints() const override { return mElements.controlPoints; }
    QVector<WorkspaceDistancePtr> distances() const override { return mElements.distances; }
    QVector<WorkspaceDrawingElementPtr> drawingElements() const override { return mElements.drawingElements; }
    QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const override { return mElements.stereoPointClouds; }
    QVector<WorkspaceStereoMeshPtr> stereoMeshes() const override { return mElements.stereoMeshes; }
    QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes() const override
    {
        return mElements.stereoTexturedMeshes;
    }
    QVector<WorkspaceObject> getAllWorkspaceObjects() const override;

    // Copies both vectors as given; leaves the modified flag alone
    // (resetRenderingReferenceSystem gives the up axis's).
    void setRenderingReferenceSystem(const std::vector<double>& translation, double scale,
                                     const std::vector<double>& rotation);
    Eigen::Vector3d renderingReferenceTranslation() const override;
    // x, y, z, w.
    Eigen::Vector4d renderingReferenceRotation() const override;
    double renderingReferenceScale() const override { return mReference.scale; }

    // p -> R (s p) + t, R = Rx Ry Rz of the angles in degrees, on every
    // element; control points only when their related object is valid;
    // with withVisibilityOnly dense clouds without visibility stay. inverse:
    // given the arguments of an earlier transformWorld, moves the same
    // elements back.
    void transformWorld(const std::vector<double>& translation, const std::vector<double>& rotation, double scale,
                        bool withVisibilityOnly, bool inverse = false);

    // The workspace box and the camera animation's key points, saved with
    // the project; the 3-D view draws them from the signals. An equal value
    // emits nothing, and neither setter marks the project modified (the
    // edit that sets them does). The first sparse cloud added fits the box
    // (before the cloud's signals, fitWorkspaceBox), the last one removed
    // and cleanup give the unit box back; cleanup drops the key points.
    WorkspaceBox workspaceBox() const override { return mBox; }
    void setWorkspaceBox(const WorkspaceBox& box);
    QVector<CameraKeyPoint> cameraKeyPoints() const override { return mKeyPoints; }
    void setCameraKeyPoints(const QVector<CameraKeyPoint>& points);

public slots:
    // Replaces the open project by the file's (WorkspaceDocumentFile.cpp).
    // The file is read first: one that does not read leaves the open project
    // as it was (modified flag included), says why in an error box naming
    // it, and gives false. Photographs that moved are looked for in the
    // project's folder, then through the environment's file dialog.
    bool load(QString filePath, bool userRequested);
    // Writes the open project: what it holds is read on the calling thread,
    // the file is written on a worker thread with the caller waiting, or
    // directly on the calling thread. ok when written; else the reason,
    // also shown in an error box.
    SaveResult save(QString filePath, bool userRequested, bool onASeparateThread = true);

    // Empties the project (every element through its remove operation).
    void cleanup();
    // Only closes the kept project-file stream.
    void cleanupFast();

signals:
    void changed(bool value);
    void loaded(QString filepath);
    void saved(QString filepath);
    void aboutToBeCleaned();
    void cleaned();
    // The signals of every element kind (the handle's type is the kind):
    // elementRemoved comes once the element has left the lists.
    void elementAdded(const WorkspaceObject& element);
    void elementAboutToBeRemoved(const WorkspaceObject& element);
    void elementRemoved(const WorkspaceObject& element);
    void elementRenamed(const WorkspaceObject& element, const QString& previousName);
    void elementChanged(const WorkspaceObject& element, WorkspaceDocument::ElementChange what);
    void objectsTransformed();
    void renderingReferenceSystemChanged();
    void workspaceBoxChanged();
    void cameraKeyPointsChanged();
    void unitOfMeasurementChanged(QString value);
    void projectionMethodChanged(QString value);

private:
    void watchHistory();
    // The loader and the saver record the project's file.
    void _setFilePath(const QString& path) override;
    // The typed steps of the generic operations (WorkspaceDocument.cpp).
    friend struct WorkspaceDocumentSteps;

    // The element lists, each in the order its elements were added.
    struct Elements {
        QVector<WorkspaceCameraPtr> cameras;
        QVector<WorkspacePointCloudPtr> pointClouds;
        QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds;
        QVector<WorkspaceStereoMeshPtr> stereoMeshes;
        QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes;
        QVector<WorkspaceDistancePtr> distances;
        QVector<WorkspaceControlPointPtr> controlPoints;
        QVector<WorkspaceDrawingElementPtr> drawingElements;
    };
    // The rendering reference system: translation (x, y, z), rotation
    // (x, y, z, w), scale.
    struct Reference {
        std::vector<double> translation;
        std::vector<double> rotation;
        double scale = 1.0;
    };

    UndoStack* mUndoStack;
    bool mModified = false;
    // Changed by something other than the undo stack's commands since the
    // stack's clean state.
    bool mChangedOutsideHistory = false;
    bool mChangedSignalBlocked = false;
    bool mClosing = false; // set by the destructor
    bool mPhotosAvailable = true;
    QString mFilePath;
    Elements mElements;
    std::set<std::string> mUsedNames;
    std::unique_ptr<std::ifstream> mProjectStream;
    Reference mReference;
    WorkspaceBox mBox;
    QVector<CameraKeyPoint> mKeyPoints;
    QString mUnit;
    QString mProjection;
    std::unique_ptr<ApplicationContext> mOwnContext; // only without a given context
    ApplicationContext* mContext;
};
