#pragma once
// A top-level tree item that shows a settings store: one child per category
// (ascending), one grandchild per key with its text value (editable); the
// "Batch" category starts expanded. The item owns its own copy of the store.
#include <memory>

#include <QStringList>
#include <QTreeWidgetItem>

class SettingsQt;

class TreeWidgetSettingsItem : public QTreeWidgetItem {
public:
    TreeWidgetSettingsItem(QTreeWidget* tree, const QStringList& texts, SettingsQt* settings);
    ~TreeWidgetSettingsItem() override;

    SettingsQt* settings() const { return mSettings.get(); }

private:
    std::unique_ptr<SettingsQt> mSettings;
};
