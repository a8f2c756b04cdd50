/*
 * Builds three text fields for X, Y and Z, fills them from a given position or with zeros, and
 * turns their text back into numbers. Each text change runs updateOk, which asks isComplete
 * whether Ok may be pressed.
 */
#include "Interface/ControlPoints/ControlPointWorldPositionDialog.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "InterfaceCore/ControlPoints/CoordinateText.h"

ControlPointWorldPositionDialog::ControlPointWorldPositionDialog(QWidget* parent)
    : ControlPointWorldPositionDialog(std::vector<double>(), parent)
{
}

// A vector of another size than 3, the empty one included, gives three "0.0" fields, so Ok starts
// enabled. With 3 entries, 1234567.8912345 shows as 1234567.89123.
ControlPointWorldPositionDialog::ControlPointWorldPositionDialog(const std::vector<double>& position,
                                                                 QWidget* parent)
    : QDialog(parent),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointWorldPositionDialog"));
    auto* grid = new QGridLayout;
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        mFields[i] = new QLineEdit(this);
        mFields[i]->setObjectName(names[i]);
        mFields[i]->setValidator(new QDoubleValidator(mFields[i]));
        mFields[i]->setText(position.size() == 3 ? QString::number(position[i], 'g', 12) : QStringLiteral("0.0"));
        grid->addWidget(new QLabel(QString::fromLatin1(names[i]), this), i, 0, 1, 1, Qt::AlignCenter);
        grid->addWidget(mFields[i], i, 1, 1, 1);
        // Connected after setText on purpose: updateOk reads all three fields, and the later ones
        // do not exist yet while this loop runs.
        connect(mFields[i], &QLineEdit::textChanged, this, &ControlPointWorldPositionDialog::updateOk);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Filling the fields raised no update, so the first state of Ok is set here.
    updateOk();
}

std::vector<double> ControlPointWorldPositionDialog::position() const
{
    std::vector<double> xyz(3);
    for (int i = 0; i < 3; ++i)
        xyz[i] = coordinateFromText(mFields[i]->text());
    return xyz;
}

// Stops at the first field that fails: "1,5", "2" and "-" give false because of the last one.
bool ControlPointWorldPositionDialog::isComplete() const
{
    for (QLineEdit* field : mFields) {
        bool ok = false;
        coordinateFromText(field->text(), &ok);
        if (!ok)
            return false;
    }
    return true;
}

void ControlPointWorldPositionDialog::updateOk() { mButtons->button(QDialogButtonBox::Ok)->setEnabled(isComplete()); }
