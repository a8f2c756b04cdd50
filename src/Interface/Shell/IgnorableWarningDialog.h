#pragma once
// The start-up warning that can be silenced: a message (links open in the
// browser), a "Don't show this message again" choice bound to a setting, and
// "Got it!".
#include <string>

#include <QDialog>

class QLabel;
class QRadioButton;
class SettingsQt;

class IgnorableWarningDialog : public QDialog {
    Q_OBJECT
public:
    // The choice starts as given; toggling it writes the bool setting.
    IgnorableWarningDialog(const QString& message, SettingsQt& settings, const std::string& category,
                           const std::string& key, bool startSelected, QWidget* parent = nullptr);
    ~IgnorableWarningDialog() override;

    QString message() const;
    QRadioButton* ignoreChoice() const { return mIgnore; }

private:
    QLabel* mLabel;
    QRadioButton* mIgnore;
};
