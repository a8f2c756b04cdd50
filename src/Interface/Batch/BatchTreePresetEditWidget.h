#pragma once
// A labelled combo box over a preset store: in mode 1 the preset
// categories, in mode 0 the presets of one category for the widget's phase,
// shown by their names and carrying their whole file base names.
#include <QString>
#include <QWidget>

#include "InterfaceCore/PresetStore.h"

class QComboBox;
class QLabel;

class BatchTreePresetEditWidget : public QWidget {
    Q_OBJECT
public:
    enum Mode { PresetMode = 0, CategoryMode = 1 };

    BatchTreePresetEditWidget(int mode, const QString& phase, QWidget* parent = nullptr,
                              const PresetStore& presets = PresetStore());

    // The current item's data: the preset's file base name (mode 0) or the
    // category (mode 1); "" when the combo is empty.
    QString currentValue() const;
    QComboBox* comboBox() const { return mCombo; }
    QLabel* label() const { return mLabel; }

public slots:
    void setCurrentCategory(const QString& category);
    void setCurrentName(const QString& name);

signals:
    void presetChanged(QString value);

private slots:
    void comboBoxCurrentIndexChanged(int index);

private:
    int mMode;
    QString mPhase;
    PresetStore mPresets;
    QLabel* mLabel;
    QComboBox* mCombo;
};
