/*
 * Writes a workspace document as a project folder: camera photographs, meshes and point clouds go
 * into three sub-folders, then one XML project file lists them. exportProject runs these steps in
 * that order and stops at the first failure. The item writers fill cameraRecords, the mesh lists
 * and cloudRecords on the way, and the project file takes its entries from these records, so it
 * has to come last. Each mesh or cloud becomes an XML item file beside a folder of raw binary
 * arrays, its positions moved to the centre of its bounds and that centre written as the pose
 * offset.
 */
#include "InterfaceCore/QuintarcProjectExporter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamWriter>

#include "DozuViD/CameraCalibration.h"
#include "DozuViD/Point.h"
#include "DozuViD/PointCloud.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskCore/InputOutput/AtomicOutputFile.h"
#include "Workspace/SafeFileName.h"
#include "Workspace/WorkspaceDocumentInterface.h"
#include "Workspace/WorkspaceStereoTexturedMesh.h"
#include "Workspace/ToEnginePath.h"

namespace {

using Positions = Eigen::Matrix<double, 3, Eigen::Dynamic>;
using Colours = Eigen::Matrix<unsigned char, 3, Eigen::Dynamic>;

// Names the colour file of a cloud as well as the ColorType and CurrentColor attributes that refer
// to it, so all three change together.
const QString kColourField = QStringLiteral("colorsRGB");
const QString kComment = QStringLiteral("<comment>");
const QString kCameraComment = QStringLiteral("<commento>");

// Sixteen numbers. The identity is symmetric, so the column order of matrixToText makes no
// difference here.
QString identityText() { return QuintarcProjectExporter::matrixToText(Eigen::Matrix4d::Identity()); }

// The project folder exists and the sub-folder is new.
bool makeSubFolder(const QString& projectFolder, const QString& name, QString& path)
{
    path = projectFolder + QLatin1Char('/') + name;
    QDir folder(projectFolder);
    // mkdir also returns false when the folder is already there, so an export never mixes its
    // files with those of an earlier one.
    return folder.exists() && folder.mkdir(name);
}

// Per-row minimum and maximum of the columns; both 0 without a column
// (an empty item gets its offset and bounds at the origin).
void rowwiseBounds(const Positions& p, Eigen::Vector3d& min, Eigen::Vector3d& max)
{
    // Without this the infinities below would be returned, and the centre computed from them would
    // not be a number.
    if (p.cols() == 0) {
        min.setZero();
        max.setZero();
        return;
    }
    // Starting from the opposite infinities lets the first column replace both bounds, whatever
    // its sign.
    min.setConstant(std::numeric_limits<double>::infinity());
    max.setConstant(-std::numeric_limits<double>::infinity());
    for (Eigen::Index j = 0; j < p.cols(); ++j) {
        min = min.cwiseMin(p.col(j));
        max = max.cwiseMax(p.col(j));
    }
}

// The file ends up complete: written, flushed, synced and in place.
bool closeComplete(VeskCore::AtomicOutputFile& file, std::ostream& out)
{
    // Flushing first brings a late write error into the stream state, so the test below sees it
    // before anything is committed.
    out.flush();
    return out && file.commit();
}

// Every position minus the centre as three 32-bit floats.
bool writeTransformedPositions(const QString& path, const Positions& positions, const Eigen::Matrix4d& H)
{
    // The file has no header: twelve bytes a position, in the machine's byte order. The number of
    // positions stands only in the XML item file.
    VeskCore::AtomicOutputFile file(toEnginePath(path));
    std::ostream& out = file.stream();
    if (!out)
        return false;
    const Eigen::Matrix3d R = H.topLeftCorner<3, 3>();
    const Eigen::Vector3d t = H.topRightCorner<3, 1>();
    for (Eigen::Index j = 0; j < positions.cols(); ++j) {
        // The shift is done in double and only the result narrowed. Near 500000 a float moves in
        // steps of about 0.03, so 500000.123 would become 500000.125; after a centre of 500000 is
        // taken off, 0.123 keeps its digits.
        const Eigen::Vector3d q = R * positions.col(j) + t;
        const float f[3] = {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z())};
        out.write(reinterpret_cast<const char*>(f), sizeof f);
    }
    return closeComplete(file, out);
}

