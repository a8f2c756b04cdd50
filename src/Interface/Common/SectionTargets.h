#pragma once
// What the section tools cut, listed in their target box: the dense clouds
// (when asked for), the meshes and the textured meshes, each entry's data
// its WorkspaceObject.
class InterfaceServices;
class QComboBox;
class WorkspaceDocument;

namespace SectionTargets {

// Fills combo anew (its signals as they are); the index of the last entry
// before the textured meshes, -1 for none.
int fill(QComboBox& combo, const WorkspaceDocument& document, bool withClouds);
// Only the current entry's element stays visible; nothing for none.
void showOnlyCurrent(const InterfaceServices& services, const QComboBox& combo);

} // namespace SectionTargets
