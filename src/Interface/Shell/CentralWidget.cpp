/*
 * Keeps exactly one widget in the frame's layout and swaps it as the 3-D view comes and goes:
 * first a placeholder, then the render widget or a notice. The choice is made anew at each
 * setRenderDocument, and replaceRenderWidget is the one place that deletes the old widget. The
 * signal follows the swap, so receivers already find the new widget in place.
 */
#include "Interface/Shell/CentralWidget.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QContextMenuEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Interface/Shell/Application.h"
#include "Interface/Shell/MainWindow.h"
#include "Interface/Shell/OgreRenderWidget.h"
#include "Interface/Shell/SceneMenu.h"
#include "Interface/Shell/ToolManager.h"
#include "Rendering/RenderDocument/RenderDocument.h"

namespace {

// The result is always a QLabel, which setRenderDocument relies on when it casts the panel back to
// set its text. Without the auto-fill a child widget would not paint the Window colour set here.
QWidget* flatPanel(QWidget* parent)
{
    auto* panel = new QLabel(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(52, 56, 64));
    palette.setColor(QPalette::WindowText, QColor(200, 200, 200));
    panel->setPalette(palette);
    panel->setAlignment(Qt::AlignCenter);
    return panel;
}

} // namespace

CentralWidget::CentralWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName("Interface/CentralWidget");
    // Until the 3-D view draws here: the view's dark background.
    mRenderWidget = flatPanel(this);
    mRenderWidget->setObjectName("RenderWidget");

    auto* frame = new QFrame(this);
    frame->setLineWidth(0);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    mFrameLayout = new QVBoxLayout(frame);
    mFrameLayout->setContentsMargins(0, 0, 0, 0);
    mFrameLayout->addWidget(mRenderWidget);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

// Takes over the old widget's place in the layout and deletes the old one at once, so no pointer
// to it may be used afterwards. The explicit show is needed because a child added to a visible
// parent stays hidden.
void CentralWidget::replaceRenderWidget(QWidget* widget)
{
    mFrameLayout->replaceWidget(mRenderWidget, widget);
    delete mRenderWidget;
    mRenderWidget = widget;
    mRenderWidget->show();
}

// The pointer is kept as a QObject, since the header knows the class only by name; the cast holds
// because setRenderDocument is the only writer.
RenderDocument* CentralWidget::renderDocument() const { return static_cast<RenderDocument*>(mDocument.data()); }

void CentralWidget::setRenderDocument(RenderDocument* document)
{
    mDocument = document;
    // OGRE draws into an X window: under other platforms there is no view.
    if (document && document->isSceneAvailable() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A second document reuses the widget, so the two animation signals are connected once per
        // widget and do not arrive twice.
        if (!mOgreWidget) {
            mOgreWidget = new OgreRenderWidget(this);
            connect(mOgreWidget, &OgreRenderWidget::cameraAnimationStarted, this,
                    &CentralWidget::cameraAnimationStarted);
            connect(mOgreWidget, &OgreRenderWidget::cameraAnimationStopped, this,
                    &CentralWidget::cameraAnimationStopped);
            replaceRenderWidget(mOgreWidget);
        }
        mOgreWidget->setRenderDocument(document);
        emit renderDocumentSet(document);
        return;
    }
    auto* notice = static_cast<QLabel*>(flatPanel(this));
    notice->setObjectName("RenderWidgetUnavailable");
    notice->setText(tr("3-D view unavailable"));
    // Cleared before the swap, which deletes the render widget if it was showing; resizeEvent
    // would otherwise call into a deleted object.
    mOgreWidget = nullptr;
    replaceRenderWidget(notice);
    emit renderDocumentSet(document);
}

void CentralWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is reached through the direct parent, so it opens only while this widget sits
    // immediately in a MainWindow.
    auto* window = qobject_cast<MainWindow*>(parentWidget());
    auto* scene = window ? qobject_cast<SceneMenu*>(window->menu(MainWindow::SceneMenuId)) : nullptr;
    if (!scene || !scene->isEnabled())
        return;
    // The tool is put down before the menu opens, as exec returns only when the menu has closed.
    if (Application* application = window->application())
        if (ToolManager* tools = application->toolManager())
            tools->setTool(nullptr);
    scene->createContextMenu()->exec(event->globalPos());
}

void CentralWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (mOgreWidget)
        mOgreWidget->updateRenderWindowSize();
}
