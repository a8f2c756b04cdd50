#pragma once
// The start-up warning that can be silenced: a message (links open in the
// browser), a "Don't show this message again" check box bound to a setting,
// unchecked until the user checks it, and "Got it!".
#include <string>

#include <QDialog>

class QLabel;
class QCheckBox;
class SettingsQt;

class IgnorableWarningDialog : public QDialog {
    Q_OBJECT
public:
    // Toggling the box writes the bool setting.
    IgnorableWarningDialog(const QString& message, SettingsQt& settings, const std::string& category,
                           const std::string& key, QWidget* parent = nullptr);
    ~IgnorableWarningDialog() override;

    QString message() const;
    QCheckBox* ignoreChoice() const { return mIgnore; }

private:
    QLabel* mLabel;
    QCheckBox* mIgnore;
};
