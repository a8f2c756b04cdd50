#pragma once
// The item delegate of the textured mesh page: rename, show or hide the
// current mesh, copy the selected ones ("<name> Copy", then "<name> Copy 2",
// "<name> Copy 3" ..., one undo step each), export, remove (one step) and
// properties.
#include <string>

#include "Interface/Panels/ElementListDelegate.h"

class StereoTexturedMeshListDelegate : public ElementListDelegate {
    Q_OBJECT
public:
    StereoTexturedMeshListDelegate(WorkspaceDocument* document, QAbstractItemView* view,
                                   ElementVisibility* visibility, QObject* parent);

    std::unique_ptr<QMenu> createContextMenu(const QPoint& point) override;
    // The copy's name: " Copy" after the source's, or " Copy N" with the
    // first free N from 2.
    static std::string copyName(const WorkspaceDocument& document, const std::string& source);

protected slots:
    void makeCopyTriggered();
    void removeTriggered();
    void exportTriggered();
    void visibilityTriggered(bool visible);

protected:
    void rename(const WorkspaceObject& element, const QString& name) override;
    QString menuName() const override { return "StereoTexturedMeshListDelegate"; }
    void removeSelection() override { removeTriggered(); }
};
