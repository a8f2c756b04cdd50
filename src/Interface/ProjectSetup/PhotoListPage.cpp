/*
 * Keeps a list of image paths and turns it into cameras in a background job when Next is pressed.
 * Additions from the file dialog, the context menu and drops all pass through addPhotos and end in
 * listChanged, which brings Next, the subtitle and the hint up to date. mRun holds the state of
 * the loading: null when idle, set and unfinished while the job works, finished between the job's
 * result and the second validatePage. The page and the job share that LoadingRun object, so the
 * job can outlive the page's interest in it, and a result counts only while mRun still points to
 * its own run.
 */
#include "Interface/ProjectSetup/PhotoListPage.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWizard>

#include "DozuViD/Camera.h"
#include "Interface/Common/ImageFileFormats.h"
#include "Interface/Common/DialogIcons.h"
#include "Interface/Common/DragAndDropWatcher.h"
#include "Interface/Common/InterfaceServices.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/ProjectSetup/PhotoListRules.h"
#include "InterfaceCore/CameraModelHelpers.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

// One run of Next: dropped by the page (the work stops after its current
// photo), finished once its result is handed over, and the end of its work
// for the page's destructor to wait on.
class PhotoListPage::LoadingRun {
public:
    // Atomic because the page sets it while the job reads it between photos.
    std::atomic<bool> dropped{false};
    // Used only by the page's methods and the result callback, not by loadPhotos, so it has no
    // lock.
    bool finished = false;

