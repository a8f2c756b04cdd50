// The textured-mesh export job of ModelExportJobs.
#include <cmath>

#include <Eigen/LU>
#include <QFileInfo>

#include "DozuViD/Camera.h"
#include "DozuViD/CameraCalibration.h"
#include "DozuViD/PhotoFile.h"
#include "InterfaceCore/Export/FbxWorkspaceExporter.h"
#include "InterfaceCore/Export/ModelExportJobs.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskIO/MeshWriter.h"
#include "Workspace/ToEnginePath.h"

namespace ModelExportJobs {

namespace {

// Puts the outcome of one output file into the summary. The texture and the model each pass
// through here, so one export can leave two lines, and a texture that fails does not stop the
// model from being written.
void checkTexturedWrite(bool written, const std::string& path, ExportSummary& summary)
{
    if (written)
        summary.wrote(path);
    else
        summary.fail("Error while saving file " + path + " to disk!");
}

// The texture image as <folder>/<name>, resampled to the rescale choice.
bool saveTexture(const VeskBramor::StereoTexturedMesh& mesh, const std::string& path, int rescale)
{
    MobImage<unsigned char> image = mesh.getTextureImage();
    // A zero width means there is no image; the false return becomes a failure line in
    // checkTexturedWrite.
    if (image.width() == 0)
        return false;
    // Only the width decides the size. With rescale 1, a 3000 x 2000 texture becomes 4096 x 4096,
    // while 4096 x 2048 keeps its shape because its width is already a power of two.
    const int size = rescaledTextureSize(int(image.width()), rescale);
    // Only a new width resamples, always to a square.
    if (size != int(image.width()))
        image = DozuViD::PhotoFile::resize(image, unsigned(size), unsigned(size), 2);
    return DozuViD::PhotoFile::savePlanar(image, path);
}

// A camera placed in the frame x' = scale (x - centroid); the project's
// camera is not changed.
VeskCore::Pointer0<DozuViD::Camera> cameraInFrame(const DozuViD::Camera& camera, const Eigen::Vector3d& centroid,
                                                  double scale)
{
    VeskCore::Pointer0<DozuViD::Camera> copy(new DozuViD::Camera);
    copy->setName(camera.getName());
    copy->setImagePath(camera.getImagePath(), camera.getWidth(), camera.getHeight());
    copy->setCalibration(camera.getCalibration());
    copy->setRotation(camera.getRotation());
    copy->setTranslation(camera.getTranslation());
    // The projection depends on calibration, rotation and translation, so it is refreshed after
    // all three are set.
    copy->refreshProjection();
    // The map from the local frame back to the project's, x = x' / scale + centroid, so scale must
    // not be zero. With scale 2 and centroid (10, 0, 0), project point (13, 0, 0) is (6, 0, 0)
    // locally, and 6 / 2 + 10 gives 13 again.
    Eigen::MatrixXd inverse = Eigen::MatrixXd::Identity(4, 4);
    inverse.topLeftCorner(3, 3) /= scale;
    inverse.topRightCorner(3, 1) = centroid;
    copy->applyTransform(inverse);
    return copy;
}

// The camera as the COLLADA writer records it; none without an image size
// or focal length.
bool sceneCamera(const DozuViD::Camera& camera, VeskIO::ExportCamera& out)
{
    if (!camera.getCalibration() || camera.getWidth() == 0 || camera.getHeight() == 0)
        return false;
    const double f = camera.getCalibration()->getFocals().x();
    const Eigen::MatrixXd& R = camera.getRotation();
    const Eigen::VectorXd& C = camera.getCenter();
    // Written as !(f > 0) so that a NaN focal length is refused too. The size tests must come
    // before head<3>() below, which needs three elements.
    if (!(f > 0) || R.rows() != 3 || R.cols() != 3 || C.size() < 3)
        return false;
    out.name = camera.getName();
    out.centre = C.head<3>();
    out.rotation = R;
    // Full angle across the image width from the x focal length: 4000 pixels at f = 2000 give 2
    // atan(1), or 90 degrees, in radians.
    out.horizontalFieldOfView = 2.0 * std::atan(0.5 * camera.getWidth() / f);
    out.aspect = double(camera.getWidth()) / camera.getHeight();
    return true;
}

} // namespace

// Turns the rescale choice into a texture width: 0 keeps the width, 1 rounds it up to a power of
// two, and another value is itself the new width.
int rescaledTextureSize(int width, int rescale)
{
    if (rescale == 0)
        return width;
    if (rescale == 1) {
        // A power of two shares no bit with its predecessor (4096 & 4095 is 0). Zero would pass
        // that bit test as well, hence the check for a positive width.
        if (width > 0 && (width & (width - 1)) == 0)
            return width;
        int e = 1;
        // Doubles until the width is reached, so 3000 ends at 4096. The cap at 2^30 keeps the
        // shift from overflowing int.
        while (e < width && e < (1 << 30))
            e <<= 1;
        return e;
    }
    return rescale;
}

// The test is case-sensitive: "site.fbx" stays as it is, "site.FBX" becomes "site.FBX.fbx".
QString fbxFileName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".fbx"), Qt::CaseSensitive) ? fileName : fileName + QStringLiteral(".fbx");
}

