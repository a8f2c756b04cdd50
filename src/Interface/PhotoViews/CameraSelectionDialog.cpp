#include "Interface/PhotoViews/CameraSelectionDialog.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

CameraSelectionDialog::CameraSelectionDialog(WorkspaceDocument& document, const QVector<WorkspaceCameraPtr>& selected,
                                             QWidget* parent)
    : QDialog(parent), mDocument(document)
{
    build(selected);
}

CameraSelectionDialog::CameraSelectionDialog(WorkspaceDocument& document,
                                             const std::vector<DozuViD::Camera*>& selected, QWidget* parent)
    : QDialog(parent), mDocument(document)
{
    build(workspaceCameras(document, selected));
}

CameraSelectionDialog::CameraSelectionDialog(WorkspaceDocument& document,
                                             const std::vector<VeskCore::Pointer0<DozuViD::Camera>>& selected,
                                             QWidget* parent)
    : QDialog(parent), mDocument(document)
{
    std::vector<DozuViD::Camera*> cameras;
    for (const auto& camera : selected)
        cameras.push_back(camera.get());
    build(workspaceCameras(document, cameras));
}

QVector<WorkspaceCameraPtr> CameraSelectionDialog::workspaceCameras(const WorkspaceDocument& document,
                                                                    const std::vector<DozuViD::Camera*>& cameras)
{
    const QVector<WorkspaceCameraPtr> oriented = document.getCameras(false);
    QVector<WorkspaceCameraPtr> found;
    for (const DozuViD::Camera* engine : cameras) {
        WorkspaceCameraPtr match;
        for (const WorkspaceCameraPtr& camera : oriented)
            if (camera && engine && camera->getCamera().get() == engine) {
                match = camera;
                break;
            }
        if (match)
            found.append(match);
        else
            VeskCore::logLine("Warning: unable to find a WorkspaceCamera for a DozuViD::Camera");
    }
    return found;
}

void CameraSelectionDialog::build(const QVector<WorkspaceCameraPtr>& selected)
{
    setObjectName("CameraSelectionDialog");
    mCamerasList = new CamerasListWidget(this);
    mCamerasList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mCamerasList->setPreferredThumbnailsPerRow(3);
    mCamerasList->setPreferredThumbnailsPerColumn(5);
    mCamerasList->addCameras(mDocument.getCameras(false));
    mCamerasList->selectOnlyCameras(selected);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CameraSelectionDialog::acceptIfChosen);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mCamerasList);
    layout->addWidget(buttons);
}

QVector<WorkspaceCameraPtr> CameraSelectionDialog::selectedCameras() const
{
    return mCamerasList->selectedCameras<QVector<WorkspaceCameraPtr>>();
}

void CameraSelectionDialog::acceptIfChosen()
{
    if (!selectedCameras().isEmpty())
        accept();
    else
        mDocument.context().prompts().showBox(UserPrompts::Box::Warning, tr("Please select at least one camera."));
}
