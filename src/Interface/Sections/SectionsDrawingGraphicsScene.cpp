/*
 * Lets the user draw, move, split, remove, close and smooth polylines over a plane centred on the
 * scene origin. A polyline is a list of pointers to handle items, and the handles' positions are
 * the only record of its points, so dragging a handle reshapes the line with no further
 * bookkeeping. Mouse and key events act according to the current tool: a line under construction
 * collects in mCurrentLine and moves to mLines once finished with at least two points. Edits
 * announce themselves through changed(), after which polylines() gives the finished lines as plain
 * points. Segments and reference points are not items but are painted in drawBackground, so
 * changes to them need a repaint.
 */
#include "Interface/Sections/SectionsDrawingGraphicsScene.h"

#include <cmath>

#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QVector2D>

#include "InterfaceCore/Sections/PolylineSmoothing.h"

namespace {

// The sum of both axis distances, not the straight-line one: (0,0) to (3,4) gives 7, not 5.
// Thresholds compared with it therefore describe a diamond around the point.
double manhattan(const QPointF& a, const QPointF& b) { return std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()); }

bool differs(const QPointF& a, const QPointF& b)
{
    return std::abs(a.x() - b.x()) > 1e-12 || std::abs(a.y() - b.y()) > 1e-12;
}

// The width is in scene units, so a drawn line grows and shrinks with the view unless the scale
// factor makes up for it.
QPen scenePen(const QColor& colour, double width, Qt::PenStyle style)
{
    QPen pen(colour, width, style, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

} // namespace

SectionsDrawingGraphicsScene::SectionsDrawingGraphicsScene(int x, int y, int width, int height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent)
{
}

SectionsDrawingGraphicsScene::~SectionsDrawingGraphicsScene() = default;

QRectF SectionsDrawingGraphicsScene::planeRect() const
{
    return QRectF(-mPlaneWidth / 2, -mPlaneHeight / 2, mPlaneWidth, mPlaneHeight);
}

double SectionsDrawingGraphicsScene::pickTolerance() const
{
    return 0.003 * std::sqrt(mPlaneWidth * mPlaneWidth + mPlaneHeight * mPlaneHeight);
}

// A closed line yields its first point again at the end, because its first handle is listed twice.
// The line still being drawn is left out.
QVector<QVector<QPointF>> SectionsDrawingGraphicsScene::polylines() const
{
    QVector<QVector<QPointF>> result;
    result.reserve(mLines.size());
    for (const QVector<QGraphicsItem*>& line : mLines) {
        QVector<QPointF> points;
        points.reserve(line.size());
        for (const QGraphicsItem* handle : line)
            points.append(handle->pos());
        result.append(points);
    }
    return result;
}

// The rectangle is centred on the item's own origin, so pos() is exactly the polyline point.
// ItemIgnoresTransformations keeps the handle the same size on screen at any zoom. The scene owns
// the item once it is added.
QGraphicsItem* SectionsDrawingGraphicsScene::createHandle(const QPointF& position)
{
    auto* handle = new QGraphicsRectItem(-4, -4, 8, 8);
    handle->setPen(QPen(Qt::black, 2, Qt::SolidLine));
    handle->setBrush(QColor(50, 100, 150));
    handle->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable |
                     QGraphicsItem::ItemIsFocusable | QGraphicsItem::ItemIgnoresTransformations);
    handle->setPos(position);
    addItem(handle);
    return handle;
}

// Reads the handle before deleting it, so a pointer must not be passed twice: callers with a
// closed line have to reduce its shared handle to one call, and drop the pointer from their lists.
void SectionsDrawingGraphicsScene::removeHandle(QGraphicsItem* handle)
{
    if (handle && handle->scene() == this) {
        removeItem(handle);
        delete handle;
    }
}

void SectionsDrawingGraphicsScene::repaint() { update(); }

// A square with a side of twice the diagonal, centred on the origin: 3 by 4 gives -5 to 5 both
// ways. The plane's corners are only 2.5 from the centre, so it stays inside at any rotation.
QRectF SectionsDrawingGraphicsScene::sceneRectFor(double width, double height)
{
    const double d = 2.0 * std::sqrt(width * width + height * height);
    return QRectF(-d / 2, -d / 2, d, d);
}

