#pragma once
// One photo in a dialog: the wheel zooms through fixed steps about the
// point under the mouse, a left-button drag pans, two buttons turn the
// picture by 90 degrees. The view's transform is always the stored scale
// followed by the stored rotation. The caller sets the title and runs it.
#include <QDialog>

class QGraphicsScene;
class QGraphicsView;
class QImage;
class Zoomable;

class ViewImageDialog : public QDialog {
    Q_OBJECT
public:
    explicit ViewImageDialog(const QImage& image, QWidget* parent = nullptr);

    QGraphicsView* view() const { return mView; }
    Zoomable* zoom() const { return mZoom; }
    double rotation() const { return mRotation; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    void rotateLeft();
    void rotateRight();
    void zoomChanged(double scale);

private:
    void applyTransform();

    QGraphicsScene* mScene;
    QGraphicsView* mView;
    Zoomable* mZoom;
    double mScale = 1.0;
    double mRotation = 0.0;
};
