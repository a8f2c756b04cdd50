/*
 * Builds evenly spread radio buttons and percent labels.
 */
#include "Interface/Common/RadioButtonRow.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QString>
#include <QStringList>

// The layout is returned without a parent, for the caller to place. Ids equal the indexes in
// texts, so group->checkedId() gives the chosen index.
QHBoxLayout* radioButtonRow(const QStringList& texts, QButtonGroup* group, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    for (int id = 0; id < texts.size(); ++id) {
        auto* button = new QRadioButton(texts[id], parent);
        group->addButton(button, id);
        row->addStretch();
        row->addWidget(button);
    }
    row->addStretch();
    return row;
}

QString percentText(int value) { return QStringLiteral("%1 %").arg(value); }
