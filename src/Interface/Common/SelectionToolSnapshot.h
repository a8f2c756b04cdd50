#pragma once
// What a tool dialog changes before its OK (a selection it previews, the
// objects it shows or hides): the current selection and which objects the
// 3-D view shows, as they were when it opened. restore() gives both back
// (its Cancel and Escape); objects made since keep their state, and the
// selection stays as it is once the project has changed (its elements may
// be gone).
#include <utility>
#include <vector>

#include <QObject>

#include "Commands/Selection.h"
#include "Interface/Common/SelectionToolContext.h"

class AbstractRenderObject;
class InterfaceServices;

class SelectionToolSnapshot : public QObject {
public:
    SelectionToolSnapshot(const SelectionToolContext& context, QObject* parent);
    // The services' project, view and selection.
    SelectionToolSnapshot(const InterfaceServices& services, QObject* parent);

    void restore() const;

private:
    SelectionToolContext mContext;
    VeskCore::Pointer0<Selection> mSelection;
    std::vector<std::pair<const AbstractRenderObject*, bool>> mVisible;
    bool mProjectChanged = false;
};
