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
    // refused with a check). Each emits changed(true) unless blocked, the
    // generic signal (elementAdded, elementAboutToBeRemoved, elementRenamed,
    // elementChanged, whose handle carries the element and its kind) and,
    // from the same place, the kind's own signals, in the kind's order:
    // - add: the name made unique (distances take no part in naming), the
    //   engine object named alike, the name recorded, the dense engines given
    //   the context's settings, the element appended; changed and the signals
    //   (sparse clouds: the signals first; control points: changed,
    //   controlPointsChanged, controlPointAdded, then the name recorded);
    // - remove: the about-to-be-removed signals, the element taken out (by
    //   identity), its names released, changed (control points: changed,
    //   controlPointRemoved, controlPointsChanged, then the name released;
    //   distances: changed, controlDistancesChanged);
    // - rename: the old name released, the new one made unique and recorded
    //   (so renaming to its own name keeps it), changed, the renamed signals
    //   with the previous name (control points: controlPointRenamed and
    //   controlPointsChanged);
    // - change: changed, elementChanged (control points also
    //   controlPointsChanged, distances controlDistancesChanged).
    void addElement(const WorkspaceObject& element);
    void removeElement(const WorkspaceObject& element);
    void renameElement(const WorkspaceObject& element, const QString& name);
    void changeElement(const WorkspaceObject& element, ElementChange what = ElementChange::Data);

    // The per-kind names of these operations are free functions
    // (WorkspaceDocumentKinds.h).

    // Turns the camera's photograph by delta radians: changed,
    // elementChanged (Rotated), cameraRotated.
    void rotateCamera(const WorkspaceCameraPtr& camera, float delta);

    bool isChanged() const { return mModified; }
    void setChanged(bool value);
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
    // No oriented camera and no sparse cloud.
    bool isEmpty() const;

    std::string makeUniqueName(const std::string& name) const;
    bool isNameUsed(const std::string& name) const { return mUsedNames.count(name) != 0; }
    // Null handle without a match.
    WorkspaceObject findObjectByName(const QString& name) const;

    QVector<WorkspaceCameraPtr> getCameras(bool all) const override;
    QVector<WorkspacePointCloudPtr> pointClouds() const override { return mPointClouds; }
    QVector<WorkspaceControlPointPtr> controlPoints() const override { return mControlPoints; }
    QVector<WorkspaceDistancePtr> distances() const override { return mDistances; }
    QVector<WorkspaceDrawingElementPtr> drawingElements() const override { return mDrawingElements; }
    // All, or only those whose engine cloud has visibility.
    QVector<WorkspaceStereoPointCloudPtr> getStereoPointClouds(bool all) const;
    QVector<WorkspaceStereoPointCloudPtr> stereoPointClouds() const override { return mStereoPointClouds; }
    // All, or only those whose engine mesh has visibility.
    QVector<WorkspaceStereoMeshPtr> getStereoMeshes(bool all) const;
    QVector<WorkspaceStereoMeshPtr> stereoMeshes() const override { return mStereoMeshes; }
    QVector<WorkspaceStereoTexturedMeshPtr> stereoTexturedMeshes() const override { return mStereoTexturedMeshes; }
    QVector<WorkspaceObject> getAllWorkspaceObjects() const override;
    // Dense clouds (and meshes) without visibility.
    QVector<WorkspaceObject> getUnstructuredWorkspaceObjects() const;
    // The trimmed box of the first sparse cloud, else the box of all dense
    // clouds, else of all meshes, else of all textured meshes; an empty box
    // without any.
    VeskCore::AABB boundingBox() const;

    void resetRenderingReferenceSystem();
    // Copies both vectors as given; leaves the modified flag alone.
    void setRenderingReferenceSystem(const std::vector<double>& translation, double scale,
                                     const std::vector<double>& rotation);
    Eigen::Vector3d renderingReferenceTranslation() const override;
    // x, y, z, w.
    Eigen::Vector4d renderingReferenceRotation() const override;
    double renderingReferenceScale() const override { return mReferenceScale; }
    const std::vector<double>& renderingReferenceTranslationVector() const { return mReferenceTranslation; }
    const std::vector<double>& renderingReferenceRotationVector() const { return mReferenceRotation; }

    // p -> R (s p) + t, R = Rx Ry Rz of the angles in degrees, on every
    // element; control points only when their related object is valid;
    // with withVisibilityOnly dense clouds without visibility stay.
    void transformWorld(const std::vector<double>& translation, const std::vector<double>& rotation, double scale,
                        bool withVisibilityOnly);
    // Given the arguments of an earlier transformWorld, moves the same
    // elements back.
    void inverseTransformWorld(const std::vector<double>& translation, const std::vector<double>& rotation,
                               double scale, bool withVisibilityOnly);

    // Turns targetUp onto -upVector (upVector onto targetUp when they are
    // perpendicular), fits the grid and centres on the ground: as the
    // reference system, or applied through transformWorld.
    void alignToUpVector(const Eigen::Vector3d& upVector, const Eigen::Vector3d& targetUp, bool renderingOnly);

    // The workspace box and the camera animation's key points, saved with
    // the project; the 3-D view draws them from the signals. An equal value
    // emits nothing, and neither setter marks the project modified (the
    // edit that sets them does). The first sparse cloud added fits the box
    // (before the cloud's signals), the last one removed and cleanup give
    // the unit box back; cleanup drops the key points.
    WorkspaceBox workspaceBox() const override { return mBox; }
    void setWorkspaceBox(const WorkspaceBox& box);
    // The cloud's robust box (5 % margin) in the frame the view draws the
    // workspace in (WorkspaceBoxFit), so that it is axis-aligned there; no
    // undo step. False, the box kept, for a cloud without points or a finite
    // box.
    bool fitWorkspaceBox(const WorkspacePointCloudPtr& cloud,
                         const Eigen::Quaterniond& frame = Eigen::Quaterniond::Identity());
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
    SaveResult save(QString filePath, bool userRequested, bool onASeparateThread);
    SaveResult save(QString filePath, bool userRequested) { return save(filePath, userRequested, true); }

    // Opens an orientation run's result folder as a new project (cameras
    // and its sparse cloud), shown levelled; not marked modified.
    void importFromMiravel(QString dirPath);
    // A result file whose first object is a result container, and a core
    // object file ("mqvk") whose first object is an orientation container;
    // "Import failed" when either cannot be imported.
    void importFromQVK(QString dirPath);
    void importFromMirvoQVK(QString dirPath);
    // A PSZ project archive, unpacked into the temporary folder; "Import
    // failed" when it holds no cameras or sparse cloud.
    void importFromPSZ(QString dirPath);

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
    // The generic signals of every element kind (the handle's type is the
    // kind); the kinds' own signals follow them from the same place.
    void elementAdded(const WorkspaceObject& element);
    void elementAboutToBeRemoved(const WorkspaceObject& element);
    void elementRenamed(const WorkspaceObject& element, const QString& previousName);
    void elementChanged(const WorkspaceObject& element, WorkspaceDocument::ElementChange what);
    void cameraAdded(WorkspaceCamera* camera);
    void cameraAboutToBeRemoved(WorkspaceCamera* camera);
    void cameraRenamed(WorkspaceCamera* camera, QString previousName);
    void cameraRotated(WorkspaceCamera* camera, float deltaOrientation);
    void pointCloudAdded(WorkspacePointCloud* cloud);
    void pointCloudAboutToBeRemoved(WorkspacePointCloud* cloud);
    void stereoPointCloudAdded(WorkspaceStereoPointCloud* cloud);
    void stereoPointCloudAboutToBeRemoved(WorkspaceStereoPointCloud* cloud);
    void stereoPointCloudRenamed(WorkspaceStereoPointCloud* cloud, QString previousName);
    void stereoMeshAdded(WorkspaceStereoMesh* mesh);
    void stereoMeshAboutToBeRemoved(WorkspaceStereoMesh* mesh);
    void stereoMeshRenamed(WorkspaceStereoMesh* mesh, QString previousName);
    void stereoTexturedMeshAdded(WorkspaceStereoTexturedMesh* mesh);
    void stereoTexturedMeshAboutToBeRemoved(WorkspaceStereoTexturedMesh* mesh);
    void drawingElementAdded(WorkspaceDrawingElement* drawing);
    void drawingElementAboutToBeRemoved(WorkspaceDrawingElement* drawing);
    void drawingElementRenamed(WorkspaceDrawingElement* drawing, QString previousName);
    void controlPointAdded(WorkspaceControlPoint* point);
    void controlPointRenamed(std::string newName, std::string oldName);
    void controlPointRemoved(std::string name);
    void controlPointsChanged();
    void controlDistancesChanged();
    void objectsTransformed();
    void renderingReferenceSystemChanged();
    void workspaceBoxChanged();
    void cameraKeyPointsChanged();
    void unitOfMeasurementChanged(QString value);
    void projectionMethodChanged(QString value);

