/*
 * Gives each camera a table row and a background mask load. refresh copies the cameras into rows
 * and calls startLoad for each; that gathers the worker's input on the GUI thread, runs loadMask
 * in a job, and lets the job's end callback set the camera's mask and the row's status. Table
 * rows, mRowCameras and mRowLoads share one index, and a ticket per load decides whether its
 * result still counts. validatePage holds the wizard while loads are pending, and the last
 * callback then calls next() again. cleanupPage drops the loads, and a normal exit of the masking
 * program rebuilds the rows.
 */
#include "Interface/ProjectSetup/ProjectWizardMaskPage.h"

#include <QWizard>

#include <algorithm>
#include <atomic>
#include <functional>
#include <fstream>
#include <stdexcept>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixelFormat>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "DozuViD/Camera.h"
#include "Interface/Common/ImageFileFormats.h"
#include "Interface/Common/ExternalMaskingTool.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Common/MasksChange.h"
#include "Interface/ProjectSetup/ProjectSetupState.h"
#include "InterfaceCore/InstallRegistry.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

// Q_INIT_RESOURCE names a function at global scope.
static void initMaskPageIcons()
{
    Q_INIT_RESOURCE(Icons);
    Q_INIT_RESOURCE(PanelIcons);
}

namespace {

// These values are column positions, so they must keep the order of the header labels in refresh,
// which also fixes the column count at 3.
enum MaskColumn { CameraColumn = 0, MaskPathColumn = 1, StatusColumn = 2 };

// createContextMenu recognises a loading row by comparing its status cell with this text, so it is
// shown untranslated; passing it through tr() on one side alone would break that test.
const char kLoadingText[] = "Loading...";
const char kMaskingProgramKey[] = "Tivora";

// Both sides must match exactly: for a 4000 x 3000 photo, a rotated 3000 x 4000 image or a
// half-size 2000 x 1500 one is refused, not resized.
bool imageFitsPhoto(const QImage& image, std::uint32_t width, std::uint32_t height)
{
    return static_cast<std::uint32_t>(image.width()) == width && static_cast<std::uint32_t>(image.height()) == height;
}

QTableWidgetItem* maskPageItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Removes the edit flag alone, so rows can still be selected. Typing into a cell would change
    // its text but not the path kept under Qt::UserRole.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

ProjectWizardMaskPage::ProjectWizardMaskPage(ProjectSetupState& state, QWidget* parent)
    : StyledWizardPage(parent), mOwner(&state), mRegistry(std::make_unique<InstallRegistry>()),
      mTool(std::make_unique<ExternalMaskingTool>())
{
    // Has to run before the icons below are built from their ":/Icons" paths.
    initMaskPageIcons();
    setObjectName("ProjectWizardMaskPage");
    setStyledTitle(tr("Masking"));
    setStyledSubTitle(tr("Setup images mask"));

    mTable = new QTableWidget(this);
    mTable->setObjectName("MaskTable");
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->horizontalHeader()->setSectionsClickable(false);
    mTable->verticalHeader()->hide();
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting would move table rows without moving the entries of mRowCameras and mRowLoads, and
    // results would then land on the wrong row.
    mTable->setSortingEnabled(false);
    mTable->setTextElideMode(Qt::ElideMiddle);
    mTable->setContextMenuPolicy(Qt::CustomContextMenu);

    mLaunchButton = new QPushButton(QIcon(":/Icons/Tivora/AppIcon.ico"), tr("Launch Tivora"), this);
    mLaunchButton->setObjectName("LaunchTivora");
    mRefreshButton = new QPushButton(QIcon(":/Icons/Tivora/Refresh.png"), tr("Refresh"), this);
    mRefreshButton->setObjectName("Refresh");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mLaunchButton);
    buttons->addWidget(mRefreshButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addLayout(buttons);

    connect(mTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = mTable->indexAt(position);
        // A click below the last row gives an invalid index, and no menu opens.
        if (!index.isValid())
            return;
        // exec() returns after the chosen action has been handled, so the menu can be deleted at
        // the end of this scope.
        std::unique_ptr<QMenu> menu(createContextMenu(index.row(), this));
        if (menu)
            menu->exec(mTable->viewport()->mapToGlobal(position));
    });
    connect(mLaunchButton, &QPushButton::clicked, this, [this] { launchMaskingTool(); });
    connect(mRefreshButton, &QPushButton::clicked, this, [this] { refresh(); });
    updateMaskingEntries();
}

