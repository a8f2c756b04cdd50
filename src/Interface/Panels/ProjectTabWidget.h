#pragma once
// The project panel: a tool box of five list pages (cameras, sparse point
// cloud, dense point clouds, meshes, textured meshes), each a list view over
// the kind's model with the kind's delegate. The titles count the project's
// elements and a page is enabled while its kind has any. A row's check box
// shows or hides the element in the 3-D view, and the panel then applies
// its rule across kinds (applyElementVisibility): showing an element hides
// the elements of the other three kinds of results; with Shift held the
// other kinds stay and the change reaches every selected row of the page;
// with Ctrl the element is shown alone (cameras stay).
#include <functional>

#include <QToolBox>

class CameraListDelegate;
class CameraListModel;
class ElementVisibility;
class PointCloudListDelegate;
class PointCloudListModel;
class QListView;
class StereoMeshListDelegate;
class StereoMeshListModel;
class StereoPointCloudListDelegate;
class StereoPointCloudListModel;
class StereoTexturedMeshListDelegate;
class StereoTexturedMeshListModel;
class WorkspaceDocument;
class WorkspaceObject;

class ProjectTabWidget : public QToolBox {
    Q_OBJECT
public:
    enum Page { CamerasPage = 0, SparsePage = 1, DensePage = 2, MeshesPage = 3, TexturedMeshesPage = 4 };

    // Neither the document nor the visibility is owned; both outlive the
    // panel.
    ProjectTabWidget(WorkspaceDocument& document, ElementVisibility& visibility, QWidget* parent = nullptr);
    ~ProjectTabWidget() override;

    // The rule across kinds for an element shown or hidden from its row.
    static void applyElementVisibility(ElementVisibility& visibility, const WorkspaceDocument& document,
                                       const WorkspaceObject& element, bool visible, Qt::KeyboardModifiers modifiers);

    // Where the panel reads the keyboard's modifiers (the application's
    // state by default).
    void setModifierSource(std::function<Qt::KeyboardModifiers()> source) { mModifiers = std::move(source); }

    QListView* view(Page page) const;
    CameraListModel* cameraModel() const { return mCameraModel; }
    PointCloudListModel* pointCloudModel() const { return mPointCloudModel; }
    StereoPointCloudListModel* stereoPointCloudModel() const { return mStereoPointCloudModel; }
    StereoMeshListModel* stereoMeshModel() const { return mStereoMeshModel; }
    StereoTexturedMeshListModel* stereoTexturedMeshModel() const { return mStereoTexturedMeshModel; }
    CameraListDelegate* cameraDelegate() const { return mCameraDelegate; }
    PointCloudListDelegate* pointCloudDelegate() const { return mPointCloudDelegate; }
    StereoPointCloudListDelegate* stereoPointCloudDelegate() const { return mStereoPointCloudDelegate; }
    StereoMeshListDelegate* stereoMeshDelegate() const { return mStereoMeshDelegate; }
    StereoTexturedMeshListDelegate* stereoTexturedMeshDelegate() const { return mStereoTexturedMeshDelegate; }

protected slots:
    // The pages' titles and enabled states from the document.
    void workspaceDocumentChanged();
    void onCameraCheckChanged(const QModelIndex& index, Qt::CheckState state);
    void onPointCloudCheckChanged(const QModelIndex& index, Qt::CheckState state);
    void onStereoPointCloudCheckChanged(const QModelIndex& index, Qt::CheckState state);
    void onStereoMeshCheckChanged(const QModelIndex& index, Qt::CheckState state);
    void onStereoTexturedMeshCheckChanged(const QModelIndex& index, Qt::CheckState state);

private:
    // A result row's change: the rule, with Shift the selected rows too,
    // then the page's selection cleared.
    void applyCheck(Page page, const QModelIndex& index, Qt::CheckState state, bool extendToSelection);

    WorkspaceDocument& mDocument;
    ElementVisibility& mVisibility;
    std::function<Qt::KeyboardModifiers()> mModifiers;
    QListView* mViews[5] = {};
    CameraListModel* mCameraModel;
    PointCloudListModel* mPointCloudModel;
    StereoPointCloudListModel* mStereoPointCloudModel;
    StereoMeshListModel* mStereoMeshModel;
    StereoTexturedMeshListModel* mStereoTexturedMeshModel;
    CameraListDelegate* mCameraDelegate;
    PointCloudListDelegate* mPointCloudDelegate;
    StereoPointCloudListDelegate* mStereoPointCloudDelegate;
    StereoMeshListDelegate* mStereoMeshDelegate;
    StereoTexturedMeshListDelegate* mStereoTexturedMeshDelegate;
};
