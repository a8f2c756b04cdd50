#pragma once
// Places a stack of parallel, equally spaced section planes (limits,
// angles, count, depth, step; a plane through two control points or normal
// to an axis) with a translucent ghost in the 3-D view, and cuts the chosen
// target with them on OK: a dense cloud opens the drawing window, a mesh is
// cut into level curves or drawing elements. Export writes a mesh's
// sections to a file (DXF, text) and keeps the dialog open.
#include <vector>

#include <QDialog>
#include <QPointer>

#include <Eigen/Core>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/SectionsGhost.h"
#include "Interface/Common/ViewGizmo.h"
#include "InterfaceCore/Sections/SectionStack.h"
#include "Output/SectionPlane.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class RenderDocument;
class SelectionToolSnapshot;
class SectionsRenderObject;
class TransformsRenderTool;
class VectorWidget;

class SectionsDialog : public QDialog {
    Q_OBJECT
public:
    SectionsDialog(const InterfaceServices& services, QWidget* parent);
    // The Tools menu's entry: a tool window at the bottom right.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    ~SectionsDialog() override;

    SectionStack stack() const;
    // The stack's orientation and the point it turns about.
    const Eigen::Matrix3d& orientation() const { return mOrientation; }
    Eigen::Vector3d pivot() const;
    // The planes as OK hands them on.
    std::vector<SectionPlane> worldPlanes() const;
    const std::vector<SectionPlane>& previewSections() const { return mPreviewSections; }
    SectionsRenderObject* ghost() const { return mGhost.object(); }
    TransformsRenderTool* gizmo() const { return mGizmo.tool(); }

    QComboBox* targetBox() const { return mTarget; }
    QDoubleSpinBox* limitBox(int axis, bool upper) const { return upper ? mHigh[axis] : mLow[axis]; }
    QDoubleSpinBox* angleBox(int axis) const { return mAngles[axis]; }
    QSpinBox* countBox() const { return mCount; }
    QDoubleSpinBox* depthBox() const { return mDepth; }
    QDoubleSpinBox* stepBox() const { return mStep; }
    QPushButton* okButton() const { return mOk; }
    QPushButton* cancelButton() const { return mCancel; }
    // Writes a mesh target's sections to a file the user names; enabled
    // for meshes (a cloud's drawing window has its own export).
    QPushButton* exportButton() const { return mExport; }
    QPushButton* pickFirstButton() const { return mPickFirst; }
    QPushButton* pickSecondButton() const { return mPickSecond; }

public slots:
    void accept() override;
    // Gives back the visibility (and selection) the dialog found.
    void reject() override;
    void onValueChanged();
    void onTargetObjectChanged(int index);
    void onStepChanged(double value);
    void onSectionCountChanged(int value);
    void onPickFirstPointButtonClicked();
    void onPickSecondPointButtonClicked();
    void updateSectionsCount();
    void updateTrack();
    void updateGhost();
    void vectorWidgetTriggered(const Eigen::Vector3d& v);
    void onWorkspaceChanged(bool);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A control point's position chosen from the project's list; false on
    // cancel.
    bool askControlPoint(Eigen::Vector3d& position, QString& name);
    // The stack moved to position and turned to orientation, the fields
    // brought in line.
    void applyPlacement(const Eigen::Vector3d& position, const Eigen::Matrix3d& orientation);
    void writePlacement(const SectionStack& stack);
    void placeFromPoints();
    // The gizmo's pose and box carried into the fields after a drag.
    void applyGizmoChange();
    // The gizmo follows the fields.
    void placeGizmo();
    void createGizmo();
    void releaseGizmo();
    double worldScale() const;

    InterfaceServices mServices;
    SelectionToolSnapshot* mBefore;
    // Null once the view is gone (its ghosts went with it).
    QPointer<RenderDocument> mRender;
    QComboBox* mTarget;
    QDoubleSpinBox* mLow[3];
    QDoubleSpinBox* mHigh[3];
    QDoubleSpinBox* mAngles[3];
    QSpinBox* mCount;
    QDoubleSpinBox* mDepth;
    QDoubleSpinBox* mStep;
    QPushButton* mPickFirst;
    QPushButton* mPickSecond;
    VectorWidget* mAxes;
    QPushButton* mOk;
    QPushButton* mCancel;
    QPushButton* mExport;

    Eigen::Vector3d mFirstPoint = Eigen::Vector3d::Zero();
    Eigen::Vector3d mSecondPoint = Eigen::Vector3d::Zero();
    bool mFirstPointPicked = false;
    bool mSecondPointPicked = false;
    Eigen::Matrix3d mOrientation = Eigen::Matrix3d::Identity();
    SectionsGhost mGhost;
    ViewGizmo mGizmo;
    bool mPlacingGizmo = false;
    std::vector<SectionPlane> mPreviewSections;
};
