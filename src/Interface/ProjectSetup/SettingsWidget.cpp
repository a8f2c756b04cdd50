/*
 * Shows a settings store as a tree of categories and keys and writes edits back to it. refresh
 * rebuilds the tree from the store, filters and display flags, so whatever changes one of these
 * calls it afterwards. An edit takes the other way: onItemChanged brings the value into range,
 * stores it, writes the store's file if it has one and then emits valueChanged. The tree's signals
 * are blocked while code changes the rows, or that would count as an edit.
 */
#include "Interface/ProjectSetup/SettingsWidget.h"

#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "InterfaceSettings/SettingsQt.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace {

// Stands in for mDefaults when none is set; built on first use and shared by all the widgets.
const SettingsQt& builtInDefaults()
{
    static const SettingsQt builtIn(false, true);
    return builtIn;
}

const char kSettingsFileFilter[] = QT_TRANSLATE_NOOP("SettingsWidget", "Corvane configuration files (*.xml)");

} // namespace

SettingsWidget::SettingsWidget(SettingsQt* settings, QWidget* parent) : QWidget(parent), mSettings(settings)
{
    mTree = new QTreeWidget(this);
    mTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mTree, &QTreeWidget::itemDoubleClicked, this, &SettingsWidget::onItemDoubleClicked);
    connect(mTree, &QTreeWidget::itemChanged, this, &SettingsWidget::onItemChanged);
    connect(mTree, &QWidget::customContextMenuRequested, this, &SettingsWidget::onCustomContextMenuRequested);
    // Category rows have no parent, so only key rows are reported.
    connect(mTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
        if (current && current->parent())
            emit categoryKeySelected(current->parent()->text(0), current->text(0));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTree);
    refresh();
}

SettingsWidget::SettingsWidget(QWidget* parent) : SettingsWidget(nullptr, parent) {}

// Without prompts of its own the widget falls back to those of the quiet context, so callers
// always get a usable reference.
UserPrompts& SettingsWidget::prompts() const
{
    if (mPrompts)
        return *mPrompts;
    return ApplicationContext::quiet().prompts();
}

// Only the pointer is kept: the store has to outlive its use here. Null is allowed and empties the
// tree.
void SettingsWidget::setSettings(SettingsQt* settings)
{
    mSettings = settings;
    refresh();
}

void SettingsWidget::setFilters(QStringList filters)
{
    mFilters = std::move(filters);
    refresh();
}

void SettingsWidget::setShowHiddenValues(bool value)
{
    mShowHiddenValues = value;
    refresh();
}

void SettingsWidget::setShowNonDefaultValues(bool value)
{
    mShowNonDefaultValues = value;
    refresh();
}

void SettingsWidget::refresh()
{
    // Read before clear deletes the rows. A category that had no row in the old tree, such as one
    // just let in by the filters, comes up expanded.
    QMap<QString, bool> expanded;
    for (int i = 0; i < mTree->topLevelItemCount(); ++i)
        expanded[mTree->topLevelItem(i)->text(0)] = mTree->topLevelItem(i)->isExpanded();
    // Building the rows is no edit.
    const QSignalBlocker blocker(mTree);
    mTree->clear();
    mTree->setColumnCount(2);
    mTree->setHeaderLabels({tr("Key"), tr("Value")});
    // The view starts no edit by itself; onItemDoubleClicked does, and only for the value column,
    // so keys can't be renamed.
    mTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (mSettings) {
        const SettingsQt& defaults = mDefaults ? *mDefaults : builtInDefaults();
        for (const QString& category : mSettings->categories()) {
            if (!mFilters.isEmpty() && !mFilters.contains(category))
                continue;
            auto* row = new QTreeWidgetItem(QStringList{category, QString()});
            const std::string c = category.toStdString();
            for (const QString& key : mSettings->categoryKeys(category)) {
                if (mSettings->isHidden(category, key) && !mShowHiddenValues)
                    continue;
                if (!defaults.hasDefault(c, key.toStdString()) && !mShowNonDefaultValues)
                    continue;
                auto* item = new QTreeWidgetItem(
                    row, QStringList{key, QString::fromStdString(mSettings->getString(c, key.toStdString()))});
                // onItemChanged reads the category back from here.
                item->setData(0, Qt::UserRole, category);
                // editItem works only on items with this flag.
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            }
            mTree->addTopLevelItem(row);
            // Expansion is kept by the view, so the row must be in the tree first.
            row->setExpanded(expanded.value(category, true));
        }
    }
    mTree->header()->setSectionResizeMode(QHeaderView::Stretch);
}

