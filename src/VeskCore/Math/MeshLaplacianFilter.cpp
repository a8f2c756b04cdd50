#include "VeskCore/Math/MeshLaplacianFilter.h"

#include <algorithm>
#include <cmath>

#include "VeskCore/DataTypes/Mesh.h"
#include "VeskCore/Logger.h"

namespace VeskCore {

MeshLaplacianFilter::MeshLaplacianFilter(Mesh& mesh) : mMesh(&mesh), mMeanPerimeter(0.0f) {}

void MeshLaplacianFilter::apply(std::int32_t iterations, float featureAngle)
{
    Mesh& mesh = *mMesh;
    const float theta = static_cast<float>(static_cast<double>(featureAngle) * M_PI / 180.0);
    mesh.garbage_collection(true, true, true);
    requestMissingNormals(mesh);
    OpenMesh::VPropHandleT<Mesh::Point> position;
    OpenMesh::VPropHandleT<float> angle;
    OpenMesh::VPropHandleT<bool> candidate;
    OpenMesh::FPropHandleT<float> perimeter;
    mesh.add_property(position, "position");
    mesh.add_property(angle, "angle");
    mesh.add_property(candidate, "candidate");
    mesh.add_property(perimeter, "perimeter");

    for (std::int32_t it = 1; it <= iterations; ++it) {
        logLine("Iteration : ", it, " / ", iterations);
        mesh.update_normals();
        for (auto v : mesh.vertices()) {
            float largest = 0.0f;
            for (auto f : mesh.vf_range(v))
                largest = std::max(largest, std::acos(mesh.normal(v) | mesh.normal(f))); // NaN never raises it
            mesh.property(angle, v) = largest;
        }
        double sum = 0.0;
        for (auto f : mesh.faces()) {
            float p = 0.0f;
            for (auto h : mesh.fh_range(f))
                p += mesh.calc_edge_length(h);
            mesh.property(perimeter, f) = p;
            sum += p;
        }
        mMeanPerimeter = mesh.n_faces() ? static_cast<float>(sum / static_cast<double>(mesh.n_faces())) : 0.0f;

        for (auto v : mesh.vertices())
            mesh.property(candidate, v) = !mesh.is_boundary(v) && mesh.property(angle, v) <= theta;
        const float large = 100.0f * mMeanPerimeter;
        for (auto v : mesh.vertices())
            for (auto f : mesh.vf_range(v))
                if (mesh.property(perimeter, f) > large) {
                    mesh.property(candidate, v) = false;
                    break;
                }

        for (auto v : mesh.vertices()) {
            Mesh::Point p = mesh.point(v);
            if (mesh.property(candidate, v)) {
                int count = 1;
                for (auto u : mesh.vv_range(v)) {
                    p += mesh.point(u);
                    ++count;
                }
                p /= static_cast<float>(count);
            }
            mesh.property(position, v) = p;
        }
        for (auto v : mesh.vertices())
            mesh.set_point(v, mesh.property(position, v));
        if (mIterationCallback)
            mIterationCallback();
    }

    mesh.remove_property(position);
    mesh.remove_property(angle);
    mesh.remove_property(candidate);
    mesh.remove_property(perimeter);
}

} // namespace VeskCore
