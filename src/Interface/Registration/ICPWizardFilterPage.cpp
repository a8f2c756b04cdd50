/*
 * Lets the user pick the objects to register and keeps the wizard's shared record in step with the
 * two lists. Entering the page fills the lists from the document, and each list item carries its
 * object as a variant. A selection change turns the selected items back into objects, stores them
 * in the record and makes the wizard ask isComplete() again.
 */
#include "Interface/Registration/ICPWizardFilterPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "Interface/Registration/ICPWizard.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDocumentKinds.h"

ICPWizardFilterPage::ICPWizardFilterPage(ICPWizard* wizard) : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Select which objects will interact"));

    mUnstructuredList = new QListWidget(this);
    mUnstructuredList->setObjectName("UnstructuredList");
    mUnstructuredList->setSelectionMode(QAbstractItemView::MultiSelection);
    mUseStructured = new QCheckBox(tr("Use structured objects"), this);
    mUseStructured->setObjectName("UseStructuredCheckBox");
    const WorkspaceDocument& document = wizard->document();
    // Decided once, at construction: without a structured mesh or point cloud in the document
    // there is no leader to choose, so the box stays disabled.
    mUseStructured->setEnabled(getNumberOfStereoMeshes(document, false) > 0 ||
                               getNumberOfStereoPointClouds(document, false) > 0);
    mLeaderLabel =
        new QLabel(tr("Select the reference object (the other structured objects will follow the leader):"), this);
    mLeaderLabel->setVisible(false);
    mStructuredList = new QListWidget(this);
    mStructuredList->setObjectName("StructuredList");
    mStructuredList->setSelectionMode(QAbstractItemView::SingleSelection);
    mStructuredList->setVisible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Unstructured objects:"), this));
    layout->addWidget(mUnstructuredList);
    layout->addWidget(mUseStructured);
    layout->addWidget(mLeaderLabel);
    layout->addWidget(mStructuredList);

    connect(mUnstructuredList, &QListWidget::itemSelectionChanged, this,
            &ICPWizardFilterPage::onObjectNamesListSelectionChanged);
    connect(mStructuredList, &QListWidget::itemSelectionChanged, this,
            &ICPWizardFilterPage::onObjectNamesListSelectionChanged);
    connect(mUseStructured, &QCheckBox::toggled, this, [this](bool checked) {
        // Hiding the list would not deselect its leader. Clearing the selection fires
        // itemSelectionChanged, which also removes the leader from the shared record.
        if (!checked)
            mStructuredList->clearSelection();
        mLeaderLabel->setVisible(checked);
        mStructuredList->setVisible(checked);
    });
}

void ICPWizardFilterPage::initializePage()
{
    mUnstructuredList->clear();
    mStructuredList->clear();
    const WorkspaceDocument& document = mWizard->document();
    for (const WorkspaceObject& object : document.getAllWorkspaceObjects())
        if (object.isStereoPointCloud() || object.isStereoMesh())
            addObjectItem(object);
    // The second pass adds the unstructured objects under the same filter; addObjectItem() sorts
    // each object into its list.
    for (const WorkspaceObject& object : getUnstructuredWorkspaceObjects(document))
        if (object.isStereoPointCloud() || object.isStereoMesh())
            addObjectItem(object);
    mUnstructuredList->selectAll();
    mStructuredList->clearSelection();
    // Called directly because no selection signal fires when the lists are empty, and the record
    // would then keep the objects of an earlier visit.
    onObjectNamesListSelectionChanged();
}

void ICPWizardFilterPage::cleanupPage()
{
    mUnstructuredList->clear();
    mStructuredList->clear();
}

bool ICPWizardFilterPage::isComplete() const
{
    // At least two objects are needed, counted over both lists. Two unstructured objects pass, as
    // does one with a leader (1 + 1 = 2); a leader alone gives 1 and fails.
    return mStructuredList->selectedItems().size() + mUnstructuredList->selectedItems().size() > 1;
}

void ICPWizardFilterPage::addObjectItem(const WorkspaceObject& object)
{
    auto* item = new QListWidgetItem;
    const bool structured = object.isStructured();
    item->setText(structured ? object.displayName() : QString("%1 (Unstructured)").arg(object.displayName()));
    // The stored variant is the way back to the object; the text is for display only, with its
    // suffix for unstructured objects.
    item->setData(Qt::UserRole, object.toVariant());
    (structured ? mStructuredList : mUnstructuredList)->addItem(item);
}

void ICPWizardFilterPage::onObjectNamesListSelectionChanged()
{
    ICPWizardSharedData& data = *mWizard->sharedData();
    data.structuredObjects.clear();
    data.unstructuredObjects.clear();
    for (const QListWidgetItem* item : mUnstructuredList->selectedItems())
        data.unstructuredObjects.append(WorkspaceObject::fromVariant(item->data(Qt::UserRole)));
    for (const QListWidgetItem* item : mStructuredList->selectedItems())
        data.structuredObjects.append(WorkspaceObject::fromVariant(item->data(Qt::UserRole)));
    emit completeChanged();
}
