/*
 * Fills two combo boxes, one from each point list, and turns their current rows back into points
 * on request. Rows are added in list order and not sorted here, so a combo box index is also the
 * index into mLeft or mRight, which pair() depends on. The dialog keeps its own copies of both
 * vectors, so the caller's may change while it is open.
 */
#include "Interface/Common/ControlPointsPairingDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ControlPointsPairingDialog::ControlPointsPairingDialog(const QVector<WorkspaceControlPointPtr>& left,
                                                       const QVector<WorkspaceControlPointPtr>& right,
                                                       QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mLeft(left), mRight(right), mLeftList(new QComboBox(this)),
      mRightList(new QComboBox(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ControlPointsPairingDialog"));
    setWindowTitle(tr("Pair control points"));
    for (const WorkspaceControlPointPtr& point : mLeft)
        mLeftList->addItem(QString::fromStdString(point->getName()));
    for (const WorkspaceControlPointPtr& point : mRight)
        mRightList->addItem(QString::fromStdString(point->getName()));
    mButtons->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
    mButtons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    // Three points on the left and none on the right leave Ok grey, so the user can only cancel.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(!mLeft.isEmpty() && !mRight.isEmpty());
    auto* row = new QHBoxLayout;
    row->addWidget(mLeftList, 1);
    row->addWidget(mRightList, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ControlPointsPairingDialog::Pair ControlPointsPairingDialog::pair() const
{
    // An empty combo box reports -1, which the range checks below turn into a default-constructed
    // pointer. The first row added becomes current, so a filled list gives its first point if the
    // user touches nothing.
    const int l = mLeftList->currentIndex();
    const int r = mRightList->currentIndex();
    return {l >= 0 && l < mLeft.size() ? mLeft[l] : WorkspaceControlPointPtr(),
            r >= 0 && r < mRight.size() ? mRight[r] : WorkspaceControlPointPtr()};
}
