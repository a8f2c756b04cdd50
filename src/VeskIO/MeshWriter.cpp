// The writer object, its repairing setters, and PLY, STL and OBJ + MTL
// output through the core library's writers.
#include "VeskIO/MeshWriter.h"

#include "VeskCore/Logger.h"
#include "VeskCore/Utils/ObjMtlMeshWriter.h"
#include "VeskCore/Utils/PLYMeshWriter.h"
#include "VeskCore/Utils/STLMeshWriter.h"

#include <cfloat>
#include <cmath>

namespace VeskIO {

namespace {

// A converted copy for the STL and OBJ writers, which are handed signed indices; writeToPly avoids
// this copy.
Eigen::MatrixXi signedFaces(const MeshWriter::IndexMatrix& faces)
{
    return faces.cast<int>();
}

} // namespace

MeshWriter::MeshWriter(bool highPrecision) : highPrecision(highPrecision) {}

MeshWriter::~MeshWriter() = default;

void MeshWriter::setVertices(const Eigen::MatrixXd& v)
{
    vertices = v;
    bool invalid = false;
    for (Eigen::Index i = 0; i < vertices.cols(); ++i)
        if (!vertices.col(i).allFinite()) {
            // The column is zeroed, not removed, so the vertex count and the indices in faces stay
            // valid.
            vertices.col(i).setZero();
            invalid = true;
        }
    if (invalid)
        VeskCore::logLine("Warning: some vertices are invalid ");
}

void MeshWriter::setFaces(const IndexMatrix& f) { faces = f; }

void MeshWriter::setNormals(const Eigen::MatrixXf& n)
{
    normals = n;
    for (Eigen::Index i = 0; i < normals.cols(); ++i) {
        // The finite test has to come first: the norm of a NaN normal is NaN, which compares false
        // with FLT_MIN and would pass as valid.
        bool invalid = !normals.col(i).allFinite();
        if (!invalid)
            invalid = normals.col(i).norm() < FLT_MIN;
        if (invalid) {
            // Each component becomes about 0.577. No line is logged, unlike for vertices and
            // texture coordinates.
            normals.col(i).setOnes();
            normals.col(i) /= normals.col(i).norm();
        }
    }
}

void MeshWriter::setColors(const ByteMatrix& c) { colors = c; }

void MeshWriter::setTexCoords(const Eigen::MatrixXf& t)
{
    texCoords = t;
    bool invalid = false;
    for (Eigen::Index i = 0; i < texCoords.cols(); ++i)
        if (!texCoords.col(i).allFinite()) {
            texCoords.col(i).setZero();
            invalid = true;
        }
    if (invalid)
        VeskCore::logLine("Warning: some texcoords are invalid ");
}

void MeshWriter::setIntensities(const Eigen::VectorXf& i) { intensities = i; }

void MeshWriter::setTextureFile(const std::string& file) { textureFile = file; }

void MeshWriter::setCoordinateSystem(const std::string& wkt, std::vector<std::uint16_t> geoKeyDirectory,
                                     std::vector<double> geoDoubleParams, std::string geoAsciiParams)
{
    // All four parts are replaced together, so a call that omits the last two clears values from
    // an earlier call.
    systemWkt = wkt;
    systemGeoKeys = std::move(geoKeyDirectory);
    systemGeoDoubles = std::move(geoDoubleParams);
    systemGeoAscii = std::move(geoAsciiParams);
}

bool MeshWriter::writeToPly(const std::string& path, bool binary) const
{
    // Written from the matrices held here: the indices are read in place as
    // the signed words the file stores.
    const Eigen::Map<const Eigen::MatrixXi> signedIndices(reinterpret_cast<const int*>(faces.data()), faces.rows(),
                                                          faces.cols());
    // The map only borrows the storage of faces, so it must not outlive this call.
    return VeskCore::PLYMeshWriter::writeMesh(path, binary, vertices, signedIndices, normals, colors, texCoords,
                                              textureFile, highPrecision);
}

bool MeshWriter::writeToStl(const std::string& path, bool binary) const
{
    VeskCore::STLMeshWriter writer;
    writer.setVertices(vertices);
    writer.setIndexes(signedFaces(faces));
    writer.setNormals(normals);
    return writer.write(path, binary);
}

bool MeshWriter::writeToObjMtl(const std::string& baseName, const std::string& folder) const
{
    VeskCore::ObjMtlMeshWriter writer;
    writer.setVertices(vertices);
    writer.setNormals(normals);
    writer.setTexCoords(texCoords);
    // Colours of any other shape are left out and the file is still written. The cast comes before
    // the division because Eigen does not mix byte and float scalars; 51 becomes 0.2.
    if (colors.rows() == 3 && colors.cols() == vertices.cols())
        writer.setColors(colors.cast<float>() / 255.0f);
    writer.setIndexes(signedFaces(faces));
    writer.setTextureFile(textureFile);
    // The core writer takes the folder first, the reverse of this method's parameters; both are
    // strings, so the compiler would not notice a swap.
    return writer.write(folder, baseName);
}

} // namespace VeskIO
