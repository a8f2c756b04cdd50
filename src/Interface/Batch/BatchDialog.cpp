/*
 * Shows batch files as a tree, lets their values be edited in place and runs them. Each top-level
 * row stands for one file, whose path it stores; below it come groups and then key rows. Files
 * arrive from the constructor, the file chooser, a drop or the creation form, and all pass through
 * addBatchFile(). An edit changes the text of a key row, and the resulting itemChanged signal
 * leads to treeWidgetItemChanged(), which limits the value and saves the file at once. A run hands
 * the paths to a driver, whose signals find their rows again by path, and its end closes the
 * dialog.
 */
#include "Interface/Batch/BatchDialog.h"

#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "InterfaceCore/BatchDriverQt.h"
#include "InterfaceCore/BatchFile.h"
#include "Workspace/UserPrompts.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Interface/Batch/BatchCreateNewDialog.h"
#include "Interface/Batch/BatchTreePhaseEditWidget.h"
#include "Interface/Batch/BatchTreePresetEditWidget.h"
#include "Interface/Batch/TreeWidgetSettingsItem.h"
#include "Workspace/UserPrompts.h"
#include "VeskCore/Logger.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// The path kept in the row's user data identifies the batch. The visible text is only the base
// name, so a/job.xml and b/job.xml both show "job" yet stay distinct.
QString storedPath(const QTreeWidgetItem* top)
{
    return top->data(0, Qt::UserRole).toString();
}

} // namespace

// May be null: browse() and treeWidgetItemChanged() test it before use.
SettingsQt* BatchDialog::applicationSettings() const
{
    return mDocument.context().settingsStore();
}

UserPrompts& BatchDialog::prompts() const { return mDocument.context().prompts(); }

BatchDialog::BatchDialog(WorkspaceDocument& document, const QStringList& paths, QWidget* parent)
    : QDialog(parent), mDocument(document)
{
    setWindowTitle(tr("Batch Processing"));
    setObjectName("BatchDialog");
    setAcceptDrops(true);
    mCreateNew = new QPushButton(tr("Create New"), this);
    mGo = new QPushButton(tr("Go!"), this);
    mBrowse = new QPushButton(tr("Browse..."), this);
    mRemove = new QPushButton(tr("Remove Selected Batch"), this);
    mTree = new QTreeWidget(this);
    // The view never starts an edit by itself; treeWidgetItemDoubleClicked() picks the editor that
    // suits the key.
    mTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTree->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(mCreateNew, &QPushButton::clicked, this, &BatchDialog::createNew);
    connect(mBrowse, &QPushButton::clicked, this, &BatchDialog::browse);
    connect(mRemove, &QPushButton::clicked, this, &BatchDialog::removeSelected);
    connect(mGo, &QPushButton::clicked, this, &BatchDialog::go);
    connect(mTree, &QTreeWidget::itemSelectionChanged, this, &BatchDialog::treeWidgetSelectionChanged);
    connect(mTree, &QTreeWidget::customContextMenuRequested, this, &BatchDialog::treeWidgetContextMenuRequested);
    connect(mTree, &QTreeWidget::itemDoubleClicked, this, &BatchDialog::treeWidgetItemDoubleClicked);
    // Fires for setText() from code as well as for typing, which is how values chosen in popups
    // get saved.
    connect(mTree, &QTreeWidget::itemChanged, this, &BatchDialog::treeWidgetItemChanged);

    auto* layout = new QGridLayout(this);
    layout->addWidget(mTree, 0, 0, 1, 2);
    layout->addWidget(mCreateNew, 1, 0, 1, 2);
    layout->addWidget(mBrowse, 2, 0);
    layout->addWidget(mRemove, 2, 1);
    layout->addWidget(mGo, 3, 0, 1, 2);

    // Must come before the files are added: it sets up the columns and disables the buttons, and
    // the first accepted file then enables the run button.
    clear();
    for (const QString& path : paths)
        addBatchFile(path);
    adjustSize();
}

bool BatchDialog::checkBatchFile(const QString& path, QString* reason) const
{
    return BatchFile::check(path, mPresets, reason);
}

// Compares the stored string exactly and returns null when no row matches. The progress slots rely
// on that null to ignore a batch that has been removed from the tree.
QTreeWidgetItem* BatchDialog::itemForPath(const QString& path) const
{
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        if (storedPath(mTree->topLevelItem(i)) == path)
            return mTree->topLevelItem(i);
    return nullptr;
}

