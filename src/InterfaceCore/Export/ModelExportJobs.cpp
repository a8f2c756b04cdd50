/*
 * Two jobs turn an export request into a file. Each takes the request's element, changes it in a
 * fixed order (remeshed or decimated, then moved into a local frame, then turned y-up), hands the
 * geometry to a MeshWriter and calls the write function of the chosen format. The working pointer
 * starts out as the request's own element and is replaced by a copy at each change, so the order
 * of the steps decides what the later ones measure. Write results go through check into the
 * summary that the job returns.
 */
#include "InterfaceCore/Export/ModelExportJobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFileInfo>

#include "Output/GeoKeyDirectory.h"
#include "Output/WktParser.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskIO/MeshWriter.h"
#include "Workspace/ToEnginePath.h"

namespace ModelExportJobs {

namespace {

// Centroid and the uniform scale to an extent of 1000.
void localFrameOf(const Eigen::Matrix<double, 3, Eigen::Dynamic>& P, Eigen::Vector3d& centroid, double& scale)
{
    // The mean of no columns would divide by zero, so an empty matrix gets the origin as its
    // centroid.
    centroid = P.cols() > 0 ? Eigen::Vector3d(P.rowwise().mean()) : Eigen::Vector3d::Zero();
    // This floor keeps the division below finite: a single point, or none, ends with a scale of
    // 1000 / 0.0001 = 10,000,000.
    double extent = 0.0001;
    if (P.cols() > 0) {
        const Eigen::Vector3d lo = P.rowwise().minCoeff() - centroid;
        const Eigen::Vector3d hi = P.rowwise().maxCoeff() - centroid;
        // The centroid cancels in hi - lo, which leaves the sides of the box: 20 x 10 x 5 takes
        // the longest, 20, and gives a scale of 1000 / 20 = 50.
        extent = std::max(extent, (hi - lo).maxCoeff());
    }
    scale = 1000.0 / extent;
}

std::string failedLine(const std::string& path) { return "Error while saving file " + path + " to disk!"; }

void check(bool written, const std::string& path, ExportSummary& summary)
{
    if (written)
        summary.wrote(path);
    else
        summary.fail(failedLine(path));
}

VeskIO::MeshWriter::IndexMatrix facesOf(const VeskBramor::StereoMesh& mesh)
{
    return VeskIO::MeshWriter::IndexMatrix(mesh.triangles());
}

} // namespace

VeskCore::Pointer0<VeskBramor::StereoMesh> normalizeToLocalFrame(const VeskBramor::StereoMesh& mesh)
{
    VeskCore::Pointer0<VeskBramor::StereoMesh> copy(new VeskBramor::StereoMesh(mesh));
    Eigen::Vector3d c;
    double s = 1.0;
    localFrameOf(copy->vertices(), c, s);
    // Centring comes first, so that the scale acts on distances from the centroid: with c = 100
    // and s = 50, x = 102 becomes 2 and then 100. Scaled first, it would be 5100, and a shift by
    // 100 would no longer centre it.
    copy->translate(-c.x(), -c.y(), -c.z());
    copy->scale(s, s, s);
    return copy;
}

VeskCore::Pointer0<VeskBramor::StereoPointCloud> normalizeToLocalFrame(const VeskBramor::StereoPointCloud& cloud)
{
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> copy(new VeskBramor::StereoPointCloud(cloud));
    Eigen::Vector3d c;
    double s = 1.0;
    localFrameOf(copy->positions(), c, s);
    copy->translate(-c.x(), -c.y(), -c.z());
    copy->scale(s, s, s);
    return copy;
}

VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>
normalizeToLocalFrame(const VeskBramor::StereoTexturedMesh& mesh, Eigen::Vector3d* centroid, double* scale)
{
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> copy(new VeskBramor::StereoTexturedMesh(mesh));
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    double s = 1.0;
    // With another row count the vertices stay as they are, and the caller is given the identity:
    // centroid 0 and scale 1.
    if (copy->mVertices.rows() == 3) {
        localFrameOf(copy->mVertices, c, s);
        copy->mVertices = (s * (copy->mVertices.colwise() - c)).eval();
    }
    if (centroid)
        *centroid = c;
    if (scale)
        *scale = s;
    return copy;
}

bool lasOffsetAndScale(const Eigen::MatrixXd& positions, Eigen::Vector3d& offset, double& scale)
{
    if (positions.cols() == 0 || positions.rows() != 3)
        return false;
    // Starting from an inverted box lets the first finite point set both corners. A point with
    // even one NaN or infinite coordinate is left out whole.
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector3d hi = -lo;
    for (Eigen::Index i = 0; i < positions.cols(); ++i)
        if (positions.col(i).allFinite()) {
            lo = lo.cwiseMin(positions.col(i));
            hi = hi.cwiseMax(positions.col(i));
        }
    if (!(lo.array() <= hi.array()).all())
        lo = hi = Eigen::Vector3d::Zero(); // no finite point: the writer stores them at 0
    // A whole unit at the middle of the box: exact in double, near every point.
    offset = (0.5 * (lo + hi)).array().round().matrix();
    // Rounding can move the offset away from the middle, so the longer side counts: a box from 0
    // to 5 has its middle at 2.5, rounded to 3, and a reach of 3.
    const double reach = std::max((hi - offset).maxCoeff(), (offset - lo).maxCoeff());
    // The finest power of ten from a millionth of a unit on that keeps every
    // coordinate well inside the 32-bit record; a thousandth or finer for
    // any box up to a million units from its middle.
    scale = 1e-6;
    // A reach of 5000 needs 5e9 steps of 1e-6, more than 2^30 (about 1.07e9), so the scale becomes
    // 1e-5 and the steps 5e8. A reach of 500 passes at once.
    while (reach / scale > double(1 << 30))
        scale *= 10.0;
    return true;
}

void objMtlParts(const QString& fileName, QString& baseName, QString& folder)
{
    const QFileInfo info(fileName);
    baseName = info.fileName().section(QLatin1Char('.'), 0, 0);
    folder = info.absolutePath();
}

Eigen::Matrix4d zUpToYUp()
{
    // Row 1 takes z and row 2 takes -y, so (1, 2, 3) becomes (1, 3, -2). The determinant is +1, a
    // turn without mirroring, so triangles keep their winding.
    Eigen::Matrix4d M = Eigen::Matrix4d::Zero();
    M(0, 0) = 1.0;
    M(1, 2) = 1.0;
    M(2, 1) = -1.0;
    M(3, 3) = 1.0;
    return M;
}

ExportSummary runMeshExport(const MeshExportRequest& request, VeskCore::ProgressBar* progress)
{
    ExportSummary summary;
    if (progress)
        progress->resetTicks(0, "Exporting Mesh");
    VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = request.mesh;
    if (!mesh) {
        summary.fail("No mesh to export");
    } else {
        // A target of 3 or less leaves the mesh as it is, which also keeps a negative number out
        // of the unsigned cast.
        if (request.remesh && request.remeshTarget > 3) {
            mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mesh));
            // The copy's new vertices take the mesh's colours where they
            // lie; colouring them again would read every photo (slow, and
            // a different colouring from the mesh the user sees).
            mesh->resample(std::uint32_t(request.remeshTarget), 60.0f, false, false);
        }
        // This follows the remesh, so that the centroid and extent are those of the vertices to be
        // written.
        if (request.local)
            mesh = normalizeToLocalFrame(*mesh);
        if (request.yUp) {
            // The pointer may still be the request's element here, and transform works in place,
            // so a copy is needed.
            mesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(new VeskBramor::StereoMesh(*mesh));
            mesh->transform(zUpToYUp());
        }

