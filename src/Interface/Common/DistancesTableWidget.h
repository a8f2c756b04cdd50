#pragma once
// The project's distances: both ends' names and the current length, one
// row each; "Remove" in the context menu asks for the current row to go.
#include <QTableWidget>
#include <QVector>

#include "Workspace/WorkspaceDistance.h"

class DistancesTableWidget : public QTableWidget {
    Q_OBJECT
public:
    explicit DistancesTableWidget(QWidget* parent = nullptr);

    void setDistances(const QVector<WorkspaceDistancePtr>& distances);
    // Wide enough for every column whole, so that its dock keeps them.
    QSize minimumSizeHint() const override;

signals:
    void removeCurrent();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
