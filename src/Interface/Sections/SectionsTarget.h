#pragma once
// What the sections dialogs cut: a dense point cloud (drawn over in the
// sections drawing window), a mesh or a textured mesh (cut at once into
// drawing elements), found by name in that order.
#include <vector>

#include <QStringList>

#include "Interface/Common/InterfaceServices.h"
#include "Interface/Sections/SectionSliceKind.h"
#include "Output/SectionPlane.h"

class QComboBox;
class QDialog;
class QPushButton;
class QWidget;
class WorkspaceDocument;

// The target combo's entries (SectionTargets): clouds, then meshes (the
// last of these made current), then textured meshes.
void fillSectionsTargets(QComboBox& combo, const WorkspaceDocument& document);

// The accept step of both dialogs. A cloud opens the drawing window (OK
// disabled while it is open; the dialog closes when the window imported);
// a mesh is cut, its elements added in one undoable step, and the dialog
// accepted. False when nothing matched.
bool acceptSections(const InterfaceServices& services, QDialog& dialog, QPushButton* okButton, const QString& name,
                    const std::vector<SectionPlane>& planes, SectionSliceKind kind);

// True when the named target is a mesh or a textured mesh.
bool isMeshSectionsTarget(const WorkspaceDocument& document, const QString& name);
// The named mesh's cut by the planes, written to a file the user names:
// text for a ".txt" name, DXF otherwise; the outcome is shown. False when
// nothing was written (no mesh, no file chosen, a failed cut or write).
bool exportMeshSections(const InterfaceServices& services, const QString& name,
                        const std::vector<SectionPlane>& planes, QWidget* parent);

// The mesh cut: an element per plane with a non-empty cut, pushed as one
// "Compute Sections" step; the number of elements added. Runs the cut off
// the GUI thread behind the progress display.
int createSectionElements(const InterfaceServices& services, const std::vector<double>& vertices,
                          const std::vector<std::uint32_t>& triangles, const std::vector<SectionPlane>& planes,
                          bool levelCurves);
