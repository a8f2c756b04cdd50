/*
 * Shows a horizontal strip of thumbnails, one label per oriented camera, and lets the user select,
 * view and edit cameras from it. Document notifications add, remove and refresh the labels;
 * mCameras ties each label to its camera, and mPlain and mCaptioned hold its two ready pictures.
 * The labels' mouse and hover events arrive in eventFilter, which swaps the pictures or selects a
 * camera and emits selectedCameraChanged. A label must be entered in mCameras before its pictures
 * are built, and must leave all three maps when it is deleted.
 */
#include "Interface/Panels/CameraNavigator.h"

#include <cmath>

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/DialogRunner.h"
#include "Commands/RemoveCameraCommand.h"
#include "Commands/RenameCameraCommand.h"
#include "Commands/RotateCameraCommand.h"
#include "Interface/Panels/CameraListModel.h"
#include "Interface/Common/CameraPropertiesDialog.h"
#include "Interface/Panels/ElementVisibility.h"
#include "Interface/Common/PendingActions.h"
#include "Interface/Common/ViewImageDialog.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Interface/Common/CameraWorkflow.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"
#include "Workspace/WorkspaceObject.h"

namespace {

const char* const selectedLabelStyle =
    "QLabel { border-color: rgb(255,125,0); border-width: 2px; border-style:solid; border-radius:0px; }";

// Accepts null, which counts as not oriented.
bool isNavigatorCameraOriented(const WorkspaceCamera* camera)
{
    return camera && CameraListModel::isOriented(*camera);
}

} // namespace

CameraNavigator::CameraNavigator(WorkspaceDocument& document, QWidget* parent) : QWidget(parent), mDocument(document)
{
    setObjectName("CameraNavigator");
    mScrollArea = new QScrollArea(this);
    mContent = new QWidget(mScrollArea);
    mContent->setContentsMargins(0, 0, 0, 0);
    mRow = new QHBoxLayout(mContent);
    mRow->setSpacing(1);
    mRow->setAlignment(Qt::AlignLeft);
    mRow->setContentsMargins(0, 0, 0, 0);
    mScrollArea->setFrameShape(QFrame::NoFrame);
    mScrollArea->setWidgetResizable(true);
    // The thumbnails are scaled to the height of the area, so there is nothing to scroll
    // vertically.
    mScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mScrollArea->setWidget(mContent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mScrollArea);

    // Registered after the row and its content widget exist, because addCamera puts its labels
    // into them.
    onElementsOfKind(
        document, WorkspaceObject::Camera, this, [this](const WorkspaceObject& e) { addCamera(e.toCamera().get()); },
        [this](const WorkspaceObject& e) { cameraAboutToBeRemoved(e.toCamera().get()); });
    // rotateCamera ignores its angle and rebuilds from the camera's thumbnail, so zero serves for
    // any rotation.
    onCameraRotated(document, this, [this](WorkspaceCamera* camera) { rotateCamera(camera, 0.0f); });
}

CameraNavigator::~CameraNavigator() = default;

void CameraNavigator::setCameraWorkflow(CameraWorkflow* workflow) { mWorkflow = workflow; }

void CameraNavigator::setVisibility(ElementVisibility* visibility) { mVisibility = visibility; }

// A second call with the same key replaces the target. The context menu looks up
// "PickControlPoint" and "ExportCamerasAndPoints".
void CameraNavigator::setTarget(const QString& key, Target target) { mTargets.insert(key, std::move(target)); }

int CameraNavigator::thumbnailHeight() const
{
    // The bar's own height, whether it shows now or not, so that the
    // thumbnails keep their height when it comes or goes.
    const QScrollBar* bar = mScrollArea->horizontalScrollBar();
    const int height = mScrollArea->height() - (bar ? bar->sizeHint().height() : 0);
    // An area 120 high with a 15-pixel bar gives 105. The floor of 10 keeps the scaling height
    // positive while the panel is collapsed or not laid out yet.
    return std::max(height, 10);
}

// Falls back to 12 when there are no settings or they hold no font size.
int CameraNavigator::fontSize() const
{
    const VeskCore::Settings* settings = mDocument.context().settings();
    return settings && settings->contains("Application", "FontSize") ? settings->getInt("Application", "FontSize")
                                                                      : 12;
}