// Every element in column order, as stored.
template <class Matrix>
bool writeElements(const QString& path, const Matrix& data)
{
    VeskCore::AtomicOutputFile file(toEnginePath(path));
    std::ostream& out = file.stream();
    if (!out)
        return false;
    // Columns outside, rows inside: the components of one vertex lie next to each other, as in x y
    // z x y z. A plain column vector, such as the triangle indexes, comes out in its own order.
    for (Eigen::Index j = 0; j < data.cols(); ++j)
        for (Eigen::Index i = 0; i < data.rows(); ++i) {
            const auto v = data(i, j);
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
    return closeComplete(file, out);
}

// One byte a channel, so three bytes a point, which is what the .3b suffix of the colour files
// stands for.
bool writeElementBytes(const QString& path, const Colours& data) { return writeElements(path, data); }

// For the .3f, .3i and .2f files. A matrix of doubles is refused when compiling instead of
// silently doubling the size of the file.
template <class Matrix>
bool writeElementWords(const QString& path, const Matrix& data)
{
    static_assert(sizeof(typename Matrix::Scalar) == 4, "32-bit words");
    return writeElements(path, data);
}

// n 32-bit zeros.
bool writeZeroStatus(const QString& path, Eigen::Index n)
{
    VeskCore::AtomicOutputFile file(toEnginePath(path));
    std::ostream& out = file.stream();
    if (!out)
        return false;
    // The fixed-width type keeps the entry at four bytes on every platform. With n = 0 an empty
    // file is still committed.
    const std::int32_t zero = 0;
    for (Eigen::Index j = 0; j < n; ++j)
        out.write(reinterpret_cast<const char*>(&zero), sizeof zero);
    return closeComplete(file, out);
}

// H: the identity with -c in the fourth column.
Eigen::Matrix4d centring(const Eigen::Vector3d& c)
{
    // Applied to a position p this gives p - c, since the rotation part stays the identity.
    Eigen::Matrix4d H = Eigen::Matrix4d::Identity();
    H.topRightCorner<3, 1>() = -c;
    return H;
}

// Opens an XML file for writing in text mode: declaration, one element a
// line, four blanks of indentation.
struct XmlFile {
    // The XML is collected in bytes and reaches the file only in close(). Callers have to test
    // opened before they write an element and have to call close(), or nothing is stored.
    explicit XmlFile(const QString& path) : file(toEnginePath(path)), xml(&bytes)
    {
        if (!file.isOpen())
            return;
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
        xml.writeStartDocument();
        opened = true;
    }
    bool close()
    {
        // Ends the document, closing elements that are still open, so bytes is complete before it
        // is handed over.
        xml.writeEndDocument();
        // The order matters: a writer error or a short write keeps commit() from being reached,
        // and the caller gets false.
        return !xml.hasError() && file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) &&
               file.commit();
    }
    VeskCore::AtomicOutputFile file;
    // Declared before xml, which holds its address: it is built first and destroyed last.
    QByteArray bytes;
    QXmlStreamWriter xml;
    // Stays false when the output file could not be opened; the constructor has no other way to
    // report that.
    bool opened = false;
};

// Takes the same centre that was subtracted from the stored positions. The text has the six
// significant digits of numberText.
void writeOffset(QXmlStreamWriter& xml, const Eigen::Vector3d& c)
{
    xml.writeStartElement(QStringLiteral("Offset"));
    xml.writeAttribute(QStringLiteral("X"), QuintarcProjectExporter::numberText(c.x()));
    xml.writeAttribute(QStringLiteral("Y"), QuintarcProjectExporter::numberText(c.y()));
    xml.writeAttribute(QStringLiteral("Z"), QuintarcProjectExporter::numberText(c.z()));
    xml.writeEndElement();
}

