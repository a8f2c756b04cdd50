#pragma once
// The 2-D editor of a stack of section slices through a dense point cloud:
// one slice at a time, the cloud points inside its box drawn as coloured
// reference points, polylines drawn, traced and edited over them. Every
// edit is stored at once for its slice and the lines of all slices are
// previewed in the 3-D view. The result is exported (DXF, text) or imported
// into the project as drawing elements in one undoable step.
#include <vector>

#include <QDialog>
#include <QPointer>
#include <QVector>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Sections/SectionSliceKind.h"
#include "InterfaceCore/Sections/SectionTracing.h"
#include "Output/SectionPlane.h"

class DrawingElementRenderObject;
class QAction;
class QActionGroup;
class QDial;
class QGraphicsView;
class QLabel;
class QPushButton;
class QSlider;
class RenderDocument;
class SectionsDrawingGraphicsScene;
class WorkspaceDrawingElement;
class WorkspaceStereoPointCloud;
class Zoomable;

class SectionsDrawingDialog : public QDialog {
    Q_OBJECT
public:
    SectionsDrawingDialog(const InterfaceServices& services, QWidget* parent);
    ~SectionsDrawingDialog() override;

    // The kind names the imported elements (SectionSliceKind).
    void setSlices(WorkspaceStereoPointCloud* cloud, const std::vector<SectionPlane>& planes, SectionSliceKind kind);

    QSize sizeHint() const override;

    int currentStep() const { return mCurrentStep; }
    const QVector<SectionPolylines>& slicePolylines() const { return mSlicePolylines; }
    const std::vector<SectionPlane>& slicePlanes() const { return mSlicePlanes; }
    bool importDone() const { return mImportDone; }
    bool exportDone() const { return mExportDone; }
    double rotationAngle() const { return mRotationAngle; }
    double viewScale() const { return mViewScale; }
    SectionsDrawingGraphicsScene* scene() const { return mScene; }
    QGraphicsView* view() const { return mView; }
    // The commands, in the order of the tool bars.
    enum class Action {
        Create,
        Remove,
        Move,
        Split,
        Clear,
        ClosePolylines,
        SmoothPolylines,
        AutocomputeCurrent,
        AutocomputeAll,
        Previous,
        Next,
        Export,
        Import
    };
    QAction* action(Action which) const { return mActions.value(int(which)); }
    QDial* orientationDial() const { return mDial; }
    QSlider* zoomSlider() const { return mZoomSlider; }
    WorkspaceDrawingElement* previewElement() const { return mPreviewElement; }

    // The file by its extension (.dxf or .txt, any case); true when written.
    bool exportDxf(const QString& path);
    bool exportTxt(const QString& path);
    // The next slice takes a copy of the current one's lines.
    void copyToNextSlice();
    // The dial's snapping: 0, 45, ... 315 within 5 degrees either way.
    static int snappedAngle(int value);

signals:
    void currentStepChanged(int step);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSceneChanged();
    void onCreateLineActionTriggered();
    void onRemovePointActionTriggered();
    void onMovePointActionTriggered();
    void onSplitLineActionTriggered();
    void onClearActionTriggered();
    void onClosePolylinesActionTriggered();
    void onSmoothPolylinesActionTriggered();
    void onAutoComputeActionTriggered();
    void onAutoMagicActionTriggered();
    void onPreviousSliceActionTriggered();
    void onNextSliceActionTriggered();
    void onExportActionTriggered();
    void onImportToWorkspaceActionTriggered();
    void onOrientationDialChanged(int value);
    void onZoomSliderChanged(int value);
    void onZoomChanged(qreal zoom);
    void onResetButtonClicked();

private:
    QAction* addAction(const QString& text, const QString& icon, void (SectionsDrawingDialog::*slot)());
    void selectTool(int tool, QAction* action);
    void uncheckTools();
    void setCurrentStep(int step);
    void projectCloudPoints();
    void applyViewTransform();
    void updateFitScale();
    void rebuildPreview();
    int distanceSetting() const;
    void storeDistanceSetting(int value) const;

    InterfaceServices mServices;
    // Null once the view is gone (its ghosts went with it).
    QPointer<RenderDocument> mRender;
    SectionsDrawingGraphicsScene* mScene;
    QGraphicsView* mView;
    Zoomable* mZoomable;
    QLabel* mStepLabel;
    QLabel* mProjectedLabel;
    QActionGroup* mToolGroup;
    QList<QAction*> mActions;
    QDial* mDial;
    QSlider* mZoomSlider;
    QPushButton* mResetButton;

    std::vector<SectionPlane> mSlicePlanes;
    QVector<SectionPolylines> mSlicePolylines;
    int mCurrentStep = -1;
    SectionSliceKind mSliceKind = SectionSliceKind::LevelCurves;
    WorkspaceStereoPointCloud* mSourceCloud = nullptr;
    WorkspaceDrawingElement* mPreviewElement = nullptr;
    DrawingElementRenderObject* mPreviewRenderObject = nullptr;
    double mRotationAngle = 0.0;
    double mViewScale = 1.0;
    double mFitScale = 1.0;
    bool mImportDone = false;
    bool mExportDone = false;
};
