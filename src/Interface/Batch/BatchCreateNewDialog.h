#pragma once
// The choices of a new batch file: input and output folders, phases, the
// preset of each phase and the two options.
#include <QDialog>
#include <QString>

#include "InterfaceCore/PresetStore.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class BatchPresetComboWidget;
class BatchTreePhaseEditWidget;

class UserPrompts;

class BatchCreateNewDialog : public QDialog {
    Q_OBJECT
public:
    // The folder choices go through the prompts (not owned; they outlive
    // the dialog).
    // The preset choosers list the store.
    explicit BatchCreateNewDialog(UserPrompts& prompts, QWidget* parent = nullptr,
                                  const PresetStore& presets = PresetStore());

    QString inputDirectory() const;
    QString outputDirectory() const;
    QString phases() const;
    // "Miravel" always, "Stereo" and "Surface" while their chooser is
    // enabled, "" otherwise.
    QString presetCategory(const QString& phase) const;
    QString presetName(const QString& phase) const;
    bool copyPresetValues() const;
    bool useMasks() const;

    QSize sizeHint() const override { return QSize(450, 600); }

    QLineEdit* inputEdit() const { return mInput; }
    QLineEdit* outputEdit() const { return mOutput; }
    BatchTreePhaseEditWidget* phaseChooser() const { return mPhases; }
    BatchPresetComboWidget* presetChooser(const QString& phase) const;
    QDialogButtonBox* buttonBox() const { return mButtons; }

public slots:
    void updateOkButton();
    void browseForInputDirectory();
    void browseForOutputDirectory();
    void phasesChanged(QString phases);

private:
    QLineEdit* mInput;
    QLineEdit* mOutput;
    BatchTreePhaseEditWidget* mPhases;
    BatchPresetComboWidget* mMiravel;
    BatchPresetComboWidget* mStereo;
    BatchPresetComboWidget* mSurface;
    QDialogButtonBox* mButtons;
    QCheckBox* mCopy;
    QCheckBox* mMasks;
    UserPrompts& mPrompts;
};
