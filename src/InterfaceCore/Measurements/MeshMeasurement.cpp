/*
 * Measures the area or enclosed volume of one workspace element and turns a volume into commands
 * for the document. The two stages are joined only by the Outcome: compute() picks a path by
 * element type and fills in the number, the record and the volume surface, and command() later
 * reads them to build one batch. A value below 0 marks a failure, so both stages test succeeded()
 * before using the rest. Standard exceptions thrown during the computation end as a message and a
 * log line.
 */
#include "InterfaceCore/Measurements/MeshMeasurement.h"

#include <cmath>
#include <exception>

#include <QCoreApplication>
#include <QCryptographicHash>

#include "Commands/AddStereoMeshCommand.h"
#include "Commands/BatchCommand.h"
#include "Commands/SetPointCloudVolumeCommand.h"
#include "VeskBramor/ClosedSurfaceCheck.h"
#include "VeskBramor/ClosedSurfaceRepair.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "Workspace/WorkspaceObject.h"
#include "Workspace/WorkspaceStereoMesh.h"
#include "Workspace/WorkspaceStereoPointCloud.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"

namespace {

// The value keeps its default of -1, which is what makes succeeded() false, so a caller can return
// this result directly.
MeshMeasurement::Outcome failure(const std::string& message)
{
    MeshMeasurement::Outcome outcome;
    outcome.message = message;
    VeskCore::logLine("Measurement failed: ", message);
    return outcome;
}

MeshMeasurement::Outcome meshVolume(const WorkspaceStereoMesh& element)
{
    const auto mesh = element.getStereoMesh();
    if (!mesh)
        return failure("The mesh has no geometry");
    MeshMeasurement::Outcome outcome;
    outcome.meshRecord = ComputeMeshVolumeCommand::compute(element);
    // With the stored record still current, no new record describes the repair, so it is run again
    // on the triangles just for its text, which surfaceWarning() shows.
    if (!outcome.meshRecord.present && !mesh->hasVisibility() && !mesh->closedVolume()) {
        // A current record of a mesh made to close: what closing it changes.
        outcome.meshRecord.repaired = true;
        outcome.meshRecord.repairs = VeskBramor::ClosedSurfaceRepair::of(mesh->vertices(), mesh->triangles()).changes();
    }
    // The text and the volume mesh below come from the same source, either the new record or the
    // element, so the number and its surface belong together.
    const std::string text =
        outcome.meshRecord.present ? outcome.meshRecord.volume : element.getProperty("Volume");
    outcome.volumeMesh = outcome.meshRecord.present ? outcome.meshRecord.mesh : element.getSecondaryMesh();
    // The record holds the volume as text and strtod reads its leading number. Missing or
    // unreadable text gives 0, which compute() then refuses as a volume.
    outcome.value = text.empty() ? 0.0 : std::strtod(text.c_str(), nullptr);
    return outcome;
}

// The triangles of a mesh or a textured mesh; null for another element.
VeskCore::Pointer0<VeskBramor::StereoMesh> trianglesOf(const WorkspaceObject& element)
{
    if (element.isStereoMesh())
        return element.toStereoMesh()->getStereoMesh();
    // A textured mesh without geometry also ends as null, so a caller cannot rely on the element
    // type alone.
    if (!element.isStereoTexturedMesh() || !element.toStereoTexturedMesh()->getStereoTexturedMesh())
        return nullptr;
    // Its geometry alone, as a mesh without cameras: measured as an
    // imported mesh is.
    const VeskBramor::StereoTexturedMesh& textured = *element.toStereoTexturedMesh()->getStereoTexturedMesh();
    return VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
        textured.vertices(), textured.triangles(), {}, nullptr, false, false, false, false));
}

MeshMeasurement::Outcome cloudVolume(const WorkspaceStereoPointCloud& element)
{
    const auto cloud = element.getStereoPointCloud();
    if (!cloud)
        return failure("The dense cloud has no points");
    if (!cloud->hasVisibility())
        return failure("The dense cloud has no valid visibility");
    MeshMeasurement::Outcome outcome;
    // The hash identifies the exact positions measured; command() hands it over together with the
    // volume text.
    outcome.cloudSha = MeshMeasurement::positionsSha(cloud->positions());
    Eigen::MatrixXd vertices;
    Eigen::VectorXi triangles;
    // This call fills vertices and triangles with the surface behind the value, so the volume mesh
    // can only be built after it.
    outcome.value = cloud->computeVolume(vertices, triangles, element.useShapeFromSilhouette(), 200000);
    outcome.cloudVolume = WorkspaceStereoMesh::volumeText(outcome.value);
    const VeskBramor::StereoMesh::IndexVector indices = triangles.cast<std::uint32_t>();
    outcome.volumeMesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(vertices, indices, {}, nullptr, false, false, false, true));
    return outcome;
}

