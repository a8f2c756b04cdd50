/*
 * Writes a project as a set of separate files, one step after another, with every name derived
 * from the same prefix. The cameras come first, then the sparse cloud and the visibility list, the
 * dense clouds and meshes, the drawings as one DXF file and last the control points. Each step
 * reads the document and adds its result to one summary, and a failed write doesn't stop the steps
 * after it. The caller therefore has to look at the returned summary to learn that an export is
 * only partial.
 */
#include "InterfaceCore/Export/ProjectFilesExport.h"

#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DozuViD/Camera.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "InterfaceCore/ControlPoints/ControlPointsTextWriter.h"
#include "InterfaceCore/Export/CameraParameterFiles.h"
#include "InterfaceCore/Export/ExportText.h"
#include "Output/DxfWriter.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "Workspace/Polyline.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/WorkspaceDocument.h"
#include "Workspace/WorkspaceDrawingElement.h"
#include "Workspace/WorkspacePointCloud.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/WorkspaceDocumentKinds.h"

namespace {

// The reason is used only for a failure, and the colon appears only with it; without a reason the
// line ends at the path.
void noteFile(bool ok, const std::string& path, ExportSummary& summary, const std::string& why = std::string())
{
    if (ok)
        summary.wrote(path);
    else
        summary.fail("Could not write " + path + (why.empty() ? std::string() : ": " + why));
}

} // namespace

QString ProjectFilesExport::pathPrefix(const QString& chosenFile)
{
    const QFileInfo info(chosenFile);
    // Only the last suffix goes: survey.v2.txt in /out gives /out/survey.v2.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
}

std::string ProjectFilesExport::visibilityText() const
{
    const QVector<WorkspaceCameraPtr> cameras = mDocument.getCameras(false);
    const QVector<WorkspacePointCloudPtr> clouds = mDocument.pointClouds();
    // Only the first sparse cloud is used. The pointer is borrowed, and null is allowed: each
    // camera then gets a count of 0.
    const DozuViD::PointCloud* cloud =
        clouds.isEmpty() || !clouds.front() ? nullptr : clouds.front()->getPointCloud().get();
    std::ostringstream out; // the C++ default: six significant digits, C locale
    out.imbue(std::locale::classic());
    out << "ZuzVisibility0.1\n" << cameras.size() << '\n';
    for (const WorkspaceCameraPtr& workspaceCamera : cameras) {
        const DozuViD::Camera* camera = workspaceCamera->getCamera().get();
        std::ostringstream lines;
        // A new stream starts with the global locale, so this one has to be set as well; a decimal
        // comma could otherwise get into the coordinates.
        lines.imbue(std::locale::classic());
        // The count stands before its lines but is known only after the pass, so the lines wait in
        // a stream of their own.
        std::size_t count = 0;
        const std::size_t n = cloud ? cloud->getPoints().size() : 0;
        // The index is the place in the whole point list, so skipped points use up a number too:
        // with points 0 and 2 seen, the block is a 2 followed by lines that start with 0 and 2.
        for (std::size_t i = 0; i < n; ++i) {
            const DozuViD::Point* point = cloud->getPoints()[i];
            Eigen::Vector2d xy;
            // The call that fills xy comes last, and xy is read only when it returns true.
            if (!point || !point->hasCamera(camera) || !point->hasObservation(camera) ||
                !point->getObservation(camera, xy))
                continue;
            lines << i << ' ' << xy.x() << ' ' << xy.y() << '\n';
            ++count;
        }
        out << count << '\n' << lines.str();
    }
    return out.str();
}

