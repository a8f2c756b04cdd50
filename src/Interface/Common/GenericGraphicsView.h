#pragma once
// A graphics view that fits its scene on every resize, zooms in 25 % steps
// between the fitted scale and thirty times it (around the pointer), pans
// with the middle button, offers "Fit in view", "Zoom in (25%)" and "Zoom
// out (25%)" in its context menu (over no item; the scene's items get the
// menu event in every case), and prints short texts in boxes over the
// picture, one per alignment, at a fixed place and size on the screen.
// Views built on it may pan with another button, let that button reach the
// scene's items too, show the menu over items as well (the scene then gets
// none) and keep the zoom actions enabled at the bounds.
#include <QBrush>
#include <QCursor>
#include <QGraphicsView>
#include <QMap>
#include <QMargins>
#include <QPen>
#include <QPoint>
#include <QString>

class QAction;
class QMenu;

class GenericGraphicsView : public QGraphicsView {
    Q_OBJECT
public:
    GenericGraphicsView(QGraphicsScene* scene, QWidget* parent = nullptr);
    explicit GenericGraphicsView(QWidget* parent = nullptr);

    // Puts or replaces the text of that alignment (Qt::Alignment flags).
    void setText(int alignment, const QString& text);
    void removeText(int alignment);
    void clearTexts();
    QMap<int, QString> texts() const { return mTexts; }
    double currentScale() const;

    QAction* fitInViewAction() const { return mFitInViewAction; }
    QAction* zoomInAction() const { return mZoomInAction; }
    QAction* zoomOutAction() const { return mZoomOutAction; }

    // The context menu: the view's actions, gathered as it opens.
    QMenu* contextMenu() const { return mContextMenu; }
    int panButton() const { return mPanButton; }
    void setPanButton(int button) { mPanButton = button; }
    void setDefaultCursor(const QCursor& cursor);

protected:
    // The pan button's presses and releases reach the scene too.
    void setPanReachesItems(bool on) { mPanReachesItems = on; }
    // The menu opens over items too, and the scene gets no menu event.
    void setMenuOverItems(bool on) { mMenuOverItems = on; }
    // The zoom actions stay enabled at the scale bounds.
    void setZoomActionsAlwaysEnabled(bool on) { mZoomActionsAlwaysEnabled = on; }
    // The photo viewers' ways: an arrow cursor, the left button pans and
    // reaches the items, the menu over items too, the zoom actions always
    // enabled, the view's centre kept by buttons and resizes, no
    // antialiasing and no margins.
    void usePhotoViewerStyle();

public:

public slots:
    // Fits the scene and resets the scale bounds.
    void fitInView();
    // Multiplies the scale by the factor, within the bounds (the lower wins
    // when they cross).
    void zoom(double zoomFactor);
    void zoomIn() { zoom(mZoomInFactor); }
    void zoomOut() { zoom(mZoomOutFactor); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    void setUp(QGraphicsScene* scene);
    void updateZoomActions();

    double mMinimumZoomFactor = 1.0;
    double mMaximumZoomFactor = 30.0;
    double mZoomInFactor = 1.25;
    double mZoomOutFactor = 0.8;
    QCursor mDefaultCursor = QCursor(Qt::CrossCursor);
    int mPanButton = Qt::MiddleButton;
    QMargins mTextMargins = QMargins(10, 10, 10, 10);
    QMargins mTextBoxMargins = QMargins(2, 2, 2, 2);
    QPen mTextPen;
    QBrush mTextBoxBrush;
    QMap<int, QString> mTexts;
    double mMinimumScale = 1.0;
    double mMaximumScale = 30.0;
    bool mPanning = false;
    bool mPanReachesItems = false;
    bool mMenuOverItems = false;
    bool mZoomActionsAlwaysEnabled = false;
    QPoint mLastPanPosition;
    QAction* mFitInViewAction = nullptr;
    QAction* mZoomInAction = nullptr;
    QAction* mZoomOutAction = nullptr;
    QMenu* mContextMenu = nullptr;
};
