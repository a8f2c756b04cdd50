#pragma once
// The save dialog of a project: the application's file dialog in save mode,
// with its "Save Images as Paths" box. It confirms before replacing an
// existing file.
#include "Interface/Common/FileDialog.h"

class SaveProjectDialog : public FileDialog {
    Q_OBJECT
public:
    SaveProjectDialog(QWidget* parent, const QString& folder, const QString& filter);

    // The first selected file, empty without one.
    QString chosenFile() const;
};
