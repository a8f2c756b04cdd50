#pragma once
// The writer object of every export of a mesh, textured mesh or point
// cloud: filled through the setters (which repair NaN and infinite values),
// then written once with one of the write operations. An optional
// per-vertex attribute is used only when it has one column (one element)
// per vertex; each write operation tests this itself. Every write returns
// false and logs its reason on failure; the writers of our own formats
// (text, LAS, PTX, E57) leave no partial file behind. Numbers in text
// outputs are written in the C locale whatever the process locale.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "VeskIO/ExportCamera.h"

namespace VeskIO {

struct U3DScene;
class U3DEncoder;

class MeshWriter {
public:
    using ByteMatrix = Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic>;
    using IndexMatrix = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, Eigen::Dynamic>;

    explicit MeshWriter(bool highPrecision);
    ~MeshWriter();

    // A vertex with a NaN or infinite coordinate becomes (0, 0, 0), with one
    // "Warning: some vertices are invalid " line.
    void setVertices(const Eigen::MatrixXd& vertices);
    // 3T x 1: triangle t is rows 3t, 3t+1, 3t+2.
    void setFaces(const IndexMatrix& faces);
    // A normal that is not finite or shorter than FLT_MIN becomes the unit
    // diagonal; the others stay as given.
    void setNormals(const Eigen::MatrixXf& normals);
    void setColors(const ByteMatrix& colors);
    // A pair with a NaN or infinite value becomes (0, 0), with one
    // "Warning: some texcoords are invalid " line.
    void setTexCoords(const Eigen::MatrixXf& texCoords);
    // Nominally 0 to 1.
    void setIntensities(const Eigen::VectorXf& intensities);
    // Exactly as the output file is to reference it.
    void setTextureFile(const std::string& textureFile);
    // The vertices' coordinate system for the formats that record one (LAS,
    // E57): its well-known text (empty: none) and its GeoTIFF keys as the
    // three tags hold them (GeoKeyDirectoryTag, GeoDoubleParamsTag,
    // GeoAsciiParamsTag; an empty directory: none).
    void setCoordinateSystem(const std::string& wkt, std::vector<std::uint16_t> geoKeyDirectory,
                             std::vector<double> geoDoubleParams = {}, std::string geoAsciiParams = {});
    // Written by the COLLADA output only.
    void setCameras(std::vector<ExportCamera> cameras) { this->cameras = std::move(cameras); }
    // Whether the vertices' up axis is y (a model turned for a y-up
    // viewer) rather than z (easting, northing, height): the COLLADA
    // output's up_axis.
    void setUpAxisY(bool yUp) { upAxisY = yUp; }

    const Eigen::MatrixXd& getVertices() const { return vertices; }
    const IndexMatrix& getFaces() const { return faces; }
    const Eigen::MatrixXf& getNormals() const { return normals; }
    const ByteMatrix& getColors() const { return colors; }
    const Eigen::MatrixXf& getTexCoords() const { return texCoords; }
    const Eigen::VectorXf& getIntensities() const { return intensities; }
    const std::string& getTextureFile() const { return textureFile; }
    bool isHighPrecision() const { return highPrecision; }

    // PLY and STL through the core library's writers.
    bool writeToPly(const std::string& path, bool binary) const;
    bool writeToStl(const std::string& path, bool binary) const;
    // <folder>/<baseName>.obj and .mtl through the core library's writer.
    bool writeToObjMtl(const std::string& baseName, const std::string& folder) const;
    // COLLADA through Assimp's exporter, with one camera node per camera
    // (looking down its -z, y up, as COLLADA has it), up_axis Z_UP unless
    // setUpAxisY.
    bool writeWithAssimp(const std::string& path) const;

    // Text point clouds: the PTS layout (count line, then
    // x y z intensity r g b), bare x y z, and the commented layout with
    // optional colour and normal columns.
    bool writeToText(const std::string& path) const;
    bool writeToXyz(const std::string& path) const;
    bool writeAlignedPointCloudText(const std::string& path, bool withHeader) const;

    // LAS 1.2, point format 2 (colour without GPS time); coordinates stored
    // as round((v - offset) / scale) in 32 bits, intensity 0..1 as 0..65535,
    // colour bytes times 257. False when a coordinate does not fit. The
    // coordinate system goes into LASF_Projection records: its GeoTIFF
    // keys (34735, with 34736 and 34737 when they hold values) and its
    // well-known text (2112).
    bool writeToLas(const std::string& path, const Eigen::Vector3d& offset, const Eigen::Vector3d& scale) const;
    // One scan of N x 1 cells, identity pose: x y z intensity [r g b].
    bool writeToPtx(const std::string& path) const;
    // One E57 scan relative to the centroid (which becomes the pose's
    // translation; the vertices are moved to it in place), double-precision
    // coordinates and, with one colour per point, colours 0 to 1. name
    // becomes the scan's name and description; the coordinate system's
    // well-known text is the file's coordinateMetadata.
    bool writeToE57(const std::string& path, const std::string& name);

    // One viewable U3D scene: camera, point light, the model
    // (a triangle mesh with at least 3 face indices, else a point set) with
    // its material, lit-texture shader and, when textured, the texture read
    // from textureFile (RGB only). False with a log line when the texture
    // cannot be read or the file cannot be written.
    bool writeToU3D(const std::string& path) const;
    bool writeToU3D(const std::string& path, U3DEncoder& encoder) const;
    // The scene writeToU3D encodes; scratch is a file path for the texture's
    // PNG. False when the texture cannot be read.
    bool makeU3DScene(U3DScene& scene, const std::string& scratch) const;
    // A one-page A4 landscape PDF whose 3-D annotation shows the U3D file
    // written to u3dPath (left in place), with the default view centred on
    // the vertices; a non-empty comment is printed centred below it. False
    // with a log line on any libharu error (the document is freed).
    bool writeToPdf3D(const std::string& pdfPath, const std::string& u3dPath, const std::string& comment) const;

private:
    Eigen::MatrixXd vertices;
    IndexMatrix faces;
    Eigen::MatrixXf normals;
    ByteMatrix colors;
    Eigen::MatrixXf texCoords;
    Eigen::VectorXf intensities;
    std::string textureFile;
    std::string systemWkt;
    std::vector<std::uint16_t> systemGeoKeys;
    std::vector<double> systemGeoDoubles;
    std::string systemGeoAscii;
    std::vector<ExportCamera> cameras;
    bool upAxisY = false;
    bool highPrecision;

    Eigen::Index count() const { return vertices.cols(); }
    bool hasColors() const { return colors.rows() == 3 && colors.cols() == count(); }
    bool hasNormals() const { return normals.rows() == 3 && normals.cols() == count(); }
    bool hasTexCoords() const { return texCoords.rows() == 2 && texCoords.cols() == count(); }
    bool hasIntensities() const { return intensities.size() == count(); }
};

} // namespace VeskIO
