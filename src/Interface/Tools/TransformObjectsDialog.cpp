/*
 * Previews moves, turns and uniform scales on scene nodes, and turns them into undo commands on
 * Apply or OK. mTargets keeps one matrix per entry visited, so edits to several entries gather
 * until they are applied together. A typed value is composed into the entry's matrix and
 * previewed; a finished gizmo drag comes back as a matrix, which is stored and shown as numbers.
 * Before Apply only nodes change, never the elements, so Cancel just sets the nodes back to the
 * identity. While the gizmo holds a node, that node is driven through it and not written directly.
 */
#include "Interface/Tools/TransformObjectsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <Eigen/Geometry>
#include <OgreSceneNode.h>

#include "Interface/Common/CoordinatesWidget.h"
#include "Rendering/AbstractRenderObject.h"
#include "Rendering/OgreScene.h"
#include "Rendering/BoundingBoxRenderObject.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/DisplayOptions.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/RenderDocument/TransformsToolSlot.h"
#include "Rendering/RenderDocument/WorkspaceBoxEditor.h"
#include "Rendering/RenderFrame.h"
#include "Rendering/TransformsGizmo.h"
#include "Rendering/TransformsRenderTool.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoCommand.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The preview on a node: M = T R S with a uniform scale.
void setNodeTransform(Ogre::SceneNode* node, const Eigen::Matrix4d& matrix)
{
    // A target without a node, for lack of a view or of a render object, can still be edited and
    // applied; it just has no preview.
    if (!node)
        return;
    const ObjectTransform::Values values = ObjectTransform::decompose(matrix);
    const double s = values.scale;
    // Dividing by the scale leaves the pure rotation a quaternion needs: at scale 2 the columns
    // have length 2 and come back to 1. A scale of 0 is replaced by 1 to avoid a division by zero.
    const Eigen::Quaterniond q(Eigen::Matrix3d(matrix.topLeftCorner<3, 3>() / (s > 0 ? s : 1.0)));
    node->setPosition(Ogre::Vector3(static_cast<float>(values.translation.x()), static_cast<float>(values.translation.y()),
                                    static_cast<float>(values.translation.z())));
    node->setOrientation(Ogre::Quaternion(static_cast<float>(q.w()), static_cast<float>(q.x()), static_cast<float>(q.y()),
                                          static_cast<float>(q.z())));
    node->setScale(Ogre::Vector3(static_cast<float>(s)));
    // Brings the node and its children up to date at once instead of at the next frame.
    node->_update(true, false);
}

} // namespace

QString TransformObjectsDialog::allStructuredText() { return tr("All structured objects"); }