void SettingsWidget::onItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    if (item && item->parent() && column == 1)
        mTree->editItem(item, 1);
}

void SettingsWidget::onItemChanged(QTreeWidgetItem* item, int)
{
    if (!mSettings || !item || !item->parent())
        return;
    const QString category = item->data(0, Qt::UserRole).toString();
    const QString key = item->text(0);
    QString text = item->text(1);
    if (!mSettings->isValueInRange(category, key, text)) {
        // The corrected text is shown as well as stored. Without the blocker setText would call
        // this method again.
        text = mSettings->clampToRange(category, key, text);
        const QSignalBlocker blocker(mTree);
        item->setText(1, text);
    }
    mSettings->setQString(category.toStdString(), key.toStdString(), text);
    // A store read from a file goes back to it whole (hidden keys and keys
    // without a default included, or the file would lose them); others have
    // no file.
    if (!mSettings->fileName().isEmpty())
        mSettings->writeXml(mSettings->fileName(), QStringList(), true, true);
    // Comes last, so receivers already find the new value in the store.
    emit valueChanged(category, key);
}

// The caller deletes the menu or leaves that to the parent; the actions work on this widget either
// way.
QMenu* SettingsWidget::createContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    connect(menu->addAction(tr("Load from file...")), &QAction::triggered, this,
            &SettingsWidget::onLoadFromFileActionTriggered);
    connect(menu->addAction(tr("Reset to default")), &QAction::triggered, this,
            &SettingsWidget::onResetToDefaultActionTriggered);
    connect(menu->addAction(tr("Save to file...")), &QAction::triggered, this,
            &SettingsWidget::onSaveToFileActionTriggered);
    return menu;
}

void SettingsWidget::onCustomContextMenuRequested(QPoint position)
{
    QMenu* menu = createContextMenu(this);
    // exec returns once the menu is closed, so it can be deleted right after.
    menu->exec(mTree->viewport()->mapToGlobal(position));
    delete menu;
}

// Replaces values without emitting valueChanged, because refresh rebuilds the rows with signals
// blocked. A cancelled dialog gives an empty path and changes nothing.
void SettingsWidget::onLoadFromFileActionTriggered()
{
    if (!mSettings)
        return;
    const QString path = prompts().chooseFile(tr("Select a configuration file to load from"), QString(),
                                              tr(kSettingsFileFilter));
    if (path.isEmpty())
        return;
    if (mFilters.isEmpty()) {
        mSettings->parseXml(path, false);
    } else {
        // A filtered editor takes only the categories it shows.
        SettingsQt file(false, false);
        // The file is read into a store of its own first, so its other categories never reach
        // mSettings.
        file.parseXml(path, false);
        for (const QString& category : mFilters)
            mSettings->copyCategory(file, category);
    }
    refresh();
}

void SettingsWidget::onResetToDefaultActionTriggered()
{
    if (!mSettings)
        return;
    SettingsQt defaults(false, true);
    defaults.parseXml(":/DefaultSettings.xml", false);
    for (const QString& category : mFilters)
        mSettings->copyCategory(defaults, category);
    refresh();
}

void SettingsWidget::onSaveToFileActionTriggered()
{
    if (!mSettings)
        return;
    const QString path = prompts().chooseSaveFile(tr("Select a configuration file to save to"), QString(),
                                                  tr(kSettingsFileFilter));
    if (path.isEmpty())
        return;
    // Clears the reason left by an earlier write, so that the warning below can't show an old one.
    VeskCore::AtomicOutputFile::clearLastFailure();
    // The filters limit the file to the categories on display, unlike the write after an edit,
    // which passes an empty list for the whole store.
    if (!mSettings->writeXml(path, mFilters, true, false))
        prompts().showWarning(tr("Failed to save the settings to %1: %2")
                                  .arg(path, QString::fromStdString(VeskCore::AtomicOutputFile::lastFailureReason())));
}
