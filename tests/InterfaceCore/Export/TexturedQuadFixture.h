#pragma once
// A textured quad for the export tests: two triangles over (0, 0), (2, 0),
// (2, 1), (0, 1) raised by offset, texture coordinates at the image's
// corners (v down) and a black RGB atlas of the given size, named "quad".
#include <Eigen/Core>

#include "VeskBramor/StereoTexturedMesh.h"

namespace ExportTest {

inline VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> texturedQuad(int textureWidth, int textureHeight,
                                                                       double offset)
{
    Eigen::MatrixXd vertices(3, 4);
    vertices << 0, 2, 2, 0, 0, 0, 1, 1, 0, 0, 0, 0;
    vertices.array() += offset;
    VeskBramor::StereoTexturedMesh::IndexColumn triangles(6);
    triangles << 0, 1, 2, 0, 2, 3;
    Eigen::MatrixXf uv(2, 4);
    uv << 0, 1, 1, 0, 0, 0, 1, 1;
    MobImage<unsigned char> image(unsigned(textureWidth), unsigned(textureHeight), 3, 1, 0);
    VeskCore::Pointer0<VeskBramor::StereoTexturedMesh> mesh(
        new VeskBramor::StereoTexturedMesh(vertices, triangles, uv, Eigen::MatrixXf(), image));
    mesh->setName("quad");
    return mesh;
}

} // namespace ExportTest
