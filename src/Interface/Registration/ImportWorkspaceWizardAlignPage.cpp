/*
 * Collects the pairs of control points that tie two projects together, or none when built without
 * constraints, and starts the merge. On entry equal names are paired; the Add and Remove buttons
 * then change the set, and changes to it end in updateButtons, which decides what can be clicked
 * next. The pairs exist twice, in mConstraints, which the merge reads, and as rows of mList, so
 * both have to change together. Align turns the page's state into merge options, passes them to
 * the wizard's runMerge and keeps the result in mMerged.
 */
#include "Interface/Registration/ImportWorkspaceWizardAlignPage.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Interface/Common/DialogRunner.h"
#include "DozuViD/PointCloud.h"
#include "Interface/Common/ControlPointsPairingDialog.h"
#include "Interface/Registration/ImportWorkspaceWizard.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"
#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceSerializer.h"

namespace {

// Each row carries two addresses: the open project's point under Qt::UserRole and the loaded
// project's point under this role.
constexpr int kLoadedRole = Qt::UserRole + 1;

// Judges a project by its first cloud alone. An empty list, a null entry or an entry without a
// point cloud gives false, so the caller needs no checks of its own.
bool hasFeatures(const QVector<WorkspacePointCloudPtr>& clouds)
{
    return !clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud() &&
           clouds.front()->getPointCloud()->hasFeaturePointsForAllCameras();
}

} // namespace

// Without constraints mList, mAdd, mRemove and mBundleAdjustment stay null. Code that touches them
// must first test mWithConstraints or the pointer itself.
ImportWorkspaceWizardAlignPage::ImportWorkspaceWizardAlignPage(bool withConstraints, ImportWorkspaceWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard), mWithConstraints(withConstraints)
{
    setStyledTitle(tr("Import Workspace"));
    setStyledSubTitle(tr("Align the world"));
    setFinalPage(false);
    mAlign = new QPushButton(tr("Align"), this);
    mAlign->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    if (withConstraints) {
        mList = new QListWidget(this);
        mAdd = new QPushButton(tr("Add Constraint"), this);
        mRemove = new QPushButton(tr("Remove Selected"), this);
        mBundleAdjustment = new QCheckBox(tr("Run Bundle Adjustment"), this);
        mBundleAdjustment->setChecked(true);
        layout->addWidget(mList);
        auto* row = new QHBoxLayout;
        row->addWidget(mAdd);
        row->addWidget(mRemove);
        layout->addLayout(row);
        layout->addWidget(mBundleAdjustment);
        connect(mRemove, &QPushButton::clicked, this, &ImportWorkspaceWizardAlignPage::removeConstraintButtonClicked);
        connect(mAdd, &QPushButton::clicked, this, &ImportWorkspaceWizardAlignPage::addConstraintButtonClicked);
    }
    layout->addWidget(mAlign);
    connect(mAlign, &QPushButton::clicked, this, &ImportWorkspaceWizardAlignPage::alignButtonClicked);
}

void ImportWorkspaceWizardAlignPage::initializePage()
{
    if (mWithConstraints) {
        const WorkspaceDocument& document = mWizard->document();
        WorkspaceSerializer* loaded = mWizard->loadedSerializer();
        // Bundle adjustment is offered from three control points on each side, plus features in
        // both clouds. With 7 points in the open project and 2 in the loaded one, the second size
        // test fails and the box is cleared and greyed out.
        const bool possible = loaded && document.controlPoints().size() > 2 && loaded->controlPoints().size() > 2 &&
                              hasFeatures(document.pointClouds()) && hasFeatures(loaded->pointClouds());
        mBundleAdjustment->setChecked(possible);
        mBundleAdjustment->setEnabled(possible);
        // Rebuilds the pairs from scratch on every entry, so pairs the user added or removed
        // earlier do not survive a return to this page.
        pairControlPointsByName();
        mRemove->setEnabled(!mConstraints.isEmpty());
    }
    updateButtons();
}

// Takes, for each open point, the first loaded point of the same name. Open A, B, C against loaded
// B, C, C gives B -> B and C -> the first C, while A stays unpaired. With no loaded project both
// lists are left empty.
void ImportWorkspaceWizardAlignPage::pairControlPointsByName()
{
    mConstraints.clear();
    mList->clear();
    WorkspaceSerializer* loaded = mWizard->loadedSerializer();
    if (!loaded)
        return;
    QList<Constraint> found;
    for (const WorkspaceControlPointPtr& open : mWizard->document().controlPoints()) {
        for (const WorkspaceControlPointPtr& other : loaded->controlPoints())
            if (other && open && other->getName() == open->getName()) {
                found.push_back(Constraint(open.get(), other.get()));
                break;
            }
    }
    for (const Constraint& c : found)
        addConstraint(c);
}

