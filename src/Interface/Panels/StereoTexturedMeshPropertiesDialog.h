#pragma once
// The textured mesh's properties: points, triangles and extents; then the generation
// info and settings of the "Texture" category. The removal of its mesh
// closes it and forgets the mesh.
#include "Interface/Panels/ElementPropertiesDialog.h"

class WorkspaceStereoTexturedMesh;

class StereoTexturedMeshPropertiesDialog : public ElementPropertiesDialog {
    Q_OBJECT
public:
    explicit StereoTexturedMeshPropertiesDialog(WorkspaceDocument& document, QWidget* parent = nullptr);

    WorkspaceStereoTexturedMesh* stereoTexturedMesh() const { return mMesh; }

public slots:
    // Fills the dialog from the mesh; none hides it.
    void setStereoTexturedMesh(WorkspaceStereoTexturedMesh* workspaceStereoTexturedMesh);

protected:
    const ElementProperties* heldProperties() const override;

private:
    void fill();

    WorkspaceStereoTexturedMesh* mMesh = nullptr;
    QLineEdit* mPoints;
    QLineEdit* mTriangles;
    TupleDisplayWidget* mMinimum;
    TupleDisplayWidget* mMaximum;
};
