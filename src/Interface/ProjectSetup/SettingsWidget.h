#pragma once
// The settings tree editor: a "Key" / "Value" tree of a settings store's
// categories (all, or those of the filter list) and keys, values edited in
// place with the defaults' range checks (an out-of-range value is clamped;
// every change is stored, written to the store's own file when it has one,
// and announced). Keys marked hidden in the defaults and keys without a
// default in the application's store are shown only when asked for. The
// context menu loads the store from a settings file (only the categories
// shown when filtered), resets the filtered categories to the built-in
// defaults and saves them (hidden keys marked, empty values left out).
// File choices and the failure warning go through the prompts.
#include <QMap>
#include <QPoint>
#include <QStringList>
#include <QWidget>

class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsQt;
class UserPrompts;

class SettingsWidget : public QWidget {
    Q_OBJECT
public:
    SettingsWidget(SettingsQt* settings, QWidget* parent = nullptr);
    explicit SettingsWidget(QWidget* parent = nullptr);

    QTreeWidget* tree() const { return mTree; }
    // The file choices and the warning; the quiet ones unless set. Not
    // owned.
    void setPrompts(UserPrompts& prompts) { mPrompts = &prompts; }
    // Where the defaults and their ranges are asked (the application's
    // store); the built-in defaults unless set. Not owned.
    void setDefaults(const SettingsQt* defaults) { mDefaults = defaults; }
    // The context menu's entries, in a new menu owned by the caller.
    QMenu* createContextMenu(QWidget* parent);

signals:
    void valueChanged(QString category, QString key);
    void categoryKeySelected(QString category, QString key);

public slots:
    SettingsQt* settings() const { return mSettings; }
    void setSettings(SettingsQt* settings);
    void setFilters(QStringList filters);
    void setShowHiddenValues(bool value);
    void setShowNonDefaultValues(bool value);

private slots:
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onCustomContextMenuRequested(QPoint position);
    void onLoadFromFileActionTriggered();
    void onResetToDefaultActionTriggered();
    void onSaveToFileActionTriggered();

private:
    void refresh();
    UserPrompts& prompts() const;

    SettingsQt* mSettings = nullptr;
    const SettingsQt* mDefaults = nullptr;
    QStringList mFilters;
    QTreeWidget* mTree;
    bool mShowHiddenValues = false;
    bool mShowNonDefaultValues = false;
    UserPrompts* mPrompts = nullptr;
};
