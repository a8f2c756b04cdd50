/*
 * Measures the volume of stereo meshes and stores it on the element, together with a volume mesh,
 * a map from its vertices to the source's, and the source mesh's sha. compute picks one of three
 * ways: a copy of a closed mesh, a repair of an open one without visibility, or computeVolume
 * where there is visibility. The Result goes into a command; its redo saves the element's present
 * record and applies the new one, and its undo writes the saved one back. computeEdit does the
 * computing up front for one mesh or a batch.
 */
#include "Commands/ComputeMeshVolumeCommand.h"

#include "Commands/BatchCommand.h"
#include "Commands/CommandSupport.h"

#include <climits>
#include <memory>
#include <numeric>
#include <optional>

#include <QCoreApplication>

#include "VeskBramor/ClosedSurfaceRepair.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Utils/MeasureText.h"
#include "Workspace/WorkspaceDocument.h"

namespace {

QString computeVolumeText() { return QCoreApplication::translate("QCoreApplication", "Compute Mesh Volume"); }

// A mesh without visibility that does not close (an imported one): its own
// triangles turned one way and its holes closed; its vertices keep their
// order, the holes' centres map to no vertex of the mesh.
ComputeMeshVolumeCommand::Result repaired(const WorkspaceStereoMesh& element, const VeskBramor::StereoMesh& mesh)
{
    const VeskBramor::ClosedSurfaceRepair repair =
        VeskBramor::ClosedSurfaceRepair::of(mesh.vertices(), mesh.triangles());
    ComputeMeshVolumeCommand::Result result;
    result.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
        Eigen::MatrixXd(repair.vertices), repair.triangles, mesh.cameras(), mesh.getSettings(), false, false,
        false, true));
    result.mesh->setColors(VeskBramor::StereoMesh::ByteMatrix::Constant(3, result.mesh->getNumVertices(), 255));
    // All entries start as INT_MAX, the mark for no source vertex, and the original vertices are
    // then numbered in order. With 100 vertices and two added centres, entries 0 to 99 map to
    // themselves while 100 and 101 keep the mark.
    result.map.assign(static_cast<std::size_t>(repair.vertices.cols()), INT_MAX);
    std::iota(result.map.begin(), result.map.begin() + mesh.vertices().cols(), 0);
    const std::string changes = repair.changes();
    VeskCore::logLine("Mesh volume is ", VeskCore::measureText(repair.volume, VeskCore::Measure::Volume, ""),
                      changes.empty() ? std::string() : " (" + changes + ")");
    // The sha is taken from the element's own mesh, not from the repaired one.
    result.sha = element.computeMeshSha();
    result.volume = WorkspaceStereoMesh::volumeText(repair.volume);
    result.repairs = changes;
    result.repaired = true;
    result.present = true;
    return result;
}

} // namespace

ComputeMeshVolumeCommand::Result ComputeMeshVolumeCommand::compute(const WorkspaceStereoMesh& element)
{
    Result result;
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element.getStereoMesh();
    // The result returned here is not marked present, so redo leaves the element's record as it
    // is.
    if (!mesh || element.isVolumeCurrent())
        return result;
    if (const std::optional<double> closed = mesh->closedVolume()) {
        // A closed mesh is its own volume mesh: one copy, in white, with
        // the mesh's visibility and normals.
        result.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mesh));
        // Copied normals are kept only when there is one for each vertex.
        if (result.mesh->normals().cols() != result.mesh->vertices().cols())
            result.mesh->computeNormals();
        result.mesh->setColors(VeskBramor::StereoMesh::ByteMatrix::Constant(3, result.mesh->getNumVertices(), 255));
        result.map.resize(mesh->getNumVertices());
        // The copy has the same vertices in the same order, so the map is the identity.
        std::iota(result.map.begin(), result.map.end(), 0);
        VeskCore::logLine("Mesh volume is ", VeskCore::measureText(*closed, VeskCore::Measure::Volume, ""));
        result.sha = element.computeMeshSha();
        result.volume = WorkspaceStereoMesh::volumeText(*closed);
        result.present = true;
        return result;
    }
    // Past this line the mesh is open but has visibility, which the volume computation below can
    // work from.
    if (!mesh->hasVisibility())
        return repaired(element, *mesh);
    Eigen::MatrixXd vertices(3, 0);
    VeskBramor::StereoMesh::IndexVector triangles;
    std::vector<std::uint32_t> origins;
    // The call fills vertices, triangles and origins; origins names the source vertex of each new
    // one.
    const double volume =
        mesh->computeVolume(vertices, triangles, element.usedShapeFromSilhouette(), 200000, origins);
    // Without origins the mesh keeps the map it has.
    if (origins.empty()) {
        result.map = element.getVolumeVertexMap();
    } else {
        result.map.resize(origins.size());
        // Origins are unsigned and the map is signed, so a value beyond INT_MAX is held at INT_MAX
        // instead of turning negative: 17 stays 17, 4294967295 becomes 2147483647.
        for (std::size_t i = 0; i < origins.size(); ++i)
            result.map[i] = origins[i] > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX
                                                                             : static_cast<std::int32_t>(origins[i]);
    }
    result.mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(
        vertices, triangles, mesh->cameras(), mesh->getSettings(), true, false, false, true));
    result.mesh->setColors(VeskBramor::StereoMesh::ByteMatrix::Constant(3, result.mesh->getNumVertices(), 255));
    result.sha = element.computeMeshSha();
    result.volume = WorkspaceStereoMesh::volumeText(volume);
    result.present = true;
    return result;
}

