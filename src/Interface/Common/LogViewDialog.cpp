/*
 * Shows a file's text, read once in the constructor, in a read-only window. The constructor does
 * not repeat the isViewableLog check, so callers make it first.
 */
#include "Interface/Common/LogViewDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QVBoxLayout>

bool LogViewDialog::isViewableLog(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    return info.isFile() && (suffix == QLatin1String("txt") || suffix == QLatin1String("log"));
}

LogViewDialog::LogViewDialog(const QString& path, QWidget* parent)
    : QDialog(parent), mPath(path), mText(new QPlainTextEdit(this))
{
    setObjectName("LogViewDialog");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QFileInfo(path).fileName());
    mText->setReadOnly(true);
    mText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(path);
    // A file that cannot be opened leaves the view empty, under a title that still names it.
    if (file.open(QIODevice::ReadOnly))
        mText->setPlainText(QString::fromUtf8(file.readAll()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mText);
    resize(800, 600);
}
