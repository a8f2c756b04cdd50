#pragma once
// Keeps the render objects' names in step with their elements: when a
// camera, sparse or dense cloud, mesh, textured mesh or drawing element is
// renamed, its render object takes the element's new name exactly (the
// prefix its constructor added is not added again) and moves in the name
// index. Other render objects of either name are left alone; an element
// without a render object, or one the index does not hold, is ignored. The
// OGRE objects keep the names they were made with.
#include <functional>

#include <QObject>

class AbstractRenderObject;
class QString;
class RenderObjectIndex;
class WorkspaceDocument;
class WorkspaceObject;

class RenameHelper : public QObject {
    Q_OBJECT
public:
    // The element's render object from the render document's maps, or null.
    using Lookup = std::function<AbstractRenderObject*(const WorkspaceObject&)>;

    // The index and what the lookup reads must outlive the helper.
    RenameHelper(RenderObjectIndex* index, Lookup renderObjectOf, QObject* parent = nullptr);

    // Follows the document's renames.
    void follow(const WorkspaceDocument& document);

public slots:
    void onElementRenamed(const WorkspaceObject& element, const QString& previousName);

private:
    RenderObjectIndex* mIndex;
    Lookup mRenderObjectOf;
};