// For poses whose matrix already holds the whole translation, and for the project as a whole,
// where nothing was centred.
void writeZeroOffset(QXmlStreamWriter& xml)
{
    xml.writeStartElement(QStringLiteral("Offset"));
    xml.writeAttribute(QStringLiteral("X"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("Y"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("Z"), QStringLiteral("0"));
    xml.writeEndElement();
}

// rowOrder must list the matrix row by row. A null offset does not leave the Offset element out
// but writes it with zeros.
void writePose(QXmlStreamWriter& xml, const QString& rowOrder, const Eigen::Vector3d* offset)
{
    xml.writeStartElement(QStringLiteral("Pose"));
    xml.writeStartElement(QStringLiteral("Matrix4x4"));
    xml.writeAttribute(QStringLiteral("RowOrder"), rowOrder);
    xml.writeEndElement();
    if (offset)
        writeOffset(xml, *offset);
    else
        writeZeroOffset(xml);
    xml.writeEndElement();
}

// The corners are given relative to c, in the same frame as the centred positions. With min 10,
// max 30 and c 20 on one axis, the box runs from -10 to 10.
void writeBoundingBox(QXmlStreamWriter& xml, const Eigen::Vector3d& min, const Eigen::Vector3d& max,
                      const Eigen::Vector3d& c)
{
    xml.writeStartElement(QStringLiteral("BoundingBox"));
    xml.writeAttribute(QStringLiteral("MaxPoint"), QuintarcProjectExporter::matrixToText(max - c));
    xml.writeAttribute(QStringLiteral("MinPoint"), QuintarcProjectExporter::matrixToText(min - c));
    xml.writeEndElement();
}

// Width and height are written as 0 here for every image; the real size of a photograph stands in
// the attributes of its Camera element.
void writeImage(QXmlStreamWriter& xml, const QString& fileName)
{
    xml.writeStartElement(QStringLiteral("Image"));
    xml.writeAttribute(QStringLiteral("Filename"), fileName);
    xml.writeAttribute(QStringLiteral("Width"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("Height"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("Subsampling"), QStringLiteral("1"));
    xml.writeEndElement();
}

// Leaves the element open so that the caller can add items. Each call needs its own
// writeEndElement afterwards, or the next group would be nested in this one.
void writeGroupStart(QXmlStreamWriter& xml, const QString& element, const char* expanded, const char* check,
                     const QString& name)
{
    xml.writeStartElement(element);
    xml.writeAttribute(QStringLiteral("Expanded"), QString::fromLatin1(expanded));
    xml.writeAttribute(QStringLiteral("CheckState"), QString::fromLatin1(check));
    xml.writeAttribute(QStringLiteral("Name"), name);
}

} // namespace


// Keeps only the address: the document has to outlive the exporter.
QuintarcProjectExporter::QuintarcProjectExporter(const WorkspaceDocumentInterface& document) : mDocument(&document)
{
}

// The three mesh lists are read by a common index and must be emptied together. Without this,
// items of an earlier export would be listed again in the next project file.
void QuintarcProjectExporter::clear()
{
    cameraRecords.clear();
    meshNames.clear();
    meshFileNames.clear();
    meshTextured.clear();
    cloudRecords.clear();
}

// Six significant digits, with an exponent where that is shorter: 0.1234567 gives 0.123457 and
// 1234567 gives 1.23457e+06. to_chars ignores the locale, so the decimal sign is a point even
// where the user's system writes a comma.
QString QuintarcProjectExporter::numberText(double value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    // to_chars adds no terminating zero; the length has to come from the end pointer. The longest
    // result of this format is far below 64 characters.
    return QString::fromLatin1(text, static_cast<int>(r.ptr - text));
}

// Goes down each column in turn and puts a blank after every number, the last one included. The
// rows (1 2) and (3 4) give "1 3 2 4 ", so a matrix that is wanted row by row has to be passed
// transposed.
QString QuintarcProjectExporter::matrixToText(const Eigen::MatrixXd& matrix)
{
    QString text;
    for (Eigen::Index j = 0; j < matrix.cols(); ++j)
        for (Eigen::Index i = 0; i < matrix.rows(); ++i)
            text += numberText(matrix(i, j)) + QLatin1Char(' ');
    return text;
}

// The result is used for both files and folders. If two names lead to the same result, the checks
// for existing paths make the export fail rather than overwrite the first item.
QString QuintarcProjectExporter::fileNameOf(const std::string& name)
{
    return QString::fromStdString(safeFileNameComponent(name));
}

// Drops the folders, with either kind of slash, and everything from the first point on:
// "set1/IMG_07.raw.tif" becomes "IMG_07". Photographs of the same name from different folders
// therefore meet in one file name, which exportCameraImage refuses.
QString QuintarcProjectExporter::cameraFileNameOf(const std::string& name)
{
    const std::size_t slash = name.find_last_of("/\\");
    std::string part = slash == std::string::npos ? name : name.substr(slash + 1);
    // Without a point find gives npos, and substr then keeps the whole part.
    part = part.substr(0, part.find('.'));
    return fileNameOf(part);
}

// Returns true only when every item and the project file were written. After a failure the records
// keep what was gathered so far, until the next call clears them.
bool QuintarcProjectExporter::exportProject(const std::string& projectPath)
{
    clear();
    if (!mDocument)
        return false;
    const QString path = QString::fromStdString(projectPath);
    // All output goes beside the project file; a relative path is resolved against the current
    // directory.
    const QString projectFolder = QFileInfo(path).absolutePath();
    // What a failed export made goes again: the folders it created (the
    // project file replaces an earlier one only when it is whole).
    QStringList made;
    // Has to run before the export, while it can still be told which folders are older. If the
    // meshes folder exists already, exportMeshes fails: the images folder made just before is
    // removed, and the old meshes folder stays untouched.
    for (const QString& name : {imagesFolder, meshesFolder, pointCloudsFolder})
        if (!QFileInfo::exists(projectFolder + QLatin1Char('/') + name))
            made << projectFolder + QLatin1Char('/') + name;
    // The first failure skips the remaining steps. The project file comes last because its groups
    // are built from the records the other three leave behind.
    const bool ok = exportCameraImages(projectFolder) && exportMeshes(projectFolder) &&
                    exportPointClouds(projectFolder) && writeProjectFile(path);
    // Some of these folders may never have been reached; removing a folder that does not exist
    // does nothing.
    if (!ok)
        for (const QString& folder : made)
            QDir(folder).removeRecursively();
    return ok;
}

// ---------------------------------------------------------------- cameras

bool QuintarcProjectExporter::cameraVerticalFieldOfView(const DozuViD::Camera& camera, double& degrees)
{
    // The angle of a pinhole camera, 2 atan(height / 2 / fy). With a height of 3000 and fy of 3000
    // pixels this is 2 atan(0.5), about 53.13 degrees. Only the ratio counts, so both must refer
    // to the same image size.
    const VeskCore::Pointer0<DozuViD::CameraCalibration> calibration = camera.getCalibration();
    if (!calibration)
        return false;
    const double fy = calibration->getFocals()(1);
    // Written as a negated comparison so that a NaN is refused too; isfinite then catches
    // infinity, which would give an angle of zero.
    if (!(fy > 0.0) || !std::isfinite(fy))
        return false;
    const double pi = 3.141592653589793;
    degrees = 2.0 * std::atan((camera.getHeight() * 0.5) / fy) * 180.0 / pi;
    return true;
}

// Builds the 4x4 matrix from rotation and translation, turns the camera's y and z axes round and
// returns the transpose, ready for matrixToText. On false, pose is left as it was.
bool QuintarcProjectExporter::cameraPoseMatrix(const DozuViD::Camera& camera, Eigen::Matrix4d& pose)
{
    const Eigen::MatrixXd& R = camera.getRotation();
    const Eigen::VectorXd& t = camera.getTranslation();
    // The matrices have run-time sizes; the fixed 3x3 and 3x1 blocks below may only be assigned
    // from matching ones.
    if (R.rows() != 3 || R.cols() != 3 || t.size() != 3)
        return false;
    Eigen::Matrix4d Rt = Eigen::Matrix4d::Identity();
    Rt.topLeftCorner<3, 3>() = R;
    Rt.topRightCorner<3, 1>() = t;
    // Multiplying from the left negates the second and third rows, translation included: t = (1,
    // 2, 3) becomes (1, -2, -3).
    const Eigen::Matrix4d M = Eigen::Vector4d(1, -1, -1, 1).asDiagonal() * Rt;
    // matrixToText walks down the columns, so the transpose comes out as the rows of M. The
    // translation then takes the 4th, 8th and 12th of the sixteen numbers.
    pose = M.transpose();
    return true;
}

// One camera that cannot be written fails the whole export. Without cameras the folder is still
// made and stays empty.
bool QuintarcProjectExporter::exportCameraImages(const QString& projectFolder)
{
    QString folder;
    if (!makeSubFolder(projectFolder, imagesFolder, folder))
        return false;
    for (const WorkspaceCameraPtr& camera : mDocument->getCameras(false))
        if (!exportCameraImage(camera, folder))
            return false;
    return true;
}

// Gathers the record and stores the photograph as JPEG. Field of view and pose are checked before
// the picture is requested, so a camera that cannot be placed costs no image work.
bool QuintarcProjectExporter::exportCameraImage(const WorkspaceCameraPtr& camera, const QString& folder)
{
    if (!camera || !camera->getCamera())
        return false;
    const QString path = folder + QLatin1Char('/') + cameraFileNameOf(camera->getName()) + QStringLiteral(".jpg");
    // Reached by a second camera whose name shortens to the same file name; its photograph must
    // not replace the first.
    if (QFileInfo::exists(path))
        return false;
    QuintarcCameraRecord record;
    record.imagePath = path;
    // An oriented camera without calibration or pose cannot be placed.
    if (!cameraVerticalFieldOfView(*camera->getCamera(), record.verticalFieldOfView) ||
        !cameraPoseMatrix(*camera->getCamera(), record.pose))
        return false;
    const QImage photo = camera->createThumbnail(true);
    if (photo.isNull())
        return false;
    // The size of the picture actually stored, which the project file gives as the camera's image
    // size.
    record.imageWidth = photo.width();
    record.imageHeight = photo.height();
    // Appended before the file is saved. That does no harm, as a failed save returns false and the
    // project file is then not written.
    cameraRecords.push_back(record);
    VeskCore::AtomicOutputFile file(toEnginePath(path));
    // Saved through the path the output file supplies, with the format named so that it does not
    // depend on that path's suffix. commit() runs only after a complete save.
    return file.isOpen() && photo.save(QString::fromUtf8(file.path().c_str()), "JPG") && file.commit();
}

// ---------------------------------------------------------------- meshes

bool QuintarcProjectExporter::exportMeshes(const QString& projectFolder)
{
    QString folder;
    if (!makeSubFolder(projectFolder, meshesFolder, folder))
        return false;
    // Plain and textured meshes share one folder, so their file names must differ across both
    // loops. The order here is also their order in the project file.
    for (const WorkspaceStereoMeshPtr& mesh : mDocument->stereoMeshes())
        if (!exportMesh(mesh, folder))
            return false;
    for (const WorkspaceStereoTexturedMeshPtr& mesh : mDocument->stereoTexturedMeshes())
        if (!exportTexturedMesh(mesh, folder))
            return false;
    return true;
}

// Only supplies the writer; naming and bookkeeping are in exportMeshItem. Capturing by reference
// is fine because the function is called before exportMeshItem returns.
bool QuintarcProjectExporter::exportMesh(const WorkspaceStereoMeshPtr& mesh, const QString& folder)
{
    return mesh && exportMeshItem(mesh->getName(), false, folder,
                                  [&](const QString& item) { return writeMeshModel(mesh, item); });
}

bool QuintarcProjectExporter::exportTexturedMesh(const WorkspaceStereoTexturedMeshPtr& mesh, const QString& folder)
{
    return mesh && exportMeshItem(mesh->getName(), true, folder,
                                  [&](const QString& item) { return writeTexturedMeshModel(mesh, item); });
}

// Runs write on the item path and then records the mesh, with one entry in each of the three lists
// so that an index means the same mesh in all of them. A mesh that failed is not recorded.
bool QuintarcProjectExporter::exportMeshItem(const std::string& name, bool textured, const QString& folder,
                                             const std::function<bool(const QString&)>& write)
{
    const QString fileName = fileNameOf(name);
    if (!write(folder + QLatin1Char('/') + fileName + QStringLiteral(".qtm")))
        return false;
    meshNames.push_back(QString::fromStdString(name));
    meshFileNames.push_back(fileName);
    meshTextured.push_back(textured);
    return true;
}

namespace {

// What a mesh item holds; colours, normals and texture coordinates are
// written when there is one per vertex.
struct MeshItemData {
    Positions vertices;
    // Flat list of vertex indexes, three for each triangle.
    Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1> triangles;
    Eigen::Matrix<float, 3, Eigen::Dynamic> normals;
    Colours colours;
    Eigen::Matrix<float, 2, Eigen::Dynamic> texCoords; // v up
    // Not owned: the mesh has to stay alive until writeMeshItem returns. Null means untextured.
    const VeskBramor::StereoTexturedMesh* texture = nullptr;
};

// The data folder (its name up to the item file's first point, "_qtm"),
// its files and the item file.
bool writeMeshItem(const QString& itemPath, const MeshItemData& mesh)
{
    if (QFileInfo::exists(itemPath))
        return false;
    const QFileInfo item(itemPath);
    // Cut at the first point, so "roof.v2.qtm" gives "roof_qtm". An item "roof.v3.qtm" would want
    // the same folder, and the mkdir below then fails for it.
    const QString dataName = item.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral("_qtm");
    QDir itemFolder = item.absoluteDir();
    if (!itemFolder.mkdir(dataName))
        return false;
    QDir(itemFolder.filePath(dataName)).mkdir(QStringLiteral("GridMesh"));
    const QString data = itemFolder.filePath(dataName) + QStringLiteral("/GridMesh/");

    const Positions& V = mesh.vertices;
    const Eigen::Index N = V.cols();
    // Three indexes make one triangle: 36 entries are 12 triangles.
    const Eigen::Index T = mesh.triangles.size() / 3;
    Eigen::Vector3d min, max;
    rowwiseBounds(V, min, max);
    // The middle of the box, reached from min by half the extent: 10 and 30 give 10 + 20 / 2 = 20.
    // An empty mesh has both corners at the origin and so a zero centre.
    const Eigen::Vector3d c = min + (max - min) / 2;
    const Eigen::Matrix4d H = centring(c);

    // The data files come first and the XML last, so an item file is not written for a mesh whose
    // arrays are incomplete.
    if (!writeTransformedPositions(data + QStringLiteral("vertexes.3f"), V, H))
        return false;
    if (!writeElementWords(data + QStringLiteral("triangles.3i"), mesh.triangles))
        return false;
    // Matrices left unset have no columns, so for a mesh with vertices they fail this test and
    // their file is left out. The same flag later sets the XML attribute, which keeps file and
    // declaration in agreement.
    const bool hasNormals = mesh.normals.cols() == N;
    if (hasNormals && !writeElementWords(data + QStringLiteral("vnormals.3f"), mesh.normals))
        return false;
    const bool hasColours = mesh.colours.cols() == N;
    if (hasColours && !writeElementBytes(data + QStringLiteral("vcolors.3b"), mesh.colours))
        return false;
    // Needs the image and one coordinate pair per vertex; either alone leaves the mesh untextured.
    const bool textured = mesh.texture && mesh.texCoords.cols() == N;
    const QString textureFile = QStringLiteral("texture");
    // The name is passed without a suffix, while TextureURL below adds ".png"; the two have to go
    // on naming the same file.
    if (textured && (!writeElementWords(data + QStringLiteral("vtexcoords.2f"), mesh.texCoords) ||
                     !mesh.texture->writeTextureImage(toEnginePath(data), textureFile.toStdString())))
        return false;

    XmlFile file(itemPath);
    if (!file.opened)
        return false;
    QXmlStreamWriter& xml = file.xml;
    xml.writeStartElement(QStringLiteral("TMModel"));
    xml.writeAttribute(QStringLiteral("NumTriangles"), QString::number(T));
    xml.writeAttribute(QStringLiteral("DataPath"), dataName);
    xml.writeAttribute(QStringLiteral("NumMeshes"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("NumVertexes"), QString::number(N));
    // The pose does not rotate; it carries the centre that was taken off the vertices.
    writePose(xml, identityText(), &c);
    writeBoundingBox(xml, min, max, c);
    xml.writeStartElement(QStringLiteral("IndexedMesh"));
    xml.writeAttribute(QStringLiteral("IsTextured"), textured ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("NumberVertexes"), QString::number(N));
    // Declared only when the normal file was written.
    xml.writeAttribute(QStringLiteral("HasNormalPerVertex"), hasNormals ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("MeshName"), QStringLiteral("GridMesh"));
    xml.writeAttribute(QStringLiteral("HasColorPerVertex"), hasColours ? QStringLiteral("1") : QStringLiteral("0"));
    // Beside the item file, like DataPath.
    xml.writeAttribute(QStringLiteral("TextureURL"),
                       textured ? dataName + QStringLiteral("/GridMesh/") + textureFile + QStringLiteral(".png")
                                : QString());
    xml.writeAttribute(QStringLiteral("DiffuseColor"), QStringLiteral("0.5 0.5 0.5 1"));
    xml.writeAttribute(QStringLiteral("NumberTriangles"), QString::number(T));
    // A second matrix, for the single mesh inside the model. It is the identity too, as all
    // movement is in the pose above.
    xml.writeStartElement(QStringLiteral("Matrix4x4"));
    xml.writeAttribute(QStringLiteral("RowOrder"), identityText());
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    return file.close();
}

} // namespace

// Copies the arrays into a MeshItemData without checking normals or colours: writeMeshItem leaves
// out those that do not have one entry per vertex.
bool QuintarcProjectExporter::writeMeshModel(const WorkspaceStereoMeshPtr& element, const QString& itemPath)
{
    const VeskCore::Pointer0<VeskBramor::StereoMesh> mesh = element ? element->getStereoMesh() : nullptr;
    if (!mesh)
        return false;
    MeshItemData data;
    data.vertices = mesh->vertices();
    data.triangles = mesh->triangles();
    data.normals = mesh->normals();
    data.colours = mesh->colors();
    return writeMeshItem(itemPath, data);
}

// Stricter than the plain mesh: a missing texture, or texture coordinates that do not match the
// vertices, fail the export instead of giving an untextured item. Colours are not filled in.
bool QuintarcProjectExporter::writeTexturedMeshModel(const WorkspaceStereoTexturedMeshPtr& element,
                                                     const QString& itemPath)
{
    const VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh =
        element ? element->getStereoTexturedMesh() : nullptr;
    // The three rows are checked because the vertices go into a matrix with exactly three.
    if (!mesh || mesh->mVertices.rows() != 3 || !mesh->hasTexture())
        return false;
    const Eigen::Index n = mesh->mVertices.cols();
    MeshItemData data;
    data.vertices = mesh->mVertices;
    data.triangles = mesh->mTriangles;
    // Normals are optional: with another shape they stay empty and no normal file is declared.
    if (mesh->mNormals.rows() == 3 && mesh->mNormals.cols() == n)
        data.normals = mesh->mNormals;
    if (mesh->mTexCoords.rows() != 2 || mesh->mTexCoords.cols() != n)
        return false;
    data.texCoords = mesh->mTexCoords;
    // Turns v round, as MeshItemData wants it to run upwards: 0.25 becomes 0.75. The u row stays
    // as it is.
    data.texCoords.row(1) = Eigen::RowVectorXf::Ones(n) - data.texCoords.row(1);
    // Borrowed from the local pointer, which keeps the mesh alive until the item is written.
    data.texture = mesh.get();
    return writeMeshItem(itemPath, data);
}

// ---------------------------------------------------------------- clouds

bool QuintarcProjectExporter::exportPointClouds(const QString& projectFolder)
{
    QString folder;
    if (!makeSubFolder(projectFolder, pointCloudsFolder, folder))
        return false;
    // Sparse clouds come before dense ones in cloudRecords and so in the project file. Both kinds
    // share the folder, and a name used twice fails in startCloud.
    for (const WorkspacePointCloudPtr& cloud : mDocument->pointClouds())
        if (!exportSparsePointCloud(cloud, folder))
            return false;
    for (const WorkspaceStereoPointCloudPtr& cloud : mDocument->stereoPointClouds())
        if (!exportDensePointCloud(cloud, folder))
            return false;
    return true;
}

namespace {

// The item path is free and the data folder new; the record appended.
bool startCloud(const std::string& name, const QString& folder, std::vector<QuintarcPointCloudRecord>& records,
                QString& itemPath, QString& dataFolder)
{
    QuintarcPointCloudRecord record;
    record.name = QString::fromStdString(name);
    record.fileName = QuintarcProjectExporter::fileNameOf(name);
    record.colourFieldName = kColourField;
    itemPath = folder + QLatin1Char('/') + record.fileName + QStringLiteral(".qup");
    // The item file and the data folder carry the same name, one with a suffix and one without.
    // mkdir refuses an existing folder, so two clouds cannot write into each other's data.
    if (QFileInfo::exists(itemPath) || !QDir(folder).mkdir(record.fileName))
        return false;
    dataFolder = folder + QLatin1Char('/') + record.fileName;
    // Appended only once both are free, and always at the end: the callers take their record from
    // cloudRecords.back().
    records.push_back(record);
    return true;
}

} // namespace

// Turns the list of points into position and colour matrices with one column per point, the same
// layout a dense cloud delivers, so that writeCloudItem serves both.
bool QuintarcProjectExporter::exportSparsePointCloud(const WorkspacePointCloudPtr& element, const QString& folder)
{
    const VeskCore::Pointer0<DozuViD::PointCloud> cloud = element ? element->getPointCloud() : nullptr;
    if (!cloud)
        return false;
    QString itemPath, dataFolder;
    if (!startCloud(element->getName(), folder, cloudRecords, itemPath, dataFolder))
        return false;
    const std::vector<DozuViD::Point*>& points = cloud->getPoints();
    Positions positions(3, static_cast<Eigen::Index>(points.size()));
    Colours colours(3, static_cast<Eigen::Index>(points.size()));
    for (std::size_t j = 0; j < points.size(); ++j) {
        const Eigen::MatrixXd& p = points[j]->getPosition();
        const auto col = static_cast<Eigen::Index>(j);
        // A point with fewer than three coordinates goes to the origin instead of being skipped,
        // so the columns of positions and colours stay in step.
        positions.col(col) = p.size() >= 3 ? Eigen::Vector3d(p(0), p(1), p(2)) : Eigen::Vector3d::Zero();
        const unsigned char* rgb = points[j]->getColor();
        colours.col(col) << rgb[0], rgb[1], rgb[2];
    }
    // The stored box, not recomputed; one without three finite corners
    // gives way to the points' own bounds.
    const VeskCore::AABB& box = cloud->getBoundingBox();
    Eigen::Vector3d min, max;
    // The sizes are tested before the maps below read three doubles from each corner. Since the
    // stored box need not fit the points tightly, the centre may differ from the middle of the
    // points.
    if (box.min.size() == 3 && box.max.size() == 3 && box.min.allFinite() && box.max.allFinite()) {
        min = Eigen::Map<const Eigen::Vector3d>(box.min.data());
        max = Eigen::Map<const Eigen::Vector3d>(box.max.data());
    } else {
        rowwiseBounds(positions, min, max);
    }
    return writeCloudItem(cloudRecords.back(), itemPath, dataFolder, min, max, positions, colours);
}

// The bounds are always computed from the positions here; an empty cloud gets a box and centre at
// the origin.
bool QuintarcProjectExporter::exportDensePointCloud(const WorkspaceStereoPointCloudPtr& element,
                                                    const QString& folder)
{
    const VeskCore::Pointer0<VeskBramor::StereoPointCloud> cloud = element ? element->getStereoPointCloud() : nullptr;
    if (!cloud)
        return false;
    QString itemPath, dataFolder;
    if (!startCloud(element->getName(), folder, cloudRecords, itemPath, dataFolder))
        return false;
    const Positions positions = cloud->getAllPositions();
    const Colours colours = cloud->getAllColors();
    Eigen::Vector3d min, max;
    rowwiseBounds(positions, min, max);
    return writeCloudItem(cloudRecords.back(), itemPath, dataFolder, min, max, positions, colours);
}

// Writes positions, colours and status into the data folder, then the item file that describes
// them. The folder must exist, and colours needs one column per position, as NumPoints is taken
// from the positions alone.
bool QuintarcProjectExporter::writeCloudItem(const QuintarcPointCloudRecord& record, const QString& itemPath,
                                             const QString& dataFolder, const Eigen::Vector3d& min,
                                             const Eigen::Vector3d& max, const Positions& positions,
                                             const Colours& colours)
{
    const Eigen::Vector3d c = min + (max - min) / 2;
    if (!writeTransformedPositions(dataFolder + QStringLiteral("/points.3f"), positions, centring(c)))
        return false;
    // The file name is built from the field name, and its suffix repeats the DataType "3b"
    // declared below.
    if (!writeElementBytes(dataFolder + QLatin1Char('/') + record.colourFieldName + QStringLiteral(".3b"), colours))
        return false;
    // One entry per point, so the status file has as many entries as the position file has points.
    if (!writeZeroStatus(dataFolder + QStringLiteral("/status.1i"), positions.cols()))
        return false;

    XmlFile file(itemPath);
    if (!file.opened)
        return false;
    QXmlStreamWriter& xml = file.xml;
    xml.writeStartElement(QStringLiteral("UPCModel"));
    xml.writeAttribute(QStringLiteral("SensorUsed"), QString());
    xml.writeAttribute(QStringLiteral("NumPoints"), QString::number(positions.cols()));
    // Relative to the item file, which lies beside the data folder.
    xml.writeAttribute(QStringLiteral("DataPath"), record.fileName);
    writePose(xml, identityText(), &c);
    writeBoundingBox(xml, min, max, c);
    xml.writeStartElement(QStringLiteral("ColorType"));
    xml.writeAttribute(QStringLiteral("MinHistogram"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("DataType"), QStringLiteral("3b"));
    xml.writeAttribute(QStringLiteral("MinMappedValue"), QStringLiteral("0"));
    // The same folder as DataPath; Name then picks the colour file in it.
    xml.writeAttribute(QStringLiteral("Path"), record.fileName);
    xml.writeAttribute(QStringLiteral("Name"), record.colourFieldName);
    xml.writeAttribute(QStringLiteral("MaxHistogram"), QStringLiteral("255"));
    xml.writeAttribute(QStringLiteral("MaxMappedValue"), QStringLiteral("0"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("RegistrationInfo"));
    xml.writeAttribute(QStringLiteral("Masters"), QString());
    xml.writeAttribute(QStringLiteral("ErrorBound"), QStringLiteral("0"));
    xml.writeEndElement();
    xml.writeEndElement();
    return file.close();
}

// ---------------------------------------------------------------- project file

bool QuintarcProjectExporter::writeProjectFile(const QString& projectPath)
{
    // Called after all items are written. It lists what the records hold and does not look at the
    // document or the folders again.
    XmlFile file(projectPath);
    if (!file.opened)
        return false;
    QXmlStreamWriter& xml = file.xml;
    xml.writeStartElement(QStringLiteral("QuintarcProject"));
    xml.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.9.1.0"));
    // The fixed starting view and the zero offset come first, then the filled groups and last the
    // empty ones.
    writeViewCamera(xml);
    writeZeroOffset(xml);
    writeMeshesGroup(xml);
    writePointCloudsGroup(xml);
    writeCamerasGroup(xml);
    writeEmptyGroups(xml);
    xml.writeEndElement();
    return file.close();
}

// The same view for every project: nothing in it depends on the exported items. The matrix is
// spelled out row by row, with the translation as the last number of each of the first three rows.
void QuintarcProjectExporter::writeViewCamera(QXmlStreamWriter& xml) const
{
    xml.writeStartElement(QStringLiteral("ViewCamera"));
    xml.writeStartElement(QStringLiteral("Camera"));
    xml.writeAttribute(QStringLiteral("NearPlane"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("ImageHeight"), QStringLiteral("698"));
    xml.writeAttribute(QStringLiteral("ImageWidth"), QStringLiteral("465"));
    xml.writeAttribute(QStringLiteral("FarPlane"), QStringLiteral("8000"));
    xml.writeStartElement(QStringLiteral("PerspectiveProjection"));
    xml.writeAttribute(QStringLiteral("FOVY"), QStringLiteral("50"));
    xml.writeEndElement();
    writePose(xml,
              QStringLiteral("-0.99928524973288824 0.037801979660844663 0 -0.70264805736543123 "
                             "-0.015517311896745427 -0.41019600118942273 0.91186537034789639 -1.9301480585239013 "
                             "0.034470316183319763 0.91121361433087023 0.41048939859671629 -11.432996394786297 "
                             "0 0 0 1 "),
              nullptr);
    // No photograph belongs to the view, but the Image element is still written, with an empty
    // name.
    writeImage(xml, QString());
    xml.writeEndElement();
    xml.writeEndElement();
}

void QuintarcProjectExporter::writeMeshesGroup(QXmlStreamWriter& xml) const
{
    writeGroupStart(xml, QStringLiteral("TM_GroupItem"), "1", "2", QStringLiteral("Triangle Meshes"));
    // One index runs through meshNames, meshFileNames and meshTextured, which relies on
    // exportMeshItem extending all three together.
    for (std::size_t i = 0; i < meshNames.size(); ++i) {
        xml.writeStartElement(QStringLiteral("TMItem"));
        xml.writeAttribute(QStringLiteral("Expanded"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("CheckState"), QStringLiteral("2"));
        // Relative to the project file, so the folder can be moved as a whole. The name is the
        // cleaned one used on disk, while Name below keeps the mesh's own.
        xml.writeAttribute(QStringLiteral("Filename"),
                           meshesFolder + QLatin1Char('/') + meshFileNames[i] + QStringLiteral(".qtm"));
        xml.writeAttribute(QStringLiteral("Loaded"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("CullFace"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("DrawAnnotation"), QStringLiteral("0"));
        // Follows the kind of mesh that was exported: 1 for those from the textured list, 0 for
        // the plain ones.
        xml.writeAttribute(QStringLiteral("DrawTexture"), meshTextured[i] ? QStringLiteral("1") : QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("ColorID"), QStringLiteral("0 255 64"));
        xml.writeAttribute(QStringLiteral("DrawGeometry"), QStringLiteral("2"));
        xml.writeAttribute(QStringLiteral("Comment"), kComment);
        xml.writeAttribute(QStringLiteral("DrawCoordinateFrame"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("PointSize"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("DrawLight"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("Name"), meshNames[i]);
        xml.writeAttribute(QStringLiteral("DrawVertexes"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("DrawWireframe"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("DrawFlat"), QStringLiteral("1"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

void QuintarcProjectExporter::writePointCloudsGroup(QXmlStreamWriter& xml) const
{
    writeGroupStart(xml, QStringLiteral("UPC_GroupItem"), "1", "2", QStringLiteral("Unstructured Point Clouds"));
    for (const QuintarcPointCloudRecord& record : cloudRecords) {
        xml.writeStartElement(QStringLiteral("UPCItem"));
        xml.writeAttribute(QStringLiteral("Expanded"), QStringLiteral("0"));
        // Must equal the Name of the ColorType in the cloud's item file; both come from the same
        // record.
        xml.writeAttribute(QStringLiteral("CurrentColor"), record.colourFieldName);
        xml.writeAttribute(QStringLiteral("CheckState"), QStringLiteral("2"));
        xml.writeAttribute(QStringLiteral("Filename"),
                           pointCloudsFolder + QLatin1Char('/') + record.fileName + QStringLiteral(".qup"));
        xml.writeAttribute(QStringLiteral("Loaded"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("DrawAnnotation"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("ColorID"), QStringLiteral("0 19 255"));
        xml.writeAttribute(QStringLiteral("Comment"), kComment);
        xml.writeAttribute(QStringLiteral("DrawCoordinateFrame"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("PointSize"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("Name"), record.name);
        xml.writeAttribute(QStringLiteral("SubSampling"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("MinConfidence"), QString());
        xml.writeAttribute(QStringLiteral("DrawDiscontinuities"), QStringLiteral("1"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Unlike meshes and clouds, the cameras have no item files: everything about them except the
// photograph is written here from their records.
void QuintarcProjectExporter::writeCamerasGroup(QXmlStreamWriter& xml) const
{
    writeGroupStart(xml, QStringLiteral("Cameras_GroupItem"), "0", "0", QStringLiteral("Cameras"));
    for (const QuintarcCameraRecord& record : cameraRecords) {
        // The name of the stored JPEG with its suffix, "IMG_07.jpg" for instance. It serves as
        // item name, camera name and end of the image path.
        const QString name = QFileInfo(record.imagePath).fileName();
        xml.writeStartElement(QStringLiteral("PerspectiveCameraItem"));
        xml.writeAttribute(QStringLiteral("Expanded"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("CheckState"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("DrawAnnotation"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("DepthBias"), QStringLiteral("16"));
        xml.writeAttribute(QStringLiteral("ColorID"), QStringLiteral("255 140 0"));
        xml.writeAttribute(QStringLiteral("Comment"), kCameraComment);
        xml.writeAttribute(QStringLiteral("DrawCoordinateFrame"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("Name"), name);
        xml.writeStartElement(QStringLiteral("Camera"));
        xml.writeAttribute(QStringLiteral("NearPlane"), QStringLiteral("0.1"));
        xml.writeAttribute(QStringLiteral("ImageHeight"), QString::number(record.imageHeight));
        xml.writeAttribute(QStringLiteral("Name"), name);
        xml.writeAttribute(QStringLiteral("ImageWidth"), QString::number(record.imageWidth));
        xml.writeAttribute(QStringLiteral("FarPlane"), QStringLiteral("1000"));
        xml.writeStartElement(QStringLiteral("PerspectiveProjection"));
        xml.writeAttribute(QStringLiteral("FOVY"), numberText(record.verticalFieldOfView));
        xml.writeEndElement();
        // The pose was transposed when it was recorded, so this text is in row order. It includes
        // the translation, hence no offset.
        writePose(xml, matrixToText(record.pose), nullptr);
        writeImage(xml, imagesFolder + QLatin1Char('/') + name);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// Writes the groups this export has no items for, each opened and closed at once.
void QuintarcProjectExporter::writeEmptyGroups(QXmlStreamWriter& xml) const
{
    // Element name first, then the name to display; a further empty group needs only another pair.
    static const char* const groups[][2] = {
        {"GPC_GroupItem", "Grid Point Clouds"},   {"Polylines_GroupItem", "Polylines"},
        {"Annotations_GroupItem", "Annotations"}, {"Flythroughs_GroupItem", "Flythroughs"},
        {"Groups_GroupItem", "Project"},          {"Planes_GroupItem", "Planes"},
        {"CrossSections_GroupItem", "Cross sections"}, {"UCS_GroupItem", "User coordinate systems"},
    };
    for (const auto& group : groups) {
        writeGroupStart(xml, QString::fromLatin1(group[0]), "0", "0", QString::fromLatin1(group[1]));
        xml.writeEndElement();
    }
}