void SectionsDrawingGraphicsScene::setPlane(double width, double height)
{
    mPlaneWidth = width;
    mPlaneHeight = height;
    setSceneRect(sceneRectFor(width, height));
    mPenWidth = 1.2 * mScaleFactor;
}

void SectionsDrawingGraphicsScene::setScaleFactor(double factor)
{
    mScaleFactor = factor;
    mPenWidth = 1.2 * factor;
    update();
}

void SectionsDrawingGraphicsScene::setSections(const QVector<QVector<QPointF>>& lines)
{
    mLines.clear();
    for (const QVector<QPointF>& points : lines) {
        QVector<QGraphicsItem*> line;
        line.reserve(points.size());
        for (const QPointF& p : points)
            line.append(createHandle(p));
        mLines.append(line);
    }
    repaint();
    emit changed();
}

// Positions and colours are parallel lists matched by index, so both must grow together. Nothing
// is repainted here, which leaves a caller free to add many points first.
void SectionsDrawingGraphicsScene::addReferencePoint(const QPointF& position, const QColor& color)
{
    mReferencePositions.append(position);
    mReferenceColors.append(color);
}

void SectionsDrawingGraphicsScene::setTool(SectionsDrawingGraphicsSceneTool tool)
{
    // Leaving the drawing tool, or choosing it again, ends the pending line: two or more points
    // are kept as a finished line, fewer are discarded with their handles.
    if (mTool == CreateLine) {
        if (mCurrentLine.size() < 2) {
            clearCurrentLine();
        } else {
            mLines.append(mCurrentLine);
            mCurrentLine.clear();
            emit changed();
        }
    }
    mTool = tool;
    clearSelection();
    repaint();
}

// With fewer than two points nothing happens and the pending line stays open, unlike in setTool,
// which discards it.
void SectionsDrawingGraphicsScene::commitCurrentLine()
{
    if (mCurrentLine.size() < 2)
        return;
    mLines.append(mCurrentLine);
    mCurrentLine.clear();
    emit changed();
}

void SectionsDrawingGraphicsScene::clearCurrentLine()
{
    for (QGraphicsItem* handle : mCurrentLine)
        removeHandle(handle);
    mCurrentLine.clear();
}

// With justLines the reference points survive and changed() is emitted; otherwise everything goes,
// without that signal. The handle lists are emptied before QGraphicsScene::clear deletes the
// remaining items, so no list keeps a dangling pointer.
void SectionsDrawingGraphicsScene::clear(bool justLines)
{
    clearCurrentLine();
    for (QVector<QGraphicsItem*>& line : mLines) {
        // A closed line lists its first handle twice.
        if (line.size() > 1 && line.first() == line.last())
            line.removeLast();
        for (QGraphicsItem* handle : line)
            removeHandle(handle);
    }
    mLines.clear();
    if (justLines) {
        emit changed();
    } else {
        mReferencePositions.clear();
        mReferenceColors.clear();
        QGraphicsScene::clear();
    }
    repaint();
}

void SectionsDrawingGraphicsScene::closePolylines()
{
    // Closing appends the first handle itself, not a copy, so dragging it moves both ends. At
    // least three points are needed, and a line already closed is skipped: A B C becomes A B C A,
    // and a second call leaves it so.
    for (QVector<QGraphicsItem*>& line : mLines)
        if (line.size() > 2 && line.last() != line.first())
            line.append(line.first());
    repaint();
    emit changed();
}

void SectionsDrawingGraphicsScene::smoothPolylines()
{
    const QRectF bounds = sceneRect();
    for (QVector<QGraphicsItem*>& line : mLines) {
        // The positions must be copied before the handles are deleted below, since they exist
        // nowhere else.
        QVector<QPointF> positions;
        positions.reserve(line.size());
        for (QGraphicsItem* handle : line)
            positions.append(handle->pos());
        // Every handle goes and new ones take the kept (or smoothed)
        // positions: a closed line's shared handle is one item.
        QVector<QGraphicsItem*> unique;
        for (QGraphicsItem* handle : line)
            if (!unique.contains(handle))
                unique.append(handle);
        for (QGraphicsItem* handle : unique)
            removeHandle(handle);
        line.clear();
        for (const QPointF& p : smoothedLine(positions, bounds))
            line.append(createHandle(p));
    }
    repaint();
    emit changed();
}

