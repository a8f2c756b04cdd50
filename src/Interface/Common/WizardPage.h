#pragma once
// A styled page that reads and writes the shared values of the Wizard that
// owns it. Before the page is added to a Wizard, value gives the default
// and setValue does nothing.
#include <QVariant>

#include "Interface/Common/StyledWizardPage.h"

class Wizard;

class WizardPage : public StyledWizardPage {
    Q_OBJECT
public:
    explicit WizardPage(QWidget* parent = nullptr);

    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void setValue(const QString& key, const QVariant& value);

private:
    Wizard* sharedWizard() const;
};
