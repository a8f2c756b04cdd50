#pragma once
// Picks one control point of the project by name, leaving out names
// already in use. With nothing to offer Ok still accepts and the selected
// name is empty.
#include <string>
#include <vector>

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class WorkspaceDocument;

class SingleControlPointSelectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit SingleControlPointSelectionDialog(const WorkspaceDocument& document, QWidget* parent = nullptr);

    // Offers, in the project's order, every non-empty name that equals none
    // of the excluded ones (byte for byte); the first becomes current.
    void setExcludedNames(const std::vector<std::string>& excluded);
    // UTF-8; empty when nothing is offered.
    std::string selectedName() const;
    QComboBox* list() const { return mList; }

private:
    const WorkspaceDocument& mDocument;
    QComboBox* mList;
    QDialogButtonBox* mButtons;
};
