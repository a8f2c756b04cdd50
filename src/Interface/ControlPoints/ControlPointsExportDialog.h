#pragma once
// Exports the project's control points and distances as text files through
// ControlPointsTextWriter: a folder, a base name and the records wanted,
// one file each ("<name>_observations.txt" ...). Files already there are
// replaced only after a question; a file that cannot be written is
// reported, the dialog stays open and nothing claims success.
#include <QDialog>
#include <QMap>

#include "Interface/Common/InterfaceServices.h"
#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

class ControlPointsExportDialog : public QDialog {
    Q_OBJECT
public:
    using Record = ControlPointsTextWriter::Record;

    explicit ControlPointsExportDialog(const InterfaceServices& services, QWidget* parent = nullptr);

    QLineEdit* folderField() const { return mFolder; }
    QLineEdit* nameField() const { return mName; }
    QCheckBox* recordBox(Record record) const { return mBoxes.value(record); }
    QDialogButtonBox* buttons() const { return mButtons; }
    // The file a record goes to with the fields as they are.
    QString pathOf(Record record) const;

public slots:
    // Writes the checked records; true when every file was written.
    bool exportFiles();

private:
    void chooseFolder();
    void updateOk();

    InterfaceServices mServices;
    QLineEdit* mFolder;
    QLineEdit* mName;
    QMap<Record, QCheckBox*> mBoxes;
    QDialogButtonBox* mButtons;
};
