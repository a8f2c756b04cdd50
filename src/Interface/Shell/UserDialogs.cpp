/*
 * Shows message boxes, questions and file dialogs through Qt and hands plain results back: a
 * button's number, a bool, a path, or an empty value when the user cancels. Every file dialog
 * opens where startPath says and passes the pick through chosen, which stores its folder in the
 * settings and notes the folder before and after in mFolderBefore and mFolderChosen.
 * refuseLastChoice works from that pair, so it is to be called after the choice it takes back.
 */
#include "Interface/Shell/UserDialogs.h"

#include <limits>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>

#include "InterfaceCore/StartFolder.h"

namespace {

// Asked at each call, so a box raised from within another dialog is parented to that dialog. It is
// null while no window of the program is active, and the box then has no parent.
QWidget* activeWindow() { return QApplication::activeWindow(); }

// Returns the StandardButton value of the button pressed. Escape counts as Cancel when the box has
// that button, and as No in a Yes/No box.
int question(QMessageBox::Icon icon, const QString& text, const QString& informativeText,
             QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QCoreApplication::translate("MainWindow", "Question"), text, buttons, activeWindow());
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

void UserDialogs::showBox(Box kind, const QString& text)
{
    // These starting values serve Information and whatever kind the tests below do not name. The
    // titles stay plain literals until translate looks them up in the "MainWindow" context.
    const char* title = "Information";
    const char* icon = ":/images/icons/dialog-information.svg";
    if (kind == Box::Warning) {
        title = "Warning";
        icon = ":/images/icons/dialog-warning.svg";
    } else if (kind == Box::Error || kind == Box::FatalError) {
        title = "Error";
        icon = ":/images/icons/dialog-error.svg";
    }
    QMessageBox box(activeWindow());
    // A fatal error looks the same as an error; only the object name tells the two apart.
    box.setObjectName(kind == Box::FatalError ? "FatalErrorBox" : "MessageBox");
    box.setWindowTitle(QCoreApplication::translate("MainWindow", title));
    box.setIconPixmap(QPixmap(icon));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int UserDialogs::askQuestion(const QString& text, const QString& informativeText, int buttons, Box icon)
{
    // The kind is reduced to a Qt icon first and the title is then taken from that icon, so the
    // two agree: Box::FatalError gives Critical, which gives "Error". A kind not listed falls
    // through to the question icon.
    const QMessageBox::Icon shown = icon == Box::Warning       ? QMessageBox::Warning
                                    : icon == Box::Information ? QMessageBox::Information
                                    : icon == Box::Error || icon == Box::FatalError ? QMessageBox::Critical
                                                                                    : QMessageBox::Question;
    QMessageBox box(activeWindow());
    box.setObjectName("QuestionBox");
    // Titled by its kind: a box without a title shows only the program's name.
    const char* title = shown == QMessageBox::Warning       ? "Warning"
                        : shown == QMessageBox::Information ? "Information"
                        : shown == QMessageBox::Critical    ? "Error"
                                                            : "Question";
    box.setWindowTitle(QCoreApplication::translate("MainWindow", title));
    box.setIcon(shown);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::StandardButtons(buttons));
    // Enter saves when Save is offered. For other sets, such as Ok and Cancel, the choice of
    // default button is left to Qt.
    if (buttons & QMessageBox::Save)
        box.setDefaultButton(QMessageBox::Save);
    return box.exec();
}

int UserDialogs::askLabelledQuestion(const QString& text, const QString& informativeText, int buttons,
                                     const std::vector<std::pair<int, QString>>& labels)
{
    QMessageBox box(activeWindow());
    box.setObjectName("QuestionBox");
    box.setWindowTitle(QCoreApplication::translate("MainWindow", "Question"));
    box.setIcon(QMessageBox::Question);
    box.setText(text);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::StandardButtons(buttons));
    // The buttons exist only once setStandardButtons has run. A label for a button not in the box
    // is skipped, since button() gives null for it. New text does not change the result, which is
    // still the StandardButton value.
    for (const auto& label : labels)
        if (QAbstractButton* button = box.button(QMessageBox::StandardButton(label.first)))
            button->setText(label.second);
    return box.exec();
}

