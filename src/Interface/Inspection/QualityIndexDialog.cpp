/*
 * Scores photographs for sharpness and hands the best of them to a new project. Paths from the
 * file dialog or a drop go through addImages, whose background job waits for the scores and posts
 * each one to the GUI thread, where showScored adds a table row or a failure line. The table
 * itself is the store of scored photographs: path, picture, key and score map are item data, and
 * the score is read back from its cell's text. Sorting moves rows, so a score map that arrives
 * late finds its row by key and not by row number.
 */
#include "Interface/Inspection/QualityIndexDialog.h"

#include <algorithm>
#include <memory>
#include <string>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/GuiThreadPost.h"
#include "Interface/Common/ImageFileFormats.h"
#include "Interface/Common/JobRunner.h"
#include "Interface/Inspection/QualityIndexThresholdDialog.h"
#include "InterfaceCore/QualityIndex.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/ToEnginePath.h"
#include "Workspace/UserPrompts.h"

namespace {

const char* const kSettingsGroup = "Directories";
const char* const kLastFolderKey = "BlurScoreLastPath";
// Pictures are reduced to this height before the score map is computed, so the map is made from
// the small copy and not from the full photograph.
constexpr int kPreviewHeight = 600;

// The score column sorts by value: its 4-decimal text compared as text
// would put 9.0000 above 12.5000.
class ScoreItem : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    bool operator<(const QTableWidgetItem& other) const override
    {
        return text().toDouble() < other.text().toDouble();
    }
};

} // namespace

// The table, buttons and labels are made without a parent and get one when the layouts take them;
// the preview is a child from the start, so it goes when this window goes.
QualityIndexDialog::QualityIndexDialog(const InterfaceServices& services,
                                       std::function<void(const QStringList&)> newProject, QWidget* parent)
    : QDialog(parent), mServices(services), mNewProject(std::move(newProject)), mTable(new QTableWidget(0, 2)),
      mAddImages(new QPushButton(tr("Add Images ..."))), mRemoveSelected(new QPushButton(tr("Remove Selected"))),
      mStartNewProject(new QPushButton(tr("Start New Project with the best images"))), mFailures(new QLabel),
      mPreview(new QDialog(this)), mPreviewLabel(new QLabel)
{
    setWindowTitle(tr("Image Quality Index"));
    setObjectName("Interface/QualityIndexDialog");
    setAcceptDrops(true);
    setMinimumSize(750, 550);

    auto* intro = new QLabel(
        tr("The image quality index is a score that gives a rough estimate of the image sharpness.") + "\n" +
        tr("Higher values mean better overall image quality.") + "\n" +
        tr("Lower values mean blurred or textureless pictures.") + "\n" +
        tr("Add images by dragging them below or by clicking the \"Add Images\" button.") + "\n" +
        tr("You can view a representation of the image score on the different areas by double clicking a table "
           "entry."));
    intro->setWordWrap(true);

    mPreview->setObjectName("QualityIndexPreview");
    auto* previewLayout = new QVBoxLayout(mPreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    mPreviewLabel->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(mPreviewLabel);
    // The preview is a plain QDialog: its wheel and key events are handled in this class's
    // eventFilter. The label inside ignores the wheel, so Qt passes those events up to the
    // preview.
    mPreview->installEventFilter(this);

    mTable->setObjectName("QualityIndexTable");
    mTable->setHorizontalHeaderLabels({tr("Image"), tr("Score")});
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSortingEnabled(true);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // This column and order stay in force for later rows: addRow only has to switch sorting back
    // on to have the new row put in its place.
    mTable->sortByColumn(1, Qt::DescendingOrder);

    mFailures->setObjectName("QualityIndexFailures");
    mFailures->setWordWrap(true);
    // File names and error texts may hold characters such as < or &; as plain text they are shown
    // literally and not taken for markup.
    mFailures->setTextFormat(Qt::PlainText);
    mFailures->hide();

    connect(mTable, &QTableWidget::itemDoubleClicked, this, &QualityIndexDialog::showScoreMap);
    connect(mTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) { mRemoveSelected->setEnabled(!selected.isEmpty()); });
    connect(mAddImages, &QPushButton::clicked, this, &QualityIndexDialog::chooseImages);
    connect(mRemoveSelected, &QPushButton::clicked, this, &QualityIndexDialog::removeSelected);
    connect(mStartNewProject, &QPushButton::clicked, this, &QualityIndexDialog::onStartNewProjectButtonClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAddImages);
    buttons->addWidget(mRemoveSelected);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(mTable);
    layout->addWidget(mFailures);
    layout->addLayout(buttons);
    layout->addWidget(mStartNewProject);
}

// The job holds its own share of the flag, so it can still read it after this object is gone.
QualityIndexDialog::~QualityIndexDialog()
{
    // Scoring still running starts no further photo; its results are
    // dropped with the window.
    *mClosed = true;
}

