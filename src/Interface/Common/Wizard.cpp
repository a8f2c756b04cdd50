/*
 * Keeps values in a map by key; setting a key again replaces its earlier value.
 */
#include "Interface/Common/Wizard.h"

Wizard::Wizard(QWidget* parent) : QWizard(parent) {}

QVariant Wizard::value(const QString& key, const QVariant& defaultValue) const
{
    return mValues.value(key, defaultValue);
}

void Wizard::setValue(const QString& key, const QVariant& value) { mValues.insert(key, value); }
