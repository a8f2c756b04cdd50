/*
 * Merges two projects through cameras the user picks as lying close together. initializePage fills
 * one list per project; the selection handlers then lead the user from the left list to the right
 * one and on to Align. onAlignButtonClicked pairs the selected cameras of both lists, empties the
 * lists and passes the pairs to the wizard's runMerge, whose result stays in mMerged.
 */
#include "Interface/Registration/ImportWorkspaceWizardNearbyCamerasPage.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelection>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/PhotoViews/CamerasListWidget.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceSerializer.h"

ImportWorkspaceWizardNearbyCamerasPage::ImportWorkspaceWizardNearbyCamerasPage(ImportWorkspaceWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("Workspace alignment"));
    setStyledSubTitle(tr("Select nearby cameras"));
    setFinalPage(false);
    auto* instructions = new QLabel(tr("Please select at least one camera from the current workspace and at least "
                                       "one camera from the merging workspace which are close together."),
                                    this);
    instructions->setWordWrap(true);
    mFixed = new CamerasListWidget(this);
    mMoving = new CamerasListWidget(this);
    for (CamerasListWidget* list : {mFixed, mMoving}) {
        // Several cameras may be chosen on each side; each extra one multiplies the pairs that
        // Align builds.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setThumbnailSize(140, 140);
    }
    auto* fixedGroup = new QGroupBox(tr("Current workspace"), this);
    (new QVBoxLayout(fixedGroup))->addWidget(mFixed);
    auto* movingGroup = new QGroupBox(tr("Merging Workspace"), this);
    (new QVBoxLayout(movingGroup))->addWidget(mMoving);
    mAlign = new QPushButton(tr("Align"), this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(instructions, 0, 0, 1, 2);
    layout->addWidget(fixedGroup, 1, 0);
    layout->addWidget(movingGroup, 1, 1);
    layout->addWidget(mAlign, 2, 0, 1, 2);
    layout->setRowStretch(0, 0);
    // The row with the lists takes all spare height, while the instructions and the Align button
    // keep their natural size.
    layout->setRowStretch(1, 100);
    layout->setRowStretch(2, 0);

    connect(mFixed, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { showCameraPreview(item); });
    connect(mMoving, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { showCameraPreview(item); });
    connect(mFixed->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ImportWorkspaceWizardNearbyCamerasPage::onFixedListSelectionChanged);
    connect(mMoving->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ImportWorkspaceWizardNearbyCamerasPage::onMovingListSelectionChanged);
    connect(mAlign, &QPushButton::clicked, this, &ImportWorkspaceWizardNearbyCamerasPage::onAlignButtonClicked);
}

// Refills both lists from the projects as they are now, which also restores them after Align has
// emptied them. Without a loaded project the right list stays empty and Align cannot be reached.
void ImportWorkspaceWizardNearbyCamerasPage::initializePage()
{
    mFixed->clear();
    mMoving->clear();
    mFixed->addCameras(mWizard->document().getCameras(false));
    if (WorkspaceSerializer* loaded = mWizard->loadedSerializer())
        mMoving->addCameras(loaded->cameras());
    // Nothing is selected after the refill, so the page starts in the state the selection handlers
    // give for an empty left list.
    mMoving->setEnabled(false);
    mAlign->setEnabled(false);
}

// Ignores the two arguments because they describe just the change: dropping one of three selected
// cameras reports nothing newly selected while two remain. Disabling the right list does not clear
// its selection, so choosing a left camera again can enable Align at once.
void ImportWorkspaceWizardNearbyCamerasPage::onFixedListSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    const bool fixed = !mFixed->selectedCameras().isEmpty();
    mMoving->setEnabled(fixed);
    mAlign->setEnabled(fixed && !mMoving->selectedCameras().isEmpty());
}

void ImportWorkspaceWizardNearbyCamerasPage::onMovingListSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    mAlign->setEnabled(!mFixed->selectedCameras().isEmpty() && !mMoving->selectedCameras().isEmpty());
}

void ImportWorkspaceWizardNearbyCamerasPage::showCameraPreview(QListWidgetItem* item)
{
    if (!item)
        return;
    // Relies on the list items carrying the photo's path as their tooltip; an item without one
    // opens an empty preview.
    const QString path = item->data(Qt::ToolTipRole).toString();
    auto* dialog = new QDialog(this);
    // The dialog is not modal and show() returns at once, so it deletes itself on closing. Several
    // previews can be open side by side, and those still open go with the page, their parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(path);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Ties the window to the size of its content, so it fits the photo and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* label = new QLabel(dialog);
    label->setContentsMargins(0, 0, 0, 0);
    const QPixmap photo(path);
    // A photo that cannot be read leaves the label empty. Others are scaled to a height of 400
    // with their proportions kept: 6000 x 4000 becomes 600 x 400.
    if (!photo.isNull())
        label->setPixmap(photo.scaledToHeight(400));
    layout->addWidget(label);
    dialog->adjustSize();
    dialog->show();
    dialog->raise();
}

void ImportWorkspaceWizardNearbyCamerasPage::onAlignButtonClicked()
{
    WorkspaceMerge::Options options;
    options.route = WorkspaceMerge::Route::NearbyCameras;
    // Every left camera is combined with every right one, so 2 and 3 selected cameras give 6
    // pairs. The open project's camera comes first in each pair, the loaded one's second.
    for (const WorkspaceCameraPtr& a : mFixed->selectedCameras())
        for (const WorkspaceCameraPtr& b : mMoving->selectedCameras())
            options.cameraPairs.emplace_back(a->getCamera().get(), b->getCamera().get());
    options.settings = mWizard->document().context().settings();
    // Clearing must wait until the loop above is done, since that reads the selection. The pairs
    // point at the cameras, not at the list items.
    mFixed->clear();
    mMoving->clear();
    mAlign->setEnabled(false);
    mMerged = mWizard->runMerge(
        options, tr("Merging..."),
        QCoreApplication::translate("QCoreApplication", "Merge Successful! The two workspaces has been merged."),
        false);
}
