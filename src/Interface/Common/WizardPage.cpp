/*
 * Forwards value reads and writes to the owning Wizard, looked up anew on each call, so a page
 * holds no values itself.
 */
#include "Interface/Common/WizardPage.h"

#include "Interface/Common/Wizard.h"

WizardPage::WizardPage(QWidget* parent) : StyledWizardPage(parent) {}

// Null too when the page sits in a plain QWizard.
Wizard* WizardPage::sharedWizard() const { return qobject_cast<Wizard*>(wizard()); }

QVariant WizardPage::value(const QString& key, const QVariant& defaultValue) const
{
    if (Wizard* owner = sharedWizard())
        return owner->value(key, defaultValue);
    return defaultValue;
}

void WizardPage::setValue(const QString& key, const QVariant& value)
{
    if (Wizard* owner = sharedWizard())
        owner->setValue(key, value);
}
