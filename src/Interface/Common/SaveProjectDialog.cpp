/*
 * Sets up the file dialog for saving a workspace and returns the chosen path.
 */
#include "Interface/Common/SaveProjectDialog.h"

SaveProjectDialog::SaveProjectDialog(QWidget* parent, const QString& folder, const QString& filter)
    : FileDialog(parent)
{
    setObjectName("SaveProjectDialog");
    setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet, as a new project needs.
    setFileMode(QFileDialog::AnyFile);
    setDirectory(folder);
    setNameFilters({filter});
    setWindowTitle(tr("Save workspace"));
}

QString SaveProjectDialog::chosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
