/*
 * Manages the list of "moving ---> target" pairings and mirrors it into the shared record. The
 * list items are the source of truth: each carries its pair of names, and listedPairings() reads
 * them back. Adding, removing or clearing emits completeChanged, which makes the wizard recheck
 * the page and also runs onCompleteChanged(), where the buttons are updated and the record is
 * rewritten. Code that changes the list without that signal must call onCompleteChanged() itself.
 */
#include "Interface/Registration/ICPWizardPairingsPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "Interface/Common/JobRunner.h"
#include "Interface/Registration/ICPWizard.h"
#include "InterfaceCore/Registration/IcpPointSets.h"
#include "InterfaceCore/Registration/MultiIcpPairing.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"


ICPWizardPairingsPage::ICPWizardPairingsPage(ICPWizard* wizard) : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Pairings"));

    mReferenceLabel = new QLabel(this);
    mReferenceLabel->setObjectName("ReferenceLabel");
    mMovingCombo = new QComboBox(this);
    mMovingCombo->setObjectName("MovingComboBox");
    mTargetCombo = new QComboBox(this);
    mTargetCombo->setObjectName("TargetComboBox");
    mPairingList = new QListWidget(this);
    mPairingList->setObjectName("PairingList");
    mAddButton = new QPushButton(tr("Add pairing"), this);
    mAddButton->setObjectName("AddPairingButton");
    mRemoveButton = new QPushButton(tr("Remove selected pairing"), this);
    mRemoveButton->setObjectName("RemovePairingButton");
    mClearButton = new QPushButton(tr("Clear All"), this);
    mClearButton->setObjectName("ClearPairingsButton");

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Reference object:"), this), 0, 0, Qt::AlignRight);
    layout->addWidget(mReferenceLabel, 0, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel(tr("From:"), this), 1, 0);
    layout->addWidget(new QLabel(tr("To:"), this), 1, 1);
    layout->addWidget(mMovingCombo, 2, 0);
    layout->addWidget(mTargetCombo, 2, 1);
    layout->addWidget(mAddButton, 2, 2);
    layout->addWidget(mPairingList, 3, 0, 1, 3);
    layout->addWidget(mRemoveButton, 4, 0);
    layout->addWidget(mClearButton, 4, 1);

    connect(mAddButton, &QPushButton::clicked, this, &ICPWizardPairingsPage::onAddPairingButtonClicked);
    connect(mRemoveButton, &QPushButton::clicked, this, &ICPWizardPairingsPage::onRemovePairingButtonClicked);
    connect(mClearButton, &QPushButton::clicked, this, &ICPWizardPairingsPage::onClearPairingsButtonClicked);
    connect(mMovingCombo, &QComboBox::currentTextChanged, this,
            &ICPWizardPairingsPage::onMovingObjectsComboCurrentIndexChanged);
    // The page listens to its own signal, so one emit updates the wizard's Next button, this
    // page's buttons and the shared pairings.
    connect(this, &QWizardPage::completeChanged, this, &ICPWizardPairingsPage::onCompleteChanged);
    onCompleteChanged();
}

void ICPWizardPairingsPage::initializePage()
{
    const ICPWizardSharedData& data = *mWizard->sharedData();
    const QString group = IcpPointSets::allStructuredObjects();
    mReferenceLabel->setText(data.referenceName);
    mMovingCombo->clear();
    // The reference stays fixed, so it is not offered as a moving object, whether it is the
    // structured group or a single object. With reference A, a leader and unstructured A and B,
    // the choices are the group and B.
    if (data.referenceName != group && !data.structuredObjects.isEmpty())
        mMovingCombo->addItem(group);
    for (const WorkspaceObject& object : data.unstructuredObjects)
        if (object.displayName() != data.referenceName)
            mMovingCombo->addItem(object.displayName());
    computeAutomaticPairings();
    // Needed when no pairing was added, for instance after a failed computation: no
    // completeChanged has then been emitted since the combo boxes were filled.
    onCompleteChanged();
}

void ICPWizardPairingsPage::cleanupPage()
{
    // Leaving backwards empties the list without announcing it, so the shared pairings are not
    // rewritten here.
    const QSignalBlocker blocker(this);
    mPairingList->clear();
}

bool ICPWizardPairingsPage::isComplete() const { return mPairingList->count() > 0; }

void ICPWizardPairingsPage::onMovingObjectsComboCurrentIndexChanged(const QString& moving)
{
    const ICPWizardSharedData& data = *mWizard->sharedData();
    const QString group = IcpPointSets::allStructuredObjects();
    // The target list is rebuilt without the moving object, but with the reference. The earlier
    // target is remembered so that it can be selected again if it is still offered.
    const QString previous = mTargetCombo->currentText();
    mTargetCombo->clear();
    if (moving != group && !data.structuredObjects.isEmpty())
        mTargetCombo->addItem(group);
    for (const WorkspaceObject& object : data.unstructuredObjects)
        if (object.displayName() != moving)
            mTargetCombo->addItem(object.displayName());
    if (previous != moving) {
        const int at = mTargetCombo->findText(previous);
        if (at >= 0)
            mTargetCombo->setCurrentIndex(at);
    }
    onCompleteChanged();
}

bool ICPWizardPairingsPage::hasPairing(const QString& moving, const QString& target) const
{
    // The order matters: A to B and B to A are two different pairings.
    return listedPairings().contains(qMakePair(moving, target));
}

