#pragma once
// The save dialog of a project: Qt's own (non-native) file dialog in save
// mode with the check box "Save Images as Paths" below the file list. It
// confirms before replacing an existing file.
#include <QFileDialog>

class QCheckBox;

class SaveProjectDialog : public QFileDialog {
    Q_OBJECT
public:
    SaveProjectDialog(QWidget* parent, const QString& folder, const QString& filter);

    QCheckBox* imagesAsPathsBox() const { return mImagesAsPaths; }
    // The first selected file, empty without one.
    QString chosenFile() const;

private:
    QCheckBox* mImagesAsPaths;
};
