/*
 * Implements the shared part of the constraint dialogs: a list that subclasses fill, a button that
 * opens the world-position dialog, and an Ok button that depends on both. Changes of the list's
 * index and accepted positions both end in updateOk(). The chosen position lives in mPosition,
 * which is empty at first and is replaced as a whole.
 */
#include "Interface/ControlPoints/ConstraintSelectionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/ControlPoints/ControlPointWorldPositionDialog.h"
#include "Interface/Common/DialogRunner.h"
#include "Workspace/ApplicationContext.h"

ConstraintSelectionDialog::ConstraintSelectionDialog(const ApplicationContext& context, const QString& listLabel, QWidget* parent)
    : QDialog(parent), mContext(context), mList(new QComboBox(this)), mPositionLabel(new QLabel(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    auto* form = new QFormLayout;
    form->addRow(listLabel, mList);
    auto* set = new QPushButton(tr("Set World Position..."), this);
    set->setObjectName(QStringLiteral("SetWorldPosition"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(set);
    layout->addWidget(mPositionLabel);
    layout->addWidget(mButtons);
    mPositionLabel->setText(worldPositionText());
    connect(set, &QPushButton::clicked, this, &ConstraintSelectionDialog::onSetWorldPosition);
    // Subclasses add their items after this constructor has run. The first item added to an empty
    // combo box becomes current, and this connection then brings Ok up to date.
    connect(mList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConstraintSelectionDialog::updateOk);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateOk();
}

QString ConstraintSelectionDialog::worldPositionText() const
{
    // Sizes other than 3 count as no position, the same test that updateOk() applies.
    if (mPosition.size() != 3)
        return tr("World position: ") + tr("N/A");
    // Twelve significant digits, not decimals: 1234567.891234 is shown as 1234567.89123, and 0.5
    // stays 0.5.
    return tr("World position: ") + QStringLiteral("%1, %2, %3")
                                        .arg(QString::number(mPosition[0], 'g', 12),
                                             QString::number(mPosition[1], 'g', 12),
                                             QString::number(mPosition[2], 'g', 12));
}

void ConstraintSelectionDialog::onSetWorldPosition()
{
    // The dialog is handed the current position. Cancelling it, or accepting it while incomplete,
    // leaves mPosition and the label as they were.
    ControlPointWorldPositionDialog dialog(mPosition, this);
    if (!DialogRunner::run(mContext, dialog) || !dialog.isComplete())
        return;
    mPosition = dialog.position();
    mPositionLabel->setText(worldPositionText());
    updateOk();
}

void ConstraintSelectionDialog::updateOk()
{
    // An empty list has the current index -1, so Ok stays disabled there even with a position set.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(mList->currentIndex() >= 0 && mPosition.size() == 3);
}
