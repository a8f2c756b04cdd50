#pragma once
// One camera of the project, read-only: its photo (masked on request), its
// position, image size, calibration and two orientation statistics. It
// refreshes on every setCamera and toggle of "Show masked", and hides (and
// forgets the camera) when the document is about to remove it.
#include <cstddef>

#include <QDialog>
#include <QImage>

#include "VeskCore/memory/Pointer0.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TupleDisplayWidget;
class WorkspaceCamera;
class WorkspaceDocument;

class CameraPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit CameraPropertiesDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    WorkspaceCamera* camera() const { return mCamera; }
    void setCamera(const VeskCore::Pointer0<WorkspaceCamera>& camera) { setCamera(camera.get()); }
    void setCamera(std::nullptr_t) { setCamera(static_cast<WorkspaceCamera*>(nullptr)); }

    // The thumbnail, 320 pixels wide, with the pixels outside the mask black
    // when masked: the mask is sampled with its width ratio on both axes, in
    // the photo's own orientation.
    static QImage photo(const WorkspaceCamera& camera, bool masked);

public slots:
    // A camera refreshes the dialog; none hides it.
    void setCamera(WorkspaceCamera* camera);

protected slots:
    void cameraAboutToBeRemoved(WorkspaceCamera* camera);

private:
    void refresh();

    WorkspaceCamera* mCamera = nullptr;
    QLabel* mImage;
    TupleDisplayWidget* mPosition;
    TupleDisplayWidget* mResolution;
    TupleDisplayWidget* mFocals;
    TupleDisplayWidget* mOpticalCenter;
    TupleDisplayWidget* mRadialDistortion;
    TupleDisplayWidget* mTangentialDistortion;
    QLineEdit* mVisiblePoints;
    QLineEdit* mMeanReprojectionError;
    QCheckBox* mShowMasked;
    QLineEdit* mModel;
    QLineEdit* mSkew;
};
