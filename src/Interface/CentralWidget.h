#pragma once
// The frame around the 3-D view. Until the view exists it holds a plain
// placeholder widget where the render widget will go.
#include <QWidget>

class CentralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CentralWidget(QWidget* parent = nullptr);

    // The widget the 3-D view draws into.
    QWidget* renderWidget() const { return mRenderWidget; }

signals:
    void cameraAnimationStarted();
    void cameraAnimationStopped();

private:
    QWidget* mRenderWidget = nullptr;
};