// Prepares the mesh once (local frame first, then y-up) and hands it to the writer of the chosen
// format. Failures the writers report become summary lines; progress may be null.
ExportSummary runTexturedMeshExport(const TexturedMeshExportRequest& request, VeskCore::ProgressBar* progress)
{
    ExportSummary summary;
    if (progress)
        progress->resetTicks(0, "Exporting Mesh");
    if (!request.mesh || !request.mesh->hasTexture() || request.mesh->mVertices.cols() == 0) {
        summary.fail("No textured mesh to export");
        return summary;
    }
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh = request.mesh;
    Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
    double scale = 1.0;
    // The centroid and scale found here also place the exported cameras, so that mesh and cameras
    // share one frame.
    if (request.local)
        mesh = normalizeToLocalFrame(*request.mesh, &centroid, &scale);
    if (request.yUp) {
        // Without the local option, mesh still points to the caller's object, so the transform has
        // to work on a copy.
        mesh = VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(new VeskBramor::StereoTexturedMesh(*mesh));
        mesh->transform(zUpToYUp());
    }

    const QFileInfo target(request.fileName);
    // baseName() stops at the first dot: "site.v2.dae" gives "site", and the texture is then named
    // "site.png" or "site.jpg".
    const QString base = target.baseName();
    const QString folder = target.absolutePath();
    const std::string path = toEnginePath(request.fileName);
    // Normals are usable only with one column per vertex; otherwise they are left out without a
    // summary line.
    const bool hasNormals = mesh->mNormals.rows() == 3 && mesh->mNormals.cols() == mesh->mVertices.cols();

    // Formats with the texture next to the model file.
    auto fillWriter = [&](VeskIO::MeshWriter& writer) {
        writer.setVertices(mesh->mVertices);
        writer.setFaces(VeskIO::MeshWriter::IndexMatrix(mesh->mTriangles));
        // Flips v on a copy, so 0.25 becomes 0.75 and the mesh keeps its own coordinates. The PDF
        // and U3D case passes them unflipped.
        Eigen::MatrixXf uv = mesh->mTexCoords;
        if (uv.rows() == 2)
            uv.row(1) = Eigen::RowVectorXf::Ones(uv.cols()) - uv.row(1);
        writer.setTexCoords(uv);
        if (request.normals && hasNormals)
            writer.setNormals(mesh->mNormals);
        const QString name = base + (request.jpgTexture ? QStringLiteral(".jpg") : QStringLiteral(".png"));
        const std::string texturePath = toEnginePath(folder + QLatin1Char('/') + name);
        checkTexturedWrite(saveTexture(*mesh, texturePath, request.rescale), texturePath, summary);
        // The writer gets the bare file name, not the full path, because the texture lies in the
        // model's folder.
        writer.setTextureFile(name.toStdString());
    };

    switch (request.format) {
    case TexturedMeshExportFormat::Ply: {
        VeskIO::MeshWriter writer(true);
        fillWriter(writer);
        checkTexturedWrite(writer.writeToPly(path, request.binary), path, summary);
        break;
    }
    case TexturedMeshExportFormat::ObjMtl: {
        VeskIO::MeshWriter writer(true);
        fillWriter(writer);
        // The writer takes folder and base name separately; this path is rebuilt for the summary
        // only and follows the shortened base name.
        const std::string obj = toEnginePath(folder + QLatin1Char('/') + base + QStringLiteral(".obj"));
        checkTexturedWrite(writer.writeToObjMtl(base.toStdString(), toEnginePath(folder)), obj, summary);
        break;
    }
    case TexturedMeshExportFormat::Collada: {
        VeskIO::MeshWriter writer(true);
        fillWriter(writer);
        if (request.exportCameras) {
            std::vector<VeskIO::ExportCamera> cameras;
            for (const VeskCore::Pointer0<DozuViD::Camera>& camera : request.cameras) {
                VeskIO::ExportCamera c;
                // Null cameras and those sceneCamera refuses are skipped without a summary line.
                // The temporary camera from cameraInFrame lives until the whole condition has been
                // evaluated.
                if (camera && sceneCamera(request.local ? *cameraInFrame(*camera, centroid, scale) : *camera, c))
                    cameras.push_back(c);
            }
            writer.setCameras(std::move(cameras));
        }
        writer.setUpAxisY(request.yUp);
        checkTexturedWrite(writer.writeWithAssimp(path), path, summary);
        break;
    }
    case TexturedMeshExportFormat::Fbx: {
        const std::string fbx = toEnginePath(fbxFileName(request.fileName));
        // The exporter signals failure by exception, so wrote() is reached only after write() has
        // returned.
        try {
            FbxWorkspaceExporter exporter(toEnginePath(request.tempPath));
            if (request.exportCameras)
                for (const VeskCore::Pointer0<DozuViD::Camera>& camera : request.cameras) {
                    if (!camera)
                        continue;
                    if (request.local)
                        exporter.addCamera(cameraInFrame(*camera, centroid, scale).get());
                    else
                        exporter.addCamera(camera.get());
                }
            exporter.addStereoTexturedMesh(mesh.get());
            exporter.write(fbx);
            summary.wrote(fbx);
        } catch (const FbxWorkspaceExporterError& e) {
            VeskCore::logLine("Fbx export failed with error: ", e.what());
            summary.fail("FBX export failed: " + std::string(e.what()));
        }
        break;
    }
    case TexturedMeshExportFormat::Pdf3D:
    case TexturedMeshExportFormat::Universal3D: {
        // tempPath is joined without a separator and so has to end in one. This intermediate
        // texture is a JPEG at full size whatever the request's texture choices are.
        const std::string texturePath = toEnginePath(request.tempPath + QStringLiteral("tmptex.jpg"));
        checkTexturedWrite(saveTexture(*mesh, texturePath, 0), texturePath, summary);
        VeskIO::MeshWriter writer(true);
        writer.setVertices(mesh->mVertices);
        // For these two formats request.normals is not consulted: normals go in whenever they fit
        // the vertices.
        if (hasNormals)
            writer.setNormals(mesh->mNormals);
        writer.setFaces(VeskIO::MeshWriter::IndexMatrix(mesh->mTriangles));
        writer.setTexCoords(mesh->mTexCoords);
        writer.setTextureFile(texturePath);
        // Used by the PDF branch only, which passes this intermediate U3D path along with the
        // final one.
        const std::string u3d = toEnginePath(request.tempPath + QStringLiteral("tmpu3dexp.u3d"));
        if (request.format == TexturedMeshExportFormat::Pdf3D)
            checkTexturedWrite(writer.writeToPdf3D(path, u3d, request.comment.toStdString()), path, summary);
        else
            checkTexturedWrite(writer.writeToU3D(path), path, summary);
        break;
    }
    }
    return summary;
}

} // namespace ModelExportJobs
