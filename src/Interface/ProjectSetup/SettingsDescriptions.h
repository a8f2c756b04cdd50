#pragma once
// The help texts of the engine settings (Miravel, Stereo, Surface and
// Texture keys) that the settings editor shows for the selected key; every
// other key has "Description not available". Keys are case-sensitive. The
// texts are translated once, when the table is built.
#include <QMap>
#include <QObject>
#include <QString>

class SettingsDescriptions : public QObject {
    Q_OBJECT
public:
    explicit SettingsDescriptions(QObject* parent = nullptr);
    ~SettingsDescriptions() override;

    QString description(const QString& category, const QString& key) const;
    int size() const { return mDescriptions.size(); }

    // The process's one table, built on first use.
    static const SettingsDescriptions& instance();

private:
    QMap<QString, QString> mDescriptions;
};
