#pragma once
// The volume between a dense cloud or mesh and a plane (PlaneVolume): the
// part on the normal's side, closed by the plane. OK computes it on the
// thread pool and reports it with the project's unit; for a mesh the
// volume is recorded on it, and the closed surface can be added as a new
// mesh. A failure shows the error box and changes nothing.
#include "Interface/Tools/PlaneEditingDialog.h"

class QCheckBox;

class VolumePlaneProjectionDialog : public PlaneEditingDialog {
    Q_OBJECT
public:
    explicit VolumePlaneProjectionDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    QCheckBox* flipBox() const { return mFlip; }
    QCheckBox* saveVolumeMeshBox() const { return mSaveMesh; }

public slots:
    void accept() override;

private slots:
    void onFlipChanged();

private:
    QCheckBox* mFlip;
    QCheckBox* mSaveMesh;
};
