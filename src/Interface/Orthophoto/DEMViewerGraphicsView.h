#pragma once
// The elevation-model viewer's graphics view: a cross cursor, a dark grey
// background around the picture, and a function run before every paint (the
// viewer pins its colour bar to the screen with it).
#include <functional>

#include <QGraphicsView>

class DEMViewerGraphicsView : public QGraphicsView {
public:
    explicit DEMViewerGraphicsView(QWidget* parent = nullptr);

    void setPrePaintFunction(std::function<void(QPaintEvent*)> function) { mPrePaint = std::move(function); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPaintEvent*)> mPrePaint;
};
