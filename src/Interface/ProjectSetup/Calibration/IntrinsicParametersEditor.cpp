/*
 * Edits one calibration's numbers and flags in text fields and check boxes. setCalibration writes
 * a calibration into them and applyTo reads them back once isValid has passed; an import chains
 * the two around the file reader. User edits and calls of setCalibration both raise the changed
 * signal, once for each field or box whose state alters.
 */
#include "Interface/ProjectSetup/Calibration/IntrinsicParametersEditor.h"

#include <cmath>

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <Eigen/Core>

#include "DozuViD/CameraCalibration.h"
#include "Workspace/UserPrompts.h"

namespace {

// Numbers are read in the C locale, with a decimal point whatever the user's language. The finite
// test is needed because "inf" and "nan" also parse as numbers.
bool readEditorNumber(const QLineEdit* edit, double& value)
{
    bool ok = false;
    value = QLocale::c().toDouble(edit->text().trimmed(), &ok);
    return ok && std::isfinite(value);
}

// Twelve significant digits, in the C format readEditorNumber expects: 3456.789012345678 is shown
// as 3456.78901235, and applyTo then returns that rounded value.
QString editorNumber(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

IntrinsicParametersEditor::IntrinsicParametersEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    // The labels, the values in setCalibration and the field indices share one order; a change to
    // one needs the same change in the others.
    const char* const labels[FieldCount] = {QT_TR_NOOP("fx:"), QT_TR_NOOP("fy:"),   QT_TR_NOOP("cx:"),
                                            QT_TR_NOOP("cy:"), QT_TR_NOOP("k1:"),   QT_TR_NOOP("k2:"),
                                            QT_TR_NOOP("k3:"), QT_TR_NOOP("p1:"),   QT_TR_NOOP("p2:"),
                                            QT_TR_NOOP("skew:"), QT_TR_NOOP("CCD width:")};
    for (int i = 0; i < FieldCount; ++i) {
        mFields[i] = new QLineEdit(this);
        form->addRow(tr(labels[i]), mFields[i]);
        connect(mFields[i], &QLineEdit::textChanged, this, &IntrinsicParametersEditor::changed);
    }
    layout->addLayout(form);
    const char* const flags[FlagCount] = {QT_TR_NOOP("Autocalibrated"), QT_TR_NOOP("Adjust Internal Parameters"),
                                          QT_TR_NOOP("Use Precalibration step"),
                                          QT_TR_NOOP("Adjust Radial Distortion Parameters"),
                                          QT_TR_NOOP("Adjust Tangential Distortion Parameters")};
    for (int i = 0; i < FlagCount; ++i) {
        mFlags[i] = new QCheckBox(tr(flags[i]), this);
        layout->addWidget(mFlags[i]);
        connect(mFlags[i], &QCheckBox::toggled, this, &IntrinsicParametersEditor::changed);
    }
    mImport = new QPushButton(tr("Import parameters from file"), this);
    mImport->setVisible(false);
    layout->addWidget(mImport);
    connect(mImport, &QPushButton::clicked, this, &IntrinsicParametersEditor::importFromFile);
    setCalibration(DozuViD::CameraCalibration());
}

void IntrinsicParametersEditor::setAutocalibratedHidden(bool hidden)
{
    mFlags[Autocalibrated]->setHidden(hidden);
}

void IntrinsicParametersEditor::setAdjustmentsHidden(bool hidden)
{
    // Hidden boxes keep their state, and applyTo still writes it.
    for (Flag f : {AdjustInternals, UsePrecalibration, AdjustRadial, AdjustTangential})
        mFlags[f]->setHidden(hidden);
}

void IntrinsicParametersEditor::setCalibration(const DozuViD::CameraCalibration& c)
{
    const Eigen::Vector2d f = c.getFocals(), p = c.getPrincipalPoint();
    const Eigen::VectorXd& d = c.getDistortion();
    // The distortion vector is ordered k1, k2, p1, p2, k3, while the fields list k3 before p1,
    // hence the indices 4, 2, 3. Coefficients beyond the vector's end read as 0: a vector of four
    // shows k3 as 0.
    auto k = [&d](int i) { return i < d.size() ? d(i) : 0.0; };
    const double values[FieldCount] = {f(0), f(1), p(0), p(1), k(0), k(1), k(4), k(2), k(3), c.getSkew(),
                                       c.getCcdWidth()};
    for (int i = 0; i < FieldCount; ++i)
        mFields[i]->setText(editorNumber(values[i]));
    mFlags[Autocalibrated]->setChecked(c.isAutocalibrated());
    mFlags[AdjustInternals]->setChecked(c.getAdjustInternalParameters());
    mFlags[UsePrecalibration]->setChecked(c.getUsePrecalibration());
    mFlags[AdjustRadial]->setChecked(c.getAdjustRadialDistortion());
    mFlags[AdjustTangential]->setChecked(c.getAdjustTangentialDistortion());
}

bool IntrinsicParametersEditor::isValid() const
{
    double v = 0;
    // !(v > 0) refuses a focal length of 0 or below; the other fields may be zero or negative.
    for (int i = 0; i < FieldCount; ++i)
        if (!readEditorNumber(mFields[i], v) || ((i == Fx || i == Fy) && !(v > 0)))
            return false;
    return true;
}

bool IntrinsicParametersEditor::applyTo(DozuViD::CameraCalibration& c) const
{
    // Checked before the first setter, so a false answer leaves the calibration untouched.
    if (!isValid())
        return false;
    double v[FieldCount];
    for (int i = 0; i < FieldCount; ++i)
        readEditorNumber(mFields[i], v[i]);
    c.setFocals(v[Fx], v[Fy]);
    c.setPrincipalPoint(v[Cx], v[Cy]);
    c.setDistortion(v[K1], v[K2], v[P1], v[P2], v[K3]);
    c.setSkew(v[Skew]);
    c.setCcdWidth(v[CcdWidth]);
    c.setAutocalibrated(mFlags[Autocalibrated]->isChecked());
    c.setAdjustInternalParameters(mFlags[AdjustInternals]->isChecked());
    c.setUsePrecalibration(mFlags[UsePrecalibration]->isChecked());
    c.setAdjustRadialDistortion(mFlags[AdjustRadial]->isChecked());
    c.setAdjustTangentialDistortion(mFlags[AdjustTangential]->isChecked());
    return true;
}

void IntrinsicParametersEditor::setFileReader(CalibrationFileReader reader, UserPrompts& prompts)
{
    mReader = std::move(reader);
    // Only the address is kept, so the prompts must outlive their use by this editor.
    mPrompts = &prompts;
    mImport->setVisible(static_cast<bool>(mReader));
}

void IntrinsicParametersEditor::importFromFile()
{
    if (!mReader || !mPrompts)
        return;
    const QString path = mPrompts->chooseFile(tr("Select a calibration file"), QString(),
                                              tr("Calibration files (*.xml *.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    // The file's values over what the editor shows.
    DozuViD::CameraCalibration read;
    // Starting from the editor's state keeps the flags and the CCD width when the reader sets
    // neither. If a field is invalid, applyTo changes nothing and the file's values go over a
    // default calibration instead.
    applyTo(read);
    QString error;
    // The reader works on a local calibration, so a failure leaves the fields as they are.
    if (!mReader(path, read, error)) {
        mPrompts->showWarning(error.isEmpty() ? tr("The calibration file cannot be read.") : error);
        return;
    }
    setCalibration(read);
}