QStringList BatchDialog::batchPaths() const
{
    QStringList paths;
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        paths << storedPath(mTree->topLevelItem(i));
    return paths;
}

void BatchDialog::addBatchFile(const QString& path)
{
    QString reason;
    // The check comes first, so a rejected file gets a warning and leaves the tree and buttons
    // untouched.
    if (!checkBatchFile(path, &reason)) {
        prompts().showWarning(
            tr("%1 batch file rejected because it's not a valid batch file or it's incomplete: %2").arg(path, reason));
        return;
    }
    // Paths must be unique in the tree because progress is reported by path and itemForPath()
    // stops at the first match.
    if (itemForPath(path)) {
        VeskCore::logLine(("Batch: " + path + " skipped because already present").toStdString());
        return;
    }
    SettingsQt store(false, false);
    store.parseXml(path, true);
    // Holds back the tree's signals while the rows are built, so that filling them in is not taken
    // for a user's edit and written back to the file.
    const QSignalBlocker blocker(mTree);
    auto* item = new TreeWidgetSettingsItem(mTree, QStringList(QFileInfo(path).baseName()), &store);
    item->setData(0, Qt::UserRole, path);
    item->setExpanded(true);
    mGo->setEnabled(true);
}

// Returns to the empty state: with no batch there is nothing to run or remove, so both buttons go
// off along with the rows.
void BatchDialog::clear()
{
    mTree->clear();
    mTree->setColumnCount(2);
    mTree->setHeaderLabels({tr("Key"), tr("Value")});
    mTree->header()->setSectionResizeMode(QHeaderView::Stretch);
    mGo->setEnabled(false);
    mRemove->setEnabled(false);
}

void BatchDialog::createNew()
{
    // The form is a local object, so its fields can still be read after it closes. Cancelling
    // either the form or the save prompt ends here with nothing written.
    BatchCreateNewDialog choices(prompts(), this, mPresets);
    if (!DialogRunner::run(mDocument.context(), choices))
        return;
    const QString path = prompts().chooseSaveFile(tr("Save the batch file"), QString(), tr("Corvane Batch File (*.xml)"));
    if (path.isEmpty())
        return;
    BatchFile::Choices c;
    c.inputDirectory = choices.inputDirectory();
    c.outputDirectory = choices.outputDirectory();
    c.phases = choices.phases();
    // A phase that was not chosen yields empty strings for its category and name, because its
    // chooser is disabled.
    c.miravelPresetCategory = choices.presetCategory("Miravel");
    c.miravelPresetFile = choices.presetName("Miravel");
    c.stereoPresetCategory = choices.presetCategory("Stereo");
    c.stereoPresetFile = choices.presetName("Stereo");
    c.surfacePresetCategory = choices.presetCategory("Surface");
    c.surfacePresetFile = choices.presetName("Surface");
    c.copyPresetValues = choices.copyPresetValues();
    c.useMasks = choices.useMasks();
    BatchFile::write(path, c, mPresets);
    // The new file takes the same route as an existing one, including the validity check.
    addBatchFile(path);
}

void BatchDialog::browse()
{
    SettingsQt* settings = applicationSettings();
    const QString start = settings && settings->contains("Directories", "BatchRoot")
                              ? QString::fromStdString(settings->getString("Directories", "BatchRoot"))
                              : QString("c:\\");
    const QStringList files =
        prompts().chooseFiles(tr("Select batch files"), start, tr("Batch files (*.xml)"));
    if (files.isEmpty())
        return;
    if (settings)
        settings->setQString("Directories", "BatchRoot", QFileInfo(files.front()).absolutePath());
    for (const QString& file : files)
        addBatchFile(file);
}

void BatchDialog::removeSelected()
{
    const QList<QTreeWidgetItem*> selected = mTree->selectedItems();
    // The selection may be a group or key row, so the climb to the top removes the whole batch.
    // Deleting the item takes it and its children out of the tree; the file on disk stays.
    if (!selected.isEmpty())
        delete topLevelOf(selected.front());
    const bool any = mTree->topLevelItemCount() > 0;
    mGo->setEnabled(any);
    mRemove->setEnabled(any);
}

