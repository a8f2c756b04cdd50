/*
 * Sorts the arrays a mesh reader has filled into one of three engine objects. problem() checks
 * shapes and face indices, kindOf() picks the kind from faces, image and texture coordinates, and
 * convert() builds the object and stores the kind. The check has to come first, because convert()
 * repeats none of it. A conversion assigns just the pointer of the chosen kind, so callers pick
 * the accessor by kind().
 */
#include "InterfaceCore/ModelLoading/ModelScan.h"

#include "DozuViD/Camera.h"
#include "VeskBramor/StereoMesh.h"
#include "VeskBramor/StereoPointCloud.h"
#include "VeskBramor/StereoTexturedMesh.h"
#include "VeskIO/MeshReader.h"

// Defined here, where the engine classes that the header merely forward-declares are complete.
ModelScan::ModelScan() = default;
ModelScan::~ModelScan() = default;

VeskCore::Pointer0<VeskBramor::StereoPointCloud> ModelScan::cloud() const { return mCloud; }
VeskCore::Pointer0<VeskBramor::StereoMesh> ModelScan::mesh() const { return mMesh; }
VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> ModelScan::texturedMesh() const { return mTexturedMesh; }

std::string ModelScan::problem(VeskIO::MeshReader& reader)
{
    const Eigen::MatrixXd& positions = reader.getVertices();
    if (positions.rows() != 3 || positions.cols() < 3)
        return "the file holds fewer than 3 positions";
    const Eigen::Index n = positions.cols();
    const Eigen::MatrixXf& normals = reader.getNormals();
    // An empty matrix means the file has no normals and passes; otherwise each position needs its
    // own column of three values.
    if (normals.size() != 0 && (normals.rows() != 3 || normals.cols() != n))
        return "normals: not one per position";
    const VeskIO::MeshReader::ByteMatrix& colors = reader.getColors();
    if (colors.size() != 0 && (colors.rows() != 3 || colors.cols() != n))
        return "colours: not one per position";
    const VeskIO::MeshReader::IndexMatrix& faces = reader.getFaces();
    if (faces.size() % 3 != 0)
        return "faces: index count not a multiple of 3";
    // With 4 positions index 3 passes and 4 is refused. Without faces the loop does not run, so a
    // point cloud passes.
    for (Eigen::Index i = 0; i < faces.size(); ++i)
        if (faces.data()[i] >= static_cast<std::uint64_t>(n))
            return "faces: index beyond the positions";
    return {};
}

ModelScan::Kind ModelScan::kindOf(VeskIO::MeshReader& reader, const MobImage<unsigned char>& texture)
{
    if (reader.getFaces().size() == 0)
        return Kind::PointCloud;
    const Eigen::MatrixXf& uv = reader.getTexCoords();
    // Unfitting texture coordinates are no error here: the scan falls through to a plain mesh.
    if (texture.mWidth > 0 && texture.mHeight > 0 && texture.mData && uv.rows() >= 2 &&
        uv.cols() == reader.getVertices().cols())
        return Kind::TexturedMesh;
    return Kind::Mesh;
}

void ModelScan::convert(VeskIO::MeshReader& reader, const MobImage<unsigned char>& texture, const CameraList& cameras,
                        const std::string& name)
{
    mKind = kindOf(reader, texture);
    const Eigen::MatrixXd& positions = reader.getVertices();
    const VeskIO::MeshReader::IndexMatrix& faces = reader.getFaces();
    // A view of the reader's indices, not a copy: the reader's faces must stay unchanged while the
    // object is built.
    const Eigen::Map<const Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>> triangles(faces.data(), faces.size());
    switch (mKind) {
    case Kind::PointCloud:
        mCloud = VeskCore::Pointer0<VeskBramor::StereoPointCloud>(new VeskBramor::StereoPointCloud(
            positions, reader.getColors(), reader.getNormals(), kPointLimit, cameras));
        mCloud->setName(name);
        break;
    case Kind::TexturedMesh: {
        // Files store v upwards, the textured mesh downwards.
        Eigen::MatrixXf uv = reader.getTexCoords().topRows(2);
        // A v of 0.25 becomes 0.75. uv is a copy, so the reader keeps its coordinates as read.
        uv.row(1) = (1.0f - uv.row(1).array()).matrix();
        mTexturedMesh = VeskCore::Pointer0<VeskBramor::StereoTexturedMesh>(
            new VeskBramor::StereoTexturedMesh(positions, triangles, uv, reader.getNormals(), texture));
        mTexturedMesh->setName(name);
        break;
    }
    case Kind::Mesh:
        mMesh = VeskCore::Pointer0<VeskBramor::StereoMesh>(
            new VeskBramor::StereoMesh(positions, triangles, reader.getNormals(), reader.getColors()));
        mMesh->setName(name);
        break;
    }
}
