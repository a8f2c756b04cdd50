/*
 * Reports what a run has left in the project. On entry, initializePage picks the title from the
 * way the last run ended, then writes the outcome text, the lines of the single runs and the
 * camera table from the wizard's state. If the settings allow it, the calibrations of the oriented
 * cameras are then handed to the exchange manager, and the chime comes last. Table rows carry
 * plain camera pointers, through which a double click finds the photograph to open.
 */
#include "Interface/Wizards/ProjectWizardResultsPage.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QBrush>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/Calibration/COCmanager.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Wizards/ProjectWizard.h"
#include "Interface/Wizards/RunOutcomeText.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "VeskCore/Assert.h"
#include "VeskCore/RunSummary.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

ProjectWizardResultsPage::ProjectWizardResultsPage(ProjectWizard* wizard) : StyledWizardPage(wizard)
{
    setObjectName("ProjectWizardResultsPage");
    setStyledTitle(tr("Reconstruction Successful!"));
    setStyledSubTitle(tr("Results have been added to the workspace."));
    setFinalPage(true);

    mOutcome = new QLabel(this);
    mOutcome->setObjectName("Outcome");
    mOutcome->setWordWrap(true);
    mRunSummary = new QLabel(this);
    mRunSummary->setObjectName("RunSummary");
    mRunSummary->setWordWrap(true);
    mRunSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mSummaryLabel = new QLabel(tr("Summary:"), this);
    mTable = new QTableWidget(0, 2, this);
    mTable->setObjectName("OrientedCameras");
    mTable->setHorizontalHeaderLabels({tr("Camera"), tr("Reconstructed")});
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->verticalHeader()->hide();
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With sorting on, the table could move a row as soon as its first item is set, and the second
    // item would then land beside another camera.
    mTable->setSortingEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mOutcome);
    layout->addWidget(mRunSummary);
    layout->addWidget(mSummaryLabel);
    layout->addWidget(mTable);

    // The photograph of the row, in the desktop's viewer (a file URL, so
    // that blanks and "#" in the path stay part of it).
    connect(mTable, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        // Only the item in column 0 carries the camera, so a double click in either column is led
        // to that one.
        const QTableWidgetItem* name = item ? mTable->item(item->row(), 0) : nullptr;
        // The pointer was stored as a void pointer in fillTable and is cast back here. A row
        // without a camera yields null and opens nothing.
        const auto* camera = name ? static_cast<const DozuViD::Camera*>(name->data(Qt::UserRole).value<void*>()) : nullptr;
        if (camera)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(camera->getImagePath())));
    });
}

ProjectWizard* ProjectWizardResultsPage::projectWizard() const
{
    auto* owner = dynamic_cast<ProjectWizard*>(wizard());
    VESK_ASSERT(owner, "Dynamic cast failed");
    return owner;
}

QString ProjectWizardResultsPage::outcomeText(ProjectWizard& owner) const
{
    // The text grows phase by phase: orientation, dense cloud, mesh, texture. It returns early at
    // a dense cloud or mesh that did not succeed, with a hint to start that step, so a mesh is
    // reported only when the dense cloud succeeded too.
    QString text = QString::number(owner.orientedCameras().size()) + tr(" photos out of ") +
                   QString::number(owner.cameras().size()) + tr(" have been oriented.");
    if (!owner.skippedPhotos().empty()) {
        QStringList names;
        for (const std::string& photo : owner.skippedPhotos())
            names << QString::fromStdString(photo);
        text += tr("\nSkipped, as they could not be read (see the log): ") + names.join(", ");
    }
    // A later phase the user aborted: what is listed here is what is kept.
    if (RunOutcomeText::isAbort(owner.lastRunSummary())) {
        // The comparison relies on the exact task names in the summary; any other name falls
        // through to the general wording.
        const std::string& task = owner.lastRunSummary().task;
        const QString what = task == "Dense cloud" ? tr("The dense point cloud")
                             : task == "Mesh"      ? tr("The mesh")
                             : task == "Texture"   ? tr("The textured mesh")
                                                   : tr("The run");
        // The abort notice goes in front of the text built so far, and the phases that succeeded
        // are still appended after it.
        text = what + tr(" was aborted; the project keeps what was made before it.\n") + text;
    }
    if (!owner.denseSucceeded())
        return text + tr("\nYou can now review the obtained results and start the stereo processing to obtain a "
                         "dense reconstruction.");
    const auto dense = owner.densePointCloud();
    // A missing cloud counts as 0 points here, even if its phase is marked as succeeded.
    const quint64 matched = dense ? dense->getNumPoints() : 0;
    const quint64 densified = dense ? dense->getNumDensificationPoints() : 0;
    // With 1000 matched and 250 densified points this reads 1250 points, followed by the two
    // counts in brackets. Without densified points the brackets are left out.
    text += tr("\nA dense point cloud composed of ") + QString::number(matched + densified) + tr(" points");
    // The run's lines below count the two kinds apart.
    if (densified > 0)
        text += tr(" (%1 from the photographs, %2 from densification)").arg(matched).arg(densified);
    text += tr(" has been added to the workspace.");
    if (!owner.meshSucceeded())
        return text + tr("\nYou can now review the obtained results and start the extraction of a triangular mesh.");
    const auto mesh = owner.mesh();
    text += tr("\nA triangular mesh composed of ") + QString::number(mesh ? mesh->getNumTriangles() : 0) +
            tr(" triangles has been added to the workspace.");
    // There is no early return for texturing: it is the last phase, so the closing sentence is the
    // same with or without it.
    if (owner.texturingSucceeded()) {
        const auto textured = owner.texturedMesh();
        text += tr("\nA textured mesh composed of ") + QString::number(textured ? textured->getNumTriangles() : 0) +
                tr(" triangles has been added to the workspace.");
    }
    return text + tr("\nYou can now review the obtained results.");
}

