/*
 * Parses the typed coordinate system anew on each change of the text and lets OK through only
 * while the parser can convert it. The textChanged handler keeps mSystem, mConvertible, the reason
 * and the OK button in step, and accept relies on mConvertible before it stores the text.
 */
#include "Interface/ProjectSetup/ProjCSImportDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "VeskCore/Settings/Settings.h"
#include "Workspace/ApplicationContext.h"

ProjCSImportDialog::ProjCSImportDialog(const ApplicationContext& context, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), mContext(context)
{
    setObjectName("ProjCSImportDialog");
    setWindowTitle(tr("Insert projected coordinate system"));
    auto* label = new QLabel(tr("Projected coordinate system:"), this);
    mEditor = new QPlainTextEdit(this);
    mEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    mEditor->setWordWrapMode(QTextOption::NoWrap);
    mReason = new QLabel(this);
    mReason->setObjectName("Reason");
    mReason->setWordWrap(true);
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Matches mConvertible, which starts false; the handler below runs only once the text changes.
    mButtons->button(QDialogButtonBox::Ok)->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(mEditor, 100);
    layout->addWidget(mReason);
    layout->addWidget(mButtons);

    // An EPSG code or well-known text; what cannot be converted says why.
    connect(mEditor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = mEditor->toPlainText();
        mSystem = WktParser(text.toStdString());
        std::string reason;
        mConvertible = mSystem.canConvert(&reason);
        // An empty or blank editor shows no reason, though OK stays off.
        mReason->setText(mConvertible || text.trimmed().isEmpty() ? QString() : QString::fromStdString(reason));
        mButtons->button(QDialogButtonBox::Ok)->setEnabled(mConvertible);
    });
    connect(mButtons, &QDialogButtonBox::accepted, this, &ProjCSImportDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void ProjCSImportDialog::accept()
{
    // Only a supported text reaches here through OK; a direct call is
    // refused alike.
    if (!mConvertible)
        return;
    // Stored before the dialog closes, so that a caller can reload the systems as soon as it
    // returns. The text is kept as typed, not trimmed; without settings the dialog still accepts
    // and stores nothing.
    if (VeskCore::Settings* settings = mContext.settings())
        settings->setValue("Application", "CustomPCS", mEditor->toPlainText().toStdString());
    QDialog::accept();
}
