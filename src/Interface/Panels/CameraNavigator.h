#pragma once
// A horizontal strip of the thumbnails of the project's oriented cameras,
// in order of arrival: it follows the document's camera additions,
// removals and turns (a camera that is not oriented when added never gets a
// thumbnail). Hovering a thumbnail captions it with the camera's name; a
// left click frames it and asks the view to fly there
// (selectedCameraChanged); a right click offers the camera's actions, each
// an undo command or a dialog. The camera workflow drives it from outside:
// it frames the camera the view flew to (setSelectedCamera) and narrows the
// strip to the cameras that see the 3-D selection (setFilteredCameras).
// GUI thread only.
#include <functional>
#include <memory>
#include <vector>

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class CameraWorkflow;
class ElementVisibility;
class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class WorkspaceCamera;
class WorkspaceDocument;

class CameraNavigator : public QWidget {
    Q_OBJECT
public:
    // The document (not owned) outlives the navigator.
    explicit CameraNavigator(WorkspaceDocument& document, QWidget* parent = nullptr);
    ~CameraNavigator() override;

    // Where "Move Here" flies the view (not owned; null: nowhere).
    void setCameraWorkflow(CameraWorkflow* workflow);
    // The frusta's visibility in the 3-D view (not owned; null: "Visible"
    // is off).
    void setVisibility(ElementVisibility* visibility);
    // What an entry whose dialog comes later opens, by its key.
    using Target = std::function<void(WorkspaceCamera* camera)>;
    void setTarget(const QString& key, Target target);

    // Every thumbnail's height: the scroll area's less its scroll bar, at
    // least 10.
    int thumbnailHeight() const;
    // The thumbnail with the name's base (no folder, nothing from the first
    // dot) centred over it in orange on a dark box, elided at its start;
    // the font is Application/FontSize points, at most 15 % of the height
    // (rounded up).
    static QPixmap captionPixmap(const QPixmap& plain, const QString& name, int fontSize);

    // In the row's order.
    QList<QLabel*> labels() const;
    QLabel* labelOf(const WorkspaceCamera* camera) const;
    WorkspaceCamera* cameraOf(const QLabel* label) const { return mCameras.value(label, nullptr); }
    QLabel* selectedLabel() const { return mSelected; }
    QPixmap plainPixmap(const QLabel* label) const { return mPlain.value(label); }
    QPixmap captionedPixmap(const QLabel* label) const { return mCaptioned.value(label); }
    const std::vector<WorkspaceCamera*>& filteredCameras() const { return mFilter; }

    // The menu of the label's camera, its entries connected; null without
    // a camera. The caller runs it.
    std::unique_ptr<QMenu> createContextMenu(QLabel* label);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void selectedCameraChanged(WorkspaceCamera* camera);

public slots:
    // Frames the camera's thumbnail and scrolls to it; nothing for a camera
    // without one. Emits nothing.
    void setSelectedCamera(WorkspaceCamera* camera);
    // Only the listed cameras (every one for an empty list); the dock's
    // title says whether the strip is narrowed.
    void setFilteredCameras(std::vector<WorkspaceCamera*> showedCameras);

protected slots:
    void addCamera(WorkspaceCamera* camera);
    void cameraAboutToBeRemoved(WorkspaceCamera* camera);
    void rotateCamera(WorkspaceCamera* camera, float newOrientation);
    void cameraContextMenuRequested(const QPoint& pos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int fontSize() const;
    // Both pixmaps of the label from its camera's thumbnail; the plain one
    // shown.
    void buildPixmaps(QLabel* label);
    void showPlain(QLabel* label);
    void renameCamera(WorkspaceCamera* camera);
    void viewCamera(WorkspaceCamera* camera);
    void showProperties(WorkspaceCamera* camera);

    WorkspaceDocument& mDocument;
    QPointer<CameraWorkflow> mWorkflow;
    QPointer<ElementVisibility> mVisibility;
    QHBoxLayout* mRow = nullptr;
    QScrollArea* mScrollArea = nullptr;
    QWidget* mContent = nullptr;
    QMap<const QLabel*, WorkspaceCamera*> mCameras;
    QLabel* mSelected = nullptr;
    QMap<const QLabel*, QPixmap> mPlain;
    QMap<const QLabel*, QPixmap> mCaptioned;
    std::vector<WorkspaceCamera*> mFilter;
    QMap<QString, Target> mTargets;
};
