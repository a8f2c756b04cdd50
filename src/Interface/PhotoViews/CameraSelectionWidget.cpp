#include "Interface/PhotoViews/CameraSelectionWidget.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/PhotoViews/CameraSelectionDialog.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

CameraSelectionWidget::CameraSelectionWidget(WorkspaceDocument& document, QWidget* parent)
    : QWidget(parent), mDocument(document)
{
    setObjectName("CameraSelectionWidget");
    mSelectCamerasButton = new QPushButton(tr("Select cameras"));
    mSelectCamerasButton->setObjectName("SelectCamerasButton");
    mSelectionLabel = new QLabel(tr("All cameras selected"));
    mSelectionLabel->setObjectName("SelectionLabel");
    auto* group = new QGroupBox(tr("Camera selection"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(mSelectCamerasButton);
    row->addWidget(mSelectionLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    connect(mSelectCamerasButton, &QPushButton::clicked, this, &CameraSelectionWidget::onSelectCamerasButtonClicked);
    setSelectedCameras(mDocument.getCameras(false));
}

QString CameraSelectionWidget::summary() const { return mSelectionLabel->text(); }

QString CameraSelectionWidget::summaryText(const QVector<WorkspaceCameraPtr>& selected, int orientedCameras)
{
    const int n = selected.size();
    if (n == 0)
        return tr("No cameras selected");
    if (n == 1)
    {
        const WorkspaceCameraPtr& camera = selected.first();
        return tr("%1 selected").arg(camera ? QString::fromStdString(camera->getName()) : QString());
    }
    if (n == orientedCameras)
        return tr("All cameras selected");
    return tr("%1 cameras selected").arg(n);
}

void CameraSelectionWidget::setSelectedCameras(QVector<WorkspaceCameraPtr> selectedCameras)
{
    mSelectedCameras = std::move(selectedCameras);
    mSelectionLabel->setText(summaryText(mSelectedCameras, getNumberOfCameras(mDocument, false)));
    emit cameraSelectionChanged();
}

void CameraSelectionWidget::onSelectCamerasButtonClicked()
{
    CameraSelectionDialog dialog(mDocument, mSelectedCameras, window());
    if (DialogRunner::run(mDocument.context(), dialog))
        setSelectedCameras(dialog.selectedCameras());
}