ProjectWizardMaskPage::~ProjectWizardMaskPage() = default;

void ProjectWizardMaskPage::setInstallRegistry(std::unique_ptr<InstallRegistry> registry)
{
    mRegistry = std::move(registry);
    updateMaskingEntries();
}

// The tool is called without a null check in editWithMaskingTool and launchMaskingTool, so the one
// passed in must not be null.
void ProjectWizardMaskPage::setMaskingTool(std::unique_ptr<ExternalMaskingTool> tool) { mTool = std::move(tool); }

QString ProjectWizardMaskPage::maskingProgram() const
{
    // A null registry counts as no program configured: the result is empty and the entries that
    // depend on it are hidden.
    return mRegistry ? mRegistry->programPath(kMaskingProgramKey) : QString();
}

void ProjectWizardMaskPage::updateMaskingEntries()
{
    const bool configured = !maskingProgram().isEmpty();
    mLaunchButton->setVisible(configured);
    mLaunchButton->setEnabled(configured);
}

void ProjectWizardMaskPage::initializePage()
{
    updateMaskingEntries();
    refresh();
}

void ProjectWizardMaskPage::refresh()
{
    // clear() removes the cells and header labels but keeps the row and column counts, which is
    // why counts and labels are both set again below.
    mTable->clear();
    mRowCameras.clear();
    mRowLoads.clear();
    if (mOwner)
        mRowCameras.assign(mOwner->cameras().begin(), mOwner->cameras().end());
    mTable->setRowCount(static_cast<int>(mRowCameras.size()));
    mTable->setColumnCount(3);
    mTable->setHorizontalHeaderLabels({tr("Camera"), tr("Mask"), tr("Status")});
    // Tickets start at 1, so 0 stands for a row with no load started and matches no running load.
    mRowLoads.assign(mRowCameras.size(), 0);
    for (int row = 0; row < static_cast<int>(mRowCameras.size()); ++row) {
        const CameraPtr& camera = mRowCameras[static_cast<std::size_t>(row)];
        const QString name = camera ? QString::fromStdString(camera->getName()) : QString();
        const QString photo = camera ? QString::fromStdString(camera->getImagePath()) : QString();
        const QString mask = findImageMask(photo, name);
        QTableWidgetItem* cameraItem = maskPageItem(name);
        cameraItem->setIcon(QIcon(":/Icons/CameraList.png"));
        cameraItem->setData(Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(camera.get())));
        mTable->setItem(row, CameraColumn, cameraItem);
        QTableWidgetItem* maskItem = maskPageItem(mask);
        // maskPath() reads the path from this role and not from the visible text, so code that
        // changes the cell sets both, as loadFromFile and clearMask do.
        maskItem->setData(Qt::UserRole, mask);
        mTable->setItem(row, MaskPathColumn, maskItem);
        mTable->setItem(row, StatusColumn, maskPageItem(QString()));
        // Started even when no mask file was found, because loadMask can still take the camera's
        // own mask or the photo's alpha channel.
        startLoad(row, mask);
    }
}

void ProjectWizardMaskPage::setStatus(int row, const QString& text, Qt::GlobalColor color)
{
    QTableWidgetItem* item = mTable->item(row, StatusColumn);
    if (!item)
        return;
    item->setText(text);
    item->setForeground(QBrush(color, Qt::SolidPattern));
}

QString ProjectWizardMaskPage::status(int row) const
{
    const QTableWidgetItem* item = mTable->item(row, StatusColumn);
    return item ? item->text() : QString();
}

