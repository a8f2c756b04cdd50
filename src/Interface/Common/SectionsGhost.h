#pragma once
// The ghost of a tool's planes in the 3-D view: a SectionsRenderObject in
// the render document's ghosts between add and remove (and at most until
// destruction). Without the view, or once it is gone, nothing is made or
// touched. GUI thread.
#include <string>

#include <QPointer>

class RenderDocument;
class SectionsRenderObject;

class SectionsGhost {
public:
    SectionsGhost() = default;
    SectionsGhost(const SectionsGhost&) = delete;
    SectionsGhost& operator=(const SectionsGhost&) = delete;
    ~SectionsGhost();

    // A new ghost in the view's scene, the previous one removed.
    void add(RenderDocument* render, const std::string& name = "SectionsGhost");
    void remove();

    SectionsRenderObject* object() const { return mGhost; }
    SectionsRenderObject* operator->() const { return mGhost; }
    explicit operator bool() const { return mGhost != nullptr; }

private:
    QPointer<RenderDocument> mRender;
    SectionsRenderObject* mGhost = nullptr;
};