TransformObjectsDialog::TransformObjectsDialog(const InterfaceServices& services, const QString& objectName,
                                               QWidget* parent)
    : QDialog(parent), mServices(services)
{
    setWindowTitle(tr("Scale/Rotate/Translate Objects"));
    mRender = services.renderDocument();
    // A render document without a scene counts as none, so later code tests mRender alone before
    // it uses ogreScene().
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;

    mTranslation = new CoordinatesWidget(this);
    mTranslation->setRange(Eigen::Vector3d::Constant(-1e9), Eigen::Vector3d::Constant(1e9));
    mTranslation->setDecimals(4);
    mRotation = new CoordinatesWidget(this);
    mRotation->setRange(Eigen::Vector3d::Constant(-1e9), Eigen::Vector3d::Constant(1e9));
    mRotation->setDecimals(4);
    mRotation->setLabels(QString(QChar(945)), QString(QChar(946)), QString(QChar(947)));
    mScale = new QDoubleSpinBox(this);
    mScale->setRange(0.01, 100);
    mScale->setSingleStep(0.1);
    mScale->setDecimals(8);
    mScale->setValue(1);
    mObjects = new QComboBox(this);
    mApply = new QPushButton(tr("Apply"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    const QString captions[3] = {tr("Translation"), tr("Rotation"), tr("Scale")};

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Object:"), this), 0, 0);
    layout->addWidget(mObjects, 0, 1, 1, 4);
    layout->addWidget(new QLabel(tr("Translation:"), this), 1, 0);
    layout->addWidget(mTranslation, 1, 1, 1, 4);
    layout->addWidget(new QLabel(tr("Rotation:"), this), 2, 0);
    layout->addWidget(mRotation, 2, 1, 1, 4);
    layout->addWidget(new QLabel(tr("Scale:"), this), 3, 0);
    layout->addWidget(mScale, 3, 1, 1, 4);
    // The index is fixed throughout the class: 0 is translation, 1 rotation, 2 scale.
    // capabilityBits() and updateCapabilities() rely on this order.
    for (int i = 0; i < 3; ++i) {
        mCapabilities[i] = new QCheckBox(captions[i], this);
        layout->addWidget(mCapabilities[i], 4, 1 + i);
        connect(mCapabilities[i], &QCheckBox::toggled, this, &TransformObjectsDialog::updateCapabilities);
    }
    // Apply sits with OK and Cancel, so that the three never overlap.
    buttons->addButton(mApply, QDialogButtonBox::ApplyRole);
    layout->addWidget(buttons, 5, 0, 1, 5, Qt::AlignRight);

    connect(mTranslation, &CoordinatesWidget::valueChanged, this, &TransformObjectsDialog::onValueChanged);
    connect(mRotation, &CoordinatesWidget::valueChanged, this, &TransformObjectsDialog::onValueChanged);
    connect(mScale, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &TransformObjectsDialog::onValueChanged);
    connect(mObjects, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TransformObjectsDialog::onObjectChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &TransformObjectsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TransformObjectsDialog::reject);
    connect(mApply, &QPushButton::clicked, this, &TransformObjectsDialog::apply);
    // The preview never outlives a change of what it shows.
    WorkspaceDocument* document = &mServices.workspaceDocument();
    connect(document, &WorkspaceDocument::aboutToBeCleaned, this, &TransformObjectsDialog::reject);
    // The object list is filled once, in the constructor. Adding, removing or renaming a dense
    // cloud or mesh would leave it out of date, so the dialog closes; other elements do not close
    // it.
    auto rejectForDense = [this](const WorkspaceObject& element) {
        if (element.isStereoPointCloud() || element.isStereoMesh())
            reject();
    };
    connect(document, &WorkspaceDocument::elementAdded, this, rejectForDense);
    connect(document, &WorkspaceDocument::elementAboutToBeRemoved, this, rejectForDense);
    connect(document, &WorkspaceDocument::elementRenamed, this,
            [rejectForDense](const WorkspaceObject& element) { rejectForDense(element); });

    populate();
    if (!objectName.isEmpty()) {
        // A name that is not in the list leaves the first entry chosen by populate().
        const int index = mObjects->findText(objectName);
        if (index >= 0)
            mObjects->setCurrentIndex(index);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
    // The boxes start unchecked and have sent no signal yet, so this call disables the three
    // fields until showEvent checks the boxes.
    updateCapabilities();
}

TransformObjectsDialog::~TransformObjectsDialog()
{
    // The order matters: resetPreview() installs a gizmo again if it finds one, so it must find
    // none while the dialog is being destroyed.
    releaseGizmo();
    resetPreview();
}

void TransformObjectsDialog::populate()
{
    // Signals are held back while the list is rebuilt; onObjectChanged() is called once at the end
    // instead, also when the list is empty.
    const QSignalBlocker block(mObjects);
    mObjects->clear();
    const WorkspaceDocument& document = mServices.workspaceDocument();
    // This entry carries no item data. currentTarget() uses that to tell it from an element that
    // happens to have the same name.
    if (!document.getAllWorkspaceObjects().isEmpty())
        mObjects->addItem(allStructuredText());
    for (const WorkspaceObject& element : getUnstructuredWorkspaceObjects(document))
        mObjects->addItem(element.displayName(), QVariant::fromValue(element));
    mObjects->setCurrentIndex(mObjects->count() > 0 ? 0 : -1);
    onObjectChanged();
}

ObjectTransform::Target TransformObjectsDialog::currentTarget() const
{
    ObjectTransform::Target target;
    const int index = mObjects->currentIndex();
    if (index < 0)
        return target;
    if (mObjects->itemText(index) == allStructuredText() && !mObjects->itemData(index).isValid())
        target.world = true;
    else
        target.element = mObjects->itemData(index).value<WorkspaceObject>();
    return target;
}

// Finds the entry of a target or adds one, so going from A to B and back to A leaves two entries
// and A's pending matrix intact. An empty target gives null, which callers must test. Use the
// pointer before the next call, which may add an entry.
ObjectTransform::Target* TransformObjectsDialog::touched(const ObjectTransform::Target& target)
{
    if (!target.world && target.element.isNull())
        return nullptr;
    for (ObjectTransform::Target& t : mTargets)
        if (t.world == target.world && (t.world || t.element == target.element))
            return &t;
    mTargets.push_back(target);
    return &mTargets.back();
}

Ogre::SceneNode* TransformObjectsDialog::nodeOf(const ObjectTransform::Target& target) const
{
    if (!mRender)
        return nullptr;
    // The whole project moves by the node above its objects. An element moves by the parent of its
    // own node, so the node's own placement is kept and the preview acts on top of it.
    if (target.world)
        return mRender->ogreScene()->objectsNode();
    const AbstractRenderObject* object = mRender->scene().renderObject(target.element);
    return object && object->sceneNode() ? object->sceneNode()->getParentSceneNode() : nullptr;
}

void TransformObjectsDialog::preview(const ObjectTransform::Target& target)
{
    // The target held by the gizmo is moved through it, which keeps handles and object together.
    // Other targets are written to their nodes directly.
    if (mGizmo && target.world == mGizmoTarget.world && (target.world || target.element == mGizmoTarget.element))
        placeGizmo(target.matrix);
    else
        setNodeTransform(nodeOf(target), target.matrix);
}

void TransformObjectsDialog::resetPreview()
{
    // The gizmo's pivot nodes stand between the nodes and their parents.
    const bool gizmo = static_cast<bool>(mGizmo);
    // Released first, so the loop below writes to nodes back in their usual place. The entries
    // stay in mTargets with an identity matrix, and a gizmo that was there is installed again
    // afterwards.
    releaseGizmo();
    for (ObjectTransform::Target& target : mTargets) {
        target.matrix = Eigen::Matrix4d::Identity();
        preview(target);
    }
    if (gizmo)
        createGizmo();
}

int TransformObjectsDialog::capabilityBits() const
{
    return (mCapabilities[0]->isChecked() ? TransformsGizmo::Translation : 0) |
           (mCapabilities[1]->isChecked() ? TransformsGizmo::Rotation : 0) |
           (mCapabilities[2]->isChecked() ? TransformsGizmo::Scale : 0);
}

void TransformObjectsDialog::createGizmo()
{
    releaseGizmo();
    const ObjectTransform::Target target = currentTarget();
    Ogre::SceneNode* node = nodeOf(target);
    if (!mRender || !node)
        return;
    // The pivot, below the workspace node: the workspace box's centre (in
    // project coordinates), or the element's own node.
    Eigen::Vector3d pivot = Eigen::Vector3d::Zero();
    if (target.world) {
        // The box position is made relative to the render frame: a box at x = 105 with the frame's
        // origin at x = 100 gives a pivot at x = 5. Without a box the pivot stays at zero.
        if (mRender->boxEditor().object())
            pivot = mRender->boxEditor().object()->position() - mRender->ogreScene()->renderFrame().origin();
    } else if (const AbstractRenderObject* object = mRender->scene().renderObject(target.element)) {
        // The object's node is not null here, since nodeOf() has already returned a parent for it.
        const Ogre::Vector3 p = object->sceneNode()->getPosition();
        pivot = Eigen::Vector3d(p.x, p.y, p.z);
    }
    const ObjectTransform::Target* previous = touched(target);
    const Eigen::Matrix4d matrix = previous ? previous->matrix : Eigen::Matrix4d::Identity();
    // The node is made neutral before the gizmo takes it over, because placeGizmo() then puts the
    // whole matrix on the gizmo. Left on the node as well, the transform would count twice. If the
    // installation fails, the matrix goes back onto the node.
    setNodeTransform(node, Eigen::Matrix4d::Identity());
    ViewGizmo::Shape shape;
    shape.name = "DatGizmo";
    shape.pivot = pivot;
    // One scale for all axes, as the single scale field and the decomposition hold just one
    // number.
    shape.uniformScaling = true;
    shape.transforms = capabilityBits();
    if (!mGizmo.installOn(mRender, node, shape, this, [this] { onGizmoFinished(); })) {
        setNodeTransform(node, matrix);
        return;
    }
    mGizmoTarget = target;
    placeGizmo(matrix);
}

void TransformObjectsDialog::releaseGizmo()
{
    if (!mGizmo)
        return;
    // Matrix and node are both read from the gizmo, so they must be fetched before it is released.
    const Eigen::Matrix4d matrix = mGizmo->gizmo().targetMatrix();
    Ogre::SceneNode* node = mGizmo.node();
    mGizmo.release();
    // Back in its place, the node carries the whole matrix itself.
    setNodeTransform(node, matrix);
    mGizmoTarget = ObjectTransform::Target();
}

void TransformObjectsDialog::placeGizmo(const Eigen::Matrix4d& matrix)
{
    if (!mGizmo)
        return;
    // M = T(pivot) T(position) R S T(-pivot), S uniform.
    const Eigen::Matrix3d linear = matrix.topLeftCorner<3, 3>();
    // With a uniform scale each column of the linear part has the same length, so the first one
    // gives the scale. A zero column counts as scale 1 to keep the division below defined.
    const double scale = linear.col(0).norm() > 0 ? linear.col(0).norm() : 1.0;
    const Eigen::Vector3d pivot = mGizmo->gizmo().pivot();
    // The three setters can report back one by one. Until the last has run, the gizmo's matrix
    // mixes old and new parts, and the flag keeps onGizmoFinished() from storing such a mixture.
    mPlacingGizmo = true;
    mGizmo->setTargetScale(Eigen::Vector3d::Constant(scale));
    mGizmo->setTargetOrientation(linear / scale);
    // The formula above solved for the position. With a pivot at x = 1, scale 2 and no translation
    // it gives x = 0 - 1 + 2 = 1; the pivot then lands at 1 + 1 = 2, just where the matrix sends
    // it.
    mGizmo->setTargetPosition(matrix.topRightCorner<3, 1>() - pivot + linear * pivot);
    mPlacingGizmo = false;
}

void TransformObjectsDialog::onGizmoFinished()
{
    if (!mGizmo || mPlacingGizmo)
        return;
    ObjectTransform::Target* target = touched(mGizmoTarget);
    if (!target)
        return;
    // The gizmo already shows this state, so the matrix is only stored and shown as numbers, not
    // previewed again.
    target->matrix = mGizmo->gizmo().targetMatrix();
    showValues(target->matrix);
}

void TransformObjectsDialog::showValues(const Eigen::Matrix4d& matrix)
{
    const ObjectTransform::Values values = ObjectTransform::decompose(matrix);
    {
        // Without the blockers each field would call onValueChanged(), which rebuilds the matrix
        // from the fields. Their values are rounded, the translation to 4 decimals, and would
        // overwrite the exact matrix.
        const QSignalBlocker a(mTranslation), b(mRotation), c(mScale);
        mTranslation->setValue(values.translation);
        mRotation->setValue(values.angles);
        mScale->setValue(values.scale);
    }
    update();
}

void TransformObjectsDialog::onObjectChanged()
{
    const ObjectTransform::Target target = currentTarget();
    if (mRender) {
        // What the previous entry showed is hidden again, once; then what is
        // transformed is shown, and what was hidden is remembered.
        for (const WorkspaceObject& element : mShownForEntry)
            if (AbstractRenderObject* object = mRender->scene().renderObject(element))
                mRender->setRenderObjectVisible(object, false);
        mShownForEntry.clear();
        QVector<WorkspaceObject> shown;
        if (target.world)
            shown = mServices.workspaceDocument().getAllWorkspaceObjects();
        else if (!target.element.isNull())
            shown.push_back(target.element);
        for (const WorkspaceObject& element : shown)
            if (AbstractRenderObject* object = mRender->scene().renderObject(element)) {
                // Only elements that were hidden are remembered. If A was hidden and B visible,
                // choosing A shows it; going on to B hides A again, while B is not noted and stays
                // visible afterwards.
                if (!mRender->scene().isRenderObjectVisible(object))
                    mShownForEntry.push_back(element);
                mRender->setRenderObjectVisible(object, true);
            }
    }
    // An entry visited before comes back with its pending matrix, so its fields show the edit not
    // yet applied.
    const ObjectTransform::Target* previous = touched(target);
    showValues(previous ? previous->matrix : Eigen::Matrix4d::Identity());
    // While the constructor runs the window is not visible; the first gizmo is then left to
    // showEvent.
    if (isVisible())
        createGizmo();
}

void TransformObjectsDialog::onValueChanged()
{
    ObjectTransform::Values values;
    values.translation = mTranslation->value();
    values.angles = mRotation->value();
    values.scale = mScale->value();
    ObjectTransform::Target* target = touched(currentTarget());
    if (!target)
        return;
    // The fields describe the whole transform, not a step to add: changing the scale from 2 to 3
    // gives 3, not 6.
    target->matrix = ObjectTransform::compose(values);
    preview(*target);
}

void TransformObjectsDialog::apply()
{
    // No gizmo holds the nodes while the commands change the elements.
    releaseGizmo();
    // The commands are built from all entries touched, not just the current one, and before
    // resetPreview() sets their matrices to the identity.
    const std::vector<UndoCommand*> commands = ObjectTransform::commands(mTargets, tr("Transform structured objects"));
    // The preview must be gone before the elements themselves change. Otherwise a move by 5 would
    // show as 10, once from the element and once from its node.
    resetPreview();
    WorkspaceDocument& document = mServices.workspaceDocument();
    for (UndoCommand* command : commands)
        document.pushCommand(command);
    // What was applied is now part of the elements, so the fields start again from no change and a
    // second Apply does not repeat it.
    showValues(Eigen::Matrix4d::Identity());
    if (isVisible())
        createGizmo();
}

void TransformObjectsDialog::accept()
{
    apply();
    QDialog::accept();
}

void TransformObjectsDialog::reject()
{
    // Takes back only what has not been applied. Changes from an earlier Apply are commands in the
    // document and stay.
    resetPreview();
    QDialog::reject();
}

void TransformObjectsDialog::updateCapabilities()
{
    mTranslation->setEnabled(mCapabilities[0]->isChecked());
    mRotation->setEnabled(mCapabilities[1]->isChecked());
    mScale->setEnabled(mCapabilities[2]->isChecked());
    // A gizmo already installed follows the boxes at once; a later one reads the same bits in
    // createGizmo().
    if (mGizmo)
        mGizmo->setEnabledTransforms(capabilityBits());
}

void TransformObjectsDialog::setPointDocksEnabled(bool enabled)
{
    mServices.setDockEnabled(InterfaceServices::Dock::ControlPoints, enabled);
    mServices.setDockEnabled(InterfaceServices::Dock::Measurements, enabled);
}

void TransformObjectsDialog::showEvent(QShowEvent* event)
{
    // The flag lets the state be saved once per showing. A second show event without a hide
    // between would otherwise save the options already switched off here, and hideEvent would
    // bring those back.
    if (mRender && !mShowStateSaved) {
        mSavedShowState = mRender->displayOptions().showState();
        mShowStateSaved = true;
        mRender->setDisplayOptions(DisplayOptions::with(&DisplayOptions::controlDistances, false));
        mRender->setDisplayOptions(DisplayOptions::with(&DisplayOptions::controlPoints, false));
    }
    setPointDocksEnabled(false);
    // Checked before the gizmo is created, which reads its permitted transforms from these boxes.
    // Each new showing therefore starts with all three on.
    for (QCheckBox* box : mCapabilities)
        box->setChecked(true);
    createGizmo();
    QDialog::showEvent(event);
}

void TransformObjectsDialog::hideEvent(QHideEvent* event)
{
    releaseGizmo();
    // What the dialog showed stays shown once it closes.
    mShownForEntry.clear();
    // Restored only if showEvent saved a state, so a hide without one leaves the display options
    // alone.
    if (mRender && mShowStateSaved)
        mRender->setDisplayOptions(DisplayOptions::showing(mSavedShowState));
    mShowStateSaved = false;
    setPointDocksEnabled(true);
    QDialog::hideEvent(event);
}

void TransformObjectsDialog::open(const InterfaceServices& services, const QString& objectName,
                                  bool closeOnWorkspaceChange)
{
    // The factory holds copies of the services and the name, so it does not depend on the caller's
    // arguments when it runs.
    services.openToolWindow<TransformObjectsDialog>(
        [services, objectName] { return new TransformObjectsDialog(services, objectName, services.window()); }, true,
        false, closeOnWorkspaceChange);
}
