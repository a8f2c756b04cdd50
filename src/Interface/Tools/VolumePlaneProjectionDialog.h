#pragma once
// The volume between a dense cloud or mesh and a plane (PlaneVolume): the
// part on the normal's side, closed by the plane. OK computes it on the
// thread pool and reports it with the project's unit; for a mesh the
// volume is recorded on it, and the closed surface can be added as a new
// mesh. A failure shows the error box and changes nothing. While shown, a
// ghost previews the measured region after every change of the plane.
#include <QPointer>

#include "Interface/Tools/PlaneEditingDialog.h"

class ProjectionVolumeRenderObject;
class QCheckBox;
class RenderDocument;

class VolumePlaneProjectionDialog : public PlaneEditingDialog {
    Q_OBJECT
public:
    explicit VolumePlaneProjectionDialog(const InterfaceServices& services, QWidget* parent = nullptr);
    ~VolumePlaneProjectionDialog() override;

    QCheckBox* flipBox() const { return mFlip; }
    QCheckBox* saveVolumeMeshBox() const { return mSaveMesh; }
    ProjectionVolumeRenderObject* previewGhost() const { return mPreview; }

public slots:
    void accept() override;

private slots:
    void onFlipChanged();
    void onPlaneChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void removePreview();

    QPointer<RenderDocument> mRender;
    ProjectionVolumeRenderObject* mPreview = nullptr;
    QCheckBox* mFlip;
    QCheckBox* mSaveMesh;
};
