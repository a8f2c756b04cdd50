#pragma once
// The project's control points, one row each (name, photos measuring it,
// mean reprojection error), following the document, under the project's
// coordinate system. Rename (the name
// dialog) and Remove (every selected point, as one undo step) push the
// control-point commands.
#include <QDockWidget>

#include "Interface/Common/InterfaceServices.h"
#include "Workspace/WorkspaceControlPoint.h"

class CoordinateSystemLabel;
class QAction;
class QTreeWidget;

class ControlPointsDock : public QDockWidget {
    Q_OBJECT
public:
    explicit ControlPointsDock(const InterfaceServices& services, QWidget* parent = nullptr);

    QTreeWidget* list() const { return mList; }
    CoordinateSystemLabel* coordinateSystemLabel() const { return mSystem; }
    QAction* renameAction() const { return mRename; }
    QAction* removeAction() const { return mRemove; }
    // The point of a row; null outside the rows.
    WorkspaceControlPointPtr pointAt(int row) const;

public slots:
    void refresh();
    void renameCurrent();
    void removeSelected();

private:
    void updateActions();

    InterfaceServices mServices;
    QTreeWidget* mList;
    CoordinateSystemLabel* mSystem;
    QAction* mRename;
    QAction* mRemove;
};
