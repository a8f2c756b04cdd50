/*
 * Builds the main area: a render widget that fills the whole space through two nested layouts
 * without margins, painted in a plain dark colour by its palette.
 */
#include "Interface/CentralWidget.h"

#include <QFrame>
#include <QPalette>
#include <QVBoxLayout>

CentralWidget::CentralWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("Interface/CentralWidget");
    mRenderWidget = new QWidget(this);
    mRenderWidget->setObjectName("RenderWidget");
    // Until the 3-D view draws here: the view's dark background.
    mRenderWidget->setAutoFillBackground(true);
    // A changed copy is set back, which leaves the other palette colours as they were.
    QPalette palette = mRenderWidget->palette();
    palette.setColor(QPalette::Window, QColor(52, 56, 64));
    mRenderWidget->setPalette(palette);

    auto* frame = new QFrame(this);
    frame->setLineWidth(0);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(mRenderWidget);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}
