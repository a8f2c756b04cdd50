#include "Interface/Options/FilterPointCloudBaseDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Commands/FilterStereoPointsCommand.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "Rendering/RenderDocument/RenderDocument.h"
#include "Rendering/RenderDocument/RenderScene.h"
#include "Rendering/StereoPointCloudRenderObject.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

FilterPointCloudBaseDialog::FilterPointCloudBaseDialog(const InterfaceServices& services, bool listAll,
                                                       VeskCore::Pointer0<VeskBramor::StereoPointCloud> preselect,
                                                       QWidget* parent)
    : QDialog(parent), mServices(services), mListAll(listAll)
{
    mRender = services.renderDocument();
    if (mRender && !mRender->ogreScene())
        mRender = nullptr;
    setWindowFlags(Qt::Tool);
    setObjectName("Interface/FilterPointCloudBaseDialog");
    setWindowTitle(tr("Point cloud Filtering"));

    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(document(), mListAll);
    VESK_ASSERT(!clouds.isEmpty(), "No Stereo point clouds in workspace ");

    mContentFrame = new QFrame(this);
    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtonBox->button(QDialogButtonBox::Ok)->setText(tr("Apply Filter"));
    auto* label = new QLabel(tr("Stereo Point Cloud:"), this);
    mCloudList = new QComboBox(this);
    for (const WorkspaceStereoPointCloudPtr& cloud : clouds)
        mCloudList->addItem(QString::fromStdString(cloud->getName()));
    mCloudRow = new QHBoxLayout;
    mCloudRow->addWidget(label);
    mCloudRow->addWidget(mCloudList);
    mContentLayout = new QVBoxLayout;
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(mContentFrame);

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &FilterPointCloudBaseDialog::onAcceptButton);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &FilterPointCloudBaseDialog::close);
    if (ProgressBarQt* progress = ProgressBarQt::of(&services.context())) {
        connect(progress, &ProgressBarQt::aborted, this, &FilterPointCloudBaseDialog::terminate,
                Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::paused, this, &FilterPointCloudBaseDialog::pause, Qt::QueuedConnection);
        connect(progress, &ProgressBarQt::resumed, this, &FilterPointCloudBaseDialog::resume, Qt::QueuedConnection);
    }
    connect(mCloudList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FilterPointCloudBaseDialog::onStereoPointCloudIndexChanged);
    connect(&document(), &WorkspaceDocument::changed, this, [this] { reject(); });

    int index = 0;
    for (int i = 0; i < clouds.size(); ++i)
        if (preselect && clouds[i]->getStereoPointCloud().get() == preselect.get())
            index = i;
    if (index < clouds.size()) {
        mCloudList->setCurrentIndex(index);
        onStereoPointCloudIndexChanged(index);
    }
}

FilterPointCloudBaseDialog::~FilterPointCloudBaseDialog() = default;

QPushButton* FilterPointCloudBaseDialog::applyButton() const { return mButtonBox->button(QDialogButtonBox::Ok); }

WorkspaceStereoPointCloudPtr FilterPointCloudBaseDialog::cloudAt(int index) const
{
    const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(document(), mListAll);
    return index >= 0 && index < clouds.size() ? clouds[index] : WorkspaceStereoPointCloudPtr();
}

void FilterPointCloudBaseDialog::terminate() { mAbortRequested = true; }
void FilterPointCloudBaseDialog::pause() { mPauseRequested = true; }
void FilterPointCloudBaseDialog::resume() { mPauseRequested = false; }

void FilterPointCloudBaseDialog::onStereoPointCloudIndexChanged(int index)
{
    const WorkspaceStereoPointCloudPtr element = cloudAt(index);
    if (!element || !mRender)
        return;
    if (StereoPointCloudRenderObject* object = mRender->scene().stereoPointCloudRenderObject(element.get()))
        mRender->showOnly(object);
}

void FilterPointCloudBaseDialog::showEvent(QShowEvent* event)
{
    if (mRender) {
        const QVector<WorkspaceStereoPointCloudPtr> clouds = getStereoPointClouds(document(), mListAll);
        int last = -1;
        for (int i = 0; i < clouds.size(); ++i) {
            StereoPointCloudRenderObject* object = mRender->scene().stereoPointCloudRenderObject(clouds[i].get());
            if (object && mRender->scene().isRenderObjectVisible(object))
                last = i;
        }
        if (last >= 0)
            mCloudList->setCurrentIndex(last);
    }
    QDialog::showEvent(event);
}

void FilterPointCloudBaseDialog::onAcceptButton()
{
    // One run at a time, and none on a missing entry.
    const WorkspaceStereoPointCloudPtr element = cloudAt(mCloudList->currentIndex());
    if (mRunning || !element || !element->getStereoPointCloud())
        return;
    mRunning = true;
    mAbortRequested = false;
    mPauseRequested = false;
    mButtonBox->setEnabled(false);
    mContentFrame->setEnabled(false);
    takeParameters(element);
    if (mRender)
        mRender->stopRendering();

    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> source = element->getStereoPointCloud();
    mSummary = VeskCore::RunSummary();
    mSummary.task = windowTitle().toStdString();
    const auto outcome = JobRunner(mServices, QStringLiteral("Filtering Point Cloud"))
                             .wait([this, source](VeskCore::JobControl& control) {
                                 mFilteredCloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
                                 mFilteredCloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>(
                                     new VeskBramor::StereoPointCloud(*source));
                                 return applyFilter(mFilteredCloud, &control.progress());
                             });
    mRunning = false;
    mButtonBox->setEnabled(true);
    mContentFrame->setEnabled(true);

    if (!outcome.succeeded()) {
        mFilteredCloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
        mSummary.end(VeskCore::RunSummary::Termination::Failed, outcome.error());
        mServices.showErrorMessageBox(tr("%1 failed: %2").arg(windowTitle(), QString::fromStdString(outcome.error())),
                                      this);
    } else if (*outcome.value) {
        mSummary.end(VeskCore::RunSummary::Termination::Success, "point cloud filtered");
        // A tool window closes when the document changes and may be gone
        // once the command is in: the view draws again first.
        if (mRender)
            mRender->startRendering();
        // Nothing of the dialog is used after the push.
        const InterfaceServices services = mServices;
        WorkspaceDocument& project = document();
        project.pushCommand(new FilterStereoPointsCommand(windowTitle(), element, mFilteredCloud, false));
        project.setChanged(true);
        services.autosave(true);
        return;
    } else {
        mSummary.end(VeskCore::RunSummary::Termination::Failed, "nothing to change");
    }
    if (mRender)
        mRender->startRendering();
}
