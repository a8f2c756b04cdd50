/*
 * Shows where a crash dump was saved and the beginning of its text, read straight from the file
 * when the dialog is built.
 */
#include "Interface/CrashReportDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

CrashReportDialog::CrashReportDialog(const QString& dumpPath, int autoCloseMs, QWidget* parent) : QDialog(parent)
{
    setObjectName("CrashReportDialog");
    setWindowTitle(tr("%1 crash report").arg(QCoreApplication::applicationName()));
    auto* layout = new QVBoxLayout(this);
    // The two-argument arg() fills both places in one pass, so a "%1" within the path stays as it
    // is.
    auto* label = new QLabel(tr("%1 stopped unexpectedly. A crash report was saved to:\n%2\n"
                                "Your autosaved work will be offered at the next start.")
                                 .arg(QCoreApplication::applicationName(), dumpPath),
                             this);
    layout->addWidget(label);
    auto* text = new QPlainTextEdit(readDump(dumpPath), this);
    text->setObjectName("dumpText");
    text->setReadOnly(true);
    text->setMinimumSize(560, 260);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // With the dialog as context, the timer's call is dropped if the dialog is destroyed earlier.
    if (autoCloseMs > 0)
        QTimer::singleShot(autoCloseMs, this, &QDialog::reject);
}

CrashReportDialog::~CrashReportDialog() = default;

QString CrashReportDialog::readDump(const QString& dumpPath)
{
    QFile file(dumpPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The limit counts bytes, not characters, so a multi-byte character at the cut may decode as a
    // replacement character.
    return QString::fromUtf8(file.read(65536));
}