void ProjectWizardResultsPage::fillTable(ProjectWizard& owner)
{
    // Fetched once before the loop, since every row searches this list.
    const std::vector<ProjectWizard::CameraPtr> oriented = owner.orientedCameras();
    mTable->clearContents();
    // One row for each camera of the project, oriented or not; a null camera still takes its row,
    // with an empty name, so the row numbers stay in step.
    mTable->setRowCount(static_cast<int>(owner.cameras().size()));
    int row = 0;
    for (const ProjectWizard::CameraPtr& camera : owner.cameras()) {
        auto* name = new QTableWidgetItem(QIcon(":/Icons/CameraList.png"),
                                          camera ? QString::fromStdString(camera->getName()) : QString());
        // Only the edit flag is removed. The items stay enabled and selectable, and a double click
        // opens the photograph instead of a cell editor.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        // The item does not own the camera, so the camera must live as long as the row can be
        // double-clicked.
        name->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(camera.get())));
        // Cameras are matched by address rather than by name, so two photographs with the same
        // name keep separate results.
        const bool reconstructed =
            std::any_of(oriented.begin(), oriented.end(), [&](const auto& c) { return c.get() == camera.get(); });
        auto* state = new QTableWidgetItem(reconstructed ? tr("YES") : tr("NO"));
        state->setForeground(QBrush(reconstructed ? Qt::green : Qt::red, Qt::SolidPattern));
        state->setFlags(state->flags() & ~Qt::ItemIsEditable);
        // The table takes ownership of both items and deletes them when it is cleared.
        mTable->setItem(row, 0, name);
        mTable->setItem(row, 1, state);
        ++row;
    }
}

// Gathers each calibration once, together with the names of all oriented cameras that use it, and
// returns the manager's answer. Three cameras of which two share a calibration give two
// calibrations, with two names and one name.
int ProjectWizardResultsPage::shareCalibrations(const WorkspaceDocument& document, COCmanager& manager)
{
    std::vector<COCmanager::CalibrationPtr> calibrations;
    COCmanager::CameraNames names;
    for (const WorkspaceCameraPtr& element : document.getCameras(true)) {
        // A null element becomes an empty pointer, so the test below handles it together with an
        // element that has no camera.
        const auto camera = element ? element->getCamera() : VeskCore::Pointer0<DozuViD::Camera>();
        if (!camera || !camera->isOriented() || !camera->getCalibration())
            continue;
        const COCmanager::CalibrationPtr calibration = camera->getCalibration();
        // This test has to precede the line that adds the name, because indexing creates the
        // entry; in the other order no calibration would ever be collected.
        if (!names.contains(calibration.get()))
            calibrations.push_back(calibration);
        names[calibration.get()] << QString::fromStdString(camera->getName());
    }
    // The orientation's estimates, not a calibration the user measured.
    return manager.pushCalibrations(calibrations, names, false);
}

void ProjectWizardResultsPage::initializePage()
{
    ProjectWizard* owner = projectWizard();
    if (!owner)
        return;
    // The title is set in both cases, so it does not depend on what an earlier entry left behind.
    if (RunOutcomeText::isAbort(owner->lastRunSummary())) {
        setStyledTitle(RunOutcomeText::abortedTitle());
        setStyledSubTitle(RunOutcomeText::abortedSubtitle());
    } else {
        setStyledTitle(tr("Reconstruction Successful!"));
        setStyledSubTitle(tr("Results have been added to the workspace."));
    }
    mOutcome->setText(outcomeText(*owner));
    QStringList lines;
    for (const VeskCore::RunSummary& summary : owner->runSummaries()) {
        // Each run gives its task and termination, separated by a colon, and its message after a
        // second colon when there is one.
        QString head = QString::fromStdString(summary.task) + ": " +
                       QString::fromLatin1(VeskCore::RunSummary::nameOf(summary.termination));
        if (!summary.message.empty())
            head += ": " + QString::fromStdString(summary.message);
        lines << head;
        // The indent in front covers the first stage line and the replacement covers those after
        // it. The replacement works on a copy because it changes the string it is called on.
        const QString stages = RunOutcomeText::stages(summary);
        if (!stages.isEmpty())
            lines << "    " + QString(stages).replace('\n', "\n    ");
    }
    mRunSummary->setText(lines.join('\n'));
    mRunSummary->setVisible(!lines.isEmpty());
    fillTable(*owner);
    if (QAbstractButton* cancel = owner->button(QWizard::CancelButton))
        cancel->hide();

    const VeskCore::Settings* settings = owner->applicationSettings();
    if (settings && settings->getBool("Application", "SendCalibrationData")) {
        // A manager set on the page takes precedence over the one from the services; with neither,
        // nothing is shared.
        COCmanager* manager = mSharing;
        if (!manager)
            manager = owner->services().calibrationExchange();
        if (manager)
            shareCalibrations(owner->workspaceDocument(), *manager);
    }
    // Reached after an abort as well as after a success, once the page is filled.
    playFinishChime(owner->workspaceDocument().context());
}
