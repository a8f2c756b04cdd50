#pragma once
// The project panel's visibility over the render document: an element's
// render object is shown or hidden through the document's one visibility
// operation, so that the 3-D view, the panel and the project dock hear of
// it. The render document comes after the window (and may never come, when
// the 3-D view cannot start): until then nothing is drawn.
#include <QPointer>

#include "Interface/Panels/ElementVisibility.h"

class RenderDocument;

class RenderElementVisibility : public ElementVisibility {
    Q_OBJECT
public:
    explicit RenderElementVisibility(QObject* parent = nullptr);
    ~RenderElementVisibility() override;

    // Not owned; null detaches.
    void setRenderDocument(RenderDocument* document);
    RenderDocument* renderDocument() const;

    bool isDrawn(const WorkspaceObject& element) const override;
    bool isVisible(const WorkspaceObject& element) const override;
    void setVisible(const WorkspaceObject& element, bool visible) override;
    void showOnly(const WorkspaceObject& element) override;

private:
    QPointer<RenderDocument> mDocument;
};
