/*
 * Fills the base dialog's list with the names from getCameras(false) and maps the chosen row back
 * to a camera. The document is kept by reference and must outlive the dialog.
 */
#include "Interface/ControlPoints/ControlPointCameraConstraintSelectionDialog.h"

#include <QComboBox>

#include "Workspace/WorkspaceDocument.h"

ControlPointCameraConstraintSelectionDialog::ControlPointCameraConstraintSelectionDialog(
    const WorkspaceDocument& document, const ApplicationContext& context, QWidget* parent)
    : ConstraintSelectionDialog(context, tr("Camera"), parent), mDocument(document)
{
    setObjectName(QStringLiteral("ControlPointCameraConstraintSelectionDialog"));
    setWindowTitle(tr("Camera Constraint"));
    for (const WorkspaceCameraPtr& camera : document.getCameras(false))
        list()->addItem(QString::fromStdString(camera->getName()));
}

WorkspaceCameraPtr ControlPointCameraConstraintSelectionDialog::camera() const
{
    // The row number is the sole link to the camera, so this call must use the same flag as the
    // constructor: row 2 is the third camera returned. An index outside the list gives null.
    const QVector<WorkspaceCameraPtr> cameras = mDocument.getCameras(false);
    const int index = list()->currentIndex();
    return index >= 0 && index < cameras.size() ? cameras[index] : WorkspaceCameraPtr();
}
