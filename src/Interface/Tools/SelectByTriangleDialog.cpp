/*
 * Proposes a threshold from the mean measure of a mesh's triangles and selects by it once editing
 * pauses. A new mesh or method runs updateThreshold and then starts the timer, a new number only
 * starts the timer, and the timeout runs updateSelection. Both steps measure in a job and share
 * the counter mRuns, so starting either one drops a result the other is still waiting for. The
 * combo's index is the only link to the mesh: it is looked up in a freshly taken mesh list at each
 * use.
 */
#include "Interface/Tools/SelectByTriangleDialog.h"
#include "Rendering/RenderDocument/RenderScene.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "Commands/SelectionManager.h"
#include "Commands/StereoMeshSelection.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/SelectionToolSnapshot.h"
#include "InterfaceCore/SelectionCriteria.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

SelectByTriangleDialog::SelectByTriangleDialog(const SelectionToolContext& context, QWidget* parent)
    : QDialog(parent), mContext(context), mBefore(new SelectionToolSnapshot(context, this))
{
    setWindowTitle(tr("Selection by triangle area"));
    setFixedSize(350, 200);
    auto* description = new QLabel(tr("This tool allows the selection of all triangles in a mesh that meet certain "
                                      "criteria, e.g. all the triangles whose longest edge is longer than the "
                                      "specified threshold."),
                                   this);
    description->setWordWrap(true);
    mObject = new QComboBox(this);
    mMethod = new QComboBox(this);
    // The order of the entries matters: the index, 0 for the longest edge and 1 for the area, is
    // passed as the method number to SelectionCriteria.
    mMethod->addItem(tr("Longest Edge"));
    mMethod->addItem(tr("Area"));
    mThreshold = new QDoubleSpinBox(this);
    mThreshold->setRange(0, 10000);
    mThreshold->setDecimals(4);
    mThreshold->setSingleStep(0.001);
    mTimer = new QTimer(this);
    mTimer->setSingleShot(true);
    mTimer->setInterval(500);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(description);
    const auto row = [&](const QString& label, QWidget* field) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(label, this));
        line->addWidget(field);
        layout->addLayout(line);
    };
    row(tr("Object:"), mObject);
    row(tr("Method:"), mMethod);
    row(tr("Threshold:"), mThreshold);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(mObject, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SelectByTriangleDialog::onObjectComboIndexChanged);
    connect(mMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SelectByTriangleDialog::onMethodComboIndexChanged);
    connect(mThreshold, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &SelectByTriangleDialog::onThresholdSpinBoxValueChanged);
    connect(mTimer, &QTimer::timeout, this, &SelectByTriangleDialog::onUpdateTimerTimeout);
    // The combo holds positions in the mesh list, not meshes. A changed project could shift them
    // to another mesh, so the dialog closes instead.
    if (mContext.document)
        connect(mContext.document, &WorkspaceDocument::changed, this, &QDialog::reject);
}

void SelectByTriangleDialog::accept()
{
    // Without this, OK pressed within 500 ms of an edit would keep the selection made for the
    // previous values.
    if (mTimer->isActive()) {
        mTimer->stop();
        updateSelection();
    }
    QDialog::accept();
}

void SelectByTriangleDialog::reject()
{
    // Stopped first, since a timeout after the dialog has closed would replace the selection
    // restored here.
    mTimer->stop();
    mBefore->restore();
    QDialog::reject();
}

void SelectByTriangleDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!mContext.document)
        return;
    const auto meshes = getStereoMeshes(*mContext.document, true);
    {
        // Filling an empty combo makes its first item current. Unblocked, that would start
        // measuring while the list is still being built.
        const QSignalBlocker blocker(mObject);
        mObject->clear();
        for (const auto& mesh : meshes)
            mObject->addItem(QString::fromStdString(mesh->getName()));
        // With no current item, the call at the end is a real change even for index 0, so the
        // signal fires and the first threshold is computed. With no mesh the index stays at -1 and
        // nothing is measured.
        mObject->setCurrentIndex(-1);
    }
    if (meshes.isEmpty())
        return;
    // The first visible mesh is chosen: if only the third of three is shown, index 2. If none is
    // visible or there is no view, the first mesh is taken.
    int chosen = 0;
    for (int i = 0; i < meshes.size(); ++i) {
        const auto* object =
            mContext.renderDocument ? mContext.renderDocument->scene().stereoMeshRenderObject(meshes[i].get()) : nullptr;
        if (object && mContext.renderDocument->scene().isRenderObjectVisible(object)) {
            chosen = i;
            break;
        }
    }
    mObject->setCurrentIndex(chosen);
}