// Returns a copy of the picture with the camera's name in a framed, half-transparent box at its
// centre. The picture passed in stays as it is, since painting on a shared QPixmap detaches it
// first. A null picture comes back null, as no painter can work on it.
QPixmap CameraNavigator::captionPixmap(const QPixmap& plain, const QString& name, int fontSize)
{
    QPixmap pixmap = plain;
    if (pixmap.isNull())
        return pixmap;
    // Limits the font to 15 % of the picture's height, rounded up. At height 100 the limit is 15
    // and size 12 stays; at height 50 it is 7.5, so 12 becomes 8.
    const double limit = 0.15 * pixmap.height();
    if (fontSize > limit)
        fontSize = static_cast<int>(std::ceil(limit));
    QPainter painter(&pixmap);
    painter.setPen(QPen(QBrush(QColor("#EA9101")), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(0, 0, 0, 160));
    QFont font("Verdana");
    font.setPointSize(std::max(fontSize, 1));
    painter.setFont(font);
    const QRect textRect = pixmap.rect().adjusted(4, 4, -4, -6);
    // The name is shown without its extension, and one too wide for the picture is cut at the
    // left, so its end stays readable.
    const QString text =
        painter.fontMetrics().elidedText(QFileInfo(name).baseName(), Qt::ElideLeft, textRect.width());
    // The box goes first, because its translucent fill would otherwise darken the text.
    painter.drawRect(painter.boundingRect(textRect, Qt::AlignCenter, text).adjusted(-1, -1, 1, 1));
    painter.drawText(textRect, Qt::AlignCenter, text);
    return pixmap;
}

// Reads the labels from the layout, so they come in display order, including those hidden by the
// filter.
QList<QLabel*> CameraNavigator::labels() const
{
    QList<QLabel*> result;
    for (int i = 0; i < mRow->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(mRow->itemAt(i)->widget()))
            result.append(label);
    return result;
}

// The map leads from label to camera, so this reverse lookup searches it from the start. Null is
// returned for a camera that has no label, for instance one that is not oriented.
QLabel* CameraNavigator::labelOf(const WorkspaceCamera* camera) const
{
    if (!camera)
        return nullptr;
    for (auto it = mCameras.constBegin(); it != mCameras.constEnd(); ++it)
        if (it.value() == camera)
            return const_cast<QLabel*>(it.key());
    return nullptr;
}

// Makes both pictures at once so that hovering only has to swap them. The label ends up with the
// plain one, so a caption on show disappears until the pointer enters again.
void CameraNavigator::buildPixmaps(QLabel* label)
{
    const WorkspaceCamera* camera = cameraOf(label);
    if (!camera)
        return;
    const QPixmap plain =
        QPixmap::fromImage(camera->thumbnail()).scaledToHeight(thumbnailHeight(), Qt::FastTransformation);
    mPlain.insert(label, plain);
    mCaptioned.insert(label, captionPixmap(plain, QString::fromStdString(camera->getName()), fontSize()));
    label->setPixmap(plain);
}

void CameraNavigator::showPlain(QLabel* label)
{
    label->setPixmap(mPlain.value(label));
    label->update();
}

// A camera that is not oriented gets no label, and one that already has a label does not get a
// second.
void CameraNavigator::addCamera(WorkspaceCamera* camera)
{
    if (!isNavigatorCameraOriented(camera) || labelOf(camera))
        return;
    auto* label = new QLabel(mContent);
    label->setObjectName("CameraNavigatorThumbnail");
    label->setAttribute(Qt::WA_MouseTracking);
    label->setAttribute(Qt::WA_Hover);
    // Must precede buildPixmaps, which finds the camera through this map and does nothing for an
    // unknown label.
    mCameras.insert(label, camera);
    buildPixmaps(label);
    label->setMargin(0);
    label->setContentsMargins(0, 0, 0, 0);
    // Sends the label's events through eventFilter, where clicks and hovering are handled.
    label->installEventFilter(this);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(label, &QLabel::customContextMenuRequested, this, &CameraNavigator::cameraContextMenuRequested);
    mRow->addWidget(label);
}

// Drops the label's entries from the maps and the layout before deleting it, so that none of them
// keeps a dead pointer.
void CameraNavigator::cameraAboutToBeRemoved(WorkspaceCamera* camera)
{
    QLabel* label = labelOf(camera);
    if (!label)
        return;
    // Without this the next setSelectedCamera would reset the style of a deleted label.
    if (label == mSelected)
        mSelected = nullptr;
    mCameras.remove(label);
    mRow->removeWidget(label);
    mPlain.remove(label);
    mCaptioned.remove(label);
    delete label;
    update();
}

void CameraNavigator::rotateCamera(WorkspaceCamera* camera, float /*newOrientation*/)
{
    // The thumbnail image is already turned by the rotation.
    QLabel* label = labelOf(camera);
    if (!label)
        return;
    buildPixmaps(label);
    mRow->update();
    repaint();
}

// Scales again from the camera's own thumbnail, not from the picture on show, so detail lost in a
// small panel returns when it grows.
void CameraNavigator::resizeEvent(QResizeEvent* event)
{
    event->accept();
    for (QLabel* label : labels())
        buildPixmaps(label);
}

// Moves the frame and scrolls the label into view without emitting selectedCameraChanged, so code
// that follows a selection made elsewhere can call it without sending the change back. A camera
// without a label leaves the previous selection in place.
void CameraNavigator::setSelectedCamera(WorkspaceCamera* camera)
{
    QLabel* label = labelOf(camera);
    if (!label)
        return;
    if (mSelected)
        mSelected->setStyleSheet(QString());
    mSelected = label;
    label->setStyleSheet(selectedLabelStyle);
    mScrollArea->ensureWidgetVisible(label, 50, 50);
}

// An empty list means no filter, so all labels show. With labels for A, B and C, a list of B alone
// hides A and C. The labels are hidden, not removed, and keep their pictures.
void CameraNavigator::setFilteredCameras(std::vector<WorkspaceCamera*> showedCameras)
{
    mFilter = std::move(showedCameras);
    const int filtered = static_cast<int>(mFilter.size());
    // The title is set on the parent widget, which is expected to be the dock holding this panel.
    if (QWidget* dock = parentWidget())
        dock->setWindowTitle(mFilter.empty() || filtered == getNumberOfCameras(mDocument, false)
                                 ? tr("Camera Navigator")
                                 : tr("Camera Navigator (viewed by selection)"));
    for (QLabel* label : labels()) {
        const bool listed = std::find(mFilter.begin(), mFilter.end(), cameraOf(label)) != mFilter.end();
        label->setVisible(mFilter.empty() || listed);
    }
}

// Returning true stops the event from reaching the label, and that happens for the events handled
// here. Others, including releases of buttons other than the left, go on to the base class.
bool CameraNavigator::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        {
            WorkspaceCamera* camera = cameraOf(label);
            // Frames the label before the signal goes out, so receivers already find the new
            // selection in place.
            setSelectedCamera(camera);
            emit selectedCameraChanged(camera);
        }
        return true;
    case QEvent::HoverEnter:
        label->setPixmap(mCaptioned.value(label));
        label->update();
        return true;
    case QEvent::HoverLeave:
    case QEvent::FocusOut:
        showPlain(label);
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Returns null for a label without a camera; otherwise the caller owns the menu. The entries act
// on the camera of this label, whichever one is framed as selected.
std::unique_ptr<QMenu> CameraNavigator::createContextMenu(QLabel* label)
{
    WorkspaceCamera* camera = cameraOf(label);
    if (!camera)
        return nullptr;
    const bool oriented = isNavigatorCameraOriented(camera);
    auto menu = std::make_unique<QMenu>();
    auto add = [&](const char* key, const QString& text, const char* icon, bool enabled,
                   std::function<void()> slot) {
        QAction* action = menu->addAction(text);
        // The prefixed key is also what the loop at the end passes to PendingActions, so renaming
        // a key changes which entries that loop hides.
        action->setObjectName(QString("CameraNavigator/") + key);
        if (*icon)
            action->setIcon(QIcon(icon));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, std::move(slot));
        return action;
    };
    add("MoveHere", tr("Move Here"), "", oriented, [this, camera] {
        if (mWorkflow)
            mWorkflow->moveActiveViewportToCamera(camera);
    });
    add("View", tr("View"), "", mDocument.arePhotosAvailable(), [this, camera] { viewCamera(camera); });
    menu->addSection(tr("wat"));
    add("PickControlPoint", tr("Pick Control Point"), "", oriented, [this, camera] {
        // Looked up when the entry is triggered. An unknown key yields an empty target, and the
        // click then does nothing.
        if (const Target target = mTargets.value("PickControlPoint"))
            target(camera);
    });
    add("Rename", tr("Rename"), "", true, [this, camera] { renameCamera(camera); });
    add("RotateLeft", tr("Rotate Left"), ":/Icons/RotateImageCCW.png", oriented, [this, camera] {
        mDocument.pushCommand(new RotateCameraCommand(&mDocument, camera, static_cast<float>(-M_PI / 2)));
    });
    add("RotateRight", tr("Rotate Right"), ":/Icons/RotateImageCW.png", oriented, [this, camera] {
        mDocument.pushCommand(new RotateCameraCommand(&mDocument, camera, static_cast<float>(M_PI / 2)));
    });
    QAction* visible = menu->addAction(tr("Visible"));
    visible->setObjectName("CameraNavigator/Visible");
    visible->setCheckable(true);
    const WorkspaceObject element{WorkspaceCameraPtr(camera)};
    visible->setChecked(mVisibility && mVisibility->isVisible(element));
    visible->setEnabled(oriented && mVisibility);
    // Listens to triggered, which fires for the user's click but not for setChecked, so setting
    // the initial state above changes no visibility.
    connect(visible, &QAction::triggered, this, [this, element](bool shown) {
        if (mVisibility)
            mVisibility->setVisible(element, shown);
    });
    menu->addSeparator();
    add("ExportCamerasAndPoints", tr("Export cameras and points"), ":/Icons/ExportZuZ.png", oriented,
        [this, camera] {
            if (const Target target = mTargets.value("ExportCamerasAndPoints"))
                target(camera);
        });
    menu->addSeparator();
    add("Remove", tr("Remove"), ":/Icons/Remove.png", true,
        [this, camera] {
            WorkspaceDocument* target = &mDocument;
            // The plan is made while the lambda is being created, before the job starts; the job
            // receives the finished plan, the document pointer and the text by value.
            JobRunner(InterfaceServices(mDocument), tr("Working..."))
                .startEdit([target, plan = RemoveCameraCommand::cameras(mDocument, camera), text = tr("Remove Camera")] {
                    return RemoveCameraCommand::computeEdit(target, {plan}, text);
                }, tr("The camera was not removed"));
        });
    menu->addSeparator();
    add("Properties", tr("Properties"), ":/Icons/Properties.png", true, [this, camera] { showProperties(camera); });
    // Runs after the last entry is added so that it covers them all. Pending entries are disabled
    // as well as hidden, so they can't be triggered by other means.
    for (QAction* action : menu->actions())
        if (PendingActions::isPending(action->objectName())) {
            action->setVisible(false);
            action->setEnabled(false);
        }
    return menu;
}

