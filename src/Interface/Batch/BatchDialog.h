#pragma once
// The batch dialog: lists batch files in a tree of their entries, creates,
// adds (file dialog or drop), edits (each edit rewrites the file), removes
// and runs them on the batch runner, showing each file's progress.
#include <functional>

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "InterfaceCore/PresetStore.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class BatchDriverQt;
class SettingsQt;
class UserPrompts;
class WorkspaceDocument;

class BatchDialog : public QDialog {
    Q_OBJECT
public:
    // The application's document (emptied when the dialog shows) and,
    // through it, the context: its settings, prompts and progress display.
    explicit BatchDialog(WorkspaceDocument& document, const QStringList& paths = QStringList(),
                         QWidget* parent = nullptr);

    // Checks the file and lists it; a rejected file gets a warning box.
    void addBatchFile(const QString& path);
    // The top-level item whose stored path is exactly the path, or null.
    QTreeWidgetItem* itemForPath(const QString& path) const;
    QStringList batchPaths() const;

    // The presets the new files, the editors and the runner use; the
    // application's store unless set.
    void setPresetStore(const PresetStore& presets) { mPresets = presets; }

    QSize sizeHint() const override { return QSize(400, 500); }

    QTreeWidget* tree() const { return mTree; }
    QPushButton* goButton() const { return mGo; }
    QPushButton* removeButton() const { return mRemove; }
    // The runner started by go(), until it finished.
    BatchDriverQt* runner() const { return mRunner; }

public slots:
    void createNew();
    void clear();
    void browse();
    void removeSelected();
    void go();
    // The context menu's two actions at a tree position.
    void collapseOrExpandAt(const QPoint& position, bool expand);

private slots:
    void batchStarted(QString path);
    void batchUpdate(QString path, QString phase);
    void batchFinished(QString path);
    void treeWidgetSelectionChanged();
    void treeWidgetContextMenuRequested(QPoint position);
    void treeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column);
    void treeWidgetItemChanged(QTreeWidgetItem* item, int column);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool checkBatchFile(const QString& path, QString* reason = nullptr) const;
    // The context's settings store when it is the application's kind.
    SettingsQt* applicationSettings() const;
    UserPrompts& prompts() const;
    // Shows the editor in a modal popup; runs accepted when OK was pressed.
    void showEditorPopup(QWidget* editor, const std::function<void()>& accepted);
    static bool isKeyRow(const QTreeWidgetItem* item);
    static QTreeWidgetItem* topLevelOf(QTreeWidgetItem* item);

    WorkspaceDocument& mDocument;
    QPushButton* mCreateNew;
    QPushButton* mGo;
    QPushButton* mBrowse;
    QPushButton* mRemove;
    QTreeWidget* mTree;
    BatchDriverQt* mRunner = nullptr;
    PresetStore mPresets;
};
