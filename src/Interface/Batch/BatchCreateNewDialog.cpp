/*
 * Builds the form for a new batch and answers questions about what was entered; it writes no file
 * itself. Text changes in the two folder fields decide whether the form can be accepted, and the
 * phase editor's signal decides which preset choosers are enabled. That enabled state is also the
 * record of which phases count: the preset getters go through presetChooser(), which hides a
 * disabled chooser. The caller reads the getters after the dialog has been accepted and before it
 * is destroyed.
 */
#include "Interface/Batch/BatchCreateNewDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Batch/BatchPresetComboWidget.h"
#include "Interface/Batch/BatchTreePhaseEditWidget.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/UserPrompts.h"

namespace {

// The layout reparents content to the box, so the box, itself owned by parent, deletes it.
QGroupBox* group(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

BatchCreateNewDialog::BatchCreateNewDialog(UserPrompts& prompts, QWidget* parent, const PresetStore& presets)
    : QDialog(parent), mPrompts(prompts)
{
    setWindowTitle(tr("Create new batch"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    mInput = new QLineEdit(this);
    mOutput = new QLineEdit(this);
    auto* browseInput = new QPushButton(tr("Browse..."), this);
    auto* browseOutput = new QPushButton(tr("Browse..."), this);
    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(new QLabel(tr("Input:"), this));
    inputRow->addWidget(mInput);
    inputRow->addWidget(browseInput);
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(new QLabel(tr("Output:"), this));
    outputRow->addWidget(mOutput);
    outputRow->addWidget(browseOutput);
    layout->addLayout(inputRow);
    layout->addLayout(outputRow);

    mPhases = new BatchTreePhaseEditWidget(QString(), this);
    mMiravel = new BatchPresetComboWidget("Miravel", this, presets);
    mStereo = new BatchPresetComboWidget("Stereo", this, presets);
    mSurface = new BatchPresetComboWidget("Surface", this, presets);
    layout->addWidget(group("Phase", mPhases, this));
    layout->addWidget(group("Miravel", mMiravel, this));
    layout->addWidget(group("Stereo", mStereo, this));
    layout->addWidget(group("Surface", mSurface, this));
    mCopy = new QCheckBox(tr("Copy preset settings values in the batch file"), this);
    mMasks = new QCheckBox(tr("Use masks if available"), this);
    layout->addWidget(mCopy);
    layout->addWidget(mMasks);
    layout->addStretch();
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only the label changes: the button keeps its accept role, so accepted() still fires for it.
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Save and close"));
    layout->addWidget(mButtons);

    // Both stay off until phasesChanged() reports their phase.
    mStereo->setEnabled(false);
    mSurface->setEnabled(false);

    connect(mInput, &QLineEdit::textChanged, this, &BatchCreateNewDialog::updateOkButton);
    connect(mOutput, &QLineEdit::textChanged, this, &BatchCreateNewDialog::updateOkButton);
    connect(browseInput, &QPushButton::clicked, this, &BatchCreateNewDialog::browseForInputDirectory);
    connect(browseOutput, &QPushButton::clicked, this, &BatchCreateNewDialog::browseForOutputDirectory);
    connect(mPhases, &BatchTreePhaseEditWidget::phasesChanged, this, &BatchCreateNewDialog::phasesChanged);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No textChanged has fired yet, so the initial state is set by hand: both fields are empty and
    // the button starts disabled.
    updateOkButton();
}

QString BatchCreateNewDialog::inputDirectory() const
{
    return mInput->text();
}

QString BatchCreateNewDialog::outputDirectory() const
{
    return mOutput->text();
}

QString BatchCreateNewDialog::phases() const
{
    return mPhases->phases();
}

// Null stands for an unknown phase or one whose chooser is disabled, so callers must test the
// result. With "Stereo" not among the phases, presetChooser("Stereo") is null and
// presetCategory("Stereo") is an empty string, whatever the combo still shows.
BatchPresetComboWidget* BatchCreateNewDialog::presetChooser(const QString& phase) const
{
    if (phase == "Miravel")
        return mMiravel;
    if (phase == "Stereo")
        return mStereo->isEnabled() ? mStereo : nullptr;
    if (phase == "Surface")
        return mSurface->isEnabled() ? mSurface : nullptr;
    return nullptr;
}

QString BatchCreateNewDialog::presetCategory(const QString& phase) const
{
    const BatchPresetComboWidget* chooser = presetChooser(phase);
    return chooser ? chooser->presetCategory() : QString();
}

QString BatchCreateNewDialog::presetName(const QString& phase) const
{
    const BatchPresetComboWidget* chooser = presetChooser(phase);
    return chooser ? chooser->presetName() : QString();
}

bool BatchCreateNewDialog::copyPresetValues() const
{
    return mCopy->isChecked();
}

bool BatchCreateNewDialog::useMasks() const
{
    return mMasks->isChecked();
}

void BatchCreateNewDialog::updateOkButton()
{
    // Runs on every change of either field, so clearing one disables the button again.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(!mInput->text().isEmpty() && !mOutput->text().isEmpty());
}

void BatchCreateNewDialog::browseForInputDirectory()
{
    const QString folder = mPrompts.chooseFolder(tr("Choose an input directory"), QString());
    // setText() emits textChanged, which refreshes the button; a cancelled choice comes back empty
    // and keeps the old text.
    if (!folder.isEmpty())
        mInput->setText(folder);
}

void BatchCreateNewDialog::browseForOutputDirectory()
{
    const QString folder =
        mPrompts.chooseFolder(tr("Choose an output directory"), QString());
    if (!folder.isEmpty())
        mOutput->setText(folder);
}

// Matches by substring in the phase text, so a text holding "Stereo" but not "Surface" enables the
// first chooser and disables the second. A chooser that is switched off keeps its selection for
// when its phase returns.
void BatchCreateNewDialog::phasesChanged(QString phases)
{
    mStereo->setEnabled(phases.contains("Stereo"));
    mSurface->setEnabled(phases.contains("Surface"));
}