// Relies on sender(), so it works only as a slot connected to a label's signal; called directly it
// finds no label and returns.
void CameraNavigator::cameraContextMenuRequested(const QPoint& pos)
{
    auto* label = qobject_cast<QLabel*>(sender());
    if (!label)
        return;
    // Takes the captions off all labels first, so none stays up behind the open menu.
    for (QLabel* each : labels())
        showPlain(each);
    if (const std::unique_ptr<QMenu> menu = createContextMenu(label))
        menu->exec(label->mapToGlobal(pos));
}

void CameraNavigator::renameCamera(WorkspaceCamera* camera)
{
    QInputDialog dialog(this);
    dialog.setObjectName("RenameCameraDialog");
    dialog.setWindowTitle(tr("Rename Camera"));
    dialog.setLabelText(tr("Name"));
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString::fromStdString(camera->getName()));
    const WorkspaceCameraPtr held(camera);
    // Only an accepted dialog pushes the command; cancelling leaves the name alone. The text is
    // passed on as typed, without a test for an empty or unchanged name.
    if (DialogRunner::run(mDocument.context(), dialog))
        mDocument.pushCommand(new RenameCameraCommand(&mDocument, held, dialog.textValue()));
}

void CameraNavigator::viewCamera(WorkspaceCamera* camera)
{
    ViewImageDialog dialog(camera->createThumbnail(false), parentWidget());
    dialog.setObjectName("ViewImageDialog");
    dialog.setWindowTitle(QString::fromStdString(camera->getName()));
    DialogRunner::run(mDocument.context(), dialog);
}

// Each call opens a new window that deletes itself when closed, so several cameras' properties can
// be open side by side. This differs from the camera list, which reuses one dialog.
void CameraNavigator::showProperties(WorkspaceCamera* camera)
{
    auto* dialog = new CameraPropertiesDialog(mDocument, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setCamera(camera);
    dialog->show();
}
