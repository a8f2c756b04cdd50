#pragma once
// A thumbnail list of workspace cameras for dialogs to embed: one icon-mode
// item per camera, its picture the camera's stored thumbnail scaled into the
// thumbnail box with the name captioned along its bottom edge (elided at the
// start), its tool tip the photo's path. Item signals come back carrying the
// camera; queries and bulk operations (show, hide, enable, disable, select,
// highlight) work by camera. The grid is the largest thumbnail; the size
// hint asks room for the preferred thumbnails per row and column. Image
// files are never read. GUI thread only.
#include <QColor>
#include <QItemSelectionModel>
#include <QList>
#include <QListWidget>
#include <QPixmap>
#include <QSize>
#include <QVector>

#include "Workspace/WorkspaceCamera.h"

class CamerasListWidget : public QListWidget {
    Q_OBJECT
public:
    // The item role that holds the camera's WorkspaceObject handle.
    static constexpr int WorkspaceObjectRole = Qt::UserRole + 33;
    enum HighlightFlag { HighlightFrame = 1, HighlightFill = 2 };
    using HighlightFlags = int;

    explicit CamerasListWidget(QWidget* parent = nullptr);

    double highlightWidth() const { return mHighlightWidth; }
    QSize thumbnailSize() const { return mThumbnailSize; }
    int thumbnailWidth() const { return mThumbnailSize.width(); }
    int thumbnailHeight() const { return mThumbnailSize.height(); }
    // Ignored when invalid or unchanged; otherwise every thumbnail is
    // rebuilt (highlights are lost).
    void setThumbnailSize(const QSize& size);
    void setThumbnailSize(int width, int height) { setThumbnailSize(QSize(width, height)); }
    int preferredThumbnailsPerRow() const { return mPreferredPerRow; }
    int preferredThumbnailsPerColumn() const { return mPreferredPerColumn; }
    // Values below 1 become 1.
    void setPreferredThumbnailsPerRow(int count);
    void setPreferredThumbnailsPerColumn(int count);
    // The smallest size holding every thumbnail now listed; the grid size.
    QSize thumbnailBoundingBox() const { return mBoundingBox; }

    // Null cameras are skipped; duplicates are listed again.
    void addCamera(const WorkspaceCameraPtr& camera);
    void addCameras(const QList<WorkspaceCameraPtr>& cameras);
    void addCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void insertCamera(int row, const WorkspaceCameraPtr& camera);
    // The cameras stand at the row onwards in their order.
    void insertCameras(int row, const QList<WorkspaceCameraPtr>& cameras);
    void insertCameras(int row, const QVector<WorkspaceCameraPtr>& cameras);
    void setCameras(const QList<WorkspaceCameraPtr>& cameras);
    void setCameras(const QVector<WorkspaceCameraPtr>& cameras);

    // Null outside the rows, for a null item or over empty space.
    WorkspaceCameraPtr camera(int row) const;
    static WorkspaceCameraPtr camera(const QListWidgetItem* item);
    WorkspaceCameraPtr cameraAt(const QPoint& point) const;
    WorkspaceCameraPtr cameraAt(int x, int y) const { return cameraAt(QPoint(x, y)); }
    WorkspaceCameraPtr currentCamera() const;
    WorkspaceCameraPtr firstCamera() const;
    WorkspaceCameraPtr lastCamera() const;
    int indexOfCamera(const WorkspaceCameraPtr& camera) const;
    // Every row of the camera becomes current in turn (the last stays).
    void setCurrentCamera(const WorkspaceCameraPtr& camera);
    void setCurrentCamera(const WorkspaceCameraPtr& camera, QItemSelectionModel::SelectionFlags command);

    // The rows that pass, in row order, as QList or QVector of cameras or as
    // QList<QListWidgetItem*> (selected and unselected: cameras only).
    template <class Container = QList<WorkspaceCameraPtr>>
    Container allCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container enabledCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container disabledCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container visibleCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container hiddenCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container selectedCameras() const;
    template <class Container = QList<WorkspaceCameraPtr>>
    Container unselectedCameras() const;

