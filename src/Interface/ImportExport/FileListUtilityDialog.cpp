/*
 * Collects file paths in a list, by chooser or by drop, and runs a subclass's job over them. Both
 * ways in meet in addFiles, which keeps the entries unique, and the list rows are the only store
 * of the paths. accept asks for a folder, runs runJob through JobRunner and shows the failures it
 * returned in mSummary. The progress display's signals reach the running job through mFlags.
 */
#include "Interface/ImportExport/FileListUtilityDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegExp>
#include <QUrl>
#include <QVBoxLayout>

#include "Interface/Common/DragAndDropWatcher.h"
#include "Interface/Common/JobRunner.h"
#include "InterfaceCore/ProgressBarQt.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

FileListUtilityDialog::FileListUtilityDialog(const InterfaceServices& services, const Texts& texts, QWidget* parent,
                                             Qt::WindowFlags flags)
    : QDialog(parent, flags), mServices(services), mTexts(texts)
{
    setWindowTitle(texts.title);
    setObjectName(texts.objectName);
    auto* label = new QLabel(texts.label, this);
    label->setContentsMargins(0, 0, 0, 0);
    mList = new QListWidget(this);
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setContextMenuPolicy(Qt::CustomContextMenu);
    mList->setAcceptDrops(true);
    mList->setContentsMargins(0, 0, 0, 0);
    auto* watcher = new DragAndDropWatcher(mList, this);
    // Qt delivers a drop only where the drag was accepted, so every drag is let in here and the
    // files are sorted out in addDroppedFiles.
    connect(watcher, &DragAndDropWatcher::dragEntered, this, [](QDragEnterEvent* event) { event->acceptProposedAction(); });
    connect(watcher, &DragAndDropWatcher::dropped, this, &FileListUtilityDialog::addDroppedFiles);

    mAdd = new QPushButton(this);
    mAdd->setToolTip(texts.add);
    mAdd->setIcon(QIcon(":/Icons/AddImage.png"));
    mAdd->setIconSize(QSize(32, 32));
    mRemove = new QPushButton(this);
    mRemove->setToolTip(texts.remove);
    mRemove->setIcon(QIcon(":/Icons/RemoveImage.png"));
    mRemove->setIconSize(QSize(32, 32));
    // Remove and OK start disabled by hand, as updateButtons first runs when the list or its
    // selection changes.
    mRemove->setEnabled(false);
    mContextMenu = new QMenu(this);
    mAddAction = mContextMenu->addAction(mAdd->icon(), texts.add);
    mRemoveAction = mContextMenu->addAction(mRemove->icon(), texts.remove);
    mRemoveAction->setEnabled(false);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(false);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mAdd);
    row->addWidget(mRemove);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mList);
    layout->addLayout(row);
    layout->addWidget(mButtons);

    connect(mList, &QListWidget::itemSelectionChanged, this, &FileListUtilityDialog::updateButtons);
    // The model's row signals are needed besides the selection signal: adding a file selects
    // nothing, yet must enable OK.
    connect(mList->model(), &QAbstractItemModel::rowsInserted, this, &FileListUtilityDialog::updateButtons);
    connect(mList->model(), &QAbstractItemModel::rowsRemoved, this, &FileListUtilityDialog::updateButtons);
    connect(mList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mContextMenu->exec(mList->mapToGlobal(at)); });
    connect(mAdd, &QPushButton::clicked, this, &FileListUtilityDialog::browseAndAddFiles);
    connect(mRemove, &QPushButton::clicked, this, &FileListUtilityDialog::removeSelectedFiles);
    connect(mAddAction, &QAction::triggered, this, &FileListUtilityDialog::browseAndAddFiles);
    connect(mRemoveAction, &QAction::triggered, this, &FileListUtilityDialog::removeSelectedFiles);
    connect(mButtons, &QDialogButtonBox::accepted, this, &FileListUtilityDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &FileListUtilityDialog::reject);
    // Without a progress display the flags simply stay false. The handlers only set flags;
    // stopping or waiting is up to the job that reads them. A pause is lifted by resumed, whereas
    // an abort stays set until the next accept.
    if (ProgressBarQt* progress = ProgressBarQt::of(&services.context())) {
        connect(progress, &ProgressBarQt::aborted, this, [this] { mFlags.abort = true; });
        connect(progress, &ProgressBarQt::paused, this, [this] { mFlags.pause = true; });
        connect(progress, &ProgressBarQt::resumed, this, [this] { mFlags.pause = false; });
    }
}

