/*
 * Offers the project's control point names in a combo box and returns the chosen one as a string.
 * The list is rebuilt from the document on each call of setExcludedNames(), so the document must
 * outlive the dialog's use.
 */
#include "Interface/Common/SingleControlPointSelectionDialog.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Workspace/WorkspaceControlPoint.h"
#include "Workspace/WorkspaceDocument.h"

SingleControlPointSelectionDialog::SingleControlPointSelectionDialog(const WorkspaceDocument& document,
                                                                     QWidget* parent)
    : QDialog(parent), mDocument(document), mList(new QComboBox(this)),
      mButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("SingleControlPointSelectionDialog"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Control Points"), this));
    row->addWidget(mList);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mButtons);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Fills the list with nothing excluded, so the dialog is usable even if the caller sets no
    // exclusions.
    setExcludedNames({});
}

void SingleControlPointSelectionDialog::setExcludedNames(const std::vector<std::string>& excluded)
{
    mList->clear();
    for (const WorkspaceControlPointPtr& point : mDocument.controlPoints()) {
        const std::string& name = point->getName();
        // With points P1, P2 and P3 and P2 excluded, the box offers P1 and P3. Points that share a
        // name each get an entry.
        if (name.empty() || std::find(excluded.begin(), excluded.end(), name) != excluded.end())
            continue;
        mList->addItem(QString::fromStdString(name));
    }
    // Rebuilding drops the user's earlier choice; -1 means no current entry in an empty box.
    mList->setCurrentIndex(mList->count() > 0 ? 0 : -1);
}

std::string SingleControlPointSelectionDialog::selectedName() const
{
    return mList->count() > 0 ? mList->currentText().toStdString() : std::string();
}