        VeskIO::MeshWriter writer(true);
        writer.setVertices(mesh->vertices());
        writer.setFaces(facesOf(*mesh));
        const bool pdfOrU3d =
            request.format == MeshExportFormat::Pdf3D || request.format == MeshExportFormat::Universal3D;
        // STL gets no colours, while STL, PDF and U3D get normals whatever the request says. An
        // attribute the mesh lacks is left out without a failure line.
        const bool colours = request.colors && request.format != MeshExportFormat::Stl;
        const bool normals = request.normals || request.format == MeshExportFormat::Stl || pdfOrU3d;
        if (colours && mesh->colors().cols() > 0)
            writer.setColors(mesh->colors());
        if (normals && mesh->normals().cols() > 0)
            writer.setNormals(mesh->normals());
        const std::string path = toEnginePath(request.fileName);
        switch (request.format) {
        case MeshExportFormat::Ply:
            check(writer.writeToPly(path, request.binary), path, summary);
            break;
        case MeshExportFormat::Stl:
            check(writer.writeToStl(path, request.binary), path, summary);
            break;
        case MeshExportFormat::ObjMtl: {
            // This writer takes a base name and a folder, so the path for the summary is put
            // together again: scene.v2.obj is reported as scene.obj.
            QString base, folder;
            objMtlParts(request.fileName, base, folder);
            const std::string obj = toEnginePath(folder + QLatin1Char('/') + base + QStringLiteral(".obj"));
            check(writer.writeToObjMtl(base.toStdString(), toEnginePath(folder)), obj, summary);
            break;
        }
        case MeshExportFormat::Pdf3D:
            // The scratch name is joined on without a separator, so tempPath must bring its own
            // trailing slash.
            check(writer.writeToPdf3D(path, toEnginePath(request.tempPath + QStringLiteral("tmpu3dexp.u3d")),
                                      request.comment.toStdString()),
                  path, summary);
            break;
        case MeshExportFormat::Universal3D:
            check(writer.writeToU3D(path), path, summary);
            break;
        case MeshExportFormat::Collada:
            writer.setUpAxisY(request.yUp);
            check(writer.writeWithAssimp(path), path, summary);
            break;
        }
    }
    return summary;
}

