/*
 * Each notification reads the key's value from the store afresh, so receivers get what it holds
 * then.
 */
#include "InterfaceSettings/SettingsValueWatcher.h"

#include "InterfaceSettings/SettingsQt.h"

SettingsValueWatcher::SettingsValueWatcher(const QString& key, const SettingsQt* store)
    : QObject(nullptr), mKey(key), mStore(store)
{
}

void SettingsValueWatcher::notify() { emit valueChanged(mStore->value(mKey)); }
