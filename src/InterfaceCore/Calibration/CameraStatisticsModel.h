#pragma once
// The per-camera orientation statistics of the open project as a table:
// name, oriented or not, observations, mean and largest reprojection error
// (pixels, without distortion, as WorkspaceCamera::meanReprojectionError)
// and the calibration's focal length. Rebuilt once per turn of the event
// loop after the document changes.
#include <vector>

#include <QAbstractTableModel>
#include <QString>

class WorkspaceDocument;

class CameraStatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Oriented, Observations, MeanError, MaxError, Focal, ColumnCount };

    struct Row {
        QString name;
        bool oriented = false;
        int observations = 0;
        double meanError = 0.0;
        double maxError = 0.0;
        double focal = 0.0;
    };

    explicit CameraStatisticsModel(WorkspaceDocument& document, QObject* parent = nullptr);
    ~CameraStatisticsModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<Row>& rows() const { return mRows; }
    // Oriented cameras, of all.
    int orientedCount() const;

    // Rebuilds the table now.
    void refresh();

private:
    void scheduleRefresh();

    WorkspaceDocument& mDocument;
    std::vector<Row> mRows;
    bool mRefreshQueued = false;
};