// Reads the names through both pointers, so neither may be null, and needs mList, which exists
// just on the page with constraints. The pair borrows the points: the two projects must keep them
// alive while it is listed.
void ImportWorkspaceWizardAlignPage::addConstraint(const Constraint& constraint)
{
    mConstraints.push_back(constraint);
    auto* item = new QListWidgetItem(QStringLiteral("%1 -> %2").arg(QString::fromStdString(constraint.first->getName()),
                                                                   QString::fromStdString(constraint.second->getName())));
    // The addresses are stored as integers so that removal can rebuild the exact pair from the
    // row, even when several points share a name.
    item->setData(Qt::UserRole, QVariant::fromValue(quintptr(constraint.first)));
    item->setData(kLoadedRole, QVariant::fromValue(quintptr(constraint.second)));
    mList->addItem(item);
    updateButtons();
}

void ImportWorkspaceWizardAlignPage::addConstraintButtonClicked()
{
    pickConstraint();
    mRemove->setEnabled(!mConstraints.isEmpty());
    updateButtons();
}

// Offers points that are not yet in a pair and adds the user's choice. It leaves the pairs
// unchanged when nothing is loaded, when either side has no free point, when the dialog is not
// accepted or when a half of the pair is missing.
void ImportWorkspaceWizardAlignPage::pickConstraint()
{
    WorkspaceSerializer* loaded = mWizard->loadedSerializer();
    if (!loaded)
        return;
    const auto unpaired = [this](const QVector<WorkspaceControlPointPtr>& points) {
        QVector<WorkspaceControlPointPtr> out;
        // Each point is compared with both halves of every pair, so the same lambda serves the
        // open and the loaded project's lists.
        for (const WorkspaceControlPointPtr& p : points)
            if (std::none_of(mConstraints.begin(), mConstraints.end(), [&p](const Constraint& c) {
                    return c.first == p.get() || c.second == p.get();
                }))
                out.push_back(p);
        return out;
    };
    const QVector<WorkspaceControlPointPtr> left = unpaired(mWizard->document().controlPoints());
    const QVector<WorkspaceControlPointPtr> right = unpaired(loaded->controlPoints());
    if (left.isEmpty() || right.isEmpty())
        return;
    ControlPointsPairingDialog dialog(left, right);
    if (!DialogRunner::run(mWizard->document().context(), dialog))
        return;
    const ControlPointsPairingDialog::Pair pair = dialog.pair();
    if (pair.first && pair.second)
        addConstraint(Constraint(pair.first.get(), pair.second.get()));
}

void ImportWorkspaceWizardAlignPage::removeConstraintButtonClicked()
{
    if (mList->currentRow() < 0)
        return;
    // takeItem hands the row over to the caller, so it has to be deleted here, and not before its
    // two addresses have been read.
    QListWidgetItem* item = mList->takeItem(mList->currentRow());
    const Constraint pair(reinterpret_cast<WorkspaceControlPoint*>(item->data(Qt::UserRole).value<quintptr>()),
                          reinterpret_cast<WorkspaceControlPoint*>(item->data(kLoadedRole).value<quintptr>()));
    delete item;
    // Pairs compare by pointer, so the rebuilt pair matches the stored one without any index
    // shared between the list and mConstraints.
    mConstraints.removeAll(pair);
    mRemove->setEnabled(!mConstraints.isEmpty());
    updateButtons();
}

void ImportWorkspaceWizardAlignPage::updateButtons()
{
    if (!mWithConstraints) {
        mAlign->setEnabled(true);
        return;
    }
    WorkspaceSerializer* loaded = mWizard->loadedSerializer();
    // The smaller project limits the number of pairs. With 5 open points, 3 loaded and 2 rows, 3 -
    // 2 = 1 keeps Add enabled; the third row brings it to 0 and disables it. No loaded project
    // counts as 0 points.
    const int smaller =
        std::min(mWizard->document().controlPoints().size(), loaded ? loaded->controlPoints().size() : 0);
    mAdd->setEnabled(smaller - mList->count() > 0);
    mAlign->setEnabled(!mConstraints.isEmpty());
}

void ImportWorkspaceWizardAlignPage::alignButtonClicked()
{
    mMerged = false;
    // Disabled before the merge starts and not enabled again here; updateButtons does that on the
    // next entry or change of pairs.
    mAlign->setEnabled(false);
    WorkspaceMerge::Options options;
    options.route = mWithConstraints ? WorkspaceMerge::Route::ControlPoints : WorkspaceMerge::Route::Direct;
    for (const Constraint& c : mConstraints)
        options.constraints.emplace_back(c.first, c.second);
    // The pointer test covers the page without constraints. A ticked box is not enough by itself:
    // with two pairs left, 2 >= 3 fails and the merge runs without bundle adjustment.
    options.bundleAdjustment = mBundleAdjustment && mBundleAdjustment->isChecked() && mConstraints.size() >= 3;
    options.settings = &mWizard->mergeSettings();
    mMerged = mWizard->runMerge(
        options, tr("Merging Clusters..."),
        QCoreApplication::translate("QCoreApplication",
                                    "Merge Successful! The loaded workspace has been merged with the current one."),
        true);
}
