/*
 * Lets the user choose project cameras near the new photos and runs the merge that adds them.
 * Entering the page fills both lists; each change of selection stores the chosen rows in the
 * wizard and switches the run button. The button's handler copies the project's cameras and first
 * cloud, merges into that copy in a job, and pushes one AddPhotosCommand only if photos were
 * placed. The page ends the wizard itself, by reject or QDialog::done, because isComplete is
 * constantly false.
 */
#include "Interface/ProjectSetup/AddNewImagesWizardPickPhotosPage.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "Interface/Common/JobRunner.h"
#include "Commands/AddPhotosCommand.h"
#include "DozuViD/PointCloud.h"
#include "DozuViD/ReconstructionCopy.h"
#include "Interface/ProjectSetup/AddNewImagesWizard.h"
#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Common/InterfaceServices.h"
#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/Assert.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspacePointCloud.h"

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
    // All new photos take part in the merge, so there is nothing to select here; a double click
    // still opens the preview.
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
    // The wizard's currentIdChanged arrives for the other pages as well, and there the button is
    // left to the wizard.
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
    // Without this, entering the page a second time would list the project's cameras twice, and
    // the rows would no longer match their positions in getCameras(false), which the merge relies
    // on.
    mAlignedList->clear();
    mAlignedList->addCameras(owner->services().workspaceDocument().getCameras(false));
    generateThumbnails();
    // Nothing is selected in the refilled list; alignedSelectionChanged turns the button on with
    // the first choice.
    mRunButton->setEnabled(false);
}

void AddNewImagesWizardPickPhotosPage::generateThumbnails()
{
    AddNewImagesWizard* owner = addWizard();
    const std::vector<AddNewImagesWizard::CameraPtr> cameras = owner->cameras();
    ApplicationContext& context = owner->services().context();
    const std::string temp = context.tempPath();
    const char* title = "Generating Thumbnails";
    // Shown here only; they never join the project.
    QVector<WorkspaceCameraPtr> thumbnails(static_cast<int>(cameras.size()));
    const JobRunner runner(owner->services(), title);
    // The job writes into locals captured by reference, so they have to outlive it; wait hands
    // back the outcome before they are used or go out of scope.
    const auto made = runner.wait([&cameras, &thumbnails, &temp, title](VeskCore::JobControl& control) {
        VeskCore::ProgressBar& progress = control.progress();
        progress.resetTicks(static_cast<unsigned>(cameras.size()), title);
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            thumbnails[static_cast<int>(i)] = WorkspaceCameraPtr(new WorkspaceCamera(cameras[i], nullptr, 0, 0, temp));
            progress.update(title);
        }
    });
    // A failure is reported but does not end the wizard: the merge reads the wizard's cameras, not
    // these thumbnails.
    runner.reportFailure(made, tr("The thumbnails were not made"), this);
    mNewList->clear();
    mNewList->addCameras(thumbnails);
}

// Stores the whole selection anew on every change, so the wizard never keeps a row that has been
// deselected. The rows come in the selection model's order, which need not be ascending.
void AddNewImagesWizardPickPhotosPage::alignedSelectionChanged()
{
    std::vector<int> rows;
    for (const QModelIndex& index : mAlignedList->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (AddNewImagesWizard* owner = addWizard())
        owner->setNeighbourIndices(rows);
    mRunButton->setEnabled(!rows.empty());
    // isComplete stays false, so this only makes the wizard refresh its buttons, after which
    // hideFinishButton hides Finish again.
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
    // The width follows the height: a photo of 6000 by 4000 pixels is shown as 600 by 400. A file
    // that cannot be read gives a null pixmap and an empty label.
    label->setPixmap(QPixmap(path).scaledToHeight(400, Qt::FastTransformation));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the size of the scaled photo, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(label);
    window->setContentsMargins(0, 0, 0, 0);
    window->raise();
    window->show();
}

// Gathers its inputs from the document and the wizard first, runs the copy and the merge in the
// job, and touches the document only afterwards, by pushing the command.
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

    // The merge runs on a copy of the oriented cameras and the first cloud,
    // which the project takes in one command when photos were placed.
    const QVector<WorkspaceCameraPtr> oriented = document.getCameras(false);
    // Kept in the order of oriented, the same call that filled mAlignedList. The stored neighbour
    // rows are positions in this order, so filtering or sorting here would pair the new photos
    // with the wrong cameras.
    std::vector<DozuViD::Camera*> originals;
    for (const WorkspaceCameraPtr& camera : oriented)
        originals.push_back(camera->getCamera().get());
    AddPhotosMerge::CameraList newCameras;
    for (const AddNewImagesWizard::CameraPtr& camera : owner->cameras())
        newCameras.push_back(camera.get());
    const WorkspacePointCloudPtr first = document.pointClouds().front();
    // The handle keeps the cloud alive while the job copies it.
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = first->getPointCloud();
    const std::vector<int> neighbours = owner->neighbourIndices();
    const SettingsQt settings = AddPhotosMerge::settings(context.settingsStore(), first.get());

    const AddPhotosMerge::MergeFunction merge = mMerge;
    // Declared outside the job because the merged cameras and cloud are still needed when the
    // command is built.
    std::unique_ptr<DozuViD::ReconstructionCopy> snapshot;
    AddPhotosMerge::CameraList reference;
    const auto merged = JobRunner(services, QStringLiteral("Merging...")).withStages().wait([&](VeskCore::JobControl& control) {
        snapshot = std::make_unique<DozuViD::ReconstructionCopy>(originals, cloud.get());
        // reference starts as the copied cameras and goes to the merge as a modifiable list.
        // AddPhotosMerge::changes later takes entries that are not among the snapshot's cameras as
        // added ones.
        for (const VeskCore::Pointer0<DozuViD::Camera>& camera : snapshot->cameras())
            reference.push_back(camera.get());
        const AddPhotosMerge::PairList pairs = AddPhotosMerge::pairs(reference, neighbours, newCameras);
        return merge(settings, &control.progress(), reference, newCameras, snapshot->cloud(), pairs);
    });
    // A failed job has no value and counts as 0 placed photos, so it shares the branch below with
    // a merge that ran but placed none.
    const int placed = merged.value.value_or(0);

    if (placed <= 0) {
        QString text = tr("Merge failed. Try selecting more neighbor cameras. No photos has been "
                          "added to the current workspace.");
        // Only a failed job has an error text to add; a merge that placed nothing shows the plain
        // advice.
        if (!merged.succeeded())
            text += "\n" + QString::fromStdString(merged.error());
        services.showWarningMessageBox(text);
        // The snapshot goes away with this call, and the document has not been changed.
        owner->reject();
        return;
    }
    // The first change to the document. The command receives the project's elements together with
    // the merged copies that belong to them.
    document.pushCommand(new AddPhotosCommand(
        &document, AddPhotosMerge::changes(document, oriented, snapshot->cameras(), first, snapshot->cloud(), reference,
                                           context.tempPath())));
    services.showWarningMessageBox(tr("%1 photos out of %2 has been added to the workspace.")
                                     .arg(placed)
                                     .arg(static_cast<int>(owner->cameras().size())));
    // QWizard::accept would ask this page's validatePage, which never lets
    // the wizard finish.
    owner->QDialog::done(QDialog::Accepted);
}
