#include "Interface/PhotoViews/CViewerWidget.h"

#include <QHBoxLayout>

#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/PhotoViews/GenericCamerasGraphicsView.h"

CViewerWidget::CViewerWidget(QWidget* parent)
    : QWidget(parent), mCamerasList(new CamerasListWidget(this)), mView(new GenericCamerasGraphicsView(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(mCamerasList, 0);
    layout->addWidget(mView, 100);
    connect(mCamerasList, &CamerasListWidget::currentCameraChanged, this, [this](const WorkspaceCameraPtr& camera) {
        mView->changeCamera(camera);
        updateGeometry();
    });
}

void CViewerWidget::setCameras(const QList<WorkspaceCameraPtr>& cameras) { mCamerasList->setCameras(cameras); }

void CViewerWidget::setCameras(const QVector<WorkspaceCameraPtr>& cameras) { mCamerasList->setCameras(cameras); }

void CViewerWidget::setCurrentCamera(const WorkspaceCameraPtr& camera) { mCamerasList->setCurrentCamera(camera); }
