#pragma once
// Two photographs side by side (left at the origin, right beside it) with
// the matches drawn on top: a circle in each photograph joined by a line of
// the match's colour, and a square per observation of one photograph only.
// Markers keep their on-screen size at every zoom; the lines are one screen
// pixel wide. Positions outside their photograph are not drawn. Photographs
// are shared through the pixmap cache, keyed by camera name and photo path.
#include <QColor>
#include <QGraphicsScene>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QTransform>

#include "Workspace/WorkspaceCamera.h"

class QGraphicsEllipseItem;

class MatchesViewerGraphicsScene : public QGraphicsScene {
    Q_OBJECT
public:
    using CameraPair = QPair<WorkspaceCameraPtr, WorkspaceCameraPtr>;

    explicit MatchesViewerGraphicsScene(QObject* parent = nullptr);
    MatchesViewerGraphicsScene(const CameraPair& cameras, QObject* parent = nullptr);
    MatchesViewerGraphicsScene(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right,
                               QObject* parent = nullptr);

    void setCameras(const CameraPair& cameras) { setCameras(cameras.first, cameras.second); }
    void setCameras(const WorkspaceCameraPtr& left, const WorkspaceCameraPtr& right);

    void addMatch(const QPair<QPointF, QPointF>& positions, const QColor& colour)
    {
        addMatch(positions.first, positions.second, colour);
    }
    void addMatch(const QPointF& left, const QPointF& right, const QColor& colour);
    void addMatch(double x1, double y1, double x2, double y2, const QColor& colour)
    {
        addMatch(QPointF(x1, y1), QPointF(x2, y2), colour);
    }
    void addLeftKeypoint(const QPointF& position, const QColor& colour);
    void addLeftKeypoint(double x, double y, const QColor& colour) { addLeftKeypoint(QPointF(x, y), colour); }
    void addRightKeypoint(const QPointF& position, const QColor& colour);
    void addRightKeypoint(double x, double y, const QColor& colour) { addRightKeypoint(QPointF(x, y), colour); }

    WorkspaceCameraPtr leftCamera() const { return mLeftCamera; }
    WorkspaceCameraPtr rightCamera() const { return mRightCamera; }
    CameraPair cameras() const { return {mLeftCamera, mRightCamera}; }
    QTransform leftTransform() const { return mLeftTransform; }
    QTransform rightTransform() const { return mRightTransform; }
    QPair<QTransform, QTransform> transforms() const { return {mLeftTransform, mRightTransform}; }
    QPixmap leftImage() const { return mLeftImage; }
    QPixmap rightImage() const { return mRightImage; }
    QPair<QPixmap, QPixmap> images() const { return {mLeftImage, mRightImage}; }
    // The number of match lines drawn.
    int matchLineCount() const { return mMatchLines.size(); }

public slots:
    void clear();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    struct MatchLine {
        QGraphicsEllipseItem* left;
        QGraphicsEllipseItem* right;
        QColor colour;
    };

    void loadImages();
    static QPixmap photograph(const WorkspaceCameraPtr& camera);
    void addKeypoint(const QPointF& position, const QColor& colour, const QPixmap& image,
                     const QTransform& transform);

    const double mMarkerScale = 1.0;
    WorkspaceCameraPtr mLeftCamera;
    WorkspaceCameraPtr mRightCamera;
    QPixmap mLeftImage;
    QPixmap mRightImage;
    QTransform mLeftTransform;
    QTransform mRightTransform;
    QList<MatchLine> mMatchLines;
};
