/*
 * Builds a named check box as a child of parent, which then owns it.
 */
#include "Interface/ImportExport/ExportCheckBox.h"

#include <QCheckBox>

QCheckBox* exportCheckBox(const QString& text, const char* name, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}