// Starts a run over the listed files in tree order. The button is disabled first so that a second
// click cannot create another driver, and the presets, paths and connections are all in place
// before start().
void BatchDialog::go()
{
    mGo->setEnabled(false);
    mRunner = new BatchDriverQt(mDocument.context());
    mRunner->setPresetStore(mPresets);
    for (const QString& path : batchPaths())
        mRunner->addBatchFile(path);
    // The driver has no parent and frees itself. deleteLater() postpones the deletion to the event
    // loop, so the object is not destroyed while its own signal is being delivered; the next
    // connection drops the pointer to it.
    connect(mRunner, &BatchDriverQt::finished, mRunner, &QObject::deleteLater);
    connect(mRunner, &BatchDriverQt::finished, this, [this] { mRunner = nullptr; });
    connect(mRunner, &BatchDriverQt::finished, this, &QDialog::accept);
    // Queued, so the rows are changed from the event loop of the dialog's own thread, whichever
    // thread emits the signal.
    connect(mRunner, &BatchDriverQt::batchStarted, this, &BatchDialog::batchStarted, Qt::QueuedConnection);
    connect(mRunner, &BatchDriverQt::batchFinished, this, &BatchDialog::batchFinished, Qt::QueuedConnection);
    connect(mRunner, &BatchDriverQt::batchUpdate, this, &BatchDialog::batchUpdate, Qt::QueuedConnection);
    mRunner->start();
}

void BatchDialog::batchStarted(QString path)
{
    // This also emits itemChanged, but a top-level row is not a key row, so the status text is
    // never written to the file.
    if (QTreeWidgetItem* item = itemForPath(path))
        item->setText(1, "Starting...");
}

void BatchDialog::batchUpdate(QString path, QString phase)
{
    if (QTreeWidgetItem* item = itemForPath(path))
        item->setText(1, QString("Running %1").arg(phase));
}

void BatchDialog::batchFinished(QString path)
{
    if (QTreeWidgetItem* item = itemForPath(path)) {
        item->setText(1, "Finished");
        item->setExpanded(false);
    }
}

void BatchDialog::treeWidgetSelectionChanged()
{
    mRemove->setEnabled(!mTree->selectedItems().isEmpty());
}

void BatchDialog::treeWidgetContextMenuRequested(QPoint position)
{
    QMenu menu(this);
    QAction* collapse = menu.addAction(tr("Collapse"));
    QAction* expand = menu.addAction(tr("Expand"));
    // The position is in viewport coordinates and the menu needs screen ones. A dismissed menu
    // returns null, which matches neither action.
    QAction* chosen = menu.exec(mTree->viewport()->mapToGlobal(position));
    if (chosen == collapse || chosen == expand)
        collapseOrExpandAt(position, chosen == expand);
}

// Over a row, that row and its direct children change; over empty space, only the top-level rows
// do.
void BatchDialog::collapseOrExpandAt(const QPoint& position, bool expand)
{
    if (QTreeWidgetItem* item = mTree->itemAt(position)) {
        item->setExpanded(expand);
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setExpanded(expand);
        return;
    }
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        mTree->topLevelItem(i)->setExpanded(expand);
}

// A key row has at least two ancestors and no children. A batch row "job" has no parent and its
// group "Batch" no grandparent, so both fail; "Phase" under that group passes.
bool BatchDialog::isKeyRow(const QTreeWidgetItem* item)
{
    return item && item->parent() && item->parent()->parent() && item->childCount() == 0;
}

// A top-level row returns itself, and null returns null.
QTreeWidgetItem* BatchDialog::topLevelOf(QTreeWidgetItem* item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}

// Runs the editor in a modal popup and calls accepted only on OK. The popup takes ownership of the
// editor and both die on return, so callers must not touch the editor afterwards. Their callbacks
// may capture locals by reference because they run before this returns.
void BatchDialog::showEditorPopup(QWidget* editor, const std::function<void()>& accepted)
{
    QDialog popup(this);
    auto* layout = new QVBoxLayout(&popup);
    editor->setParent(&popup);
    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &popup);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    popup.adjustSize();
    popup.setFixedSize(popup.size());
    // Puts the popup around the mouse pointer: with a geometry of 200 by 100 at the origin the
    // centre is (100, 50), so a pointer at (800, 400) gives a corner at (750, 375).
    const QPointF centre = QRectF(popup.geometry()).center();
    const QPoint cursor = QCursor::pos();
    popup.move(cursor.x() - qRound(centre.x() / 2), cursor.y() - qRound(centre.y() / 2));
    // The editor goes with the popup: its value is read before.
    if (DialogRunner::run(mDocument.context(), popup))
        accepted();
}

