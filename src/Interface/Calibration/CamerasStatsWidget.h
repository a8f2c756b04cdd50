#pragma once
// The per-camera orientation statistics of the open project: a sortable
// table over CameraStatisticsModel (InterfaceCore) and a line with the
// oriented count and the overall mean error; it follows the document.
// As a window of its own it closes with Escape, as the dialogs do.
#include <QWidget>

#include "Interface/Common/InterfaceServices.h"

class CameraStatisticsModel;
class QLabel;
class QTableView;

class CamerasStatsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CamerasStatsWidget(const InterfaceServices& services, QWidget* parent = nullptr);
    ~CamerasStatsWidget() override;
    // What the Tools menu's entry does: one window of its own over the
    // services' window, raised when it is open already.
    static void open(const InterfaceServices& services);

    CameraStatisticsModel* model() const { return mModel; }
    QTableView* table() const { return mTable; }
    QLabel* summary() const { return mSummary; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSummary();

    InterfaceServices mServices;
    CameraStatisticsModel* mModel;
    QTableView* mTable;
    QLabel* mSummary;
};
