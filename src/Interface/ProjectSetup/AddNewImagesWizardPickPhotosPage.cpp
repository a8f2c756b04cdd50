#include "Interface/ProjectSetup/AddNewImagesWizardPickPhotosPage.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "DozuViD/PointCloud.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/AbstractRenderObject.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UndoStack.h"
#include "Workspace/WaitForFuture.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceView.h"
#include "Workspace/WorkspaceDocumentKinds.h"

AddNewImagesWizardPickPhotosPage::AddNewImagesWizardPickPhotosPage(AddNewImagesWizard* wizard)
    : QWizardPage(wizard), mMerge(&AddPhotosMerge::clusterMerge)
{
    setObjectName("AddNewImagesWizardPickPhotosPage");
    auto* label = new QLabel(tr("Please select at least one camera that is near to the photos that you want to add"),
                             this);
    label->setWordWrap(true);
    mAlignedList = new CamerasListWidget(this);
    mAlignedList->setObjectName("AlignedCameras");
    mAlignedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mNewList = new CamerasListWidget(this);
    mNewList->setObjectName("NewCameras");
    mNewList->setSelectionMode(QAbstractItemView::NoSelection);
    mRunButton = new QPushButton(tr("Run Orientation"), this);
    mRunButton->setObjectName("RunOrientation");

    auto* aligned = new QGroupBox(tr("Images from workspace"), this);
    (new QVBoxLayout(aligned))->addWidget(mAlignedList);
    auto* added = new QGroupBox(tr("Images to add"), this);
    (new QVBoxLayout(added))->addWidget(mNewList);
    auto* lists = new QHBoxLayout;
    lists->addWidget(aligned);
    lists->addWidget(added);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(lists, 100);
    layout->addWidget(mRunButton);

    connect(mAlignedList, &QListWidget::itemSelectionChanged, this,
            &AddNewImagesWizardPickPhotosPage::alignedSelectionChanged);
    connect(mRunButton, &QPushButton::clicked, this, &AddNewImagesWizardPickPhotosPage::alignButtonClicked);
    connect(mAlignedList, &QListWidget::itemDoubleClicked, this, &AddNewImagesWizardPickPhotosPage::showPhoto);
    connect(mNewList, &QListWidget::itemDoubleClicked, this, &AddNewImagesWizardPickPhotosPage::showPhoto);
}

void AddNewImagesWizardPickPhotosPage::hideFinishButton()
{
    QWizard* owner = wizard();
    if (!owner || owner->currentPage() != this)
        return;
    if (QAbstractButton* finish = owner->button(QWizard::FinishButton))
        finish->hide();
}

AddNewImagesWizardPickPhotosPage::~AddNewImagesWizardPickPhotosPage() = default;

AddNewImagesWizard* AddNewImagesWizardPickPhotosPage::addWizard() const
{
    auto* owner = dynamic_cast<AddNewImagesWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

void AddNewImagesWizardPickPhotosPage::initializePage()
{
    AddNewImagesWizard* owner = addWizard();
    if (!owner)
        return;
    mAlignedList->clear();
    mAlignedList->addCameras(owner->services().workspaceDocument().getCameras(false));
    generateThumbnails();
    mRunButton->setEnabled(false);
}

void AddNewImagesWizardPickPhotosPage::generateThumbnails()
{
    AddNewImagesWizard* owner = addWizard();
    const std::vector<AddNewImagesWizard::CameraPtr> cameras = owner->cameras();
    ApplicationContext& context = owner->services().context();
    VeskCore::ProgressBar& progress = context.progress();
    const std::string temp = context.tempPath();
    const char* title = "Generating Thumbnails";
    progress.start(title, false, false);
    progress.resetTicks(static_cast<unsigned>(cameras.size()), title);
    // Shown here only; they never join the project.
    QVector<WorkspaceCameraPtr> thumbnails(static_cast<int>(cameras.size()));
    waitForFuture(QtConcurrent::run([&cameras, &thumbnails, &progress, &temp, title] {
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            thumbnails[static_cast<int>(i)] = WorkspaceCameraPtr(new WorkspaceCamera(cameras[i], nullptr, 0, 0, temp));
            progress.update(title);
        }
    }));
    progress.finish();
    mNewList->clear();
    mNewList->addCameras(thumbnails);
}