bool UserDialogs::askYesNo(const QString& text, const QString& informativeText)
{
    return question(QMessageBox::Question, text, informativeText, QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::Yes) == QMessageBox::Yes;
}

// Discard and Cancel both give false, so the caller cannot tell them apart.
bool UserDialogs::askToSave(const QString& text, const QString& informativeText)
{
    // The buttons of every save question; only Save saves.
    return question(QMessageBox::Question, text, informativeText,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save) == QMessageBox::Save;
}

// Both callbacks are optional: an unset one counts as an empty folder or as null settings.
QString UserDialogs::startPath(const QString& given) const
{
    return dialogStartPath(given, mFallbackFolder ? mFallbackFolder() : QString(), mSettings ? mSettings() : nullptr);
}

// Returns the path unchanged. A cancelled dialog gives an empty path, which leaves the stored
// folder and the noted pair as they were.
QString UserDialogs::chosen(const QString& path)
{
    VeskCore::Settings* settings = mSettings ? mSettings() : nullptr;
    if (!settings || path.isEmpty())
        return path;
    // Has to be read before the next call overwrites it.
    mFolderBefore = lastDialogFolder(settings);
    rememberDialogFolder(settings, path);
    // Read back from the settings, not taken from the path, so that refuseLastChoice compares two
    // values of the same form.
    mFolderChosen = lastDialogFolder(settings);
    return path;
}

// With /a stored and a file then chosen in /b, the pair is /a and /b; a refusal writes /a back,
// provided the settings still hold /b.
void UserDialogs::refuseLastChoice()
{
    VeskCore::Settings* settings = mSettings ? mSettings() : nullptr;
    // Only while nothing chose another folder since.
    if (settings && lastDialogFolder(settings) == mFolderChosen && mFolderChosen != mFolderBefore)
        setLastDialogFolder(settings, mFolderBefore);
    // Makes the pair equal, so a second refusal in a row changes nothing.
    mFolderChosen = mFolderBefore;
}

QString UserDialogs::chooseFile(const QString& caption, const QString& initialSelection, const QString& filter)
{
    return chosen(QFileDialog::getOpenFileName(activeWindow(), caption, startPath(initialSelection), filter));
}

QStringList UserDialogs::chooseFiles(const QString& caption, const QString& folder, const QString& filter)
{
    QFileDialog dialog(activeWindow(), caption, startPath(folder), filter);
    // The name field looked up below belongs to Qt's own dialog; a native one has no such widget
    // to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Qt's name field keeps 32767 characters: a longer typed list of names
    // would lose its last ones without a word.
    if (auto* names = dialog.findChild<QLineEdit*>("fileNameEdit"))
        names->setMaxLength(std::numeric_limits<int>::max());
    const QStringList files = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    // The first file stands for the whole selection when the folder is stored; the returned path
    // is not needed here.
    if (!files.isEmpty())
        chosen(files.front());
    return files;
}

QString UserDialogs::chooseSaveFile(const QString& caption, const QString& folder, const QString& filter)
{
    return chosen(QFileDialog::getSaveFileName(activeWindow(), caption, startPath(folder), filter));
}

// The filter pointed to is preselected when it matches one in the list, and receives the one the
// user ended with.
QString UserDialogs::chooseSaveFileOfType(const QString& caption, const QString& folder, const QString& filter,
                                          QString* selectedFilter)
{
    return chosen(QFileDialog::getSaveFileName(activeWindow(), caption, startPath(folder), filter, selectedFilter,
                                               QFileDialog::DontUseNativeDialog));
}

QString UserDialogs::chooseFolder(const QString& caption, const QString& folder)
{
    return chosen(QFileDialog::getExistingDirectory(activeWindow(), caption, startPath(folder),
                                                    QFileDialog::ShowDirsOnly));
}

QString UserDialogs::chooseItem(const QString& title, const QString& label, const QStringList& items)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(activeWindow(), title, label, items, 0, false, &ok);
    // getItem can hand back the preselected first item on cancel too, so only ok tells whether the
    // user accepted.
    return ok ? chosen : QString();
}
