/*
 * Builds a save dialog on Qt's own file dialog, adds one check box to its layout and returns the
 * chosen path.
 */
#include "Interface/SaveProjectDialog.h"

#include <QCheckBox>
#include <QGridLayout>

SaveProjectDialog::SaveProjectDialog(QWidget* parent, const QString& folder, const QString& filter)
    : QFileDialog(parent)
{
    setObjectName("SaveProjectDialog");
    // The check box below needs Qt's widget dialog; a native one has no layout to extend.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setDirectory(folder);
    setNameFilters({filter});
    setWindowTitle(tr("Save workspace"));
    mImagesAsPaths = new QCheckBox(tr("Save Images as Paths"), this);
    mImagesAsPaths->setObjectName("SaveImagesAsPaths");
    // A new last row across all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(mImagesAsPaths, grid->rowCount(), 0, 1, grid->columnCount());
}

QString SaveProjectDialog::chosenFile() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
