/*
 * Builds a dialog that takes a name and a set of parameter values and adds them to the manager as
 * a new calibration. Edits of the name and the editor's changed signal both run updateOkButton,
 * which shows the first problem it finds and enables OK only when there is none. accept repeats
 * that check, fills a new calibration from the editor and closes the dialog once the manager has
 * taken it.
 */
#include "Interface/ProjectSetup/Calibration/AddIntrinsicParameterDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"

AddIntrinsicParameterDialog::AddIntrinsicParameterDialog(CalibrationsManager* manager, bool hideAutocalibrated,
                                                         bool hideAdjustments, QWidget* parent)
    : QDialog(parent), mManager(manager)
{
    setObjectName("AddIntrinsicParameterDialog");
    setWindowTitle(tr("Add New Calibration"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    mName = new QLineEdit(this);
    form->addRow(tr("Calibration Name"), mName);
    layout->addLayout(form);
    mEditor = new IntrinsicParametersEditor(this);
    mEditor->setAutocalibratedHidden(hideAutocalibrated);
    mEditor->setAdjustmentsHidden(hideAdjustments);
    layout->addWidget(mEditor);
    mProblem = new QLabel(this);
    layout->addWidget(mProblem);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &AddIntrinsicParameterDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mName, &QLineEdit::textChanged, this, &AddIntrinsicParameterDialog::updateOkButton);
    connect(mEditor, &IntrinsicParametersEditor::changed, this, &AddIntrinsicParameterDialog::updateOkButton);
    // Called last because it uses the label and the buttons made above; the name starts empty, so
    // OK starts disabled.
    updateOkButton();
}

void AddIntrinsicParameterDialog::setCalibrationFileReader(CalibrationFileReader reader, UserPrompts& prompts)
{
    mEditor->setFileReader(std::move(reader), prompts);
}

void AddIntrinsicParameterDialog::updateOkButton()
{
    const QString name = mName->text().trimmed();
    QString problem;
    // The first failing test decides the message, and the null test has to stay ahead of
    // contains(), which needs a manager.
    if (!mManager)
        problem = tr("There is no calibration list to add to.");
    else if (name.isEmpty())
        problem = tr("Enter a name for the calibration.");
    else if (mManager->contains(name))
        problem = tr("A calibration with this name exists already.");
    else if (!mEditor->isValid())
        problem = tr("Every parameter must be a number, the focal lengths above 0.");
    mProblem->setText(problem);
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void AddIntrinsicParameterDialog::accept()
{
    // accept is a public slot, so a call need not come from the OK button, and the manager's names
    // may have changed since the last edit.
    updateOkButton();
    if (!mButtons->button(QDialogButtonBox::Ok)->isEnabled())
        return;
    CalibrationsManager::CalibrationPtr calibration(new DozuViD::CameraCalibration);
    mEditor->applyTo(*calibration);
    const QString name = mName->text().trimmed();
    // When the manager refuses the calibration, the dialog stays open and addedName() keeps its
    // earlier value.
    if (!mManager->addCalibration(name, calibration))
        return;
    mAdded = name;
    QDialog::accept();
}
