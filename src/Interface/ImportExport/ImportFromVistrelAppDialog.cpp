/*
 * Runs an import in two background jobs with a modal dialog between them. run() starts the device
 * scan; its completion fills the table and shows the dialog; an accepted dialog starts the
 * transfer, whose completion stores the results, calls the target and emits ended(). The project
 * list links the stages, its order being that of the table rows. A device manager is created
 * inside each job and dropped with it, so nothing is held open while the user chooses.
 */
#include "Interface/ImportExport/ImportFromVistrelAppDialog.h"

#include <exception>
#include <string>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/MobileImport/PortableDevices.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// Makes a read-only table cell, which the table owns once it is set. The default colour is an
// invalid QColor, and then the foreground is left to the view's palette.
QTableWidgetItem* vistrelCell(const QString& text, Qt::Alignment alignment, const QColor& colour = QColor())
{
    auto* item = new QTableWidgetItem(text);
    // Clears just the edit bit, so the cell can still be selected.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setTextAlignment(alignment);
    if (colour.isValid())
        item->setForeground(colour);
    return item;
}

} // namespace

// The factory may be empty; both jobs then use the system's device manager.
ImportFromVistrelAppDialog::ImportFromVistrelAppDialog(const InterfaceServices& services,
                                                       DeviceManagerFactory devices, QWidget* parent)
    : QDialog(parent), mServices(services), mDevices(std::move(devices))
{
    setObjectName("ImportFromVistrelAppDialog");
    setWindowTitle(tr("Import a Vistrel App Project"));
    auto* frame = new QFrame(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(new QLabel(tr("Please select the project to import and the import folder."), frame));
    mTable = new QTableWidget(frame);
    mTable->setObjectName("ProjectTable");
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    frameLayout->addWidget(mTable, 1);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Import folder: "), frame));
    mFolder = new QLineEdit(frame);
    mFolder->setObjectName("ImportFolder");
    // The text can only come from the folder chooser, not from typing.
    mFolder->setReadOnly(true);
    folderRow->addWidget(mFolder);
    auto* browse = new QPushButton("...", frame);
    browse->setObjectName("Browse");
    folderRow->addWidget(browse);
    mCreateFolder = new QCheckBox(tr("Create Project Folder"), frame);
    mCreateFolder->setChecked(true);
    folderRow->addWidget(mCreateFolder);
    frameLayout->addLayout(folderRow);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, frame);
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Import pictures from selected Vistrel App project"));
    frameLayout->addWidget(mButtons);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(frame);

    // Ok leads to the overridden accept(), which may refuse and keep the dialog open.
    connect(mButtons, &QDialogButtonBox::accepted, this, &ImportFromVistrelAppDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::pressed, this, &ImportFromVistrelAppDialog::selectOutputDirectory);
}

ImportFromVistrelAppDialog::~ImportFromVistrelAppDialog() = default;

// Results of an earlier run are cleared first, so the getters do not return old files or errors
// while the new search is under way.
void ImportFromVistrelAppDialog::run()
{
    mTransferredFiles.clear();
    mTransferErrors.clear();
    mProjects.clear();
    // A local copy for the lambda to capture, so that the worker does not reach into the dialog's
    // members.
    const DeviceManagerFactory devices = mDevices;
    // What the scan throws is one of its lines, logged.
    JobRunner(mServices, QStringLiteral("Searching for devices")).start(this, [devices] {
        VistrelDeviceImport::ScanResult result;
        try {
            // Created within the job and destroyed at the end of the try block, on the worker
            // thread.
            const std::unique_ptr<PortableDeviceManager> manager =
                devices ? devices() : PortableDevices::systemManager();
            result = VistrelDeviceImport::scanProjects(*manager);
        } catch (const std::exception& e) {
            result.skipped.push_back(std::string("The search stopped: ") + e.what());
            VeskCore::logLine(result.skipped.back());
        }
        return result;
    }, [this](VeskCore::JobResult<VistrelDeviceImport::ScanResult> scan) {
        // A job without a value is handled like a search that found nothing and ends in the error
        // box of onTableInitialized().
        onTableInitialized(scan.value ? std::move(*scan.value) : VistrelDeviceImport::ScanResult());
    });
}

// The table row is used as the index into the project list, so the rows must not be sorted or
// moved on their own. Gives -1 when no row is current.
int ImportFromVistrelAppDialog::currentProject() const
{
    const int row = mTable->currentRow();
    return row >= 0 && row < static_cast<int>(mProjects.size()) ? row : -1;
}

