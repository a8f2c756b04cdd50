/*
 * Passes each question to the matching static Qt dialog and lets the whole set be swapped at run
 * time. Callers go through instance(), which picks the object installed with setInstance or else a
 * built-in one.
 */
#include "InterfaceWidgets/UserDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {
// Not owned: an installed object must outlive its use here or be uninstalled first.
UserDialogs* gInstalled = nullptr;
}

void UserDialogs::showWarningMessageBox(const QString& text, QWidget* parent)
{
    QMessageBox::warning(parent, QObject::tr("Warning"), text, QMessageBox::Ok);
}

QStringList UserDialogs::getOpenFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString UserDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                     const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString UserDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, QFileDialog::ShowDirsOnly);
}

bool UserDialogs::exec(QDialog& dialog)
{
    // Closing or cancelling the dialog gives false.
    return dialog.exec() == QDialog::Accepted;
}

UserDialogs& UserDialogs::instance()
{
    static UserDialogs qtDialogs;
    return gInstalled ? *gInstalled : qtDialogs;
}

void UserDialogs::setInstance(UserDialogs* dialogs)
{
    // Null brings Qt's dialogs back.
    gInstalled = dialogs;
}
