#pragma once
// A combo box of a calibrations manager's names, sorted ascending, each with
// an empty icon; it follows the manager's additions and removals.
// comboBoxClicked() comes after the combo box has handled a mouse press.
#include <QComboBox>
#include <QPointer>

class CalibrationsManager;

class CalibrationsComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CalibrationsComboBox(CalibrationsManager* manager, QWidget* parent = nullptr);

    CalibrationsManager* manager() const;

signals:
    void comboBoxClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private slots:
    void calibrationAdded(QString name);
    void calibrationRemoved(QString name);

private:
    QPointer<CalibrationsManager> mManager;
};
