#pragma once
// Loads the scans of model files into the project, one element each (dense
// cloud, mesh or textured mesh), reading and converting on the thread pool
// while the GUI thread keeps its events. Made for one user action: the
// answer to the very-big-coordinates question and the offset of the
// shifted scans hold for every file the same loader handles.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/ModelLoading.h"
#include "InterfaceCore/ModelLoading/CoordinateShift.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceObject.h"

class WorkspaceStereoMesh;
class ImportModelsCommand;
class WorkspaceStereoPointCloud;
class WorkspaceStereoTexturedMesh;
namespace VeskCore {
class AABB;
}

class ModelLoader : public QObject, public ModelLoading {
    Q_OBJECT
public:
    // What the 3-D view shows after a load, installed by the shell: the
    // workspace box, and the Scene menu's colouring and light.
    struct ViewHooks {
        std::function<void(const VeskCore::AABB& box)> setBoundingBox;
        std::function<void(bool coloured, bool normals)> setColouringAndLight;
    };

    explicit ModelLoader(const InterfaceServices& services, QObject* parent = nullptr);
    ~ModelLoader() override;

    void setViewHooks(ViewHooks hooks) { mHooks = std::move(hooks); }

    // Asks to save, empties the project, loads the file and fits the view.
    bool openModel(const QString& path) override;
    bool loadFile(const QString& path) override { return loadFile(path, false); }
    bool loadFileInProgress(const QString& path) override { return loadFile(path, true); }
    QString failure() const override { return mFailure; }
    // Adds every scan of the file; false at the first that cannot be read
    // (the earlier ones stay). quiet leaves progress and the unreadable
    // file's report to the caller; otherwise the progress ends before the
    // report opens.
    bool loadFile(const QString& path, bool quiet);
    // Shows only the last loaded element, colouring on when its colours
    // vary, else the light on when its normals do; resets the view onto
    // the project's first clouds or meshes (openModel fits it instead).
    void updateRenderOptions() override;
    // An unreadable file was reported in a box (once per loader; later
    // ones go to the log only).
    bool failureReported() const override { return mReported; }
    void beginOneStep(const QString& text) override;
    void endOneStep() override;

    // The file dialog's filter; selectedFilter receives the all-formats entry.
    static QString fileFilter(bool detailed, QString* selectedFilter = nullptr);
    static bool isPluginFormat(const QString& path);

    // Elements added by the last loadFile; null when none.
    VeskCore::Pointer0<WorkspaceStereoPointCloud> lastPointCloud() const;
    VeskCore::Pointer0<WorkspaceStereoMesh> lastMesh() const;
    VeskCore::Pointer0<WorkspaceStereoTexturedMesh> lastTexturedMesh() const;

private:
    bool shouldShift(bool big);
    // Logs the failure and keeps it for failure(); shown in a box unless
    // quiet.
    void unreadable(const QString& path, const std::string& problem, bool quiet);
    void reportUnreadable(const QString& path);

    InterfaceServices mServices;
    ViewHooks mHooks;
    int mAnswer = -1;
    bool mReported = false;
    QString mFailure;
    CoordinateShift mShift;
    VeskCore::Pointer0<WorkspaceStereoPointCloud> mLastCloud;
    VeskCore::Pointer0<WorkspaceStereoMesh> mLastMesh;
    VeskCore::Pointer0<WorkspaceStereoTexturedMesh> mLastTexturedMesh;
    // Every element this loader added, in order.
    std::vector<WorkspaceObject> mLoaded;
    // Whether the project held no cloud or mesh when this loader first
    // loaded into it; unknown before.
    std::optional<bool> mBringsFirstGeometry;
    // The additions of an import, pushed as one step at its end.
    std::unique_ptr<ImportModelsCommand> mStep;
    // The step pushed last, until the view's changes for it are noted; the
    // elements the view showed when the step began.
    ImportModelsCommand* mPushed = nullptr;
    QVector<WorkspaceObject> mShownBefore;
    QVector<WorkspaceObject> shownElements() const;
    void noteHiddenElements();
};
