/*
 * Measures each camera of a document once per rebuild and serves the stored rows to Qt's views, so
 * painting a cell computes no projections. Most document signals only queue a rebuild through
 * scheduleRefresh, while the cleaned signal and the constructor call refresh directly. A rebuild
 * replaces all rows within a model reset.
 */
#include "InterfaceCore/Calibration/CameraStatisticsModel.h"

#include <algorithm>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "Workspace/WorkspaceCamera.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

// Fills the row as far as the camera allows: without a camera only the name is set, and without an
// orientation the focal length is added but the errors and the count stay 0.
CameraStatisticsModel::Row statisticsOf(const WorkspaceCamera& element)
{
    CameraStatisticsModel::Row row;
    row.name = QString::fromStdString(element.getName());
    const VeskCore::Pointer0<DozuViD::Camera> camera = element.getCamera();
    if (!camera)
        return row;
    // Only the first of the two focal lengths is shown.
    if (const auto k = camera->getCalibration())
        row.focal = k->getFocals()(0);
    row.oriented = camera->isOriented();
    if (!row.oriented)
        return row;
    double sum = 0.0;
    for (const DozuViD::Camera::Observation& o : camera->getPoints()) {
        const Eigen::MatrixXd& X = o.first->getPosition();
        Eigen::Vector2d projected(0, 0);
        camera->projectPoint(Eigen::Vector3d(X(0), X(1), X(2)), projected, false);
        // The distance in pixels between the projected point and the measured position.
        const double e = (projected - o.second).norm();
        sum += e;
        row.maxError = std::max(row.maxError, e);
        ++row.observations;
    }
    // This is the plain mean of the distances, not their root mean square: errors of 1 and 3 px
    // give 2, where the root mean square would be about 2.24. An oriented camera without
    // observations gets 0 instead of a division by zero.
    row.meanError = row.observations > 0 ? sum / row.observations : 0.0;
    return row;
}

} // namespace

CameraStatisticsModel::CameraStatisticsModel(WorkspaceDocument& document, QObject* parent)
    : QAbstractTableModel(parent), mDocument(document)
{
    connect(&document, &WorkspaceDocument::changed, this, &CameraStatisticsModel::scheduleRefresh);
    connect(&document, &WorkspaceDocument::elementChanged, this, &CameraStatisticsModel::scheduleRefresh);
    // Connected to refresh itself, so the rows of the emptied document do not stay until the next
    // turn of the event loop.
    connect(&document, &WorkspaceDocument::cleaned, this, &CameraStatisticsModel::refresh);
    connect(&document, &WorkspaceDocument::loaded, this, &CameraStatisticsModel::scheduleRefresh);
    refresh();
}

CameraStatisticsModel::~CameraStatisticsModel() = default;

int CameraStatisticsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

int CameraStatisticsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant CameraStatisticsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(mRows.size()) || index.column() >= ColumnCount)
        return QVariant();
    const Row& row = mRows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == Name ? QVariant() : QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return QVariant();
    // The user role gives the bare value, the display role its text: a mean error of 0.1234 is
    // 0.1234 for the one and "0.123" for the other. For a camera that is not oriented the errors
    // read 0 and "-".
    const bool raw = role == Qt::UserRole;
    switch (index.column()) {
    case Name:
        return row.name;
    case Oriented:
        return raw ? QVariant(row.oriented) : QVariant(row.oriented ? tr("Yes") : tr("No"));
    case Observations:
        return row.observations;
    case MeanError:
        return raw ? QVariant(row.meanError) : QVariant(row.oriented ? QString::number(row.meanError, 'f', 3) : "-");
    case MaxError:
        return raw ? QVariant(row.maxError) : QVariant(row.oriented ? QString::number(row.maxError, 'f', 3) : "-");
    case Focal:
        return raw ? QVariant(row.focal) : QVariant(QString::number(row.focal, 'f', 2));
    default:
        return QVariant();
    }
}

QVariant CameraStatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Name:
        return tr("Camera");
    case Oriented:
        return tr("Oriented");
    case Observations:
        return tr("Observations");
    case MeanError:
        return tr("Mean error (px)");
    case MaxError:
        return tr("Max error (px)");
    case Focal:
        return tr("Focal (px)");
    default:
        return QVariant();
    }
}

int CameraStatisticsModel::orientedCount() const
{
    return static_cast<int>(std::count_if(mRows.begin(), mRows.end(), [](const Row& r) { return r.oriented; }));
}

void CameraStatisticsModel::refresh()
{
    // Cleared before the cameras are read, so a change signalled during the rebuild can queue
    // another one.
    mRefreshQueued = false;
    beginResetModel();
    mRows.clear();
    // Null entries get no row, so a row number need not equal the camera's position in the
    // document's list.
    for (const WorkspaceCameraPtr& camera : mDocument.getCameras(true))
        if (camera)
            mRows.push_back(statisticsOf(*camera));
    endResetModel();
}

void CameraStatisticsModel::scheduleRefresh()
{
    // Of ten changes in a row the first queues the rebuild and the other nine return here.
    if (mRefreshQueued)
        return;
    mRefreshQueued = true;
    QMetaObject::invokeMethod(this, &CameraStatisticsModel::refresh, Qt::QueuedConnection);
}