void QualityIndexDialog::chooseImages()
{
    VeskCore::Settings* settings = mServices.context().settings();
    const QString start = settings && settings->contains(kSettingsGroup, kLastFolderKey)
                              ? QString::fromStdString(settings->getString(kSettingsGroup, kLastFolderKey))
                              : QString();
    const QStringList paths =
        mServices.context().prompts().chooseFiles(tr("Select one or more images"), start, ImageFileFormats::fileFilter());
    if (paths.isEmpty())
        return;
    // The folder of the first chosen file is where the next selection starts. A cancelled
    // selection has returned above and leaves the stored folder as it was.
    if (settings)
        settings->setValue(kSettingsGroup, kLastFolderKey, toEnginePath(QFileInfo(paths.first()).absolutePath()));
    addImages(paths);
}

void QualityIndexDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted on entry. Whether the URLs are local
    // files is sorted out in dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void QualityIndexDialog::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Web addresses are skipped. If nothing is left, addImages still runs with an empty list and
    // clears the earlier failures.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    addImages(paths);
    event->acceptProposedAction();
}

// Compares the exact path text, so another spelling of the same path counts as another file. A
// file that failed has no row and can therefore be added again.
bool QualityIndexDialog::isImageListed(const QString& path) const
{
    for (const QTableWidgetItem* item : mTable->findItems("*", Qt::MatchWildcard))
        if (item->data(PathRole).toString() == path)
            return true;
    return false;
}

void QualityIndexDialog::addImages(const QStringList& paths)
{
    QStringList kept;
    for (const QString& path : paths)
        if (!isImageListed(path))
            kept.append(path);

    // A count and not a flag, because a second addition may start before the first is finished:
    // with two running, the end of one leaves 1 and isScoring() stays true.
    ++mScoring;
    mFailed.clear();
    mFailures->clear();
    mFailures->hide();

    const QString title = tr("Computing image quality index (blur)...");
    const GuiThreadPost toWindow(this);
    JobRunner(mServices, title)
        .abortable()
        .start(
            this,
            [this, kept, title, toWindow, closed = mClosed](VeskCore::JobControl& control) {
                VeskCore::ProgressBar& progress = control.progress();
                progress.resetTicks(static_cast<unsigned>(kept.size()), title.toStdString().c_str());
                // The predicate borrows control by reference; the loop below waits for the result
                // of each kept path, so the job does not return while photos are still being
                // worked through.
                QFuture<Detail::ProcessResult> scoring = QualityIndex::processImages(
                    kept, &progress, [&control, closed] { return control.cancelled() || *closed; });
                // This thread waits for the pool's tasks: it lends them its
                // place in the pool meanwhile.
                struct Lent {
                    Lent() { QThreadPool::globalInstance()->releaseThread(); }
                    // In a destructor, so that the place is taken back however the job's function
                    // is left.
                    ~Lent() { QThreadPool::globalInstance()->reserveThread(); }
                } lent;
                for (int i = 0; i < kept.size(); ++i) {
                    // Blocks until photo i is done. Results are therefore posted in the order of
                    // the kept paths: if the second photo is ready before the first, it waits for
                    // it.
                    Detail::ProcessResult result = scoring.resultAt(i);
                    // The window is reached only on the GUI thread, while it lives.
                    if (result.status != Detail::ProcessResult::Status::Stopped)
                        toWindow.post([this, result] { showScored(result); });
                }
            },
            [this](VeskCore::JobResult<void>) { --mScoring; });
}

void QualityIndexDialog::showScored(const Detail::ProcessResult& result)
{
    if (result.ok) {
        addRow(result.path, result.image, result.score);
        return;
    }
    // Failures add up over one addition and the label is rewritten from the whole list, so two
    // failed files give the heading and two lines.
    mFailed.append(tr("%1: %2").arg(QDir::toNativeSeparators(result.path),
                                    result.error.isEmpty() ? tr("cannot be read") : result.error));
    mFailures->setText(tr("Not scored:") + "\n" + mFailed.join("\n"));
    mFailures->show();
}

void QualityIndexDialog::addRow(const QString& path, const QImage& picture, float score)
{
    // Both cells of a row share the key, and the counter only goes up, so the key of a removed row
    // never leads to a newer one.
    const qulonglong key = mNextKey++;
    const auto fill = [&](QTableWidgetItem* item) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setData(PathRole, path);
        item->setData(PictureRole, picture);
        item->setData(KeyRole, key);
        return item;
    };
    // Sorting is held while the row is filled, so both cells land in it.
    mTable->setSortingEnabled(false);
    const int row = mTable->rowCount();
    mTable->setRowCount(row + 1);
    // baseName stops at the first dot, so "a.b.jpg" is listed as "a". Two rows may show the same
    // name; the path in the item data tells them apart.
    mTable->setItem(row, 0, fill(new QTableWidgetItem(QFileInfo(path).baseName())));
    // The cell keeps four decimals, and this text is what sorting and the threshold dialog read:
    // 12.34567 becomes "12.3457" and counts as 12.3457 from here on.
    mTable->setItem(row, 1, fill(new ScoreItem(QString("%1").arg(score, 0, 'f', 4))));
    // Switching sorting on sorts at once, so the row number used above is no longer valid after
    // this line.
    mTable->setSortingEnabled(true);
}