    // The flag changes under the mutex so that a waiter cannot check it, miss the notification and
    // then sleep for good.
    void workEnded()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mWorkEnded = true;
        }
        mEnded.notify_all();
    }
    // Returns at once when the work has already ended; the predicate also absorbs spurious
    // wake-ups.
    void waitForWork()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mEnded.wait(lock, [this] { return mWorkEnded; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mWorkEnded = false;
};

PhotoListPage::PhotoListPage(const InterfaceServices& services, int minimumPhotos, bool uniqueNames, QWidget* parent)
    : StyledWizardPage(parent), mServices(services), mMinimumPhotos(minimumPhotos), mUniqueNames(uniqueNames)
{
    initDialogIcons();
    mExplanation = new QLabel(this);
    mPhotoList = new QListWidget(this);
    mPhotoList->setObjectName("PhotoList");
    mPhotoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the list emits customContextMenuRequested, which is connected below.
    mPhotoList->setContextMenuPolicy(Qt::CustomContextMenu);
    mPhotoList->setAcceptDrops(true);
    mPhotoList->viewport()->setAcceptDrops(true);
    mAddButton = new QPushButton(this);
    mAddButton->setObjectName("AddPhotos");
    mAddButton->setIcon(QIcon(":/Icons/AddImage.png"));
    mAddButton->setIconSize(QSize(32, 32));
    mAddButton->setToolTip(tr("Add Photos"));
    mRemoveButton = new QPushButton(this);
    mRemoveButton->setObjectName("RemovePhotos");
    mRemoveButton->setIcon(QIcon(":/Icons/RemoveImage.png"));
    mRemoveButton->setIconSize(QSize(32, 32));
    mRemoveButton->setToolTip(tr("Remove Selected Photos"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAddButton);
    buttons->addWidget(mRemoveButton);
    buttons->addStretch();
    mNextBlocked = new QLabel(this);
    mNextBlocked->setObjectName("PhotoListPage/NextBlocked");
    mNextBlocked->setWordWrap(true);

    mLayout = new QVBoxLayout(this);
    mLayout->addWidget(mExplanation);
    mLayout->addWidget(mPhotoList);
    mLayout->addWidget(mNextBlocked);
    mLayout->addLayout(buttons);
    // Needs the list and the label to exist. The empty list changes nothing that would trigger the
    // hint, so its first text is set here.
    updateNextBlocked();

    connect(mAddButton, &QPushButton::clicked, this, &PhotoListPage::browseForPhotos);
    connect(mRemoveButton, &QPushButton::clicked, this, &PhotoListPage::removeSelectedPhotosFromList);
    connect(mPhotoList, &QWidget::customContextMenuRequested, this, &PhotoListPage::showContextMenu);
    // A list's drags and drops reach its viewport.
    auto* watcher = new DragAndDropWatcher(mPhotoList->viewport(), this);
    connect(watcher, &DragAndDropWatcher::dragEntered, this, &PhotoListPage::userIsDraggingFiles);
    connect(watcher, &DragAndDropWatcher::dropped, this, &PhotoListPage::userDroppedFiles);
}

// The local pointer keeps the run alive, since dropLoadingRun resets mRun. The drop comes before
// the wait, so that the work ends after its current photo instead of going through the whole list.
// A finished run has no work left to wait for.
PhotoListPage::~PhotoListPage()
{
    if (const std::shared_ptr<LoadingRun> run = mRun) {
        dropLoadingRun();
        if (!run->finished)
            run->waitForWork();
    }
}

QStringList PhotoListPage::photoPaths() const
{
    QStringList out;
    for (int row = 0; row < mPhotoList->count(); ++row)
        out << mPhotoList->item(row)->text();
    return out;
}

// Skips the normalising, the refusal and acceptedPaths, and signals nothing: a caller that needs
// Next and the subtitle to follow must call listChanged itself.
void PhotoListPage::setPhotoPaths(const QStringList& paths)
{
    mPhotoList->clear();
    mPhotoList->addItems(paths);
}

bool PhotoListPage::isComplete() const { return mPhotoList->count() >= mMinimumPhotos; }

QString PhotoListPage::subTitleFor(int photos)
{
    if (photos == 0)
        return tr("Add photos to be processed.");
    return tr("%1 %2 will be used during computation").arg(photos).arg(photos == 1 ? tr("image") : tr("images"));
}

void PhotoListPage::updateSubTitle() { setStyledSubTitle(subTitleFor(mPhotoList->count())); }

void PhotoListPage::updateNextBlocked()
{
    const QString text = PhotoListRules::nextBlockedText(mPhotoList->count(), mMinimumPhotos);
    mNextBlocked->setText(text);
    mNextBlocked->setVisible(!text.isEmpty());
}

// completeChanged makes the wizard ask isComplete again and switch Next accordingly.
void PhotoListPage::listChanged()
{
    emit completeChanged();
    updateSubTitle();
    updateNextBlocked();
}

// Refreshes only the hint; the callers here follow with listChanged for Next and the subtitle.
void PhotoListPage::addPhotos(const QStringList& paths)
{
    QStringList normalised;
    for (QString path : paths)
        normalised << path.replace('\\', '/');
    PhotoListRules::Sorted sorted;
    // Without the refusal, unreadable files are listed too and drop out in loadPhotos, which makes
    // no camera of them.
    if (mRefuseNonPhotographs)
        sorted = PhotoListRules::sortOut(normalised);
    else
        sorted.photographs = normalised;
    mPhotoList->addItems(acceptedPaths(sorted.photographs));
    updateNextBlocked();
    // Comes last, when the list and the hint already show the accepted photos.
    if (!sorted.refused.isEmpty())
        mServices.context().prompts().showWarning(PhotoListRules::refusalText(sorted.refused));
}

void PhotoListPage::browseForPhotos()
{
    VeskCore::Settings* settings = mServices.settings();
    const QString start = settings && settings->contains("Directories", "ImageLoading")
                              ? QString::fromStdString(settings->getString("Directories", "ImageLoading"))
                              : QString();
    const QStringList files =
        mServices.context().prompts().chooseFiles(tr("Select one or more files to open."), start,
                                                ImageFileFormats::fileFilter());
    // A single empty name counts as a cancelled dialog, so neither the remembered folder nor the
    // list changes.
    if (files.isEmpty() || (files.size() == 1 && files.front().isEmpty()))
        return;
    if (settings)
        settings->setValue("Directories", "ImageLoading",
                           QDir::fromNativeSeparators(QFileInfo(files.front()).absolutePath()).toStdString());
    addPhotos(files);
    listChanged();
}

void PhotoListPage::removeSelectedPhotosFromList()
{
    // Deleting an item takes it out of its list widget; selectedItems returns a separate list, so
    // the deletions do not disturb the loop.
    qDeleteAll(mPhotoList->selectedItems());
    listChanged();
}

void PhotoListPage::showContextMenu(const QPoint& position)
{
    auto* menu = new QMenu(this);
    connect(menu->addAction(tr("Add Photos")), &QAction::triggered, this, &PhotoListPage::browseForPhotos);
    if (!mPhotoList->selectedItems().isEmpty())
        connect(menu->addAction(tr("Remove Selected Photos")), &QAction::triggered, this,
                &PhotoListPage::removeSelectedPhotosFromList);
    // Blocks until the menu closes, so the menu can be deleted afterwards.
    menu->exec(mPhotoList->mapToGlobal(position));
    listChanged();
    delete menu;
}

// Qt delivers the drop only if the drag was accepted on entering; what it carries is checked in
// userDroppedFiles.
void PhotoListPage::userIsDraggingFiles(QDragEnterEvent* event) { event->acceptProposedAction(); }

void PhotoListPage::userDroppedFiles(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls())
        return;
    QStringList added;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Empty for a URL that is no local file, such as an http one, which is then skipped.
        const QString path = QDir::fromNativeSeparators(url.toLocalFile());
        if (path.isEmpty())
            continue;
        // The path as it stands (brackets and stars are file-name
        // characters here), case aside.
        if (!mPhotoList->findItems(path, Qt::MatchFixedString).isEmpty())
            continue;
        added << path;
    }
    addPhotos(added);
    listChanged();
}

