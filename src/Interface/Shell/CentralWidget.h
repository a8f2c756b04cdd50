#pragma once
// The frame around the 3-D view. Until a render document is set it holds a
// plain placeholder; with a document whose OGRE started it holds the render
// widget, otherwise a flat notice that the 3-D view is unavailable. A right
// click opens the Scene menu's context menu, unless that menu is disabled.
#include <QPointer>
#include <QWidget>

class OgreRenderWidget;
class RenderDocument;

class CentralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CentralWidget(QWidget* parent = nullptr);

    // The document whose view to show (not owned; null: the notice).
    void setRenderDocument(RenderDocument* document);
    // The document last set, null before (and once it is gone).
    RenderDocument* renderDocument() const;
    // The widget the 3-D view draws into (the placeholder or the notice
    // while there is no view).
    QWidget* renderWidget() const { return mRenderWidget; }
    // Null while the 3-D view is not shown.
    OgreRenderWidget* ogreRenderWidget() const { return mOgreWidget; }

signals:
    void cameraAnimationStarted();
    void cameraAnimationStopped();
    // The document given to setRenderDocument.
    void renderDocumentSet(RenderDocument* document);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void replaceRenderWidget(QWidget* widget);

    QWidget* mRenderWidget = nullptr;
    OgreRenderWidget* mOgreWidget = nullptr;
    QPointer<QObject> mDocument;
    class QVBoxLayout* mFrameLayout = nullptr;
};
