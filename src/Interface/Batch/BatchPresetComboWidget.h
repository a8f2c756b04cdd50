#pragma once
// One phase's preset chooser: a category chooser and, beside it, the
// presets of the chosen category for the phase.
#include <QString>
#include <QWidget>

#include "InterfaceCore/PresetStore.h"

class BatchTreePresetEditWidget;

class BatchPresetComboWidget : public QWidget {
    Q_OBJECT
public:
    explicit BatchPresetComboWidget(const QString& phase, QWidget* parent = nullptr,
                                    const PresetStore& presets = PresetStore());

    BatchTreePresetEditWidget* categoryChooser() const { return mCategory; }
    BatchTreePresetEditWidget* presetChooser() const { return mPreset; }

public slots:
    QString presetCategory() const;
    QString presetName() const;

private slots:
    void presetCategoryChanged(const QString& value);

private:
    BatchTreePresetEditWidget* mCategory;
    BatchTreePresetEditWidget* mPreset;
};
