#include "Interface/PhotoViews/CamerasListWidget.h"

#include <cmath>

#include <QApplication>
#include <QPainter>
#include <QSet>
#include <QStyle>

#include "Workspace/WorkspaceObject.h"

namespace {

constexpr Qt::ItemFlags cameraListItemFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
constexpr int thumbnailCaptionAlignment = Qt::AlignBottom | Qt::AlignHCenter;

QVector<WorkspaceCameraPtr> listedCameraVector(const QList<WorkspaceCameraPtr>& cameras)
{
    return QVector<WorkspaceCameraPtr>(cameras.begin(), cameras.end());
}

void listRowShow(QListWidgetItem* item, bool shown) { item->setHidden(!shown); }
void listRowHide(QListWidgetItem* item, bool hidden) { item->setHidden(hidden); }
void listRowEnable(QListWidgetItem* item, bool enabled)
{
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}
void listRowDisable(QListWidgetItem* item, bool disabled) { listRowEnable(item, !disabled); }
void listRowSelect(QListWidgetItem* item, bool selected) { item->setSelected(selected); }

// What a container of the queries holds for a row.
template <class Container>
struct ListRowValue {
    static WorkspaceCameraPtr of(QListWidgetItem* item) { return CamerasListWidget::camera(item); }
};
template <>
struct ListRowValue<QList<QListWidgetItem*>> {
    static QListWidgetItem* of(QListWidgetItem* item) { return item; }
};

} // namespace

CamerasListWidget::CamerasListWidget(QWidget* parent) : QListWidget(parent)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(this, &CamerasListWidget::thumbnailSizeChanged, this, &CamerasListWidget::updateThumbnails);
    connect(this, &CamerasListWidget::preferredThumbnailsPerRowChanged, this, [this] { updateGeometry(); });
    connect(this, &CamerasListWidget::preferredThumbnailsPerColumnChanged, this, [this] { updateGeometry(); });
    connect(this, &CamerasListWidget::thumbnailBoundingBoxChanged, this, &QListView::setGridSize);
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { emit currentCameraChanged(camera(current)); });
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit cameraActivated(camera(item)); });
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { emit cameraClicked(camera(item)); });
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit cameraDoubleClicked(camera(item)); });
    connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { emit cameraEntered(camera(item)); });
    connect(this, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) { emit cameraPressed(camera(item)); });
}

void CamerasListWidget::setThumbnailSize(const QSize& size)
{
    if (size.width() < 0 || size.height() < 0 || size == mThumbnailSize)
        return;
    mThumbnailSize = size;
    emit thumbnailSizeChanged(size);
}

void CamerasListWidget::setPreferredThumbnailsPerRow(int count)
{
    count = std::max(count, 1);
    if (count == mPreferredPerRow)
        return;
    mPreferredPerRow = count;
    emit preferredThumbnailsPerRowChanged(count);
}

void CamerasListWidget::setPreferredThumbnailsPerColumn(int count)
{
    count = std::max(count, 1);
    if (count == mPreferredPerColumn)
        return;
    mPreferredPerColumn = count;
    emit preferredThumbnailsPerColumnChanged(count);
}

void CamerasListWidget::setThumbnailBoundingBox(const QSize& box)
{
    if (box == mBoundingBox)
        return;
    mBoundingBox = box;
    updateGeometry();
    emit thumbnailBoundingBoxChanged(box);
}

void CamerasListWidget::growBoundingBox(const QSize& size) { setThumbnailBoundingBox(mBoundingBox.expandedTo(size)); }

QPixmap CamerasListWidget::cameraThumbnail(const WorkspaceCameraPtr& camera) const
{
    QPixmap pixmap = QPixmap::fromImage(camera->thumbnail())
                         .scaled(mThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    const int side = 2 * static_cast<int>(mHighlightWidth);
    const int bottom = 2 * static_cast<int>(mHighlightWidth + 1);
    const QRect caption = pixmap.rect().adjusted(side, side, -side, -bottom);
    const QString text = painter.fontMetrics().elidedText(QString::fromStdString(camera->getName()), Qt::ElideLeft,
                                                          caption.width());
    const QRect background = painter.boundingRect(caption, thumbnailCaptionAlignment, text).adjusted(-1, -1, 1, 1);
    painter.setPen(QColor("#00000000"));
    painter.setBrush(QColor("#7f000000"));
    painter.drawRect(background);
    painter.setPen(QColor("#ffffff"));
    painter.drawText(caption, thumbnailCaptionAlignment, text);
    return pixmap;
}

QListWidgetItem* CamerasListWidget::createCameraItem(const WorkspaceCameraPtr& camera, QListWidget* parent)
{
    auto* item = new QListWidgetItem(parent);
    item->setFlags(cameraListItemFlags);
    item->setData(WorkspaceObjectRole, WorkspaceObject(camera).toVariant());
    const auto engine = camera->getCamera();
    item->setToolTip(engine ? QString::fromStdString(engine->getImagePath()) : QString());
    const QPixmap pixmap = cameraThumbnail(camera);
    item->setData(Qt::DecorationRole, pixmap);
    item->setSizeHint(pixmap.size());
    growBoundingBox(pixmap.size());
    return item;
}

void CamerasListWidget::addCamera(const WorkspaceCameraPtr& camera)
{
    if (camera)
        createCameraItem(camera, this);
}

void CamerasListWidget::addCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    addCameras(listedCameraVector(cameras));
}

void CamerasListWidget::addCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    for (const WorkspaceCameraPtr& camera : cameras)
        addCamera(camera);
}

void CamerasListWidget::insertCamera(int row, const WorkspaceCameraPtr& camera)
{
    if (camera)
        insertItem(row, createCameraItem(camera, nullptr));
}

void CamerasListWidget::insertCameras(int row, const QList<WorkspaceCameraPtr>& cameras)
{
    insertCameras(row, listedCameraVector(cameras));
}

void CamerasListWidget::insertCameras(int row, const QVector<WorkspaceCameraPtr>& cameras)
{
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it)
        insertCamera(row, *it);
}

void CamerasListWidget::setCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    setCameras(listedCameraVector(cameras));
}

void CamerasListWidget::setCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    clear();
    addCameras(cameras);
}

WorkspaceCameraPtr CamerasListWidget::camera(int row) const
{
    return row < 0 || row >= count() ? WorkspaceCameraPtr() : camera(item(row));
}

WorkspaceCameraPtr CamerasListWidget::camera(const QListWidgetItem* item)
{
    if (!item)
        return WorkspaceCameraPtr();
    const WorkspaceObject element(item->data(WorkspaceObjectRole));
    return element.isCamera() ? element.toCamera() : WorkspaceCameraPtr();
}

WorkspaceCameraPtr CamerasListWidget::cameraAt(const QPoint& point) const { return camera(itemAt(point)); }

WorkspaceCameraPtr CamerasListWidget::currentCamera() const { return camera(currentItem()); }

WorkspaceCameraPtr CamerasListWidget::firstCamera() const { return camera(0); }

WorkspaceCameraPtr CamerasListWidget::lastCamera() const { return camera(count() - 1); }

int CamerasListWidget::indexOfCamera(const WorkspaceCameraPtr& camera) const
{
    if (!camera)
        return -1;
    for (int row = 0; row < count(); ++row)
        if (this->camera(row).get() == camera.get())
            return row;
    return -1;
}

void CamerasListWidget::setCurrentCamera(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return;
    for (int row = 0; row < count(); ++row)
        if (this->camera(row).get() == camera.get())
            setCurrentRow(row);
}

void CamerasListWidget::setCurrentCamera(const WorkspaceCameraPtr& camera, QItemSelectionModel::SelectionFlags command)
{
    if (!camera)
        return;
    for (int row = 0; row < count(); ++row)
        if (this->camera(row).get() == camera.get())
            setCurrentRow(row, command);
}

template <class Container, class Test>
Container CamerasListWidget::collect(Test test) const
{
    Container result;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* rowItem = item(row);
        if (test(rowItem))
            result.append(ListRowValue<Container>::of(rowItem));
    }
    return result;
}

template <class Container>
Container CamerasListWidget::allCameras() const
{
    return collect<Container>([](const QListWidgetItem*) { return true; });
}

template <class Container>
Container CamerasListWidget::enabledCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return bool(i->flags() & Qt::ItemIsEnabled); });
}

template <class Container>
Container CamerasListWidget::disabledCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return !(i->flags() & Qt::ItemIsEnabled); });
}

template <class Container>
Container CamerasListWidget::visibleCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return !i->isHidden(); });
}

template <class Container>
Container CamerasListWidget::hiddenCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return i->isHidden(); });
}

template <class Container>
Container CamerasListWidget::selectedCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return i->isSelected(); });
}

template <class Container>
Container CamerasListWidget::unselectedCameras() const
{
    return collect<Container>([](const QListWidgetItem* i) { return !i->isSelected(); });
}

#define VESK_CAMERAS_LIST_QUERY(query)                                                                                \
    template QList<WorkspaceCameraPtr> CamerasListWidget::query<QList<WorkspaceCameraPtr>>() const;                   \
    template QVector<WorkspaceCameraPtr> CamerasListWidget::query<QVector<WorkspaceCameraPtr>>() const;
VESK_CAMERAS_LIST_QUERY(allCameras)
VESK_CAMERAS_LIST_QUERY(enabledCameras)
VESK_CAMERAS_LIST_QUERY(disabledCameras)
VESK_CAMERAS_LIST_QUERY(visibleCameras)
VESK_CAMERAS_LIST_QUERY(hiddenCameras)
VESK_CAMERAS_LIST_QUERY(selectedCameras)
VESK_CAMERAS_LIST_QUERY(unselectedCameras)
#undef VESK_CAMERAS_LIST_QUERY
template QList<QListWidgetItem*> CamerasListWidget::allCameras<QList<QListWidgetItem*>>() const;
template QList<QListWidgetItem*> CamerasListWidget::enabledCameras<QList<QListWidgetItem*>>() const;
template QList<QListWidgetItem*> CamerasListWidget::disabledCameras<QList<QListWidgetItem*>>() const;
template QList<QListWidgetItem*> CamerasListWidget::visibleCameras<QList<QListWidgetItem*>>() const;
template QList<QListWidgetItem*> CamerasListWidget::hiddenCameras<QList<QListWidgetItem*>>() const;

QVector<bool> CamerasListWidget::listedRows(const QVector<WorkspaceCameraPtr>& cameras) const
{
    QSet<const WorkspaceCamera*> listed;
    for (const WorkspaceCameraPtr& camera : cameras)
        if (camera)
            listed.insert(camera.get());
    QVector<bool> rows(count(), false);
    for (int row = 0; row < count(); ++row) {
        const WorkspaceCameraPtr rowCamera = camera(row);
        rows[row] = rowCamera && listed.contains(rowCamera.get());
    }
    return rows;
}

QVector<bool> CamerasListWidget::listedRows(const QList<QListWidgetItem*>& items) const
{
    const QSet<QListWidgetItem*> listed(items.begin(), items.end());
    QVector<bool> rows(count(), false);
    for (int row = 0; row < count(); ++row)
        rows[row] = listed.contains(item(row));
    return rows;
}

void CamerasListWidget::changeRows(const QVector<bool>& listed, RowChange change)
{
    for (int row = 0; row < count() && row < listed.size(); ++row)
        change(item(row), listed[row]);
}

void CamerasListWidget::showOnlyCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(listedCameraVector(cameras)), listRowShow);
}
void CamerasListWidget::showOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(cameras), listRowShow);
}
void CamerasListWidget::showOnlyCameras(const QList<QListWidgetItem*>& items)
{
    changeRows(listedRows(items), listRowShow);
}
void CamerasListWidget::hideOnlyCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(listedCameraVector(cameras)), listRowHide);
}
void CamerasListWidget::hideOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(cameras), listRowHide);
}
void CamerasListWidget::hideOnlyCameras(const QList<QListWidgetItem*>& items)
{
    changeRows(listedRows(items), listRowHide);
}
void CamerasListWidget::enableOnlyCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(listedCameraVector(cameras)), listRowEnable);
}
void CamerasListWidget::enableOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(cameras), listRowEnable);
}
void CamerasListWidget::enableOnlyCameras(const QList<QListWidgetItem*>& items)
{
    changeRows(listedRows(items), listRowEnable);
}
void CamerasListWidget::disableOnlyCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(listedCameraVector(cameras)), listRowDisable);
}
void CamerasListWidget::disableOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(cameras), listRowDisable);
}
void CamerasListWidget::disableOnlyCameras(const QList<QListWidgetItem*>& items)
{
    changeRows(listedRows(items), listRowDisable);
}
void CamerasListWidget::selectOnlyCameras(const QList<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(listedCameraVector(cameras)), listRowSelect);
}
void CamerasListWidget::selectOnlyCameras(const QVector<WorkspaceCameraPtr>& cameras)
{
    changeRows(listedRows(cameras), listRowSelect);
}

void CamerasListWidget::highlightRows(const QVector<bool>& listed, HighlightFlags flags, const QColor& frameColour,
                                      const QColor& fillColour)
{
    for (int row = 0; row < count() && row < listed.size(); ++row)
        if (listed[row])
            highlightItem(item(row), flags, frameColour, fillColour);
}

void CamerasListWidget::highlightCamera(const WorkspaceCameraPtr& camera, HighlightFlags flags,
                                        const QColor& frameColour, const QColor& fillColour)
{
    highlightRows(listedRows(QVector<WorkspaceCameraPtr>{camera}), flags, frameColour, fillColour);
}

void CamerasListWidget::highlightCameras(const QList<WorkspaceCameraPtr>& cameras, HighlightFlags flags,
                                         const QColor& frameColour, const QColor& fillColour)
{
    highlightRows(listedRows(listedCameraVector(cameras)), flags, frameColour, fillColour);
}

void CamerasListWidget::highlightCameras(const QVector<WorkspaceCameraPtr>& cameras, HighlightFlags flags,
                                         const QColor& frameColour, const QColor& fillColour)
{
    highlightRows(listedRows(cameras), flags, frameColour, fillColour);
}

void CamerasListWidget::highlightCameras(const QList<QListWidgetItem*>& items, HighlightFlags flags,
                                         const QColor& frameColour, const QColor& fillColour)
{
    highlightRows(listedRows(items), flags, frameColour, fillColour);
}

void CamerasListWidget::highlightItem(QListWidgetItem* item, HighlightFlags flags, const QColor& frameColour,
                                      const QColor& fillColour)
{
    const WorkspaceCameraPtr itemCamera = camera(item);
    if (!itemCamera)
        return;
    QPixmap pixmap = cameraThumbnail(itemCamera);
    if (!pixmap.isNull()) {
        QPainter painter(&pixmap);
        if (flags & HighlightFill) {
            painter.setCompositionMode(QPainter::CompositionMode_Overlay);
            painter.fillRect(pixmap.rect(), fillColour);
        }
        if (flags & HighlightFrame) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const int side = static_cast<int>(std::lround(0.5 * static_cast<int>(mHighlightWidth)));
            const int bottom = static_cast<int>(std::lround(0.5 * static_cast<int>(mHighlightWidth + 2)));
            painter.setPen(QPen(QBrush(frameColour), mHighlightWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(pixmap.rect().adjusted(side, side, -side, -bottom));
        }
    }
    item->setData(Qt::DecorationRole, pixmap);
}

void CamerasListWidget::clearHighlights()
{
    for (int row = 0; row < count(); ++row)
        if (const WorkspaceCameraPtr rowCamera = camera(row))
            item(row)->setData(Qt::DecorationRole, cameraThumbnail(rowCamera));
}

void CamerasListWidget::updateThumbnails()
{
    setThumbnailBoundingBox(QSize(0, 0));
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* rowItem = item(row);
        const WorkspaceCameraPtr rowCamera = camera(rowItem);
        if (!rowCamera)
            continue;
        const QPixmap pixmap = cameraThumbnail(rowCamera);
        rowItem->setData(Qt::DecorationRole, pixmap);
        rowItem->setSizeHint(pixmap.size());
        growBoundingBox(pixmap.size());
    }
}

void CamerasListWidget::clear()
{
    {
        const QSignalBlocker blocker(this);
        QListWidget::clear();
    }
    setThumbnailBoundingBox(QSize(0, 0));
}

QSize CamerasListWidget::sizeHint() const
{
    const QStyle* style = QApplication::style();
    return QSize(mBoundingBox.width() * mPreferredPerRow + style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                     style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing),
                 mBoundingBox.height() * mPreferredPerColumn + style->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
}

QSize CamerasListWidget::minimumSizeHint() const
{
    const QStyle* style = QApplication::style();
    return QSize(mBoundingBox.width() + style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                     style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing),
                 mBoundingBox.height() + style->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
}
