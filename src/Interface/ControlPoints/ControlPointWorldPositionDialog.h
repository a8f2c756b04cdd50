#pragma once
// Asks for a 3-D world position. Each field reads a comma as a decimal
// point; Ok stays disabled while a field does not convert.
#include <vector>

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;

class ControlPointWorldPositionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControlPointWorldPositionDialog(QWidget* parent = nullptr);
    // With exactly 3 entries the fields show them (12 significant digits).
    ControlPointWorldPositionDialog(const std::vector<double>& position, QWidget* parent = nullptr);

    std::vector<double> position() const;
    // Every field converts.
    bool isComplete() const;
    QLineEdit* field(int axis) const { return mFields[axis]; }
    QDialogButtonBox* buttonBox() const { return mButtons; }

private:
    void updateOk();

    QDialogButtonBox* mButtons;
    QLineEdit* mFields[3];
};
