#include "Interface/Options/FilterMeshBaseDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Commands/FilterStereoMeshCommand.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoMeshRenderObject.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

FilterMeshBaseDialog::FilterMeshBaseDialog(const InterfaceServices& services, int meshIndex, QWidget* parent)
    : QDialog(parent), mServices(services)
{
    mRender = services.renderDocument();
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;
    setWindowFlags(Qt::Tool);
    setObjectName("Interface/FilterMeshBaseDialog");
    setWindowTitle(tr("Mesh Filtering"));

    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(document(), true);
    VESK_ASSERT(!meshes.isEmpty(), "No Meshes in workspace ");

    mContentFrame = new QFrame(this);
    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("Apply Filter"));
    auto* label = new QLabel(tr("Mesh:"), this);
    mMeshList = new QComboBox(this);
    for (const WorkspaceStereoMeshPtr& mesh : meshes)
        mMeshList->addItem(QString::fromStdString(mesh->getName()));

    mMeshRow = new QHBoxLayout;
    mMeshRow->addWidget(label);
    mMeshRow->addWidget(mMeshList);
    mContentLayout = new QVBoxLayout;
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(mContentFrame);

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &FilterMeshBaseDialog::onAcceptButton);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &FilterMeshBaseDialog::close);
    if (ProgressBarQt* progress = ProgressBarQt::of(&services.context())) {
        connect(progress, &ProgressBarQt::aborted, this, &FilterMeshBaseDialog::terminate, Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::paused, this, &FilterMeshBaseDialog::pause, Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::resumed, this, &FilterMeshBaseDialog::resume, Qt::QueuedConnection);
    }
    connect(mMeshList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterMeshBaseDialog::onMeshIndexChanged);

    if (meshIndex >= 0 && meshIndex < meshes.size()) {
        mMeshList->setCurrentIndex(meshIndex);
        onMeshIndexChanged(meshIndex);
    }
}

FilterMeshBaseDialog::~FilterMeshBaseDialog() = default;

QPushButton* FilterMeshBaseDialog::applyButton() const { return mButtonBox->button(QDialogButtonBox::Ok); }

WorkspaceStereoMeshPtr FilterMeshBaseDialog::meshAt(int index) const
{
    const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(document(), true);
    return index >= 0 && index < meshes.size() ? meshes[index] : WorkspaceStereoMeshPtr();
}

void FilterMeshBaseDialog::terminate() { mAbortRequested = true; }
void FilterMeshBaseDialog::pause() { mPauseRequested = true; }
void FilterMeshBaseDialog::resume() { mPauseRequested = false; }

void FilterMeshBaseDialog::onMeshIndexChanged(int index)
{
    const WorkspaceStereoMeshPtr element = meshAt(index);
    if (!element || !mRender)
        return;
    if (StereoMeshRenderObject* object = mRender->scene().stereoMeshRenderObject(element.get()))
        mRender->showOnly(object);
}

void FilterMeshBaseDialog::showEvent(QShowEvent* event)
{
    if (mRender) {
        const QVector<WorkspaceStereoMeshPtr> meshes = getStereoMeshes(document(), true);
        for (int i = 0; i < meshes.size(); ++i) {
            StereoMeshRenderObject* object = mRender->scene().stereoMeshRenderObject(meshes[i].get());
            if (object && mRender->scene().isRenderObjectVisible(object)) {
                mMeshList->setCurrentIndex(i);
                break;
            }
        }
    }
    QDialog::showEvent(event);
}

void FilterMeshBaseDialog::onAcceptButton()
{
    // One run at a time, and none on a missing entry.
    const WorkspaceStereoMeshPtr element = meshAt(mMeshList->currentIndex());
    if (mRunning || !element || !element->getStereoMesh())
        return;
    mRunning = true;
    mAbortRequested = false;
    mPauseRequested = false;
    mButtonBox->setEnabled(false);
    mContentFrame->setEnabled(false);
    takeParameters(element);

    const VeskCore::Pointer0<VeskBramor::StereoMesh> source = element->getStereoMesh();
    mSummary = VeskCore::RunSummary();
    mSummary.task = windowTitle().toStdString();
    const auto outcome =
        JobRunner(mServices, QStringLiteral("Filtering Mesh")).wait([this, source](VeskCore::JobControl& control) {
            // The previous run's copy goes before the new one is made.
            mFilteredMesh = VeskCore::Pointer0<VeskBramor::StereoMesh>();
            mFilteredMesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*source));
            return applyFilter(mFilteredMesh, &control.progress());
        });
    mRunning = false;

    if (!outcome.succeeded()) {
        mFilteredMesh = VeskCore::Pointer0<VeskBramor::StereoMesh>();
        mSummary.end(VeskCore::RunSummary::Termination::Failed, outcome.error());
        mServices.showErrorMessageBox(tr("%1 failed: %2").arg(windowTitle(), QString::fromStdString(outcome.error())),
                                      this);
    } else if (*outcome.value) {
        mSummary.end(VeskCore::RunSummary::Termination::Success, "mesh filtered");
        // A tool window closes when the document changes and may be gone
        // once the command is in.
        const QPointer<FilterMeshBaseDialog> alive(this);
        const InterfaceServices services = mServices;
        WorkspaceDocument& project = document();
        project.pushCommand(new FilterStereoMeshCommand(windowTitle(), element, mFilteredMesh, false));
        project.setChanged(true);
        services.autosave(true);
        if (!alive)
            return;
    } else {
        mSummary.end(VeskCore::RunSummary::Termination::Failed, "nothing to change");
    }
    mButtonBox->setEnabled(true);
    mContentFrame->setEnabled(true);
    QDialog::accept();
}