// Returns null for an empty line or when the closest handle is not within the pick tolerance. Of
// equally close handles the first listed wins.
QGraphicsItem* SectionsDrawingGraphicsScene::nearestHandle(const QPointF& position,
                                                           const QVector<QGraphicsItem*>& line) const
{
    QGraphicsItem* best = nullptr;
    double bestDistance = 0.0;
    for (QGraphicsItem* handle : line) {
        const double d = manhattan(handle->pos(), position);
        if (!best || d < bestDistance) {
            best = handle;
            bestDistance = d;
        }
    }
    return best && bestDistance < pickTolerance() ? best : nullptr;
}

// Repeats until no handle is left within tolerance, so one click can remove several points, with
// changed() emitted for each entry removed. The first line with a match is taken, even if a later
// line has a closer handle. Clicking A in the closed line A B C A first leaves B C A, then B C,
// and only then is A deleted.
void SectionsDrawingGraphicsScene::removePointsAt(const QPointF& position)
{
    for (;;) {
        int lineIndex = -1;
        QGraphicsItem* handle = nullptr;
        for (int i = 0; i < mLines.size() && !handle; ++i) {
            handle = nearestHandle(position, mLines[i]);
            lineIndex = i;
        }
        if (!handle)
            return;
        QVector<QGraphicsItem*>& line = mLines[lineIndex];
        line.removeOne(handle);
        // The second entry of a closed line's shared handle stays listed
        // until a later pass: the item is deleted once it is listed no more.
        if (!line.contains(handle))
            removeHandle(handle);
        // A single point is no line, nor is a closed line reduced to its shared handle (A B A
        // without B gives A A). Both are dropped, and the handle is deleted once.
        if (line.size() == 1 || (line.size() == 2 && line[0] == line[1])) {
            removeHandle(line[0]);
            mLines.removeAt(lineIndex);
        }
        emit changed();
    }
}

void SectionsDrawingGraphicsScene::splitLineAt(const QPointF& position)
{
    const float tolerance = float(pickTolerance());
    const QVector2D p(position);
    for (QVector<QGraphicsItem*>& line : mLines)
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QVector2D a(line[i]->pos()), b(line[i + 1]->pos());
            const QVector2D ab = b - a;
            // A segment of no length has no direction to project onto.
            if (ab.length() == 0.0f)
                continue;
            const QVector2D u = ab.normalized();
            const float s = QVector2D::dotProduct(p - a, u);
            const float s2 = QVector2D::dotProduct(p - b, u);
            const float h = std::abs(QVector2D::dotProduct(QVector2D(-u.y(), u.x()), p - a));
            // The foot of the perpendicular must lie between the ends: at or after a (s >= 0) and
            // at or before b (s2 <= 0). For a = (0,0), b = (10,0) and a click at (4,0.01), s is 4,
            // s2 is -6 and h is 0.01; with h in tolerance the new handle goes to (4,0), on the
            // segment, so the line keeps its shape. Only the first matching segment is split.
            if (h <= tolerance && s >= 0.0f && s2 <= 0.0f) {
                line.insert(i + 1, createHandle((a + s * u).toPointF()));
                return;
            }
        }
}

void SectionsDrawingGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (!planeRect().contains(p))
        return;
    if (mTool == CreateLine && event->button() == Qt::LeftButton) {
        mCurrentLine.append(createHandle(p));
        mLastPlacedPoint = p;
    } else if (mTool == MovePoint) {
        // The base class does the selecting and dragging of handles, so it gets the press only
        // with this tool; with the others handles stay put.
        QGraphicsScene::mousePressEvent(event);
    }
    repaint();
}

void SectionsDrawingGraphicsScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (!planeRect().contains(p))
        return;
    mMousePosition = p;
    if (mTool == CreateLine && (event->buttons() & Qt::LeftButton)) {
        // Holding the left button draws freehand: a point is added once the mouse is more than ten
        // pen widths from the last one, which is 12 scene units at a scale factor of 1.
        if (manhattan(p, mLastPlacedPoint) > 10.0 * mPenWidth) {
            mCurrentLine.append(createHandle(p));
            mLastPlacedPoint = p;
        }
    } else if (mTool == MovePoint) {
        QGraphicsScene::mouseMoveEvent(event);
    }
    repaint();
    emit changed();
}

void SectionsDrawingGraphicsScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->scenePos();
    if (!planeRect().contains(p))
        return;
    switch (mTool) {
    case CreateLine:
        // The right button ends the line; a left release leaves it open for further points.
        if (event->button() == Qt::RightButton) {
            if (mCurrentLine.size() >= 2) {
                mLines.append(mCurrentLine);
                mCurrentLine.clear();
            } else {
                clearCurrentLine();
            }
        }
        emit changed();
        break;
    case RemovePoint:
        removePointsAt(p);
        break;
    case MovePoint:
        QGraphicsScene::mouseReleaseEvent(event);
        break;
    case SplitLine:
        splitLineAt(p);
        emit changed();
        break;
    case NoTool:
        break;
    }
    repaint();
}

void SectionsDrawingGraphicsScene::keyPressEvent(QKeyEvent* event)
{
    if (mTool != CreateLine)
        return;
    if (event->key() == Qt::Key_Escape) {
        clearCurrentLine();
        emit escaped();
    } else if (event->key() == Qt::Key_Return) {
        commitCurrentLine();
        emit finished();
    }
}

// Painting lines in the background layer keeps the handles, which are items, on top of them.
// Within the layer later steps cover earlier ones: plane, axes, reference points, lines, then the
// plane's outline.
void SectionsDrawingGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, QColor(0, 0, 0, 120));
    const QRectF plane = planeRect();
    painter->fillRect(plane, QColor(255, 255, 255, 45));

    painter->setPen(scenePen(QColor(255, 0, 0, 100), mPenWidth, Qt::SolidLine));
    painter->drawLine(QPointF(0, 0), QPointF(-mPlaneWidth / 2, 0));
    painter->setPen(scenePen(QColor(0, 255, 0, 100), mPenWidth, Qt::SolidLine));
    painter->drawLine(QPointF(0, 0), QPointF(0, mPlaneHeight / 2));

    painter->setPen(Qt::NoPen);
    const double side = 2.0 * mPenWidth;
    for (int i = 0; i < mReferenceColors.size() && i < mReferencePositions.size(); ++i)
        painter->fillRect(QRectF(mReferencePositions[i].x() - side / 2, mReferencePositions[i].y() - side / 2, side,
                                 side),
                          mReferenceColors[i]);

    const auto drawLine = [painter](const QVector<QGraphicsItem*>& line) {
        for (int i = 0; i + 1 < line.size(); ++i) {
            const QPointF a = line[i]->pos(), b = line[i + 1]->pos();
            if (differs(a, b))
                painter->drawLine(a, b);
        }
    };
    painter->setPen(scenePen(Qt::black, mPenWidth, Qt::SolidLine));
    for (const QVector<QGraphicsItem*>& line : mLines)
        drawLine(line);
    painter->setPen(scenePen(Qt::black, mPenWidth, Qt::DashDotDotLine));
    drawLine(mCurrentLine);
    // The dashed segment previews the next one, from the last placed point to the last mouse
    // position inside the plane.
    if (mTool == CreateLine && !mCurrentLine.isEmpty() && differs(mCurrentLine.last()->pos(), mMousePosition)) {
        painter->setPen(scenePen(Qt::black, mPenWidth, Qt::DashLine));
        painter->drawLine(mCurrentLine.last()->pos(), mMousePosition);
    }
    painter->setPen(scenePen(Qt::black, 2.0 * mPenWidth, Qt::SolidLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(plane);
}