void QualityIndexDialog::removeSelected()
{
    QList<int> rows;
    for (const QModelIndex& index : mTable->selectionModel()->selectedRows())
        rows.append(index.row());
    // Rows are removed from the bottom up, because each removal shifts the rows below it. With
    // rows 2 and 5 selected, removing 2 first would turn 5 into 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows)
        mTable->removeRow(row);
    mTable->clearSelection();
}

// Scans column by column within each row, so it gives the row's Image cell when that is filled;
// callers that want the other cell go on from its row.
QTableWidgetItem* QualityIndexDialog::itemOfKey(qulonglong key) const
{
    for (int row = 0; row < mTable->rowCount(); ++row)
        for (int column = 0; column < mTable->columnCount(); ++column) {
            QTableWidgetItem* item = mTable->item(row, column);
            if (item && item->data(KeyRole).toULongLong() == key)
                return item;
        }
    return nullptr;
}

void QualityIndexDialog::showScoreMap(QTableWidgetItem* item)
{
    if (!item)
        return;
    const QImage picture =
        item->data(PictureRole).value<QImage>().scaledToHeight(kPreviewHeight, Qt::SmoothTransformation);
    const QString path = item->data(PathRole).toString();
    const qulonglong key = item->data(KeyRole).toULongLong();
    // The map is cached on the cell that was activated. Key and column together find that same
    // cell again after the table has been sorted.
    const int column = item->column();
    // The cached map is read here, on the GUI thread; the task sees only
    // copies.
    const QVariant cached = item->data(ScoreMapRole);
    // A cached map takes the same route through the job as a new one, so the code that fills the
    // preview exists once.
    const bool compute = !cached.isValid();
    const QImage map = compute ? QImage() : cached.value<QImage>();
    // The display shows only while a map is computed.
    JobRunner(mServices, tr("Computing distance transform image..."))
        .inCallersProgress(!compute)
        .start(
            this, [picture, map, compute] { return compute ? QualityIndex::computeScoreMap(picture) : map; },
            [this, picture, path, key, column](VeskCore::JobResult<QImage> job) {
                const QImage result = job.value ? *job.value : QImage();
                // A row removed meanwhile gets nothing.
                QTableWidgetItem* target = itemOfKey(key);
                if (target && target->column() != column)
                    target = mTable->item(target->row(), column);
                if (!target)
                    return;
                target->setData(ScoreMapRole, result);
                // The photograph shown is the reduced copy. The choice between map and photograph
                // is kept in the window, so it holds while stepping from row to row.
                mPreviewLabel->setPixmap(QPixmap::fromImage(mShowPhotograph ? picture : result));
                mPreview->setWindowTitle(path);
                mPreview->setFixedSize(result.size());
                mPreview->adjustSize();
                mPreview->show();
                mPreview->raise();
                mPreview->activateWindow();
            });
}

void QualityIndexDialog::showRow(int row)
{
    if (row < 0 || row >= mTable->rowCount())
        return;
    // Selecting also makes the row current, and the current row is where the next wheel step
    // starts from.
    mTable->selectRow(row);
    showScoreMap(mTable->item(row, 0));
}

bool QualityIndexDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mPreview)
        return QDialog::eventFilter(watched, event);
    const int rows = mTable->rowCount();
    if (event->type() == QEvent::Wheel) {
        // No row to show: the preview stays as it is.
        if (rows > 0) {
            const int current = mTable->currentRow();
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // Steps wrap around. With 5 rows, scrolling down from row 4 gives 0 and scrolling up
            // from row 0 gives 4; with no current row (-1), down gives the first row and up the
            // last.
            const int next = delta < 0 ? (current + 1 >= rows ? 0 : current + 1)
                                       : (current - 1 < 0 ? rows - 1 : current - 1);
            showRow(next);
        }
        return true;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (mTable->currentRow() >= 0) {
            mShowPhotograph = !mShowPhotograph;
            // Showing the same row again redraws the preview with the flipped choice. Without a
            // current row the choice is left alone.
            showRow(mTable->currentRow());
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void QualityIndexDialog::onStartNewProjectButtonClicked()
{
    QualityIndexThresholdDialog threshold(this);
    // Photographs are handed over in table order, and the threshold dialog returns its selection
    // in the order added, so the project gets them as they are sorted here.
    for (int row = 0; row < mTable->rowCount(); ++row) {
        const QTableWidgetItem* image = mTable->item(row, 0);
        const QTableWidgetItem* score = mTable->item(row, 1);
        if (image && score)
            threshold.addImage(image->data(PathRole).toString(), score->text().toDouble());
    }
    // Cancelling the threshold leaves this window open with its rows.
    if (!DialogRunner::run(mServices.context(), threshold))
        return;
    const QStringList photos = threshold.selectedImagePaths();
    if (mNewProject)
        mNewProject(photos);
    accept();
}
