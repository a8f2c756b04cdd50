/*
 * Wraps one validated line edit in an OK/Cancel form. The constructor puts in the old name, the
 * validator filters typing, and accept() tidies the text before the dialog closes. name() reads
 * the line edit directly, so the tidied text is there only after OK.
 */
#include "Interface/Common/RenameDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QVBoxLayout>

RenameDialog::RenameDialog(const QString& name, QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
    setObjectName("RenameDialog");
    mLineEdit = new QLineEdit(this);
    mLineEdit->setValidator(createNameValidator(mLineEdit));
    mLineEdit->setText(name);
    mLineEdit->selectAll();
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(mButtons, &QDialogButtonBox::accepted, this, &RenameDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &RenameDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("New Name"), this));
    row->addWidget(mLineEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(mButtons);
}

QValidator* RenameDialog::createNameValidator(QObject* parent)
{
    // "A-z" as it stands: the range takes in the six characters between Z
    // and a.
    return new QRegExpValidator(QRegExp("((([a-zA-z0-9#_])+) ?)+", Qt::CaseSensitive, QRegExp::RegExp), parent);
}

QString RenameDialog::name() const { return mLineEdit->text(); }

void RenameDialog::accept()
{
    const QString text = mLineEdit->text();
    // The validator treats an empty text as unfinished and does not block the OK button, so the
    // check has to be made here.
    if (text.isEmpty())
        return;
    // One character is enough: typing cannot add a second space in a row, so "Mesh 1 " becomes
    // "Mesh 1".
    if (text.endsWith(QLatin1Char(' ')))
        mLineEdit->setText(text.left(text.size() - 1));
    QDialog::accept();
}
