#pragma once
// The "Settings: " switch of the settings pages between the presets, the
// advanced page and the raw keys; the combo's entries carry their mode.
// Selecting another entry, by the user or by setMode, emits modeChanged.
#include <QWidget>

class QComboBox;
class QLabel;

class SettingsModeWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { PresetsMode = 0, AdvancedMode = 1, CustomMode = 2 };

    SettingsModeWidget(int mode, bool hidePresets, QWidget* parent = nullptr);
    SettingsModeWidget(int mode, QWidget* parent);
    explicit SettingsModeWidget(QWidget* parent = nullptr);

    // The mode of the selected entry.
    int mode() const;
    QComboBox* comboBox() const { return mCombo; }

public slots:
    // Selects the first entry of the mode; nothing when none has it.
    void setMode(Mode mode);

signals:
    void modeChanged(int mode);

private slots:
    void onModeComboBoxCurrentIndexChanged(int index);

private:
    QComboBox* mCombo;
    QLabel* mLabel;
};