FileListUtilityDialog::~FileListUtilityDialog() = default;

// With three rows and none selected, OK is enabled and both remove controls are not.
void FileListUtilityDialog::updateButtons()
{
    const bool selection = !mList->selectedItems().isEmpty();
    mRemove->setEnabled(selection);
    mRemoveAction->setEnabled(selection);
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(mList->count() > 0);
}

void FileListUtilityDialog::addFiles(const QStringList& paths)
{
    for (QString path : paths) {
        // Slashes are unified before the comparison, so "C:\a\1.mpo" and "c:/a/1.mpo" give one
        // entry, the first. Each new path is added at once, so duplicates within the same batch
        // are caught as well.
        path.replace('\\', '/');
        // Compared as text, ignoring case: a path's own wildcards match nothing else.
        bool present = false;
        for (int i = 0; i < mList->count() && !present; ++i)
            present = mList->item(i)->text().compare(path, Qt::CaseInsensitive) == 0;
        if (present)
            continue;
        auto* item = new QListWidgetItem(path);
        // The item is not editable, so its text remains the path that files() returns.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
        mList->addItem(item);
    }
}

// Row order, which is also the order in which the job receives the files.
QStringList FileListUtilityDialog::files() const
{
    QStringList list;
    for (int i = 0; i < mList->count(); ++i)
        list << mList->item(i)->text();
    return list;
}

void FileListUtilityDialog::browseAndAddFiles()
{
    addFiles(mServices.context().prompts().chooseFiles(mTexts.chooserTitle, QDir::homePath(), mTexts.chooserFilter));
}

void FileListUtilityDialog::addDroppedFiles(QDropEvent* event)
{
    QStringList paths;
    // Links that are not local files are skipped, as are files the subclass refuses. A drop with
    // nothing usable adds nothing.
    if (event && event->mimeData())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile() && acceptsDropped(url.toLocalFile()))
                paths << url.toLocalFile();
    addFiles(paths);
}

// Deleting a QListWidgetItem also takes its row out of the list, and the row signal then updates
// the buttons. selectedItems returns a separate list, so the deletion does not disturb the loop.
void FileListUtilityDialog::removeSelectedFiles() { qDeleteAll(mList->selectedItems()); }

void FileListUtilityDialog::accept()
{
    const QString folder =
        mServices.context().prompts().chooseFolder(tr("Select the destination folder"), QDir::homePath());
    // No folder means no run: the dialog stays open with its list.
    if (folder.isEmpty())
        return;
    // The paths are copied out of the widgets beforehand, so the job itself does not touch the
    // list.
    std::vector<std::string> paths;
    for (const QString& path : files())
        paths.push_back(toEnginePath(path));
    const std::string destination = toEnginePath(folder);
    const std::string title = mTexts.progressTitle.toStdString();
    // Left over from an earlier run, an abort would still be set when the new job reads the flags,
    // and old failures would be shown again.
    mFlags.abort = false;
    mFlags.pause = false;
    mSummary = UtilityJobSummary();
    // The list waits while the job runs; the progress display's buttons work.
    setEnabled(false);
    // The lambda refers to local variables and fills mSummary, so this call must not return before
    // the job has ended.
    const auto run = JobRunner(mServices, mTexts.progressTitle)
                         .abortable()
                         .withStages()
                         .takingInput()
                         .wait([&](VeskCore::JobControl& control) {
                             // One global tick per file: 12 files make 12 ticks.
                             control.progress().resetGlobalTicks(static_cast<unsigned int>(paths.size()),
                                                                 title.c_str());
                             mSummary = runJob(paths, destination, &control.progress(), mFlags);
                         });
    setEnabled(true);
    // A runJob that throws never assigns mSummary, so without this entry the error would leave no
    // trace in the box. Cancelling is not reported as a failure.
    if (!run.succeeded() && !run.cancelled())
        mSummary.failures.push_back(tr("The job stopped with an error: %1").arg(QString::fromStdString(run.error())).toStdString());
    if (!mSummary.failures.empty()) {
        QString text = tr("Some files could not be processed:");
        for (const std::string& failure : mSummary.failures)
            text += "\n" + QString::fromStdString(failure);
        mServices.showWarningMessageBox(text, this);
    }
    // Failures alone still close the dialog; after an abort it stays open with its list, ready for
    // another run.
    if (!mSummary.aborted)
        QDialog::accept();
}