std::unique_ptr<UndoCommand> ComputeMeshVolumeCommand::computeEdit(const QVector<WorkspaceStereoMeshPtr>& meshes,
                                                                   const QString& text)
{
    // A single mesh needs no batch, and its command keeps its own text, so the given one is not
    // used. A null mesh still yields a command, whose redo and undo do nothing.
    if (meshes.size() == 1)
        return std::make_unique<ComputeMeshVolumeCommand>(meshes[0], meshes[0] ? compute(*meshes[0]) : Result());
    auto batch = std::make_unique<BatchCommand>(text, false);
    // The volumes are computed here, one mesh after the other, so that redo only has to store
    // them.
    for (const WorkspaceStereoMeshPtr& mesh : meshes)
        batch->addCommand(new ComputeMeshVolumeCommand(mesh, mesh ? compute(*mesh) : Result()));
    return batch;
}

ComputeMeshVolumeCommand::ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh, const Result& result)
    : mMesh(mesh), mResult(result)
{
    setText(computeVolumeText());
}

ComputeMeshVolumeCommand::ComputeMeshVolumeCommand(const WorkspaceStereoMeshPtr& mesh,
                                                   const VeskCore::Pointer0<VeskBramor::StereoMesh>& volumeMesh,
                                                   double volume, const std::vector<std::int32_t>& indices)
    : mMesh(mesh)
{
    setText(computeVolumeText());
    if (!mMesh)
        return;
    // Without a ready volume mesh the result is computed during construction, and the given volume
    // and indices are ignored.
    if (!volumeMesh) {
        mResult = compute(*mMesh);
        return;
    }
    mResult.present = true;
    mResult.mesh = volumeMesh;
    mResult.map = indices;
    mResult.volume = WorkspaceStereoMesh::volumeText(volume);
    mResult.sha = mMesh->computeMeshSha();
}

// Replaces the element's whole volume record. The clearing has to come first, as it would
// otherwise remove what the lines after it set. The notes on repairs are not stored on the element
// and stay in the Result.
void ComputeMeshVolumeCommand::apply(WorkspaceStereoMesh& mesh, const Result& record)
{
    mesh.clearVolume();
    mesh.setSecondaryMesh(record.mesh);
    mesh.getVolumeVertexMap() = record.map;
    mesh.setProperty("VolumeSha", record.sha);
    mesh.setProperty("Volume", record.volume);
}

void ComputeMeshVolumeCommand::redo()
{
    if (!mMesh)
        return;
    // The record in place before, so that undo can put it back exactly.
    mPrevious.mesh = mMesh->getSecondaryMesh();
    mPrevious.map = mMesh->getVolumeVertexMap();
    // The complete property set is saved, not just the two volume entries, so that undo also
    // removes keys that redo added.
    mPrevious.properties = mMesh->getProperties();
    // With no result present the record stays untouched, but the change is still announced, and
    // undo writes back equal values.
    if (mResult.present)
        apply(*mMesh, mResult);
    CommandSupport::changed(*this, WorkspaceObject(mMesh));
}

void ComputeMeshVolumeCommand::undo()
{
    if (!mMesh)
        return;
    // The saved parts are written back directly and not through apply, which would set the sha and
    // volume properties even where the element had none before.
    mMesh->setSecondaryMesh(mPrevious.mesh);
    mMesh->getVolumeVertexMap() = mPrevious.map;
    mMesh->getProperties() = mPrevious.properties;
    CommandSupport::changed(*this, WorkspaceObject(mMesh));
}