bool PhotoListPage::validatePage()
{
    if (mRun) {
        // A second Next while the run is still going changes nothing.
        if (!mRun->finished)
            return false;
        // Cleared before the wizard leaves, so that a later Next on this page loads the list
        // afresh.
        endLoadingRun();
        return true;
    }
    // Asked before mRun is set: a refusal leaves the page idle.
    if (!beginLoading())
        return false;
    const auto run = std::make_shared<LoadingRun>();
    mRun = run;
    // Each new run passes here; the unique connection keeps one rejection from calling the slot
    // several times.
    if (QWizard* owner = wizard())
        connect(owner, &QDialog::rejected, this, &PhotoListPage::dropLoadingRun, Qt::UniqueConnection);
    // The work captures copies and the shared run, not the page, so it does not touch widgets or
    // members from its thread.
    JobRunner(mServices, progressTitle())
        .abortable()
        .start(
            this,
            [paths = photoPaths(), uniqueNames = mUniqueNames, run](VeskCore::JobControl& control) {
                // Reports the end on each way out of the work, an exception included; otherwise
                // the destructor could wait forever.
                struct Ended {
                    LoadingRun& run;
                    ~Ended() { run.workEnded(); }
                } ended{*run};
                return loadPhotos(paths, uniqueNames, control, *run);
            },
            [this, run](VeskCore::JobResult<LoadingResult> loaded) {
                // The run was dropped, or another has replaced it: its late result is ignored.
                if (mRun != run)
                    return;
                // Must precede loadingFinished, whose next() re-enters validatePage and would be
                // turned away by an unfinished run.
                run->finished = true;
                if (!loaded.value) {
                    // Back to idle, so that the user can press Next again after the message.
                    endLoadingRun();
                    mServices.showErrorMessageBox(
                        tr("The photos could not be read: %1").arg(QString::fromStdString(loaded.error())), this);
                    return;
                }
                loadingFinished(*loaded.value);
            });
    return false;
}

void PhotoListPage::cleanupPage()
{
    dropLoadingRun();
    StyledWizardPage::cleanupPage();
}

// The flag is set before the pointer goes, as mRun is the page's way to reach the run. Without a
// run this does nothing.
void PhotoListPage::dropLoadingRun()
{
    if (mRun)
        mRun->dropped = true;
    endLoadingRun();
}

void PhotoListPage::endLoadingRun() { mRun.reset(); }

// The cameras are handed over before next(), so they are in place when the following page is
// entered. An aborted result takes the same way.
void PhotoListPage::loadingFinished(const LoadingResult& result)
{
    takeCameras(result);
    if (wizard())
        wizard()->next();
}

// The number follows the whole file name, extension included: "a.jpg" given three times yields
// "a.jpg", "a.jpg (0)" and "a.jpg (1)".
QString PhotoListPage::uniqueName(const QString& fileName, QSet<QString>& given)
{
    QString name = fileName;
    for (int n = 0; given.contains(name) && n <= 9999; ++n)
        name = QStringLiteral("%1 (%2)").arg(fileName).arg(n);
    given.insert(name);
    return name;
}

PhotoListPage::LoadingResult PhotoListPage::loadPhotos(const QStringList& paths, bool uniqueNames,
                                                       VeskCore::JobControl& control, const LoadingRun& run)
{
    LoadingResult result;
    VeskCore::ProgressBar* progress = &control.progress();
    progress->resetTicks(static_cast<unsigned>(paths.size()), "");
    // Starts empty with each run, so names are unique within one run and not against cameras made
    // earlier.
    QSet<QString> given;
    for (const QString& path : paths) {
        if (run.dropped)
            break;
        const QString fileName = QFileInfo(path).fileName();
        // A file whose size does not read gets no camera and no entry in result.paths, so both
        // lists stay index for index in step. It still counts as a progress tick.
        const QSize size = readImageSize(path);
        if (size.width() > 0 && size.height() > 0) {
            CameraPtr camera(new DozuViD::Camera);
            camera->setImagePath(path.toStdWString(), static_cast<std::uint32_t>(size.width()),
                                 static_cast<std::uint32_t>(size.height()));
            camera->setName((uniqueNames ? uniqueName(fileName, given) : fileName).toUtf8().toStdString());
            result.paths << path;
            result.cameras.push_back(camera);
        }
        progress->update(fileName.toLatin1().constData());
        // Checked after the photo is stored, so the camera just made stays in the result of an
        // aborted run.
        if (control.cancelled() || run.dropped) {
            result.aborted = true;
            break;
        }
    }
    return result;
}
