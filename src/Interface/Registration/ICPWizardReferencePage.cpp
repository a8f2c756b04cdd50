/*
 * Offers the wizard's chosen objects as the reference and keeps referenceName in the shared record
 * in step with the combo box, so later pages read a name, not an object.
 */
#include "Interface/Registration/ICPWizardReferencePage.h"

#include <QComboBox>
#include <QVBoxLayout>

#include "Interface/Registration/ICPWizard.h"
#include "InterfaceCore/Registration/IcpPointSets.h"

ICPWizardReferencePage::ICPWizardReferencePage(ICPWizard* wizard) : StyledWizardPage(wizard), mWizard(wizard)
{
    setStyledTitle(tr("ICP"));
    setStyledSubTitle(tr("Select the reference object"));
    mReferenceComboBox = new QComboBox(this);
    mReferenceComboBox->setObjectName("ReferenceComboBox");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mReferenceComboBox);
    connect(mReferenceComboBox, &QComboBox::currentTextChanged, this,
            &ICPWizardReferencePage::onReferenceComboCurrentIndexChanged);
}

void ICPWizardReferencePage::initializePage()
{
    const ICPWizardSharedData& data = *mWizard->sharedData();
    mReferenceComboBox->clear();
    if (!data.structuredObjects.isEmpty())
        mReferenceComboBox->addItem(IcpPointSets::allStructuredObjects());
    for (const WorkspaceObject& object : data.unstructuredObjects)
        mReferenceComboBox->addItem(object.displayName());
    // Clearing and refilling fire currentTextChanged only when the text changes. This store covers
    // the case without a signal: with both lists empty the box stays empty, and referenceName must
    // not keep an old name.
    mWizard->sharedData()->referenceName = mReferenceComboBox->currentText();
}

void ICPWizardReferencePage::onReferenceComboCurrentIndexChanged(const QString& text)
{
    mWizard->sharedData()->referenceName = text;
}
