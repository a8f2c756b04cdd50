#pragma once
// The common form of the constraint selection dialogs: one element chosen
// from a list, its known world position typed in the world-position dialog
// and shown after "World position: ". Ok waits for both.
#include <vector>

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class ApplicationContext;

class ConstraintSelectionDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox* list() const { return mList; }
    // Empty until a position was accepted.
    const std::vector<double>& worldPosition() const { return mPosition; }
    QString worldPositionText() const;

public slots:
    // Opens the world-position dialog (this dialog its parent) through the
    // prompts; on acceptance its position becomes the known coordinates.
    void onSetWorldPosition();

protected:
    ConstraintSelectionDialog(const ApplicationContext& context, const QString& listLabel, QWidget* parent);

private:
    void updateOk();

    const ApplicationContext& mContext;
    QComboBox* mList;
    QLabel* mPositionLabel;
    QDialogButtonBox* mButtons;
    std::vector<double> mPosition;
};
