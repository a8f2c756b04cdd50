#pragma once
// The base of the tools that measure against one plane: a dense cloud or
// mesh of the project, and a plane placed by its position and XYZ angles,
// shown as a square ghost with a gizmo on its centre, whose side starts at
// the project's largest extent and follows the gizmo's scale.
#include <QDialog>

#include <Eigen/Core>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/WorkspaceObject.h"

class CoordinatesWidget;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class PlaneGhostGizmo;
class SelectionToolSnapshot;

class PlaneEditingDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlaneEditingDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~PlaneEditingDialog() override;

    WorkspaceObject currentObject() const;
    Eigen::Vector3d position() const;
    Eigen::Vector3d normal() const;
    Eigen::Vector3d uAxis() const;
    Eigen::Vector3d vAxis() const;
    // The square's side: the gizmo's extent while it exists, else the
    // project's largest side when shown (15 before).
    double planeWidth() const;
    // (n, -n . q) with q = (P - centre) / scale: the signed distance of a
    // point of that frame, positive on the normal's side.
    Eigen::Vector4d plane(const Eigen::Vector3d& centre, double scale) const;

    QComboBox* objectBox() const { return mObjects; }
    CoordinatesWidget* positionWidget() const { return mPosition; }
    CoordinatesWidget* orientationWidget() const { return mOrientation; }
    QCheckBox* showPlaneBox() const { return mShowPlane; }
    PlaneGhostGizmo* planeView() const { return mPlaneView; }

    // ---- Aliases: the square plane's height is its width ----
    double planeHeight() const { return planeWidth(); }
    // ---- end of aliases ----

public slots:
    // Gives back the visibility (and selection) the dialog found.
    void reject() override;

signals:
    void planeChanged();
    void objectChanged(WorkspaceObject object);

protected:
    QGridLayout* optionsLayout() const { return mOptions; }
    const InterfaceServices& services() const { return mServices; }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void updatePlane();
    void onObjectChanged();
    void onWorkspaceChanged(bool);
    void applyGizmoTransform(const Eigen::Vector3d& origin, const Eigen::Matrix3d& turn);

private:
    void fillObjects();
    Eigen::Matrix3d rotation() const;

    InterfaceServices mServices;
    SelectionToolSnapshot* mBefore;
    PlaneGhostGizmo* mPlaneView;
    QComboBox* mObjects;
    CoordinatesWidget* mPosition;
    CoordinatesWidget* mOrientation;
    QCheckBox* mShowPlane;
    QGridLayout* mOptions;
    QDialogButtonBox* mButtons;
    double mSide = 15;
};
