#pragma once
// Which elements the 3-D view shows, as the project panel sees them: the
// visibility of an element's render object, read and set by element. The
// application's form is RenderElementVisibility, over the render document;
// tests record the calls with a fake. GUI thread only.
#include <QObject>

class WorkspaceObject;

class ElementVisibility : public QObject {
    Q_OBJECT
public:
    explicit ElementVisibility(QObject* parent = nullptr) : QObject(parent) {}
    ~ElementVisibility() override;

    // Whether the element has a render object (a camera that is not
    // oriented has none).
    virtual bool isDrawn(const WorkspaceObject& element) const = 0;
    // False without a render object.
    virtual bool isVisible(const WorkspaceObject& element) const = 0;
    // Shows or hides the element's render object; nothing without one.
    virtual void setVisible(const WorkspaceObject& element, bool visible) = 0;
    // Hides every render object but the element's, the cameras' and the
    // tools' previews.
    virtual void showOnly(const WorkspaceObject& element) = 0;

signals:
    // A render object of elements of that kind (WorkspaceObject::Type) was
    // shown or hidden; WorkspaceObject::Null when any kind may have changed.
    void visibilityChanged(int elementKind);
};
