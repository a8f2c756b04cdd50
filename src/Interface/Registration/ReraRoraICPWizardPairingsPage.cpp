/*
 * Lets the user choose the two sides and the followers, and keeps the three lists free of each
 * other's choices. Control runs one way: a new moving object rebuilds the reference list, and a
 * new reference rebuilds the following list. The lists work on display names; objects are looked
 * up when the page is left. At that point the names go into the shared record and a job estimates
 * the pairing distance, which the parameters page then offers as its starting value.
 */
#include "Interface/Registration/ReraRoraICPWizardPairingsPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QToolButton>

#include "Interface/Common/JobRunner.h"
#include "Interface/Common/DialogIcons.h"
#include "Interface/Registration/ReraRoraICPPairings.h"
#include "Interface/Registration/ReraRoraICPRegistration.h"
#include "Interface/Registration/ReraRoraICPWizard.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"

ReraRoraICPWizardPairingsPage::ReraRoraICPWizardPairingsPage(ReraRoraICPWizard* wizard)
    : StyledWizardPage(wizard), mWizard(wizard)
{
    initDialogIcons();
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Pairings"));

    mMovingCombo = new QComboBox(this);
    mMovingCombo->setObjectName("MovingComboBox");
    mReferenceCombo = new QComboBox(this);
    mReferenceCombo->setObjectName("ReferenceComboBox");
    mSwapButton = new QToolButton(this);
    mSwapButton->setObjectName("SwapButton");
    mSwapButton->setIcon(QIcon(":/Icons/HorizontalSwap.png"));
    mFollowingList = new QListWidget(this);
    mFollowingList->setObjectName("FollowingList");
    // A choice of objects, not a selection: each row a check box that a
    // click on the row turns.
    mFollowingList->setSelectionMode(QAbstractItemView::NoSelection);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Moving:"), this), 0, 0);
    layout->addWidget(new QLabel(tr("Reference:"), this), 0, 2);
    layout->addWidget(mMovingCombo, 1, 0);
    layout->addWidget(mSwapButton, 1, 1);
    layout->addWidget(mReferenceCombo, 1, 2);
    layout->addWidget(new QLabel(tr("Following objects:"), this), 2, 0, 1, 3);
    layout->addWidget(mFollowingList, 3, 0, 1, 3);
    // The two combo boxes share the spare width equally, and the swap button's column keeps its
    // own size.
    layout->setColumnStretch(0, 100);
    layout->setColumnStretch(1, 0);
    layout->setColumnStretch(2, 100);

    // Connected before the lists are filled, so filling them already sets off the rebuilding.
    connect(mMovingCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReraRoraICPWizardPairingsPage::onMovingComboChanged);
    connect(mReferenceCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ReraRoraICPWizardPairingsPage::onReferenceComboChanged);
    connect(mSwapButton, &QToolButton::clicked, this, &ReraRoraICPWizardPairingsPage::onSwapButtonClicked);
    connect(mFollowingList, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
}

bool ReraRoraICPWizardPairingsPage::hasStructuredObjects() const
{
    return ReraRoraICPPairings(mWizard->document()).hasStructuredObjects();
}

// Starts again from the document's present objects, and the moving choice returns to the first
// candidate.
void ReraRoraICPWizardPairingsPage::initializePage()
{
    mMovingCombo->clear();
    // The first entry added becomes current, which rebuilds the other lists.
    mMovingCombo->addItems(ReraRoraICPPairings(mWizard->document()).movingCandidates());
    // With no candidates the combo box may send no change signal, so the dependent lists are
    // rebuilt here in any case.
    updateReferenceCombo();
}

void ReraRoraICPWizardPairingsPage::onMovingComboChanged(int /*index*/) { updateReferenceCombo(); }

void ReraRoraICPWizardPairingsPage::onReferenceComboChanged(int /*index*/) { updateFollowingList(); }

// Clearing and refilling send change signals of their own, so the following list may be rebuilt
// several times on the way; the last call leaves it matching the final pair of choices.
void ReraRoraICPWizardPairingsPage::updateReferenceCombo()
{
    mReferenceCombo->clear();
    const ReraRoraICPPairings pairings(mWizard->document());
    // The moving name is left out, so an object cannot be offered as its own reference.
    mReferenceCombo->addItems(pairings.referenceCandidates(mMovingCombo->currentText()));
    updateFollowingList();
}

void ReraRoraICPWizardPairingsPage::updateFollowingList()
{
    // The check marks exist only in the list's rows, so the checked names are gathered before
    // clear deletes them. A name still in the new list gets its mark back, and one that has left
    // it loses the mark.
    QSet<QString> chosen;
    for (int i = 0; i < mFollowingList->count(); ++i)
        if (mFollowingList->item(i)->checkState() == Qt::Checked)
            chosen.insert(mFollowingList->item(i)->text());
    mFollowingList->clear();
    for (const QString& name : ReraRoraICPPairings(mWizard->document())
                                   .followingCandidates(mMovingCombo->currentText(), mReferenceCombo->currentText())) {
        // Checkable through the click handler alone, so that a click on the
        // box turns it once.
        auto* item = new QListWidgetItem(name, mFollowingList);
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
}

void ReraRoraICPWizardPairingsPage::onSwapButtonClicked()
{
    // Both names are read first, because changing the moving object rebuilds the reference list.
    // With moving A and reference B, choosing B as moving refills the reference list without B but
    // with A, and A can then be selected there.
    const QString moving = mMovingCombo->currentText();
    const QString reference = mReferenceCombo->currentText();
    mMovingCombo->setCurrentText(reference);
    mReferenceCombo->setCurrentText(moving);
}

// Returning false keeps the wizard on this page. The names are already in the record by then, and
// the next attempt overwrites them.
bool ReraRoraICPWizardPairingsPage::validatePage()
{
    ReraRoraICPWizardSharedData& data = *mWizard->sharedData();
    data.movingObjectName = mMovingCombo->currentText();
    data.referenceObjectName = mReferenceCombo->currentText();
    // The page can be left more than once, so followers from an earlier pass are removed first.
    data.followingObjects.clear();
    // In the list's order, whatever order they were chosen in.
    for (int i = 0; i < mFollowingList->count(); ++i)
        if (mFollowingList->item(i)->checkState() == Qt::Checked)
            data.followingObjects.append(mFollowingList->item(i)->text());

    const WorkspaceDocument& document = mWizard->document();
    // The names are resolved here, before the job starts, and the job captures the element lists
    // by value, so it touches neither the document nor the widgets.
    const QVector<WorkspaceObject> moving = ReraRoraICPRegistration::sideObjects(document, data.movingObjectName);
    const QVector<WorkspaceObject> reference =
        ReraRoraICPRegistration::sideObjects(document, data.referenceObjectName);
    const JobRunner runner(InterfaceServices(mWizard->document(), this), tr("Calculating result..."));
    const auto distance = runner.wait([moving, reference] {
        const std::uint32_t n = ReraRoraICPRegistration::kEstimateSamples;
        return ReraRoraICPRegistration::estimateMaxDistance(ReraRoraICPRegistration::samplePoints(moving, n),
                                                            ReraRoraICPRegistration::samplePoints(reference, n));
    });
    // Past this check the job has delivered a value, which the dereference below needs.
    if (runner.reportFailure(distance, tr("The distance was not estimated"), this))
        return false;
    data.maxDistance = *distance.value;
    return true;
}