private slots:
    // The progress dialog's abort during a container import: stops it
    // between cameras.
    void abortImport();

private:
    // The loader and the saver record the project's file.
    void _setFilePath(const QString& path) override;

    struct PhotoCheck {
        bool photosByPath = false;
        bool located = false;
        bool allFound = true;
        bool pathChanged = false;
    };
    PhotoCheck checkPhotos(const QVector<WorkspaceCameraPtr>& cameras, const QString& projectPath);

    void markModified();
    // The container imports: read runs on the pool and fills the importer
    // (its container), then the photographs are checked and the elements
    // added. quiet: no message when the elements cannot be imported.
    void importContainer(const std::function<bool(WorkspaceImporter&)>& read, bool quiet);
    WorkspaceImporter* mImporter = nullptr; // the running import's, GUI thread only
    // The typed steps of the generic operations (WorkspaceDocument.cpp).
    template <class F>
    void withList(const WorkspaceObject& element, F&& f);
    template <class T>
    void addTyped(QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                  const WorkspaceObject& handle);
    template <class T>
    void removeTyped(QVector<VeskCore::Pointer0<T>>& list, const VeskCore::Pointer0<T>& element,
                     const WorkspaceObject& handle);
    template <class T>
    void renameTyped(const VeskCore::Pointer0<T>& element, const WorkspaceObject& handle, const QString& name);
    // Every element in the order of the lookups (cameras oriented only),
    // only those named name when it is given; the dense clouds and meshes
    // all, or only those with visibility.
    QVector<WorkspaceObject> objectsInOrder(const QString* name, bool allDense) const;
    void applyWorld(const std::vector<double>& translation, const std::vector<double>& rotation, double scale,
                    bool inverse, bool withVisibilityOnly);
    static void processEvents();

    UndoStack* mUndoStack;
    bool mModified = false;
    bool mChangedSignalBlocked = false;
    bool mClosing = false; // set by the destructor
    bool mPhotosAvailable = true;
    QString mFilePath;
    QVector<WorkspaceCameraPtr> mCameras;
    QVector<WorkspacePointCloudPtr> mPointClouds;
    QVector<WorkspaceStereoPointCloudPtr> mStereoPointClouds;
    QVector<WorkspaceStereoMeshPtr> mStereoMeshes;
    QVector<WorkspaceStereoTexturedMeshPtr> mStereoTexturedMeshes;
    QVector<WorkspaceDistancePtr> mDistances;
    QVector<WorkspaceControlPointPtr> mControlPoints;
    QVector<WorkspaceDrawingElementPtr> mDrawingElements;
    std::set<std::string> mUsedNames;
    std::unique_ptr<std::ifstream> mProjectStream;
    std::vector<double> mReferenceTranslation;
    std::vector<double> mReferenceRotation;
    double mReferenceScale = 1.0;
    WorkspaceBox mBox;
    QVector<CameraKeyPoint> mKeyPoints;
    QString mUnit;
    QString mProjection;
    std::unique_ptr<ApplicationContext> mOwnContext; // only without a given context
    ApplicationContext* mContext;
};