ExportSummary runPointCloudExport(const PointCloudExportRequest& request, VeskCore::ProgressBar* progress)
{
    ExportSummary summary;
    VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = request.cloud;
    if (!cloud) {
        summary.fail("Cannot export these dense points.");
        return summary;
    }
    if (request.decimate) {
        cloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(*cloud));
        cloud->decimate(request.maxPoints);
    }
    if (request.local)
        cloud = normalizeToLocalFrame(*cloud);
    if (request.yUp) {
        cloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(*cloud));
        cloud->transform(zUpToYUp());
    }
    if (progress)
        progress->resetTicks(0, "Exporting Dense Point Cloud");

    const std::string path = toEnginePath(request.fileName);
    // Kept in a variable because the LAS offset and scale must come from the same coordinates that
    // the writer gets.
    const Eigen::MatrixXd positions = cloud->getAllPositions();
    VeskIO::MeshWriter writer(true);
    writer.setVertices(positions);
    if (request.colors)
        writer.setColors(cloud->getAllColors());
    if (request.normals && request.format != PointCloudExportFormat::Las)
        writer.setNormals(cloud->getAllNormals());
    // A moved cloud no longer has coordinates in the project's system, so recording that system
    // would place it wrongly.
    if (!request.local && !request.yUp && !request.coordinateSystem.isEmpty()) {
        // The records hold OGC well-known text 1, whatever form the project's is.
        const WktParser system(request.coordinateSystem.toStdString());
        const GeoKeyDirectory keys = GeoKeyDirectory::of(system);
        const std::string ogc = system.ogcText();
        writer.setCoordinateSystem(ogc.empty() ? request.coordinateSystem.toStdString() : ogc, keys.directoryTag(),
                                   keys.doubleParamsTag(), keys.asciiParamsTag());
        if (!system.unwrittenShift().empty())
            VeskCore::logLine("Dense point cloud export: ", system.unwrittenShift());
    }
    switch (request.format) {
    case PointCloudExportFormat::Ply:
        check(writer.writeToPly(path, request.binary), path, summary);
        // This is tried even when the PLY write failed, so one export can add two failure lines;
        // its success adds none. It uses the cloud as decimated and moved above.
        if (request.withVisibilityExport && !cloud->exportToFile(path))
            summary.fail(failedLine(path + " (visibility)"));
        break;
    case PointCloudExportFormat::Pts:
        check(writer.writeToText(path), path, summary);
        break;
    case PointCloudExportFormat::Ptx:
        check(writer.writeToPtx(path), path, summary);
        break;
    case PointCloudExportFormat::Xyz:
        check(writer.writeToXyz(path), path, summary);
        break;
    case PointCloudExportFormat::Txt:
        check(writer.writeAlignedPointCloudText(path, true), path, summary);
        break;
    case PointCloudExportFormat::Las: {
        Eigen::Vector3d offset;
        double scale = 0.0;
        // Without points there is no box to derive the header from, so nothing is written.
        // Otherwise one step size serves all three axes.
        if (!lasOffsetAndScale(positions, offset, scale))
            summary.fail(failedLine(path) + " The cloud has no points.");
        else
            check(writer.writeToLas(path, offset, Eigen::Vector3d::Constant(scale)), path, summary);
        break;
    }
    case PointCloudExportFormat::E57:
        check(writer.writeToE57(path, request.applicationName.toStdString()), path, summary);
        break;
    }
    return summary;
}

} // namespace ModelExportJobs
