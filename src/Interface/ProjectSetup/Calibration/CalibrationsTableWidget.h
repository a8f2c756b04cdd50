#pragma once
// The calibration page's table of photographs: a table whose context menu
// selects or deselects every cell or asks for the selected rows'
// calibrations to be cloned (the parent page's slot cloneCalibrations(),
// and the signal cloneCalibrationsRequested()).
#include <QTableWidget>

class QMenu;

class CalibrationsTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit CalibrationsTableWidget(QWidget* parentPage = nullptr);

    // The context menu's entries, "Select All", "Unselect All" and "Clone
    // calibrations", in a new menu owned by the caller.
    QMenu* createContextMenu(QWidget* parent);

signals:
    void cloneCalibrationsRequested();

private slots:
    void showContextMenu(const QPoint& position);
    void requestClone();
};
