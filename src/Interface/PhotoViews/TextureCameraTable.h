#pragma once
// A one-column table of cameras by name, each with its thumbnail, for the
// cameras a texturing takes into account. Its context menu removes the
// row's camera from the table ("Remove") or shows the camera's properties
// ("Info"). Names are matched exactly against the oriented cameras of the
// project; a name without such a camera shows no icon.
#include <memory>

#include <QTableWidget>
#include <QVector>

class QMenu;
class WorkspaceDocument;

class TextureCameraTable : public QTableWidget {
    Q_OBJECT
public:
    // The document (not owned) outlives the table.
    explicit TextureCameraTable(WorkspaceDocument& document, QWidget* parent = nullptr);

    // Lists every oriented camera of the project.
    void showAllCameras();
    // Appends the name when it is not listed yet.
    void addCamera(const QString& name);
    void clearCameras();
    QVector<QString> cameraNames() const { return mCameraNames; }

    // The menu over the row at the point (viewport coordinates), its entries
    // connected; null over empty space. The caller runs it.
    std::unique_ptr<QMenu> createContextMenu(const QPoint& point);

signals:
    // After "Remove" took at least one camera out.
    void cameraRemoved();

private slots:
    void removeSelectedCamera();
    void showCameraInfo();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();

    WorkspaceDocument& mDocument;
    QVector<QString> mCameraNames;
};