void SelectByTriangleDialog::onObjectComboIndexChanged(int)
{
    // The threshold comes first, because its job is waited for and the selection needs the new
    // value. The timer is then started explicitly: if the new threshold equals the old one, the
    // spin box sends no signal to start it.
    updateThreshold();
    mTimer->start();
}

void SelectByTriangleDialog::onMethodComboIndexChanged(int)
{
    updateThreshold();
    mTimer->start();
}

void SelectByTriangleDialog::onThresholdSpinBoxValueChanged(double) { mTimer->start(); }

void SelectByTriangleDialog::onUpdateTimerTimeout() { updateSelection(); }

namespace {
// Returns an empty pointer for a null document, an index of -1 or past the end, and a mesh without
// an engine object, so callers need only one test.
WorkspaceStereoMeshPtr meshAt(const WorkspaceDocument* document, int index)
{
    if (!document || index < 0)
        return {};
    const auto meshes = getStereoMeshes(*document, true);
    return index < meshes.size() && meshes[index]->getStereoMesh() ? meshes[index] : WorkspaceStereoMeshPtr();
}
} // namespace

void SelectByTriangleDialog::updateThreshold()
{
    const WorkspaceStereoMeshPtr mesh = meshAt(mContext.document, mObject->currentIndex());
    if (!mesh)
        return;
    if (mContext.renderDocument)
        if (auto* object = mContext.renderDocument->scene().stereoMeshRenderObject(mesh.get()))
            mContext.renderDocument->showOnly(object);
    // Every triangle is measured in a job while this thread waits.
    const auto engine = mesh->getStereoMesh();
    const int method = mMethod->currentIndex();
    const int run = ++mRuns;
    const auto mean = JobRunner(InterfaceServices(*mContext.document, this), windowTitle())
                          .inCallersProgress()
                          .wait([engine, method] {
                              return SelectionCriteria::meanCriterion(engine->vertices(), engine->triangles(), method);
                          });
    // Nothing is written if the job gave no value or another run began during the wait, as when
    // the method is switched again before the mean is ready.
    if (!mean.value || run != mRuns)
        return;
    const SelectionCriteria::Threshold t = SelectionCriteria::threshold(*mean.value);
    {
        // A change of decimals can round the value on show and signal it; blocked, this does not
        // count as an edit. The decimals must be set before the value, which is rounded to them:
        // with 4 decimals, 0.00002 would become 0.
        const QSignalBlocker blocker(mThreshold);
        mThreshold->setDecimals(t.decimals);
        mThreshold->setSingleStep(t.step);
    }
    // Set outside the blocker, so a changed value starts the timer like a typed one. The spin box
    // limits it to 0 to 10000.
    mThreshold->setValue(t.value);
}

void SelectByTriangleDialog::updateSelection()
{
    const WorkspaceStereoMeshPtr mesh = meshAt(mContext.document, mObject->currentIndex());
    if (!mesh || !mContext.selections)
        return;
    // The engine object, the method and the threshold are read here and copied into the job, which
    // therefore touches no widget.
    const auto engine = mesh->getStereoMesh();
    const int method = mMethod->currentIndex();
    const double threshold = mThreshold->value();
    const int run = ++mRuns;
    auto mask = JobRunner(InterfaceServices(*mContext.document, this), windowTitle())
                    .inCallersProgress()
                    .wait([engine, method, threshold] {
                        return SelectionCriteria::triangleMask(engine->vertices(), engine->triangles(), method,
                                                               threshold);
                    });
    if (!mask.value || run != mRuns)
        return;
    mContext.selections->setSelection(
        VeskCore::Pointer0<Selection>(new StereoMeshSelection(mesh, std::move(*mask.value))));
}
