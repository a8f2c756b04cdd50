/*
 * Shows a local page in a text browser that fills the dialog, and keeps the window title in step
 * with the page on show.
 */
#include "Interface/Common/HelpWindow.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), mBrowser(new QTextBrowser(this))
{
    setObjectName("HelpWindow");
    setWindowTitle(tr("User Manual"));
    mBrowser->setOpenExternalLinks(true);
    // The pages are written for a light page whatever the program's look.
    mBrowser->setStyleSheet(QStringLiteral("QTextBrowser { background-color: #ffffff; color: #222222; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mBrowser);
    // Following a link changes the source too, so the title is taken anew for each page.
    connect(mBrowser, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = mBrowser->documentTitle();
        setWindowTitle(title.isEmpty() ? tr("User Manual") : title);
    });
    resize(900, 700);
}

bool HelpWindow::openPage(const QString& path)
{
    const QFileInfo page(path);
    if (!page.isFile() || !page.isReadable())
        return false;
    // The absolute path makes the address independent of the working directory.
    mBrowser->setSource(QUrl::fromLocalFile(page.absoluteFilePath()));
    // A readable file that yields no text also counts as a failure.
    return !mBrowser->toPlainText().isEmpty();
}