// Chooses an editor from the key's name; only the value column of a key row reacts. Each branch
// ends in setText(), whose itemChanged signal does the saving, and an empty choice leaves the old
// value.
void BatchDialog::treeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (column != 1 || !isKeyRow(item))
        return;
    QTreeWidgetItem* top = topLevelOf(item);
    const QString path = storedPath(top);
    const QString key = item->text(0);
    const QString value = item->text(1);
    const QDir batchFolder = QFileInfo(path).absoluteDir();
    if (key == "Phase") {
        auto* editor = new BatchTreePhaseEditWidget(value);
        showEditorPopup(editor, [&] {
            if (!editor->phases().isEmpty())
                item->setText(1, editor->phases());
        });
    } else if (key.contains("Directory")) {
        // A relative value is resolved against the batch file's own folder, while an absolute one
        // is used as it stands.
        const QString folder =
            prompts().chooseFolder(tr("Choose an existing directory"), batchFolder.absoluteFilePath(value));
        if (!folder.isEmpty())
            item->setText(1, BatchFile::relativeDirectory(batchFolder.absolutePath(), folder));
    } else if (key.contains("PresetName")) {
        // The text before the marker names the phase: "StereoPresetName" gives "Stereo", and the
        // category is then looked up under "StereoPresetCategory". A key with nothing before the
        // marker is ignored.
        const QString phase = key.left(key.indexOf("PresetName"));
        if (phase.isEmpty())
            return;
        // The cast holds because addBatchFile() creates the top-level rows, always of this type.
        auto* top = static_cast<TreeWidgetSettingsItem*>(topLevelOf(item));
        const std::string categoryKey = (phase + "PresetCategory").toStdString();
        const QString category = top->settings()->contains("Batch", categoryKey)
                                     ? QString::fromStdString(top->settings()->getString("Batch", categoryKey))
                                     : QString();
        auto* editor = new BatchTreePresetEditWidget(BatchTreePresetEditWidget::PresetMode, phase, this, mPresets);
        editor->setCurrentCategory(category);
        editor->setCurrentName(value);
        showEditorPopup(editor, [&] {
            const QString base = editor->currentValue();
            if (!base.isEmpty())
                item->setText(1, PresetStore::chooserPresetName(base));
        });
    } else if (key.contains("PresetCategory")) {
        const QString phase = key.left(key.indexOf("PresetCategory"));
        if (phase.isEmpty())
            return;
        auto* editor = new BatchTreePresetEditWidget(BatchTreePresetEditWidget::CategoryMode, phase, this, mPresets);
        editor->setCurrentCategory(value);
        showEditorPopup(editor, [&] {
            if (!editor->currentValue().isEmpty())
                item->setText(1, editor->currentValue());
        });
    } else {
        // An explicit call opens the in-place editor even though the edit triggers are off.
        mTree->editItem(item, column);
    }
}

// Saves an edited value. Names and status texts are filtered out first, then the value is limited,
// and the row, the batch's settings and the file are brought to the same text.
void BatchDialog::treeWidgetItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 1 || !isKeyRow(item))
        return;
    const QString category = item->parent()->text(0);
    const QString key = item->text(0);
    QString value = item->text(1);
    if (SettingsQt* application = applicationSettings()) {
        // The ranges come from the application's settings, not from the batch; without that store
        // the value is saved as entered.
        if (!application->isInRange(category, key, value)) {
            value = application->clampToRange(category, key, value);
            // Without the blocker, writing the limited value back would enter this handler again.
            const QSignalBlocker blocker(mTree);
            item->setText(1, value);
        }
    }
    auto* top = static_cast<TreeWidgetSettingsItem*>(topLevelOf(item));
    top->settings()->setQString(category.toStdString(), key.toStdString(), value);
    // The file is rewritten after each change, so there is no separate save step and go() runs
    // what the tree shows.
    top->settings()->writeXml(storedPath(top), QStringList(), false, true);
}

// One local file with an xml suffix, in any letter case, is enough to accept the whole drag;
// job.XML passes. Otherwise the drop is refused.
void BatchDialog::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare("xml", Qt::CaseInsensitive) == 0) {
            event->setDropAction(Qt::LinkAction);
            event->accept();
            return;
        }
    event->ignore();
}

void BatchDialog::dropEvent(QDropEvent* event)
{
    // Other items dropped along with the XML file come here too, and the check in addBatchFile()
    // sorts them out with a warning for each rejected one.
    for (const QUrl& url : event->mimeData()->urls())
        addBatchFile(url.toLocalFile());
}

// Runs on every show event, not just the first, so the document's cleanup() has to bear repeated
// calls.
void BatchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    mDocument.cleanup();
}
