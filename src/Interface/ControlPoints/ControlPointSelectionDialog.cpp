/*
 * Lets the user mark one point in several photos and shows the position triangulated from the
 * marks. mPicks holds the image position per camera and is what the calculation uses; mMarks holds
 * the matching graphics items. Clicks arrive through eventFilter() and pick(), drags through a
 * mark's positionChanged signal, and both end in update(). That method recomputes the residuals,
 * the summary and the state of the buttons, so a change to the picks or the name must be followed
 * by it.
 */
#include "Interface/ControlPoints/ControlPointSelectionDialog.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/PhotoViews/CameraGraphicsScene.h"
#include "Interface/PhotoViews/CamerasGraphicsView.h"
#include "Interface/PhotoViews/GraphicsCameraPointItem.h"
#include "InterfaceCore/ControlPoints/ControlPointPicking.h"
#include "DozuViD/Camera.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Proposes a name that no control point in the document has yet.
QString freeName(const WorkspaceDocument& document)
{
    QStringList taken;
    for (const WorkspaceControlPointPtr& point : document.controlPoints())
        taken << QString::fromStdString(point->getName());
    // Starts one past the number of points and counts up; with finitely many names taken, the loop
    // ends. With "Point 1" and "Point 3" present it tries 3, finds it taken and returns "Point 4";
    // the gap at 2 is not filled.
    for (int n = taken.size() + 1;; ++n) {
        const QString name = QCoreApplication::translate("ControlPointSelectionDialog", "Point %1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

} // namespace

ControlPointSelectionDialog::ControlPointSelectionDialog(WorkspaceDocument& document, QWidget* parent)
    : QDialog(parent), mCameras(document.getCameras(false)), mCameraList(new QComboBox(this)),
      mView(new CamerasGraphicsView(this)), mName(new QLineEdit(freeName(document), this)),
      mRemove(new QPushButton(tr("Remove the mark in this photo"), this)), mSummary(new QLabel(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointSelectionDialog"));
    setWindowTitle(tr("Pick Control Point"));
    mName->setObjectName(QStringLiteral("Name"));
    mView->setObjectName(QStringLiteral("PhotoView"));
    mView->setPanButton(Qt::MiddleButton);
    mView->setDefaultCursor(QCursor(Qt::CrossCursor));
    mView->setMinimumSize(480, 360);
    // A graphics view receives its mouse events on the viewport, so the filter has to sit there
    // and not on the view.
    mView->viewport()->installEventFilter(this);
    for (const WorkspaceCameraPtr& camera : mCameras)
        mCameraList->addItem(QString::fromStdString(camera->getName()));

    auto* form = new QFormLayout;
    form->addRow(tr("Photo"), mCameraList);
    form->addRow(tr("Name"), mName);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(mView, 1);
    layout->addWidget(mRemove, 0, Qt::AlignLeft);
    layout->addWidget(mSummary);
    layout->addWidget(mButtons);

    connect(mCameraList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ControlPointSelectionDialog::changeImage);
    connect(mRemove, &QPushButton::clicked, this, [this] { removePick(currentCamera()); });
    connect(mName, &QLineEdit::textChanged, this, &ControlPointSelectionDialog::update);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The first photo became current while the list was filled, before the signal was connected,
    // so it is shown explicitly. Without cameras, index 0 is out of range and just update() runs.
    changeImage(0);
}

ControlPointSelectionDialog::~ControlPointSelectionDialog() = default;

void ControlPointSelectionDialog::changeImage(int index)
{
    if (index < 0 || index >= mCameras.size()) {
        update();
        return;
    }
    // Setting the list's index emits the signal that calls this method again with the indices
    // equal. That inner call loads the photo, and returning here avoids loading it twice.
    if (mCameraList->currentIndex() != index) {
        mCameraList->setCurrentIndex(index); // comes back here
        return;
    }
    mView->changeCamera(mCameras[index]);
    mView->fitInView();
    update();
}

WorkspaceCameraPtr ControlPointSelectionDialog::currentCamera() const
{
    const int index = mCameraList->currentIndex();
    return index >= 0 && index < mCameras.size() ? mCameras[index] : WorkspaceCameraPtr();
}

QString ControlPointSelectionDialog::pointName() const { return mName->text(); }

// Sets or moves the pick in one photo; a camera has at most one. A null camera, one not in the
// dialog's list, or a position that is not finite is ignored.
void ControlPointSelectionDialog::pick(const WorkspaceCameraPtr& camera, const Eigen::Vector2d& position)
{
    if (!camera || !mCameras.contains(camera) || !position.allFinite())
        return;
    mPicks[camera] = position;
    GraphicsCameraPointItem* mark = mMarks.value(camera);
    if (!mark) {
        // The camera need not be the one on display, so its scene is loaded before it is looked
        // up.
        mView->loadScene(camera);
        CameraGraphicsScene* scene = mView->sceneForCamera(camera);
        if (!scene)
            return;
        mark = new GraphicsCameraPointItem(camera, position.x(), position.y(), mName->text(), 6.0, Qt::red);
        // The scene owns the mark once it is added; mMarks keeps a plain pointer for later moves
        // and removal.
        scene->addItem(mark);
        mMarks.insert(camera, mark);
        connect(mark, &GraphicsCameraPointItem::positionChanged, this,
                [this](WorkspaceCameraPtr moved, QPointF at) {
                    // Dragging changes an existing pick. Without the test, operator[] would create
                    // a pick for a camera that has none.
                    if (mPicks.count(moved)) {
                        mPicks[moved] = Eigen::Vector2d(at.x(), at.y());
                        update();
                    }
                });
    } else {
        // Keeps the move from reaching the positionChanged handler above, so that update() runs
        // once, at the end.
        const QSignalBlocker block(mark);
        mark->setPosition(position.x(), position.y());
    }
    update();
}

void ControlPointSelectionDialog::removePick(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return;
    mPicks.erase(camera);
    // take() gives null for a camera without a mark, and deleting null does nothing. Deleting a
    // graphics item also takes it out of its scene. Pick and mark must both be gone before
    // update(), which looks up a pick for each mark.
    delete mMarks.take(camera);
    update();
}

// Turns a left click on the photo into a pick. Events are observed and then passed on, so the view
// still pans and marks can still be dragged.
bool ControlPointSelectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mView->viewport())
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press on a mark is the mark's (dragging it).
        mPressedOnPhoto = mouse->button() == Qt::LeftButton &&
                          !qgraphicsitem_cast<GraphicsCameraPointItem*>(mView->itemAt(mouse->pos()));
        mPressedAt = mouse->pos();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click may wander by up to 4 pixels, counted as horizontal plus vertical distance: a
        // move of (3, 1) still picks, (3, 2) does not. The flag is read before the next line
        // clears it.
        const bool click = mPressedOnPhoto && mouse->button() == Qt::LeftButton &&
                           (mouse->pos() - mPressedAt).manhattanLength() <= 4;
        mPressedOnPhoto = false;
        const WorkspaceCameraPtr camera = currentCamera();
        QGraphicsScene* scene = mView->scene();
        if (click && camera && scene) {
            // The pick is stored in scene coordinates, so zoom and scrolling do not affect it.
            // Clicks outside the scene's rectangle are dropped.
            const QPointF at = mView->mapToScene(mouse->pos());
            if (scene->sceneRect().contains(at))
                pick(camera, Eigen::Vector2d(at.x(), at.y()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Hides QWidget::update(): called on this class it refreshes the dialog's contents instead of
// scheduling a repaint.
void ControlPointSelectionDialog::update()
{
    mRemove->setEnabled(mPicks.count(currentCamera()) > 0);
    // An empty refusal enables Ok and shows the position; otherwise its text explains in the
    // summary why Ok is disabled.
    const QString refusal = ControlPointPicking::refusal(mName->text(), mPicks);
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(refusal.isEmpty());
    // Each mark's residual: its distance to the point's projection.
    const Eigen::Vector3d p = mPicks.size() >= 2 ? triangulateControlPoint(mPicks, true)
                                                 : Eigen::Vector3d::Constant(std::nan(""));
    // With fewer than two picks the point is NaN, so projection is skipped and the residuals
    // become NaN. Otherwise a residual is in image units: a pick at (100, 200) whose point
    // projects to (103, 204) gets 5. at() throws for a missing key, so no mark may exist without
    // its pick.
    for (auto it = mMarks.cbegin(); it != mMarks.cend(); ++it) {
        Eigen::Vector2d projected;
        const bool seen = p.allFinite() && it.key()->getCamera()->projectPoint(p, projected, true);
        it.value()->setText(mName->text());
        it.value()->setResidual(seen ? (projected - mPicks.at(it.key())).norm() : std::nan(""));
    }
    QString text = tr("Marked in %n photo(s).", nullptr, static_cast<int>(mPicks.size()));
    if (refusal.isEmpty()) {
        text += ' ' + tr("Position: %1, %2, %3").arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4).arg(p.z(), 0, 'f', 4);
    } else {
        text += ' ' + refusal;
    }
    mSummary->setText(text);
}
