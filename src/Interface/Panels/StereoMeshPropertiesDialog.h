#pragma once
// The mesh's properties: points, triangles, extents and the volume recorded by the
// volume computation; then the generation info and settings of the
// "Surface" category, with "UsedShapeFromSilhouette" always listed. The
// removal of its mesh closes it.
#include "Interface/Panels/ElementPropertiesDialog.h"
#include "Workspace/WorkspaceStereoMesh.h"

class StereoMeshPropertiesDialog : public ElementPropertiesDialog {
    Q_OBJECT
public:
    explicit StereoMeshPropertiesDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    const WorkspaceStereoMeshPtr& stereoMesh() const { return mMesh; }

public slots:
    // Fills the dialog from the mesh; none hides it.
    void setStereoMesh(WorkspaceStereoMeshPtr workspaceStereoMesh);

protected:
    const ElementProperties* heldProperties() const override;

private:
    void fill();

    WorkspaceStereoMeshPtr mMesh;
    QLineEdit* mPoints;
    QLineEdit* mTriangles;
    TupleDisplayWidget* mMinimum;
    TupleDisplayWidget* mMaximum;
    QLineEdit* mVolume;
};