QString ProjectWizardMaskPage::maskPath(int row) const
{
    const QTableWidgetItem* item = mTable->item(row, MaskPathColumn);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ProjectWizardMaskPage::startLoad(int row, const QString& maskPath)
{
    const std::size_t index = static_cast<std::size_t>(row);
    // A row without a camera starts nothing: its status stays empty and mLoadsPending is not
    // raised.
    if (index >= mRowCameras.size() || !mRowCameras[index])
        return;
    const CameraPtr camera = mRowCameras[index];
    // With three cameras the first refresh hands out tickets 1, 2 and 3 and the next one 4, 5 and
    // 6. If load 2 ends after that, its row holds 5, so the result is ignored.
    const unsigned ticket = ++mLoadCount;
    mRowLoads[index] = ticket;

    // Set when the wizard is rejected; the row's "Failed" text is then skipped.
    auto wizardClosed = std::make_shared<std::atomic_bool>(false);
    setStatus(row, QString::fromLatin1(kLoadingText), Qt::yellow);

    // What the loader reads of the camera is taken here, on the GUI thread.
    const VeskCore::BitArray2d cameraMask = camera->getMask();
    const std::uint32_t width = camera->getWidth();
    const std::uint32_t height = camera->getHeight();
    const QString photo = QString::fromStdString(camera->getImagePath());
    // A load dropped before it started reads nothing; one dropped while it
    // ran hands over nothing.
    auto dropped = std::make_shared<std::atomic_bool>(false);
    if (QWizard* owner = wizard())
        connect(owner, &QDialog::rejected, this, [wizardClosed] { *wizardClosed = true; });
    const auto current = [this, index, ticket] { return index < mRowLoads.size() && mRowLoads[index] == ticket; };
    // The entry pairs the drop flag with the text update for cleanupPage. That update checks the
    // ticket again when it runs, so a row reloaded in the meantime keeps its new status.
    mLoads.push_back({dropped, [this, row, current, wizardClosed] {
                          if (!*wizardClosed && current())
                              setStatus(row, tr("Failed"), Qt::red);
                      }});
    // Counts jobs, not entries of mLoads. cleanupPage empties mLoads at once, but each dropped or
    // replaced job still lowers this count in its end callback, so the two can differ for a while.
    ++mLoadsPending;
    JobRunner(mOwner->services(), tr("Loading masks"))
        .inCallersProgress()
        .start(
            this,
            [cameraMask, width, height, maskPath, photo, dropped] {
                // The worker uses the copies taken above and the drop flag, and never touches the
                // camera or the table.
                return *dropped ? VeskCore::BitArray2d() : loadMask(cameraMask, width, height, maskPath, photo);
            },
            [this, camera, row, current, dropped](VeskCore::JobResult<VeskCore::BitArray2d> load) {
                // Looked up by its flag because positions shift as other loads end. After
                // cleanupPage the entry is already gone and nothing is erased.
                mLoads.erase(std::remove_if(mLoads.begin(), mLoads.end(),
                                            [&dropped](const PendingLoad& pending) { return pending.dropped == dropped; }),
                             mLoads.end());
                if (!*dropped && current()) {
                    // A job that ended without a value is treated like an empty mask, so the row
                    // shows "Not found" and the camera keeps the mask it had.
                    const VeskCore::BitArray2d mask = load.value ? *load.value : VeskCore::BitArray2d();
                    if (mask.getWidth() != 0) {
                        camera->setMask(mask);
                        setStatus(row, tr("Loaded"), Qt::green);
                    } else {
                        setStatus(row, tr("Not found"), Qt::red);
                    }
                }
                // Next goes on only once every result is on its camera.
                if (--mLoadsPending == 0 && mNextWhenLoaded) {
                    // Cleared before next(), which calls validatePage again; with the count now at
                    // 0 that call returns true and the wizard moves on.
                    mNextWhenLoaded = false;
                    if (QWizard* owner = wizard())
                        owner->next();
                }
            });
}

// Tries the sources in order and stops at the first that applies. A mask file that cannot be used
// gives an empty mask; the alpha channel is tried only when there is no path at all.
VeskCore::BitArray2d ProjectWizardMaskPage::loadMask(const VeskCore::BitArray2d& cameraMask, std::uint32_t photoWidth,
                                                     std::uint32_t photoHeight, const QString& maskPath,
                                                     const QString& photoPath)
{
    if (cameraMask.getWidth() != 0 && cameraMask.getWidth() == photoWidth)
        return cameraMask;
    if (!maskPath.isEmpty()) {
        try {
            // The test ignores case, so "photo.BIM" is read as a binary mask, while "photo.png"
            // goes through QImage and must have the photo's size.
            if (!QFileInfo(maskPath).suffix().contains("bim", Qt::CaseInsensitive)) {
                const QImage image(maskPath);
                if (image.isNull() || !imageFitsPhoto(image, photoWidth, photoHeight)) {
                    VeskCore::logLine("Error while loading a mask file");
                    return VeskCore::BitArray2d();
                }
                return MasksChange::maskFromImage(image);
            }
            std::ifstream input(toEnginePath(maskPath), std::ios::binary);
            if (!input)
                return VeskCore::BitArray2d();
            VeskCore::BitArray2d mask;
            mask.load(input);
            return mask;
        } catch (const std::exception& error) {
            // Exceptions end here, so a damaged file costs its own row a mask and nothing more.
            VeskCore::logLine(std::string("Error while loading a BitArray2d: ") + error.what());
        } catch (...) {
            VeskCore::logLine("Error while loading a mask file");
        }
        return VeskCore::BitArray2d();
    }
    // No mask file: the photo's own alpha channel, when it has one.
    try {
        QImageReader reader(photoPath);
        // imageFormat() tells the pixel format without decoding the picture, so photos without
        // alpha are turned away before the costly read().
        const QImage::Format format = reader.imageFormat();
        if (format == QImage::Format_Invalid ||
            QImage::toPixelFormat(format).alphaUsage() != QPixelFormat::UsesAlpha)
            return VeskCore::BitArray2d();
        const QImage image = reader.read();
        if (image.isNull() || !image.hasAlphaChannel() || !imageFitsPhoto(image, photoWidth, photoHeight))
            return VeskCore::BitArray2d();
        return MasksChange::maskFromImage(image);
    } catch (...) {
        return VeskCore::BitArray2d();
    }
}

void ProjectWizardMaskPage::cleanupPage()
{
    // Without this, a load ending after the page was left would still push the wizard forward.
    mNextWhenLoaded = false;
    mWaitShown.reset();
    // The rows of the dropped loads say so once the events queued now are
    // handled (a closing wizard has said so by then).
    std::vector<std::function<void()>> shown;
    for (PendingLoad& load : mLoads) {
        *load.dropped = true;
        shown.push_back(std::move(load.showDropped));
    }
    mLoads.clear();
    // With the page as context object, the timer does not fire once the page is destroyed.
    QTimer::singleShot(0, this, [shown] {
        for (const std::function<void()>& show : shown)
            show();
    });
}

bool ProjectWizardMaskPage::validatePage()
{
    VeskCore::ProgressBar* progress = mOwner ? &mOwner->services().context().progress() : nullptr;
    if (mLoadsPending > 0) {
        // Pressing Next repeatedly during the wait keeps the one progress scope already open.
        if (progress && !mWaitShown)
            mWaitShown.emplace(*progress, tr("Loading masks").toStdString());
        if (progress)
            progress->resetTicks(0, "");
        // Returning false keeps the wizard here; the end callback of the last pending load reads
        // this flag and calls next().
        mNextWhenLoaded = true;
        return false;
    }
    mWaitShown.reset();
    return true;
}

// Since the result depends on mToolRunning, each change of that flag is followed by
// completeChanged() so the wizard updates its buttons.
bool ProjectWizardMaskPage::isComplete() const { return !mToolRunning && StyledWizardPage::isComplete(); }

QMenu* ProjectWizardMaskPage::createContextMenu(int row, QWidget* parent)
{
    if (row < 0 || row >= mTable->rowCount())
        return nullptr;
    const bool loading = status(row) == QLatin1String(kLoadingText);
    const bool hasPath = !maskPath(row).isEmpty();
    auto* menu = new QMenu(parent);
    QAction* load = menu->addAction(tr("Load from file..."));
    // A row that already has a path must be cleared before another file can be chosen.
    load->setEnabled(!hasPath);
    connect(load, &QAction::triggered, this, [this, row] { loadFromFile(row); });
    QAction* clear = menu->addAction(tr("Clear"));
    // clearMask leaves the row's ticket as it is, so a load still running would count as current
    // and put its mask back after the clearing.
    clear->setEnabled(hasPath && !loading);
    connect(clear, &QAction::triggered, this, [this, row] { clearMask(row); });
    QAction* edit = menu->addAction(tr("Edit with Tivora..."));
    edit->setEnabled(!loading && !mToolRunning);
    edit->setVisible(!maskingProgram().isEmpty());
    connect(edit, &QAction::triggered, this, [this, row] { editWithMaskingTool(row); });
    return menu;
}

void ProjectWizardMaskPage::loadFromFile(int row)
{
    UserPrompts& prompts = mOwner ? mOwner->services().context().prompts() : ApplicationContext::quiet().prompts();
    const QString path =
        prompts.chooseFile(tr("Select a mask file"), QString(), "Binary Mask ( *.bim );;" + ImageFileFormats::fileFilter());
    // The path is empty when the dialog was cancelled. The row is checked again because the table
    // may have been rebuilt while the dialog was open.
    if (path.isEmpty() || row >= mTable->rowCount())
        return;
    QTableWidgetItem* item = mTable->item(row, MaskPathColumn);
    item->setText(path);
    item->setData(Qt::UserRole, path);
    startLoad(row, path);
}

// Empties the camera's mask as well as the cell. Nothing records the clearing, so a later refresh
// searches for a mask file again.
void ProjectWizardMaskPage::clearMask(int row)
{
    const std::size_t index = static_cast<std::size_t>(row);
    if (index >= mRowCameras.size())
        return;
    if (mRowCameras[index])
        mRowCameras[index]->setMask(VeskCore::BitArray2d());
    QTableWidgetItem* item = mTable->item(row, MaskPathColumn);
    item->setText(QString());
    item->setData(Qt::UserRole, QString());
    setStatus(row, QString(), Qt::black);
}

void ProjectWizardMaskPage::editWithMaskingTool(int row)
{
    const std::size_t index = static_cast<std::size_t>(row);
    if (index >= mRowCameras.size() || !mRowCameras[index] || mToolRunning)
        return;
    const QString photo = QString::fromStdString(mRowCameras[index]->getImagePath());
    // The page waits for the program without blocking the interface.
    mToolRunning = true;
    setEnabled(false);
    emit completeChanged();
    // The program can outlive the page, so the callback holds a guarded pointer that turns null
    // when the page is destroyed.
    const QPointer<ProjectWizardMaskPage> page(this);
    mTool->run(maskingProgram(), {photo}, [page](ExternalMaskingTool::Outcome outcome, int exitCode) {
        if (!page)
            return;
        page->mToolRunning = false;
        page->setEnabled(true);
        emit page->completeChanged();
        switch (outcome) {
        case ExternalMaskingTool::Outcome::NotStarted:
            if (page->mOwner)
                page->mOwner->services().showErrorMessageBox(tr("Unable to open Tivora"));
            break;
        case ExternalMaskingTool::Outcome::Crashed:
            VeskCore::logLine("Tivora crashed!");
            break;
        case ExternalMaskingTool::Outcome::Exited:
            VeskCore::logLine("Tivora exited with code " + std::to_string(exitCode));
            // Picks up the masks the program left beside the photos.
            page->refresh();
            break;
        }
    });
}

// Starts the program on the first photo without setting mToolRunning: the page stays usable, and
// no callback rebuilds the rows when the program ends.
void ProjectWizardMaskPage::launchMaskingTool()
{
    const QString program = maskingProgram();
    QStringList arguments;
    if (!mRowCameras.empty() && mRowCameras.front())
        arguments << QString::fromStdString(mRowCameras.front()->getImagePath());
    else if (mOwner && !mOwner->cameras().empty() && mOwner->cameras().front())
        arguments << QString::fromStdString(mOwner->cameras().front()->getImagePath());
    if (mTool->start(program, arguments))
        return;
    VeskCore::logLine("Tivora executable not found at path: " + program.toStdString());
    if (mOwner)
        mOwner->services().showErrorMessageBox(tr("Unable to open Tivora"));
}
