#pragma once
// "Export Workspace": asks for a target and its type, then writes the whole
// project either as the plain file set sharing the target's path prefix or
// as a Quintarc project (".qtcprj"), on a worker behind the progress
// display; one error box lists the failures at the end. GUI thread.
class InterfaceServices;
class QWidget;

namespace ProjectExport {

// parent: of the file dialog and the error box.
void run(const InterfaceServices& services, QWidget* parent);

} // namespace ProjectExport
