/*
 * Shows an image in a graphics view that can be zoomed, panned and turned. Wheel events are caught
 * on the viewport and passed to the zoom object, whose changed signal stores the new scale; the
 * buttons change the stored angle. Both paths meet in applyTransform(), the one place that sets
 * the view's transform.
 */
#include "Interface/Common/ViewImageDialog.h"

#include <cstdlib>

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Interface/Common/DialogIcons.h"
#include "Interface/Common/PanBehavior.h"
#include "Interface/Common/Zoomable.h"

ViewImageDialog::ViewImageDialog(const QImage& image, QWidget* parent)
    : QDialog(parent), mScene(new QGraphicsScene(this)), mView(new QGraphicsView(mScene, this))
{
    initDialogIcons();
    // A graphics view receives its wheel events through the viewport, so the filter sits there and
    // acts before the view would scroll.
    mView->viewport()->installEventFilter(this);
    mView->setTransformationAnchor(QGraphicsView::NoAnchor);
    QGraphicsPixmapItem* item = mScene->addPixmap(QPixmap::fromImage(image));

    auto* pan = new PanBehavior(mView);
    pan->setButton(Qt::LeftButton);
    pan->install();
    mView->centerOn(item);

    mZoom = new Zoomable(mView);
    mZoom->setSteps({0.01, 0.1, 0.33, 0.5, 0.75, 1.0, 1.5});

    auto* left = new QPushButton(this);
    left->setObjectName("RotateLeftButton");
    left->setIcon(QIcon(":/Icons/RotateImageCCW.png"));
    left->setIconSize(QSize(64, 64));
    connect(left, &QPushButton::clicked, this, &ViewImageDialog::rotateLeft);
    auto* right = new QPushButton(this);
    right->setObjectName("RotateRightButton");
    right->setIcon(QIcon(":/Icons/RotateImageCW.png"));
    right->setIconSize(QSize(64, 64));
    connect(right, &QPushButton::clicked, this, &ViewImageDialog::rotateRight);

    connect(mZoom, &Zoomable::changed, this, &ViewImageDialog::zoomChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(left);
    buttons->addWidget(right);
    layout->addLayout(buttons);

    // Comes after the connection to zoomChanged, so that a change reported here reaches the view.
    mZoom->setScale(1.0);
}

void ViewImageDialog::rotateLeft()
{
    // The angle is not wrapped: four turns the same way give 360 or -360, which draw like 0.
    mRotation -= 90.0;
    applyTransform();
}

void ViewImageDialog::rotateRight()
{
    mRotation += 90.0;
    applyTransform();
}

void ViewImageDialog::zoomChanged(double scale)
{
    mScale = scale;
    applyTransform();
}

void ViewImageDialog::applyTransform()
{
    // Built anew from the stored values each time, so repeated turns and zooms leave no
    // accumulated error. QTransform applies the last call first: at scale 0.5 and 90 degrees, (10,
    // 0) turns to (0, 10) and then shrinks to (0, 5).
    QTransform transform;
    transform.scale(mScale, mScale);
    transform.rotate(mRotation, Qt::ZAxis);
    mView->setTransform(transform);
}

bool ViewImageDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mView->viewport() || event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y()))
        return true; // a horizontal wheel is swallowed
    // The view reads the anchor when its transform is set, so it is switched on just around the
    // zoom step. The buttons turn the picture without an anchor.
    mView->setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    if (delta.y() > 0) {
        if (mZoom->canZoomIn())
            mZoom->zoomIn();
    } else if (mZoom->canZoomOut()) {
        mZoom->zoomOut();
    }
    mView->setTransformationAnchor(QGraphicsView::NoAnchor);
    // The event is consumed even at the last zoom step; passed on, it would scroll the view.
    return true;
}