    // The listed rows one way, every other row the other way.
    void showOnlyCameras(const QList<WorkspaceCameraPtr>& cameras);
    void showOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void showOnlyCameras(const QList<QListWidgetItem*>& items);
    void hideOnlyCameras(const QList<WorkspaceCameraPtr>& cameras);
    void hideOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void hideOnlyCameras(const QList<QListWidgetItem*>& items);
    void enableOnlyCameras(const QList<WorkspaceCameraPtr>& cameras);
    void enableOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void enableOnlyCameras(const QList<QListWidgetItem*>& items);
    void disableOnlyCameras(const QList<WorkspaceCameraPtr>& cameras);
    void disableOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras);
    void disableOnlyCameras(const QList<QListWidgetItem*>& items);
    void selectOnlyCameras(const QList<WorkspaceCameraPtr>& cameras);
    void selectOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras);

    // A highlight starts from the plain thumbnail: the fill (overlay) first,
    // then the frame.
    void highlightCamera(const WorkspaceCameraPtr& camera, HighlightFlags flags, const QColor& frameColour,
                         const QColor& fillColour);
    void highlightCameras(const QList<WorkspaceCameraPtr>& cameras, HighlightFlags flags, const QColor& frameColour,
                          const QColor& fillColour);
    void highlightCameras(const QVector<WorkspaceCameraPtr>& cameras, HighlightFlags flags, const QColor& frameColour,
                          const QColor& fillColour);
    void highlightCameras(const QList<QListWidgetItem*>& items, HighlightFlags flags, const QColor& frameColour,
                          const QColor& fillColour);
    void highlightItem(QListWidgetItem* item, HighlightFlags flags, const QColor& frameColour,
                       const QColor& fillColour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Emits no item signal; the bounding box goes back to 0 x 0.
    void clear();
    void clearHighlights();
    void updateThumbnails();

signals:
    void thumbnailSizeChanged(QSize thumbnailSize);
    void preferredThumbnailsPerRowChanged(int preferredThumbnailsPerRow);
    void preferredThumbnailsPerColumnChanged(int preferredThumbnailsPerColumn);
    void thumbnailBoundingBoxChanged(QSize thumbnailBoundingBox);
    void currentCameraChanged(WorkspaceCameraPtr camera);
    void cameraActivated(WorkspaceCameraPtr camera);
    void cameraClicked(WorkspaceCameraPtr camera);
    void cameraDoubleClicked(WorkspaceCameraPtr camera);
    void cameraEntered(WorkspaceCameraPtr camera);
    void cameraPressed(WorkspaceCameraPtr camera);

protected:
    void setThumbnailBoundingBox(const QSize& box);

private:
    QPixmap cameraThumbnail(const WorkspaceCameraPtr& camera) const;
    // The item with its flags, handle, tool tip and picture; the box grows.
    QListWidgetItem* createCameraItem(const WorkspaceCameraPtr& camera, QListWidget* parent);
    void growBoundingBox(const QSize& size);
    template <class Container, class Test>
    Container collect(Test test) const;
    // Per row, whether its camera (or item) is listed.
    QVector<bool> listedRows(const QVector<WorkspaceCameraPtr>& cameras) const;
    QVector<bool> listedRows(const QList<QListWidgetItem*>& items) const;
    using RowChange = void (*)(QListWidgetItem* item, bool listed);
    void changeRows(const QVector<bool>& listed, RowChange change);
    void highlightRows(const QVector<bool>& listed, HighlightFlags flags, const QColor& frameColour,
                       const QColor& fillColour);

    double mHighlightWidth = 6.0;
    QSize mThumbnailSize{180, 180};
    int mPreferredPerRow = 1;
    int mPreferredPerColumn = 1;
    QSize mBoundingBox{0, 0};
};