ExportSummary ProjectFilesExport::run(const QString& prefix, VeskCore::ProgressBar* progress) const
{
    ExportSummary summary;
    if (progress)
        progress->resetTicks(0, "Exporting Project");
    const std::string p = prefix.toStdString();
    const QFileInfo prefixInfo(prefix);
    const std::string folder = QDir::toNativeSeparators(prefixInfo.absolutePath()).toStdString();
    // This name stops at the first dot while p keeps the rest: the prefix /out/survey.v2 gives
    // survey_<name>.ply for a mesh but survey.v2_<name>.ply for a dense cloud.
    const std::string base = prefixInfo.baseName().toStdString();
    auto named = [](const std::string& name) { return "_" + safeFileNameComponent(name); };

    // Cameras
    for (const WorkspaceCameraPtr& camera : mDocument.getCameras(false)) {
        const DozuViD::Camera& c = *camera->getCamera();
        const std::string path = p + named(c.getName()) + ".ppm";
        std::string error;
        const bool written = ExportText::writeFile(path, CameraParameterFiles::projectionMatrixText(c), error);
        noteFile(written, path, summary, error);
    }

    // Sparse cloud and visibility
    const QVector<WorkspacePointCloudPtr> clouds = mDocument.pointClouds();
    // Without a sparse cloud this file is left out and no failure is noted. The visibility list
    // below is written all the same, with a count of 0 for each camera.
    if (!clouds.isEmpty() && clouds.front() && clouds.front()->getPointCloud()) {
        const std::string path = p + "_sfm.ply";
        noteFile(clouds.front()->getPointCloud()->exportPly(path), path, summary);
    }
    {
        // Named as the other files are, after an underscore.
        const std::string path = p + "_visibility.txt";
        std::string error;
        noteFile(ExportText::writeFile(path, visibilityText(), error), path, summary, error);
    }

    // Dense clouds, meshes, textured meshes
    for (const WorkspaceStereoPointCloudPtr& cloud : getStereoPointClouds(mDocument, true)) {
        const std::string path = p + named(cloud->getName()) + ".ply";
        // An element that holds no cloud stops at the first test and counts as a failed write, so
        // it still shows up in the summary.
        noteFile(cloud->getStereoPointCloud() && cloud->getStereoPointCloud()->writePly(path, true, true, true), path,
               summary);
    }
    for (const WorkspaceStereoMeshPtr& mesh : getStereoMeshes(mDocument, true)) {
        const std::string name = base + named(mesh->getName());
        // The exporter takes the folder and the name separately; this path serves the summary only
        // and has to match the file it writes.
        const std::string path = folder + "/" + name + ".ply";
        noteFile(mesh->getStereoMesh() &&
                   mesh->getStereoMesh()->exportToFolder(folder, name, true, true, true, false, {}, nullptr, nullptr,
                                                         nullptr),
               path, summary);
    }
    for (const WorkspaceStereoTexturedMeshPtr& mesh : mDocument.stereoTexturedMeshes()) {
        const std::string name = base + named(mesh->getName());
        const std::string path = folder + "/" + name + ".ply";
        noteFile(mesh->getStereoTexturedMesh() && mesh->getStereoTexturedMesh()->exportPLY(folder, name, true, true),
               path, summary);
    }

    // Drawings: one layer group per element, its polylines of two points or more.
    {
        const std::string path = p + "_polylines.dxf";
        DxfWriter writer(path, 2, "DXF created from Ovt Corvane");
        if (!writer.good()) {
            VeskCore::logLine("Unable to write DXF file to ", path);
            noteFile(false, path, summary, writer.errorMessage());
        } else {
            std::vector<DxfWriter::Group> groups;
            DxfWriter::Layout layout;
            layout.units = DxfWriter::unitsCode(mDocument.unitOfMeasurement().toStdString());
            for (const WorkspaceDrawingElementPtr& element : mDocument.drawingElements()) {
                // Each element adds one group and one layer name, even when it is null or has no
                // valid polyline, so both lists keep the same length and order.
                DxfWriter::Group group;
                if (element)
                    for (const WorkspaceDrawingElement::PolylinePtr& polyline : element->polylines())
                        if (polyline && polyline->isValid())
                            group.emplace_back(polyline->points().begin(), polyline->points().end());
                // A level curve's layer is named by its level, another drawing's by its name.
                double level = 0;
                // The level is set by isLevel before levelLayerName reads it, and isLevel must see
                // the group before the move below empties it.
                layout.layerNames.push_back(DxfWriter::isLevel(group, level) ? DxfWriter::levelLayerName(level)
                                            : element                         ? element->getName()
                                                                              : std::string());
                groups.push_back(std::move(group));
            }
            const bool written = writer.write(groups, layout);
            // The writer is closed even after a failed write, which a combined written &&
            // writer.close() would skip. Both must succeed for the file to count as written.
            const bool closed = writer.close();
            noteFile(written && closed, path, summary, writer.errorMessage());
        }
    }

    // Control points and distances
    const ControlPointsTextWriter controlPoints(mDocument);
    for (const auto& [kind, ending] :
         {std::pair<ControlPointsTextWriter::Record, const char*>{ControlPointsTextWriter::Record::Observations,
                                                                  "_2dpts.txt"},
          {ControlPointsTextWriter::Record::KnownCoordinates, "_3dpts.txt"},
          {ControlPointsTextWriter::Record::Distances, "_distances.txt"}}) {
        const std::string path = p + ending;
        // Here an empty string means success, unlike the bool results of the steps above.
        const QString error = controlPoints.writeFile(kind, QString::fromStdString(path));
        noteFile(error.isEmpty(), path, summary, error.toStdString());
    }
    return summary;
}