void AddNewImagesWizardPickPhotosPage::alignedSelectionChanged()
{
    std::vector<int> rows;
    for (const QModelIndex& index : mAlignedList->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (AddNewImagesWizard* owner = addWizard())
        owner->setNeighbourIndices(rows);
    mRunButton->setEnabled(!rows.empty());
    emit completeChanged();
}

void AddNewImagesWizardPickPhotosPage::showPhoto(QListWidgetItem* item)
{
    if (!item)
        return;
    const QString path = item->toolTip();
    auto* window = new QDialog(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("AddNewImagesPhotoPreview");
    window->setWindowTitle(path);
    auto* label = new QLabel(window);
    label->setContentsMargins(0, 0, 0, 0);
    label->setPixmap(QPixmap(path).scaledToHeight(400, Qt::FastTransformation));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label);
    window->setContentsMargins(0, 0, 0, 0);
    window->raise();
    window->show();
}

void AddNewImagesWizardPickPhotosPage::alignButtonClicked()
{
    AddNewImagesWizard* owner = addWizard();
    if (!owner || !mMerge)
        return;
    const InterfaceServices& services = owner->services();
    WorkspaceDocument& document = services.workspaceDocument();
    ApplicationContext& context = services.context();
    if (document.pointClouds().isEmpty())
        return;

    // The engine objects stay held for the job.
    std::vector<AddNewImagesWizard::CameraPtr> held;
    AddPhotosMerge::CameraList reference, newCameras;
    for (const WorkspaceCameraPtr& camera : document.getCameras(false)) {
        held.push_back(camera->getCamera());
        reference.push_back(camera->getCamera().get());
    }
    for (const AddNewImagesWizard::CameraPtr& camera : owner->cameras())
        newCameras.push_back(camera.get());
    const WorkspacePointCloudPtr first = document.pointClouds().front();
    const AddPhotosMerge::CloudHandle cloud = first->getPointCloud();
    const AddPhotosMerge::PairList pairs = AddPhotosMerge::pairs(reference, owner->neighbourIndices(), newCameras);
    const SettingsQt settings = AddPhotosMerge::settings(context.settingsStore(), first.get());

    VeskCore::ProgressBar& progress = context.progress();
    progress.start("Merging...", true, false);
    progress.resetTicks(0, "Merging...");
    // The merge changes the cloud the view draws.
    WorkspaceView& view = context.viewport();
    const bool stopRendering = !view.isRenderingStopped();
    if (stopRendering)
        view.stopRendering();
    const AddPhotosMerge::MergeFunction merge = mMerge;
    const int placed = waitForFutureWithEventLoop(QtConcurrent::run(
        [&merge, &settings, &progress, &reference, newCameras, cloud, pairs]() mutable {
            return merge(settings, &progress, reference, newCameras, cloud, pairs);
        }));
    if (stopRendering)
        view.startRendering();
    progress.finish();

    if (placed <= 0) {
        services.showWarningMessageBox(tr("Merge failed. Try selecting more neighbor cameras. No photos has been "
                                        "added to the current workspace."));
        owner->reject();
        return;
    }
    document.undoStack()->clear();
    AddPhotosMerge::addToProject(document, reference, context.tempPath());
    if (AbstractRenderObject* object = view.renderObject(WorkspaceObject(first)))
        object->update(true);
    fitWorkspaceBox(document, first);
    services.showWarningMessageBox(tr("%1 photos out of %2 has been added to the workspace.")
                                     .arg(placed)
                                     .arg(static_cast<int>(owner->cameras().size())));
    // QWizard::accept would ask this page's validatePage, which never lets
    // the wizard finish.
    owner->QDialog::done(QDialog::Accepted);
}