void ImportFromVistrelAppDialog::fillTable()
{
    // clear() removes items and headers but keeps the table's dimensions, so both counts are set
    // again before the cells are filled.
    mTable->clear();
    mTable->setColumnCount(6);
    mTable->setRowCount(static_cast<int>(mProjects.size()));
    const QStringList headers{tr("Project Name"), tr("Photos"), tr("Overlap"), tr("Date"), tr("Status"), tr("Sync")};
    for (int c = 0; c < 6; ++c)
        mTable->setHorizontalHeaderItem(
            c, vistrelCell(headers[c], c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter));
    mTable->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    mTable->verticalHeader()->hide();
    const QColor green(0, 255, 0), red(255, 0, 0);
    for (int row = 0; row < static_cast<int>(mProjects.size()); ++row) {
        const VistrelProjectInfo& p = mProjects[static_cast<std::size_t>(row)];
        mTable->setItem(row, 0, vistrelCell(p.name, Qt::AlignLeft | Qt::AlignVCenter));
        mTable->setItem(row, 1, vistrelCell(QString::number(p.photoIds.size()), Qt::AlignCenter));
        mTable->setItem(row, 2, vistrelCell(p.overlap, Qt::AlignCenter));
        mTable->setItem(row, 3, vistrelCell(p.date.toString("dd MMM yy"), Qt::AlignCenter));
        mTable->setItem(row, 4,
                        vistrelCell(p.completed ? tr("Complete") : tr("Incomplete"), Qt::AlignCenter,
                                    p.completed ? green : red));
        mTable->setItem(row, 5,
                        vistrelCell(p.showsSynced() ? tr("Yes") : tr("No"), Qt::AlignCenter,
                                    p.showsSynced() ? green : red));
    }
    mTable->resizeColumnsToContents();
    // Set after the columns have been fitted to their contents: the name column then takes up the
    // width that is left.
    mTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// Continues after the scan. Each early return emits ended(), because no transfer follows that
// would do it.
void ImportFromVistrelAppDialog::onTableInitialized(VistrelDeviceImport::ScanResult scan)
{
    mProjects = std::move(scan.projects);
    if (mProjects.empty()) {
        mServices.showErrorMessageBox(tr("No compatible device was found, or it holds no project. The log says which."));
        emit ended();
        return;
    }
    fillTable();
    if (!DialogRunner::run(mServices.context(), *this)) {
        emit ended();
        return;
    }
    // Not checked for -1: accept() refuses to close the dialog while no valid row is current, and
    // the list is not changed in between.
    const int index = currentProject();
    // Copied, as are the options, so that the job works on its own values whatever happens to the
    // dialog's list.
    const VistrelProjectInfo project = mProjects[static_cast<std::size_t>(index)];
    VistrelDeviceImport::TransferOptions options;
    options.folder = mFolder->text();
    options.createProjectFolder = mCreateFolder->isChecked();
    // Without settings or without this entry the option keeps its default.
    if (const VeskCore::Settings* settings = mServices.context().settings())
        if (settings->contains("Vistrel", "PhotoKey"))
            options.key = settings->getString("Vistrel", "PhotoKey");
    const DeviceManagerFactory devices = mDevices;
    // What the transfer throws is one of its errors, logged.
    JobRunner(mServices, QStringLiteral("Transferring files from device"))
        .start(this, [devices, project, options](VeskCore::JobControl& control) {
        // The transfer reports to the progress display of its own job, obtained from the job
        // control.
        VeskCore::ProgressBar* progress = &control.progress();
        VistrelDeviceImport::TransferResult result;
        try {
            const std::unique_ptr<PortableDeviceManager> manager =
                devices ? devices() : PortableDevices::systemManager();
            result = VistrelDeviceImport::transferPhotos(*manager, project, options, progress);
        } catch (const std::exception& e) {
            // Starts from an empty result, so a transfer that threw reports its error and no
            // files.
            result = VistrelDeviceImport::TransferResult();
            result.errors.push_back(std::string("The transfer stopped: ") + e.what());
            VeskCore::logLine(result.errors.back());
        }
        return result;
    }, [this](VeskCore::JobResult<VistrelDeviceImport::TransferResult> transfer) {
        // A job without a value counts as a transfer with neither files nor errors.
        onTransferFinished(transfer.value ? std::move(*transfer.value) : VistrelDeviceImport::TransferResult());
    });
}

// The members are set before the target is called, so the target can already read transferErrors()
// from the dialog. ended() comes last, after the target has returned.
void ImportFromVistrelAppDialog::onTransferFinished(const VistrelDeviceImport::TransferResult& result)
{
    mTransferredFiles = result.files;
    mTransferErrors = result.errors;
    if (mTransferFinished)
        mTransferFinished(mTransferredFiles);
    emit ended();
}

void ImportFromVistrelAppDialog::selectOutputDirectory()
{
    // The answer replaces the field as it is; an empty one empties it, and accept() then asks for
    // a folder.
    mFolder->setText(mServices.context().prompts().chooseFolder(tr("Select pictures folder"), QString()));
}

// Closes the dialog only when a project and a folder are chosen and, if target files already
// exist, the user agrees to go on. onTableInitialized() relies on the first check.
void ImportFromVistrelAppDialog::accept()
{
    const int index = currentProject();
    if (index < 0 || mFolder->text().isEmpty()) {
        mServices.showErrorMessageBox(tr("Please select a valid input project and a valid import folder."), this);
        return;
    }
    // The question is asked only when target files exist, as && stops at the first false. An
    // answer other than Yes returns to the open dialog, where another folder can be chosen.
    if (VistrelDeviceImport::targetFilesExist(mProjects[static_cast<std::size_t>(index)], mFolder->text(),
                                              mCreateFolder->isChecked()) &&
        mServices.context().prompts().askQuestion(
            tr("It looks like you already extracted pictures from this project in this directory. Some files might "
               "be overwritten. Continue?"),
            QString(), QMessageBox::Yes | QMessageBox::No, UserPrompts::Box::Warning) != QMessageBox::Yes)
        return;
    QDialog::accept();
}
