#include "Interface/Batch/TreeWidgetSettingsItem.h"

#include "InterfaceSettings/SettingsQt.h"

TreeWidgetSettingsItem::TreeWidgetSettingsItem(QTreeWidget* tree, const QStringList& texts, SettingsQt* settings)
    : QTreeWidgetItem(tree, texts), mSettings(new SettingsQt(false, true))
{
    setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (settings)
        *mSettings = *settings;
    for (const QString& category : mSettings->categories()) {
        auto* group = new QTreeWidgetItem(this, QStringList(category));
        for (const QString& key : mSettings->categoryKeys(category)) {
            const QString value =
                QString::fromStdString(mSettings->getString(category.toStdString(), key.toStdString()));
            auto* row = new QTreeWidgetItem(group, QStringList{key, value});
            row->setFlags(row->flags() | Qt::ItemIsEditable);
        }
        if (category == "Batch")
            group->setExpanded(true);
    }
}

TreeWidgetSettingsItem::~TreeWidgetSettingsItem() = default;
