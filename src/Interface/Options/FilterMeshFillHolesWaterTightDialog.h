#pragma once
// Closes every hole of the chosen mesh by rebuilding it as a closed
// surface; a mesh without visibility (loaded from a file) is refused with a
// warning. A rebuilt surface that is not one closed component meeting
// itself nowhere replaces the mesh with a warning saying what it is.
// Closes on every change of the project.
#include "Interface/Options/FilterMeshBaseDialog.h"



class FilterMeshFillHolesWaterTightDialog : public FilterMeshBaseDialog {
    Q_OBJECT
public:
    // The Tools menu's entry: a tool window on no preselected element.
    static void open(const InterfaceServices& services, bool closeOnWorkspaceChange);
    FilterMeshFillHolesWaterTightDialog(const InterfaceServices& services, int meshIndex, QWidget* parent = nullptr);

protected:
    bool applyFilter(VeskCore::Pointer0<VeskBramor::StereoMesh> mesh, VeskCore::ProgressBar* progress) override;
    void takeParameters(const WorkspaceStereoMeshPtr& element) override;

private:
    bool mUsedShapeFromSilhouette = true;
};
