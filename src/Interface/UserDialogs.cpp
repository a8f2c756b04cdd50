#include "Interface/UserDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QWidget* activeWindow() { return QApplication::activeWindow(); }

int question(QMessageBox::Icon icon, const QString& text, const QString& informativeText,
             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QCoreApplication::applicationName(), text, buttons, activeWindow());
    box.setInformativeText(informativeText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

void UserDialogs::showError(const QString& text)
{
    QMessageBox::critical(activeWindow(), QObject::tr("Error"), text, QMessageBox::Ok);
}

void UserDialogs::showWarning(const QString& text)
{
    QMessageBox::warning(activeWindow(), QObject::tr("Warning"), text, QMessageBox::Ok);
}

bool UserDialogs::askYesNo(const QString& text, const QString& informativeText)
{
    return question(QMessageBox::Question, text, informativeText, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) == QMessageBox::Yes;
}

bool UserDialogs::askToSave(const QString& text, const QString& informativeText)
{
    return question(QMessageBox::Question, text, informativeText, QMessageBox::Save | QMessageBox::Cancel,
                    QMessageBox::Save) == QMessageBox::Save;
}

QString UserDialogs::chooseFile(const QString& caption, const QString& initialSelection, const QString& filter)
{
    return QFileDialog::getOpenFileName(activeWindow(), caption, initialSelection, filter);
}

QStringList UserDialogs::chooseFiles(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileNames(activeWindow(), caption, folder, filter);
}

QString UserDialogs::chooseSaveFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getSaveFileName(activeWindow(), caption, folder, filter);
}

QString UserDialogs::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(activeWindow(), caption, folder, QFileDialog::ShowDirsOnly);
}

bool UserDialogs::exec(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }
