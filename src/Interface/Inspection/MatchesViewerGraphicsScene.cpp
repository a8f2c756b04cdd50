/*
 * Shows two photos side by side in one scene, with markers for keypoints and lines between matched
 * points. setCameras loads the photos and sets one transform per side, which the add methods use
 * to turn photo pixels into scene positions. Cameras therefore have to be set before markers are
 * added, since a position outside the loaded photo is dropped. The photos are painted as
 * background and the lines as foreground; only the markers are scene items.
 */
#include "Interface/Inspection/MatchesViewerGraphicsScene.h"

#include <cmath>

#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QPainter>
#include <QPixmapCache>

namespace {

// Halves go up: -0.5 is pixel 0, width - 0.5 is outside.
bool insidePhoto(const QPointF& position, const QPixmap& image)
{
    // With a width of 100, x = 99.4 rounds to 99 and is inside, while 99.5 rounds to 100 and is
    // outside. A null pixmap has size 0, so no position is inside it.
    const double x = std::floor(position.x() + 0.5), y = std::floor(position.y() + 0.5);
    return x >= 0 && y >= 0 && x < image.width() && y < image.height();
}

template <class Item>
Item* placeMarker(Item* item, const QPointF& at, const QColor& colour)
{
    // The marker's shape is centred on its own origin, so setPos puts its centre on the point.
    // Ignoring transformations keeps its size on screen the same at any zoom.
    item->setPen(QPen(Qt::SolidLine));
    item->setBrush(QBrush(colour, Qt::SolidPattern));
    item->setFlag(QGraphicsItem::ItemIgnoresTransformations);
    item->setFlag(QGraphicsItem::ItemIgnoresParentOpacity);
    item->setPos(at);
    return item;
}

} // namespace

MatchesViewerGraphicsScene::MatchesViewerGraphicsScene(QObject* parent) : QGraphicsScene(parent) {}

MatchesViewerGraphicsScene::MatchesViewerGraphicsScene(const CameraPair& cameras, QObject* parent)
    : MatchesViewerGraphicsScene(cameras.first, cameras.second, parent)
{
}

MatchesViewerGraphicsScene::MatchesViewerGraphicsScene(const WorkspaceCameraPtr& left,
                                                       const WorkspaceCameraPtr& right, QObject* parent)
    : QGraphicsScene(parent)
{
    setCameras(left, right);
}

void MatchesViewerGraphicsScene::setCameras(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right)
{
    mLeftCamera = left;
    mRightCamera = right;
    loadImages();
}

QPixmap MatchesViewerGraphicsScene::photograph(const WorkspaceCameraPtr& camera)
{
    if (!camera)
        return QPixmap();
    // The name alone would give one project's photo to another's camera of
    // the same name: the photo's path is part of the key.
    const VeskCore::Pointer0<DozuViD::Camera> engine = camera->getCamera();
    const QString key = QString::fromStdString(camera->getName()) + QLatin1Char('\n') +
                        QString::fromStdString(engine ? engine->getImagePath() : std::string());
    // The cache may drop entries at any time, so a miss just makes the thumbnail again. A null one
    // is not stored, and the next call tries anew.
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap::fromImage(camera->createThumbnail(false));
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void MatchesViewerGraphicsScene::loadImages()
{
    mLeftImage = photograph(mLeftCamera);
    mRightImage = photograph(mRightCamera);
    // With either photo missing, the transforms and scene rectangle keep their earlier values, and
    // drawBackground paints neither photo.
    if (mLeftImage.isNull() || mRightImage.isNull())
        return;
    mLeftTransform = QTransform::fromTranslate(0, 0);
    // The right photo starts where the left one ends. For photos of 400 x 300 and 500 x 200 the
    // scene is 900 x 300, and pixel (10, 20) of the right photo lies at (410, 20).
    mRightTransform = QTransform::fromTranslate(mLeftImage.width(), 0);
    setSceneRect(0, 0, mLeftImage.width() + mRightImage.width(), std::max(mLeftImage.height(), mRightImage.height()));
    update();
}

void MatchesViewerGraphicsScene::addMatch(const QPointF& left, const QPointF& right, const QColor& colour)
{
    // One end outside its photo drops the whole match, so a line always has two markers.
    if (!insidePhoto(left, mLeftImage) || !insidePhoto(right, mRightImage))
        return;
    const double s = mMarkerScale;
    const QRectF circle(-4 * s, -4 * s, 8 * s, 8 * s);
    auto* a = placeMarker(new QGraphicsEllipseItem(circle), mLeftTransform.map(left), colour);
    auto* b = placeMarker(new QGraphicsEllipseItem(circle), mRightTransform.map(right), colour);
    addItem(a);
    addItem(b);
    // The scene owns the markers once they are added; the list only points to them, for
    // drawForeground.
    mMatchLines.append({a, b, colour});
}

void MatchesViewerGraphicsScene::addKeypoint(const QPointF& position, const QColor& colour, const QPixmap& image,
                                             const QTransform& transform)
{
    if (!insidePhoto(position, image))
        return;
    const double s = mMarkerScale;
    addItem(placeMarker(new QGraphicsRectItem(-2.5 * s, -2.5 * s, 5 * s, 5 * s), transform.map(position), colour));
}

void MatchesViewerGraphicsScene::addLeftKeypoint(const QPointF& position, const QColor& colour)
{
    addKeypoint(position, colour, mLeftImage, mLeftTransform);
}

void MatchesViewerGraphicsScene::addRightKeypoint(const QPointF& position, const QColor& colour)
{
    addKeypoint(position, colour, mRightImage, mRightTransform);
}

void MatchesViewerGraphicsScene::clear()
{
    // The list goes first, because the base call deletes the markers it points to and
    // drawForeground would otherwise read deleted items.
    mMatchLines.clear();
    QGraphicsScene::clear();
}

void MatchesViewerGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    if (mLeftImage.isNull() || mRightImage.isNull())
        return;
    painter->drawPixmap(mLeftTransform.mapRect(QRectF(mLeftImage.rect())), mLeftImage, QRectF(mLeftImage.rect()));
    painter->drawPixmap(mRightTransform.mapRect(QRectF(mRightImage.rect())), mRightImage, QRectF(mRightImage.rect()));
}

void MatchesViewerGraphicsScene::drawForeground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawForeground(painter, rect);
    QPen pen(QBrush(Qt::black), mMarkerScale, Qt::SolidLine, Qt::RoundCap);
    // A cosmetic pen keeps its width in screen pixels, so the lines do not thicken with zoom.
    pen.setCosmetic(true);
    for (const MatchLine& line : mMatchLines) {
        pen.setColor(line.colour);
        painter->setPen(pen);
        painter->drawLine(line.left->pos(), line.right->pos());
    }
}
