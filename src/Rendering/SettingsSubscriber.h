#pragma once
// The settings store's change notification as the view layer takes it:
// calls onChange with the key's new value whenever the full key
// ("Category/Key") is set, in the context object's thread, until the
// context is destroyed.
#include <functional>

class QObject;
class QString;
class QVariant;

using SettingsSubscriber = std::function<void(const QString& fullKey, const QObject* context,
                                              std::function<void(const QVariant& value)> onChange)>;
