#pragma once
// A QWizard whose pages share values by key (WizardPage reads and writes
// them). The map lives as long as the wizard: back, next and restart keep it.
#include <QMap>
#include <QString>
#include <QVariant>
#include <QWizard>

class Wizard : public QWizard {
    Q_OBJECT
public:
    explicit Wizard(QWidget* parent = nullptr);

    // The value under the key, else the default.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);

private:
    QMap<QString, QVariant> mValues;
};
