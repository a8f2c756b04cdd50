#pragma once
// A flat square of n x n red vertices, two triangles per cell, over
// [-1, 1] x [-1, 1] at z = 0: a mesh the view tests find by its pixels.
#include <Eigen/Core>

#include "VeskBramor/StereoMesh.h"
#include "VeskCore/memory/Pointer0.h"
#include "Workspace/WorkspaceStereoMesh.h"

inline WorkspaceStereoMeshPtr redGrid(int n)
{
    Eigen::MatrixXd v(3, n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            v.col(y * n + x) << -1.0 + 2.0 * x / (n - 1), -1.0 + 2.0 * y / (n - 1), 0.0;
    VeskBramor::StereoMesh::IndexVector t(6 * (n - 1) * (n - 1));
    int k = 0;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const int a = y * n + x;
            t(k++) = a, t(k++) = a + 1, t(k++) = a + n + 1;
            t(k++) = a, t(k++) = a + n + 1, t(k++) = a + n;
        }
    VeskBramor::StereoMesh::ByteMatrix colours(3, v.cols());
    for (Eigen::Index i = 0; i < v.cols(); ++i)
        colours.col(i) << 255, 0, 0;
    WorkspaceStereoMeshPtr mesh(new WorkspaceStereoMesh(VeskCore::Pointer0<VeskBramor::StereoMesh>(
        new VeskBramor::StereoMesh(v, t, Eigen::MatrixXf(), colours))));
    mesh->setName("Red grid");
    return mesh;
}