// The warning of a volume whose surface is not one closed solid (empty
// otherwise); measured: the triangles the volume was taken of.
std::string surfaceWarning(const MeshMeasurement::Outcome& outcome,
                           const VeskCore::Pointer0<VeskBramor::StereoMesh>& measured)
{
    // The surface the volume was measured on; for a mesh made to close,
    // the mesh as it was and what was changed.
    const bool repaired = outcome.meshRecord.repaired;
    // The volume mesh comes first because the number was taken on it. After a repair it would no
    // longer show the defects the mesh had, so the original triangles are checked instead. A dense
    // cloud has null for measured and relies on its volume mesh.
    const VeskCore::Pointer0<VeskBramor::StereoMesh> surface =
        outcome.volumeMesh && !repaired ? outcome.volumeMesh : measured;
    if (!surface)
        return std::string();
    const VeskBramor::ClosedSurfaceCheck check =
        VeskBramor::ClosedSurfaceCheck::of(surface->vertices(), surface->triangles());
    if (check.isSolid())
        return std::string();
    // The defects are followed by the list of repairs, or by the plain note when there was no
    // repair or its text is empty.
    return check.defects() + " " +
           (repaired && !outcome.meshRecord.repairs.empty() ? outcome.meshRecord.repairs
                                                            : std::string("The volume is measured on it as it is."));
}

} // namespace

MeshMeasurement::Outcome MeshMeasurement::compute(Mode mode, const WorkspaceObject& element)
{
    try {
        Outcome outcome;
        // Null is not yet an error here: a dense cloud has no triangles and takes its own branch
        // in volume mode.
        const VeskCore::Pointer0<VeskBramor::StereoMesh> triangles = trianglesOf(element);
        if (mode == Area) {
            if (!triangles)
                return failure("The area needs a mesh");
            outcome.value = triangles->computeArea();
        } else if (element.isStereoMesh()) {
            outcome = meshVolume(*element.toStereoMesh());
        } else if (triangles) {
            // A textured mesh keeps no volume record: the record computed
            // on its triangles is not applied.
            outcome = meshVolume(WorkspaceStereoMesh(triangles));
        } else if (element.isStereoPointCloud()) {
            outcome = cloudVolume(*element.toStereoPointCloud());
        } else {
            return failure("The volume needs a mesh or a dense cloud");
        }
        // A failure from a helper already carries its own message, so it is passed on before the
        // check below could replace it.
        if (!outcome.succeeded())
            return outcome;
        // Both infinity and 0 pass succeeded(). A volume of 0 is refused with "The computation
        // gave 0.000000", while an area of 0 stands.
        if (!std::isfinite(outcome.value) || (mode == Volume && !(outcome.value > 0)))
            return failure("The computation gave " + std::to_string(outcome.value));
        if (mode == Volume)
            outcome.warning = surfaceWarning(outcome, triangles);
        return outcome;
    } catch (const std::exception& error) {
        return failure(error.what());
    }
}

// The caller owns the returned command. A textured mesh with saveMesh false has neither a record
// nor a mesh to add, so it gives null.
UndoCommand* MeshMeasurement::command(WorkspaceDocument& document, const WorkspaceObject& element,
                                      const Outcome& outcome, bool saveMesh, const std::string& volumeName)
{
    if (!outcome.succeeded() ||
        !(element.isStereoMesh() || element.isStereoTexturedMesh() || element.isStereoPointCloud()))
        return nullptr;
    auto* batch = new BatchCommand(QCoreApplication::translate("QCoreApplication", "Measure Volume"), false);
    if (element.isStereoMesh()) {
        // When present is false the element already holds this volume, and only the volume mesh
        // may still be added.
        if (outcome.meshRecord.present)
            batch->addCommand(new ComputeMeshVolumeCommand(element.toStereoMesh(), outcome.meshRecord));
    } else if (element.isStereoPointCloud()) {
        batch->addCommand(
            new SetPointCloudVolumeCommand(element.toStereoPointCloud(), outcome.cloudVolume, outcome.cloudSha));
        // A cloud gets its volume surface as an element whatever the caller asked for.
        saveMesh = true;
    }
    if (saveMesh && outcome.volumeMesh) {
        // A copy: the measured mesh keeps its own volume mesh.
        VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(*outcome.volumeMesh));
        copy->setName(volumeName);
        WorkspaceStereoMeshPtr added(new WorkspaceStereoMesh(copy));
        added->setName(volumeName);
        batch->addCommand(new AddStereoMeshCommand(&document, added));
    }
    // An area outcome, or a current record with no mesh to save, leaves the batch empty. Returning
    // null spares the caller a step that changes nothing.
    if (batch->childCount() == 0) {
        delete batch;
        return nullptr;
    }
    return batch;
}

// Eigen stores the matrix column by column, so the bytes run x, y, z of the first point, then of
// the second, 24 bytes per point. The same points in another order therefore give a different
// text. Without points the result is the hash of empty input, still 64 characters.
std::string MeshMeasurement::positionsSha(const Eigen::Matrix3Xd& positions)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (positions.size() > 0)
        hash.addData(reinterpret_cast<const char*>(positions.data()),
                     static_cast<int>(positions.size() * sizeof(double)));
    return hash.result().toHex().toStdString();
}
