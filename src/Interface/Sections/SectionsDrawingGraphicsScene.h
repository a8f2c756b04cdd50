#pragma once
// The 2-D editing surface of the sections drawing window: one slice's plane
// as a rectangle centred on the origin (scene units are model units), the
// slice's reference points as coloured squares and its polylines as lines
// through movable 8 x 8 pixel handles. Five tools create, remove, move and
// insert points; the lines can be closed and smoothed. A closed line lists
// its first handle again at its end. Lines are painted in the background
// pass from the handles' positions.
#include <QColor>
#include <QGraphicsScene>
#include <QPointF>
#include <QVector>

class QGraphicsItem;

enum SectionsDrawingGraphicsSceneTool { NoTool = 0, CreateLine = 1, RemovePoint = 2, MovePoint = 3, SplitLine = 4 };

class SectionsDrawingGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    // The real rectangle comes with setPlane.
    SectionsDrawingGraphicsScene(int x, int y, int width, int height, QObject* parent);
    ~SectionsDrawingGraphicsScene() override;

    // The committed lines' handle positions (a closed line ends with its
    // first point again); the line being drawn is not included.
    QVector<QVector<QPointF>> polylines() const;
    QVector<QPointF> referencePoints() const { return mReferencePositions; }
    SectionsDrawingGraphicsSceneTool tool() const { return mTool; }
    double penWidth() const { return mPenWidth; }
    int currentLineSize() const { return mCurrentLine.size(); }
    QRectF planeRect() const;
    // 0.3 % of the plane's diagonal, against Manhattan distances.
    double pickTolerance() const;
    // The scene rectangle of a plane (setPlane); any thread.
    static QRectF sceneRectFor(double width, double height);

public slots:
    // The scene rectangle becomes a square of side twice the plane's
    // diagonal around the origin.
    void setPlane(double width, double height);
    // Pens are 1.2 x factor wide (the inverse of the view's zoom).
    void setScaleFactor(double factor);
    // One line per list, new handles in order; emits changed().
    void setSections(const QVector<QVector<QPointF>>& lines);
    void addReferencePoint(const QPointF& position, const QColor& color);
    // Leaving CreateLine commits a line of two or more points (changed())
    // and discards a shorter one.
    void setTool(SectionsDrawingGraphicsSceneTool tool);
    // A line of two or more points becomes committed (changed()).
    void commitCurrentLine();
    void clearCurrentLine();
    // justLines: the lines go, changed() is emitted; otherwise the reference
    // points go too and nothing is emitted.
    void clear(bool justLines);
    void clear() { clear(false); }
    // Every open line of three or more points gets its first handle again.
    void closePolylines();
    // Lines of 4 to 512 distinct points become 2n + 1 points of their
    // interpolating cubic spline.
    void smoothPolylines();

signals:
    void changed();
    void escaped();
    void finished();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    QGraphicsItem* createHandle(const QPointF& position);
    void removeHandle(QGraphicsItem* handle);
    QGraphicsItem* nearestHandle(const QPointF& position, const QVector<QGraphicsItem*>& line) const;
    void removePointsAt(const QPointF& position);
    void splitLineAt(const QPointF& position);
    void repaint();

    QVector<QPointF> mReferencePositions;
    QVector<QColor> mReferenceColors;
    QVector<QGraphicsItem*> mCurrentLine;
    QVector<QVector<QGraphicsItem*>> mLines;
    QPointF mLastPlacedPoint;
    QPointF mMousePosition;
    SectionsDrawingGraphicsSceneTool mTool = NoTool;
    double mPlaneWidth = 0.0;
    double mPlaneHeight = 0.0;
    double mPenWidth = 1.0;
    double mScaleFactor = 1.0;
};
