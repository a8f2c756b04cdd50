#pragma once
// The frame of the mesh filter dialogs (FilterElementDialog over the
// meshes): every mesh is listed, and the dialog closes after every run.
#include "Interface/Options/FilterElementDialog.h"
#include "Interface/Options/FilterElementKind.h"

class FilterMeshBaseDialog : public FilterElementDialog<StereoMeshFilterKind> {
    Q_OBJECT
public:
    // meshIndex: the mesh to preselect, -1 for none.
    FilterMeshBaseDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);
    ~FilterMeshBaseDialog() override;

    QComboBox* meshList() const { return mMeshList; }
    VeskCore::Pointer0<VeskBramor::StereoMesh> filteredMesh() const { return filteredData(); }

protected:
    WorkspaceStereoMeshPtr meshAt(int index) const { return elementAt(index); }

    QComboBox* const mMeshList;
    QHBoxLayout* const mMeshRow;
};
