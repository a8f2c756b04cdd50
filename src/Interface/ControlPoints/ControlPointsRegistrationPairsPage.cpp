/*
 * Edits the list of paired control points and fits the registration to it. mPairs is the source of
 * truth: the table, the status text and mResult are all derived from it in refit(), which has to
 * follow each change of the list. initializePage() takes the objects chosen on the earlier page,
 * and validatePage() passes the pairs on. A table row has the same index as its pair in mPairs.
 */
#include "Interface/ControlPoints/ControlPointsRegistrationPairsPage.h"

#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "Interface/Common/ControlPointsPairingDialog.h"
#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceDocument.h"

ControlPointsRegistrationPairsPage::ControlPointsRegistrationPairsPage(const InterfaceServices& services,
                                                                       QWidget* parent)
    : WizardPage(parent), mServices(services), mTable(new QTableWidget(0, 3, this)), mStatus(new QLabel(this)),
      mAdd(new QPushButton(tr("Add pair..."), this)), mRemove(new QPushButton(tr("Remove pair"), this))
{
    setObjectName(QStringLiteral("ControlPointsRegistrationPairsPage"));
    setStyledTitle(tr("Pairs of control points"));
    setStyledSubTitle(tr("Each pair is one point marked on both objects; at least 3 pairs not on one line."));
    mTable->setHorizontalHeaderLabels({tr("Fixed"), tr("Moving"), tr("Residual")});
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells only mirror mPairs, so an edit made in the table would not reach the pairs.
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mTable->verticalHeader()->hide();
    mStatus->setObjectName(QStringLiteral("Status"));
    mStatus->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mAdd);
    buttons->addWidget(mRemove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable, 1);
    layout->addLayout(buttons);
    layout->addWidget(mStatus);
    connect(mAdd, &QPushButton::clicked, this, &ControlPointsRegistrationPairsPage::addPair);
    connect(mRemove, &QPushButton::clicked, this, &ControlPointsRegistrationPairsPage::removeCurrentPair);
}

void ControlPointsRegistrationPairsPage::initializePage()
{
    const WorkspaceObject fixed = value(ControlPointsRegistrationWizard::kFixed).value<WorkspaceObject>();
    const WorkspaceObject moving = value(ControlPointsRegistrationWizard::kMoving).value<WorkspaceObject>();
    // The pairs made stay while the objects do.
    if (!(fixed.isSameElement(mFixed) && moving.isSameElement(mMoving)) || mPairs.isEmpty()) {
        // Going back and choosing the same objects again keeps the pairs made by hand. A different
        // object on either side, or an empty list, starts over from the points with matching
        // names.
        mFixed = fixed;
        mMoving = moving;
        const WorkspaceDocument& document = mServices.workspaceDocument();
        mPairs = ControlPointsRegistration::pairsByName(ControlPointsRegistration::pointsOn(document, fixed),
                                                        ControlPointsRegistration::pointsOn(document, moving));
    }
    // Runs for kept pairs as well, so the fit and the table are computed afresh each time the page
    // is entered.
    refit();
}

void ControlPointsRegistrationPairsPage::setPairs(const QVector<ControlPointsRegistration::Pair>& pairs)
{
    mPairs = pairs;
    refit();
}

void ControlPointsRegistrationPairsPage::addPair()
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    // Leaves out the points already used on the given side. With points A, B and C on the fixed
    // object and A in a pair, B and C remain, so the dialog cannot offer a point twice.
    const auto unpaired = [this](const QVector<WorkspaceControlPointPtr>& points, bool fixedSide) {
        QVector<WorkspaceControlPointPtr> left;
        for (const WorkspaceControlPointPtr& point : points) {
            bool paired = false;
            for (const ControlPointsRegistration::Pair& pair : mPairs)
                paired = paired || (fixedSide ? pair.fixed : pair.moving) == point;
            if (!paired)
                left.push_back(point);
        }
        return left;
    };
    const QVector<WorkspaceControlPointPtr> fixed =
        unpaired(ControlPointsRegistration::pointsOn(document, mFixed), true);
    const QVector<WorkspaceControlPointPtr> moving =
        unpaired(ControlPointsRegistration::pointsOn(document, mMoving), false);
    // One side without free points is enough to make a new pair impossible.
    if (fixed.isEmpty() || moving.isEmpty()) {
        mServices.showInfoMessageBox(tr("Every control point of one of the objects is paired already."), this);
        return;
    }
    ControlPointsPairingDialog dialog(fixed, moving, this);
    if (!DialogRunner::run(mServices.context(), dialog))
        return;
    const ControlPointsPairingDialog::Pair chosen = dialog.pair();
    // refit() reads the names through both pointers, so a pair with a null end must not enter the
    // list.
    if (!chosen.first || !chosen.second)
        return;
    mPairs.push_back({chosen.first, chosen.second});
    refit();
}

void ControlPointsRegistrationPairsPage::removeCurrentPair()
{
    const int row = mTable->currentRow();
    // The current row is -1 when the table has none, for example before any click.
    if (row < 0 || row >= mPairs.size())
        return;
    mPairs.remove(row);
    refit();
}

void ControlPointsRegistrationPairsPage::refit()
{
    // The fit comes first because the rows below show its residuals.
    mResult = ControlPointsRegistration::fit(mPairs);
    mTable->setRowCount(mPairs.size());
    for (int row = 0; row < mPairs.size(); ++row) {
        const ControlPointsRegistration::Pair& pair = mPairs[row];
        // Without a usable fit, or without a residual for this row, NaN stands for "no value" and
        // the cell reads "N/A".
        const double residual =
            mResult.ok && row < static_cast<int>(mResult.residuals.size()) ? mResult.residuals[row] : std::nan("");
        // setItem() takes ownership and deletes the item that was in the cell, so refilling the
        // rows does not leak.
        mTable->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(pair.fixed->getName())));
        mTable->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(pair.moving->getName())));
        mTable->setItem(row, 2,
                        new QTableWidgetItem(std::isnan(residual) ? tr("N/A") : QString::number(residual, 'f', 6)));
    }
    // Depends on there being pairs, not on a current row; removeCurrentPair() returns without
    // effect when no row is current.
    mRemove->setEnabled(!mPairs.isEmpty());
    // The translation call fills in %n with the number of pairs, and arg() then fills %1 with the
    // RMS. A failed fit shows its own message instead.
    mStatus->setText(mResult.ok ? tr("%n pair(s); RMS of the residuals: %1", nullptr, mPairs.size())
                                      .arg(QString::number(mResult.alignRms, 'f', 6))
                                : mResult.message);
    emit completeChanged();
}

// Reads the result of the last refit(), so it stays cheap and agrees with the status text.
bool ControlPointsRegistrationPairsPage::isComplete() const { return mResult.ok; }

bool ControlPointsRegistrationPairsPage::validatePage()
{
    if (!mResult.ok)
        return false;
    // Only the pairs are passed on, not the result; the run page fits them again.
    setValue(ControlPointsRegistrationWizard::kPairs, QVariant::fromValue(mPairs));
    return true;
}
