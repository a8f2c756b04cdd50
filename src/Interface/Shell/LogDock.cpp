/*
 * Text reaches the view in two steps: messageLogged queues it from whatever thread it is called
 * on, and logMessage appends it on the dock's own thread. The context menu is built afresh for
 * each request and leads to opening, saving and clearing the log. Questions, errors and the choice
 * of a file go through the prompts, held by reference, so they must outlive the dock.
 */
#include "Interface/Shell/LogDock.h"

#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>
#include <QUrl>

#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "VeskCore/Logger.h"
#include "Workspace/UserPrompts.h"

LogDock::LogDock(UserPrompts& prompts, QWidget* parent) : QDockWidget(parent), mPrompts(prompts)
{
    setObjectName("LogDock");
    setWindowTitle(tr("Log"));
    mText = new QTextEdit(this);
    mText->setObjectName("LogText");
    mText->setAcceptDrops(false);
    mText->setAcceptRichText(false);
    mText->setReadOnly(true);
    mText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mText, &QWidget::customContextMenuRequested, this, &LogDock::textEditContextMenuRequested);
    setWidget(mText);
}

void LogDock::messageLogged(QString message)
{
    // The slot is looked up by its name at run time, so renaming logMessage means changing this
    // string too.
    QMetaObject::invokeMethod(this, "logMessage", Qt::QueuedConnection, Q_ARG(QString, message));
}

void LogDock::logMessage(QString message)
{
    // textCursor returns a copy, so a selection in the view does not decide where the text goes;
    // setting the cursor back afterwards drops that selection.
    QTextCursor cursor = mText->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(message);
    cursor.movePosition(QTextCursor::End);
    mText->setTextCursor(cursor);
    mText->verticalScrollBar()->setValue(mText->verticalScrollBar()->maximum());
    mText->update();
}

void LogDock::openLog()
{
    const QString path = QString::fromStdString(VeskCore::Logger::instance().getLogFilePath());
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void LogDock::saveLogToFile()
{
    const QString name = mPrompts.chooseSaveFile(tr("Save Log"), QString(), QString());
    if (name.isEmpty())
        return;
    // Saves what the view holds now: after a clear, only the text that came later.
    const QByteArray bytes = mText->toPlainText().toUtf8();
    std::string reason;
    // On failure reason receives the cause for the message.
    if (!VeskCore::AtomicOutputFile::writeFile(QFile::encodeName(name).toStdString(), bytes.constData(),
                                               std::size_t(bytes.size()), &reason))
        mPrompts.showError(tr("Unable to write the log to %1: %2.").arg(name, QString::fromStdString(reason)));
}

void LogDock::clearLogTriggered()
{
    const int answer = mPrompts.askQuestion(tr("Warning!"), tr("This action will clear the log and it's not undoable."),
                                            QMessageBox::Ok | QMessageBox::Cancel, UserPrompts::Box::Warning);
    if (answer == QMessageBox::Ok)
        mText->clear();
}

QMenu* LogDock::createContextMenu(const QPoint& position)
{
    QMenu* menu = mText->createStandardContextMenu(position);
    menu->addSeparator();
    QAction* open = menu->addAction(tr("Open Log"));
    open->setObjectName("LogDock/OpenLog");
    QAction* save = menu->addAction(QIcon(":/Icons/Save.png"), tr("Save to File..."));
    save->setObjectName("LogDock/SaveToFile");
    save->setShortcuts(QKeySequence::SaveAs);
    menu->addSeparator();
    QAction* clear = menu->addAction(QIcon(":/Icons/Clear.png"), tr("Clear"));
    clear->setObjectName("LogDock/Clear");
    clear->setShortcuts(QKeySequence::Delete);
    connect(open, &QAction::triggered, this, &LogDock::openLog);
    connect(save, &QAction::triggered, this, &LogDock::saveLogToFile);
    connect(clear, &QAction::triggered, this, &LogDock::clearLogTriggered);
    return menu;
}

void LogDock::textEditContextMenuRequested(const QPoint& position)
{
    // exec returns only when the menu has closed, so it can be deleted right after.
    QMenu* menu = createContextMenu(position);
    menu->exec(mText->mapToGlobal(position));
    delete menu;
}
