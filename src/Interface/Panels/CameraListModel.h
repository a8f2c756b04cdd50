#pragma once
// The cameras of the project panel: a row per camera with its name ("%1
// (N/O)" while it is not oriented), a thumbnail 60 pixels high (grey while
// not oriented when it was made) and a check box for its frustum in the
// 3-D view, which only an oriented camera can have checked. The thumbnail
// is made once, when the camera is added, and again when it is rotated.
#include <QMap>
#include <QPixmap>

#include "Interface/Panels/ElementListModel.h"

class WorkspaceCamera;

class CameraListModel : public ElementListModel {
    Q_OBJECT
public:
    CameraListModel(WorkspaceDocument* document, ElementVisibility* visibility, QObject* parent = nullptr);
    ~CameraListModel() override;

    // Null for an invalid index or row.
    WorkspaceCamera* camera(const QModelIndex& index) const;
    static bool isOriented(const WorkspaceCamera& camera);
    // The 60-pixel-high thumbnail of the camera's picture, grey when asked.
    static QPixmap thumbnailOf(const WorkspaceCamera& camera, bool grey);

protected:
    QVariant elementData(const WorkspaceObject& element, int role) const override;
    bool isCheckable(const WorkspaceObject& element) const override;
    void rowAdded(const WorkspaceObject& element) override;
    void rowRemoved(const WorkspaceObject& element) override;
    void rowChanged(const WorkspaceObject& element, int what) override;

private:
    QMap<const VeskCore::Object*, QPixmap> mThumbnails;
};
