#pragma once
// Follows one key of a settings store: emits valueChanged with the key's
// current value whenever the key is set. Created and owned by the store.
#include <QObject>
#include <QString>
#include <QVariant>

class SettingsQt;

class SettingsValueWatcher : public QObject {
    Q_OBJECT
public:
    SettingsValueWatcher(const QString& key, const SettingsQt* store);

    const QString& key() const { return mKey; }
    // Emits valueChanged with the store's current value of the key.
    void notify();

signals:
    void valueChanged(QVariant value);

private:
    QString mKey;
    const SettingsQt* mStore;
};
