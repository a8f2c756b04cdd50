/*
 * The choice in the combo box drives everything here: showCalibration fetches the named
 * calibration from the manager, keeps it in mCurrent and loads its values into the editor. Edits
 * stay in the editor's widgets until accept writes them into that shared object and tells the
 * manager, so cancelling leaves the calibration as it was.
 */
#include "Interface/ProjectSetup/Calibration/ModifyIntrinsicParameterDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "DozuViD/CameraCalibration.h"
#include "Interface/ProjectSetup/Calibration/CalibrationsComboBox.h"
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"
#include "InterfaceCore/Calibration/CalibrationsManager.h"

ModifyIntrinsicParameterDialog::ModifyIntrinsicParameterDialog(CalibrationsManager* manager, bool hideAutocalibrated,
                                                               bool hideAdjustments, QWidget* parent)
    : QDialog(parent), mManager(manager)
{
    setObjectName("ModifyIntrinsicParameterDialog");
    setWindowTitle(tr("Modify Calibration"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    mChooser = new CalibrationsComboBox(manager, this);
    form->addRow(tr("Select Calibration"), mChooser);
    layout->addLayout(form);
    mEditor = new IntrinsicParametersEditor(this);
    mEditor->setAutocalibratedHidden(hideAutocalibrated);
    mEditor->setAdjustmentsHidden(hideAdjustments);
    layout->addWidget(mEditor);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &ModifyIntrinsicParameterDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(mChooser, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ModifyIntrinsicParameterDialog::showCalibration);
    connect(mEditor, &IntrinsicParametersEditor::changed, this, &ModifyIntrinsicParameterDialog::updateOkButton);
    // Whatever entry the chooser selected while it was constructed came before the connection
    // above, so the first calibration is shown by hand. With an empty list the index is -1, and
    // editor and OK start disabled.
    showCalibration(mChooser->currentIndex());
}

ModifyIntrinsicParameterDialog::~ModifyIntrinsicParameterDialog()
{
    mCurrent = nullptr;
}

void ModifyIntrinsicParameterDialog::setCalibrationFileReader(CalibrationFileReader reader, UserPrompts& prompts)
{
    mEditor->setFileReader(std::move(reader), prompts);
}

void ModifyIntrinsicParameterDialog::selectCalibration(const QString& name)
{
    // An unknown name gives -1 and leaves the present choice alone. A new index emits
    // currentIndexChanged, which brings showCalibration and the editor along.
    const int index = mChooser->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        mChooser->setCurrentIndex(index);
}

QString ModifyIntrinsicParameterDialog::currentName() const
{
    return mCurrent ? mChooser->currentText() : QString();
}

void ModifyIntrinsicParameterDialog::showCalibration(int index)
{
    // mCurrent is non-null only when it came from mManager, which is why accept can use the
    // manager after testing mCurrent alone.
    mCurrent = (mManager && index >= 0) ? mManager->calibration(mChooser->itemText(index))
                                        : VeskCore::Pointer0<DozuViD::CameraCalibration>();
    if (mCurrent)
        mEditor->setCalibration(*mCurrent);
    // Without a calibration the editor keeps its last numbers but is disabled; OK is judged last
    // because it depends on both mCurrent and the editor's content.
    mEditor->setEnabled(static_cast<bool>(mCurrent));
    updateOkButton();
}

void ModifyIntrinsicParameterDialog::updateOkButton()
{
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(mCurrent && mEditor->isValid());
}

void ModifyIntrinsicParameterDialog::accept()
{
    // Invalid input writes nothing and keeps the dialog open, even when accept is called by
    // something other than the OK button.
    if (!mCurrent || !mEditor->applyTo(*mCurrent))
        return;
    mManager->notifyCalibrationEdited(mChooser->currentText());
    QDialog::accept();
}
