#pragma once
// Selects, in every visible dense cloud, mesh and textured mesh, the items
// strictly on the normal's side of a plane placed by a position, three
// angles in degrees (Rx Ry Rz) and a gizmo on a translucent ghost in the
// 3-D view. The selection follows 200 ms after the last change of the
// plane and at once when an element is shown or hidden; OK keeps it, Cancel
// and Escape give back the selection and visibility the dialog found. While
// shown, the menu bar and the files and project tool bars are off.
#include <QDialog>
#include <QPointer>

#include <Eigen/Core>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/SelectionToolContext.h"

class CoordinatesWidget;
class RenderDocument;
class QTimer;
class PlaneGhostGizmo;
class SectionsRenderObject;
class SelectionToolSnapshot;

class SelectByPlaneDialog : public QDialog {
    Q_OBJECT
public:
    SelectByPlaneDialog(const SelectionToolContext& context, const InterfaceServices& services,
                        QWidget* parent = nullptr);
    ~SelectByPlaneDialog() override;

    CoordinatesWidget* positionWidget() const { return mPosition; }
    CoordinatesWidget* orientationWidget() const { return mOrientation; }
    QTimer* selectionTimer() const { return mTimer; }
    SectionsRenderObject* ghost() const;
    PlaneGhostGizmo* planeView() const { return mPlaneView; }
    // The plane's origin and unit normal.
    Eigen::Vector3d origin() const;
    Eigen::Vector3d normal() const;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onPlaneEdited();
    void applyGizmoTransform(const Eigen::Vector3d& origin, const Eigen::Matrix3d& turn);
    void updateSelection();

private:
    SelectionToolContext mContext;
    InterfaceServices mServices;
    // The view may go first at shutdown.
    QPointer<RenderDocument> mRender;
    CoordinatesWidget* mPosition;
    CoordinatesWidget* mOrientation;
    QTimer* mTimer;
    PlaneGhostGizmo* mPlaneView;
    SelectionToolSnapshot* mBefore;
    // The updates: one overtaken by a later one while it waited for its
    // job is dropped.
    int mRuns = 0;
    bool mPlaced = false;
};
