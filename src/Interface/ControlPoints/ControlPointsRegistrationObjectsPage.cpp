/*
 * Lets the user choose the two objects of a registration and hands them to the later pages as
 * wizard values. initializePage() fills both lists from the document, updateCounts() refreshes the
 * text on each choice, and validatePage() stores the chosen objects. A list index is also an index
 * into mObjects, so the lists and the vector must be filled together and in the same order.
 */
#include "Interface/ControlPoints/ControlPointsRegistrationObjectsPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Interface/ControlPoints/ControlPointsRegistrationWizard.h"
#include "InterfaceCore/ControlPoints/ControlPointsRegistration.h"
#include "Workspace/WorkspaceDocument.h"

ControlPointsRegistrationObjectsPage::ControlPointsRegistrationObjectsPage(const InterfaceServices& services,
                                                                           QWidget* parent)
    : WizardPage(parent), mServices(services), mFixed(new QComboBox(this)), mMoving(new QComboBox(this)),
      mCounts(new QLabel(this))
{
    setObjectName(QStringLiteral("ControlPointsRegistrationObjectsPage"));
    setStyledTitle(tr("Objects"));
    setStyledSubTitle(tr("Choose the object that stays and the one moved onto it."));
    mFixed->setObjectName(QStringLiteral("Fixed"));
    mMoving->setObjectName(QStringLiteral("Moving"));
    auto* form = new QFormLayout;
    form->addRow(tr("Fixed object"), mFixed);
    form->addRow(tr("Moving object"), mMoving);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(mCounts);
    layout->addStretch(1);
    for (QComboBox* list : {mFixed, mMoving})
        connect(list, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ControlPointsRegistrationObjectsPage::updateCounts);
}

void ControlPointsRegistrationObjectsPage::initializePage()
{
    mObjects = ControlPointsRegistration::objectsOf(mServices.workspaceDocument());
    // Clearing and filling a combo box changes its current index. Without the blockers
    // updateCounts() would run while the lists and mObjects disagree.
    const QSignalBlocker blockFixed(mFixed);
    const QSignalBlocker blockMoving(mMoving);
    mFixed->clear();
    mMoving->clear();
    for (const WorkspaceObject& object : mObjects) {
        mFixed->addItem(object.displayName());
        mMoving->addItem(object.displayName());
    }
    // An imported object usually moves onto the photos' reconstruction.
    mFixed->setCurrentIndex(mObjects.isEmpty() ? -1 : 0);
    // Adding the first item made it current, so -1 has to be set explicitly. With one object the
    // fixed list shows it and the moving list shows none, which keeps the page incomplete; with
    // two or more the indices start at 0 and 1.
    mMoving->setCurrentIndex(mObjects.size() > 1 ? 1 : -1);
    updateCounts();
}

void ControlPointsRegistrationObjectsPage::updateCounts()
{
    const WorkspaceDocument& document = mServices.workspaceDocument();
    const auto count = [&](const QComboBox* list) {
        const int i = list->currentIndex();
        // No choice (index -1) counts as 0 points.
        return i >= 0 && i < mObjects.size() ? ControlPointsRegistration::pointsOn(document, mObjects[i]).size() : 0;
    };
    QString text = tr("Control points on the fixed object: %1, on the moving object: %2.")
                       .arg(count(mFixed))
                       .arg(count(mMoving));
    // Also true when there are no objects at all, as both indices are then -1.
    if (mFixed->currentIndex() == mMoving->currentIndex())
        text += '\n' + tr("Choose two different objects.");
    mCounts->setText(text);
    // Announces that isComplete() may have a new answer.
    emit completeChanged();
}

bool ControlPointsRegistrationObjectsPage::isComplete() const
{
    const int f = mFixed->currentIndex();
    const int m = mMoving->currentIndex();
    return f >= 0 && m >= 0 && f != m && f < mObjects.size() && m < mObjects.size();
}

bool ControlPointsRegistrationObjectsPage::validatePage()
{
    if (!isComplete())
        return false;
    // The indices are valid because isComplete() was tested first. The pairs page and the run page
    // read these values under the same keys.
    setValue(ControlPointsRegistrationWizard::kFixed, QVariant::fromValue(mObjects[mFixed->currentIndex()]));
    setValue(ControlPointsRegistrationWizard::kMoving, QVariant::fromValue(mObjects[mMoving->currentIndex()]));
    return true;
}