void ICPWizardPairingsPage::addPairing(const QString& moving, const QString& target)
{
    // A duplicate is dropped silently, without a signal. This also lets the automatic pairings run
    // over a list that already has entries.
    if (hasPairing(moving, target))
        return;
    auto* item = new QListWidgetItem(QString("%1 ---> %2").arg(moving, target));
    item->setData(Qt::UserRole, QVariant::fromValue(qMakePair(moving, target)));
    mPairingList->addItem(item);
    emit completeChanged();
}

QVector<QPair<QString, QString>> ICPWizardPairingsPage::listedPairings() const
{
    QVector<QPair<QString, QString>> pairs;
    for (int i = 0; i < mPairingList->count(); ++i) {
        const QVariant value = mPairingList->item(i)->data(Qt::UserRole);
        // An item without a pair yields two empty names instead of being skipped, so that an index
        // in the result equals the row in the list.
        pairs.append(value.canConvert<QPair<QString, QString>>() ? value.value<QPair<QString, QString>>()
                                                                 : QPair<QString, QString>());
    }
    return pairs;
}

void ICPWizardPairingsPage::onAddPairingButtonClicked()
{
    addPairing(mMovingCombo->currentText(), mTargetCombo->currentText());
}

void ICPWizardPairingsPage::onRemovePairingButtonClicked()
{
    const int row = mPairingList->currentRow();
    if (row < 0 || row >= mPairingList->count())
        return;
    // takeItem() passes ownership to the caller, so the item has to be deleted here.
    delete mPairingList->takeItem(row);
    emit completeChanged();
}

void ICPWizardPairingsPage::onClearPairingsButtonClicked()
{
    mPairingList->clear();
    emit completeChanged();
}

void ICPWizardPairingsPage::onCompleteChanged()
{
    mTargetCombo->setEnabled(mMovingCombo->count() > 0);
    mAddButton->setEnabled(mMovingCombo->count() > 0 && mTargetCombo->count() > 0);
    mRemoveButton->setEnabled(mPairingList->count() > 0);
    mClearButton->setEnabled(mPairingList->count() > 0);

    ICPWizardSharedData& data = *mWizard->sharedData();
    const QString group = IcpPointSets::allStructuredObjects();
    const WorkspaceDocument& document = mWizard->document();
    data.pairingNames = listedPairings();
    QVector<QPair<WorkspaceObject, WorkspaceObject>> objects;
    // Names become objects here. The structured group has no object of its own and is replaced by
    // each structured leader: with leader L, the pairing of the group with B becomes (L, B).
    // Without a leader such a pairing adds no object pair, so the two shared lists can differ in
    // length.
    for (const QPair<QString, QString>& names : data.pairingNames) {
        if (names.first == group) {
            for (const WorkspaceObject& leader : data.structuredObjects)
                objects.append({leader, findObjectByName(document, names.second)});
        } else if (names.second == group) {
            for (const WorkspaceObject& leader : data.structuredObjects)
                objects.append({findObjectByName(document, names.first), leader});
        } else {
            objects.append({findObjectByName(document, names.first), findObjectByName(document, names.second)});
        }
    }
    data.pairingObjects = objects;
}

void ICPWizardPairingsPage::computeAutomaticPairings()
{
    ICPWizardSharedData& data = *mWizard->sharedData();
    // Structured objects come first, so the leader's index is 0 whenever there is one. For a
    // leader L, unstructured A and B and reference A, the list is L, A, B with byName 1 and leader
    // 0. byName stays -1 when no object bears the reference name, as when the reference is the
    // group.
    QVector<WorkspaceObject> objects = data.structuredObjects;
    objects += data.unstructuredObjects;
    int byName = -1;
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i].displayName() == data.referenceName)
            byName = i;
    const int leader = data.structuredObjects.isEmpty() ? -1 : 0;
    const JobRunner runner(mWizard->services(), tr("Calculating automatic pairings..."));
    // The captures are copies, so the job does not touch the shared record. Samples are pushed in
    // the order of the objects, which lets the indices in the result point back into the same
    // list.
    const auto computed = runner.wait([objects, byName, leader] {
        std::vector<Eigen::MatrixXd> samples;
        for (const WorkspaceObject& object : objects)
            samples.push_back(IcpPointSets::samplePoints(object, IcpPointSets::kResidualSamples));
        return MultiIcpPairing::compute(samples, byName, leader);
    });
    // On failure neither the list nor the distance is changed. The value is read only after this
    // check.
    if (runner.reportFailure(computed, tr("The pairings were not computed"), this))
        return;
    const MultiIcpPairing::Result& result = *computed.value;

    const QString group = IcpPointSets::allStructuredObjects();
    const auto name = [&](int i) {
        return data.structuredObjects.contains(objects[i]) ? group : objects[i].displayName();
    };
    for (const MultiIcpPairing::Edge& pair : result.pairs) {
        if (pair.first < 0 || pair.second < 0 || pair.first >= objects.size() || pair.second >= objects.size())
            continue;
        // With objects L, A, B, the edge (2, 1) is listed as "B ---> A" and (1, 0) as A to the
        // group, since a structured object goes by the group's name.
        addPairing(name(pair.first), name(pair.second));
    }
    // The parameters page shows this distance as its starting value.
    data.distance = result.distance;
}
