#pragma once
// The whole project as plain files sharing one path prefix P: per oriented
// camera P_<camera>.ppm, the sparse cloud P_sfm.ply, the visibility list
// P_visibility.txt, per dense cloud P_<name>.ply (binary, colours, normals),
// per mesh and textured mesh <folder>/<base>_<name>.ply (textured: and its
// .png), the drawings P_polylines.dxf and the control points P_2dpts.txt,
// P_3dpts.txt and P_distances.txt. <folder> and <base> are the prefix's
// folder and its name up to the first dot.
//
// Every step runs; each file that could not be written completely is one
// failure line of the summary. Camera and element names become file names
// only through safeFileNameComponent. Reads the document on any thread.
#include <string>

#include <QString>

#include "InterfaceCore/Export/ExportSummary.h"

class WorkspaceDocument;

namespace VeskCore {
class ProgressBar;
}

class ProjectFilesExport {
public:
    explicit ProjectFilesExport(const WorkspaceDocument& document) : mDocument(document) {}

    // The chosen file's absolute folder, '/' and its name without the last
    // suffix: out/survey.old gives out/survey.
    static QString pathPrefix(const QString& chosenFile);
    // "ZuzVisibility0.1", the camera count, then per oriented camera the
    // number of sparse points it observes and one "index x y" line each.
    std::string visibilityText() const;

    ExportSummary run(const QString& prefix, VeskCore::ProgressBar* progress) const;

private:
    const WorkspaceDocument& mDocument;
};
