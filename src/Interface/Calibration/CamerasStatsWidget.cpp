/*
 * Shows the camera statistics model through a sorting proxy in a read-only table, with a summary
 * line below it. Each reset of the model recomputes the summary from the model's own rows, so the
 * sort order has no influence on it. The static open() keeps to one window, raising the one
 * already shown.
 */
#include "Interface/Calibration/CamerasStatsWidget.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "InterfaceCore/Calibration/CameraStatisticsModel.h"

CamerasStatsWidget::CamerasStatsWidget(const InterfaceServices& services, QWidget* parent)
    : QWidget(parent), mServices(services), mModel(new CameraStatisticsModel(services.workspaceDocument(), this)),
      mTable(new QTableView(this)), mSummary(new QLabel(this))
{
    setObjectName("CamerasStatsWidget");
    setWindowTitle(tr("Camera Stats"));
    auto* sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(mModel);
    // Sorting compares the data under Qt::UserRole, not the displayed text; as text, "10.2" would
    // come before "9.5".
    sorted->setSortRole(Qt::UserRole);
    mTable->setModel(sorted);
    mTable->setSortingEnabled(true);
    mTable->sortByColumn(CameraStatisticsModel::Name, Qt::AscendingOrder);
    mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTable);
    layout->addWidget(mSummary);
    connect(mModel, &QAbstractItemModel::modelReset, this, &CamerasStatsWidget::updateSummary);
    // The model was built before the connection above existed, so the first summary has to be made
    // by hand.
    updateSummary();
    resize(640, 400);
}

CamerasStatsWidget::~CamerasStatsWidget() = default;

void CamerasStatsWidget::updateSummary()
{
    double sum = 0.0;
    int observations = 0;
    for (const CameraStatisticsModel::Row& row : mModel->rows()) {
        // Weighted by observations: 100 at 0.5 px and 300 at 0.9 px give 320 / 400 = 0.8 px, where
        // a plain mean of the cameras would give 0.7.
        sum += row.meanError * row.observations;
        observations += row.observations;
    }
    QString text = tr("%1 of %2 cameras oriented").arg(mModel->orientedCount()).arg(mModel->rows().size());
    // Without observations there is no mean, and this test also avoids the division by zero.
    if (observations > 0)
        text += tr(", %1 observations, mean reprojection error %2 px")
                    .arg(observations)
                    .arg(sum / observations, 0, 'f', 3);
    mSummary->setText(text);
}

void CamerasStatsWidget::keyPressEvent(QKeyEvent* event)
{
    // Embedded in another widget, or with a modifier held, the key goes on to the base class.
    if (isWindow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CamerasStatsWidget::open(const InterfaceServices& services)
{
    QWidget* window = services.window();
    if (auto* shown = services.shownWindow<CamerasStatsWidget>()) {
        shown->show();
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto* stats = new CamerasStatsWidget(services, window);
    // A widget with a parent would be drawn inside it; this flag makes it a separate window that
    // the parent still owns.
    stats->setWindowFlag(Qt::Window);
    stats->setAttribute(Qt::WA_DeleteOnClose);
    stats->show();
}
