#pragma once
// Contour lines of a dense cloud or a mesh: equally spaced planes perpendicular to the up
// axis between Min and Max, bounded by a rectangle, shown as a ghost in
// the 3-D view with a gizmo that moves and resizes the box; OK cuts the mesh with each plane on the thread pool and
// adds one drawing element per plane that cuts it, as one step; a dense
// cloud goes with the planes to the drawing window the shell plugs in.
#include <functional>
#include <vector>

#include <QDialog>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/SectionsGhost.h"
#include "Interface/Common/ViewGizmo.h"
#include "Output/SectionPlane.h"

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class RenderDocument;
class SelectionToolSnapshot;
class TransformsRenderTool;

class LevelCurvesDialog : public QDialog {
    Q_OBJECT
public:
    explicit LevelCurvesDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~LevelCurvesDialog() override;

    QComboBox* targetBox() const { return mTarget; }
    enum class Field { U0, V0, U1, V1, Min, Max, Depth, Step };
    QDoubleSpinBox* field(Field which) const;
    QSpinBox* sectionsBox() const { return mSections; }
    const std::vector<SectionPlane>& track() const { return mTrack; }
    int upAxis() const { return mUpAxis; }
    TransformsRenderTool* gizmo() const { return mGizmo.tool(); }

    // OK on a dense cloud: the drawing window over the named cloud's
    // slices (the dialog's OK button waits while it is open). Without it
    // dense clouds are not listed.
    using CloudDrawing = std::function<void(QDialog& dialog, QPushButton* ok, const QString& cloudName,
                                            const std::vector<SectionPlane>& planes)>;
    void setCloudDrawing(CloudDrawing drawing) { mCloudDrawing = std::move(drawing); }
    // The Tools menu's entry: a window of its own (deleted when closed),
    // a cloud's slices drawn by drawing.
    static void open(const InterfaceServices& services, CloudDrawing drawing);

public slots:
    void accept() override;
    // Gives back the visibility (and selection) the dialog found.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onValueChanged();
    void onStepChanged(double step);
    void onSectionCountChanged(int count);
    void updateSectionsCount();
    void onTargetObjectChanged(int index);

private:
    void updateTrack();
    void updateGhost();
    // The box of the limits in world axes: its centre and its extents.
    void limitsBox(Eigen::Vector3d& centre, Eigen::Vector3d& extents) const;
    void createGizmo();
    void releaseGizmo();
    void placeGizmo();
    void applyGizmoChange();

    InterfaceServices mServices;
    SelectionToolSnapshot* mBefore;
    RenderDocument* mRender = nullptr;
    SectionsGhost mGhost;
    ViewGizmo mGizmo;
    bool mPlacingGizmo = false;
    CloudDrawing mCloudDrawing;
    QComboBox* mTarget;
    QDoubleSpinBox* mU0;
    QDoubleSpinBox* mV0;
    QDoubleSpinBox* mU1;
    QDoubleSpinBox* mV1;
    QDoubleSpinBox* mMin;
    QDoubleSpinBox* mMax;
    QDoubleSpinBox* mDepth;
    QDoubleSpinBox* mStep;
    QSpinBox* mSections;
    QDialogButtonBox* mButtons;
    int mUpAxis = 2;
    std::vector<SectionPlane> mTrack;
};
