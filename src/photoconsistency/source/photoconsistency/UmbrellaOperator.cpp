/*
 * Computes for each vertex not marked deleted how far the mean of its neighbours lies from it,
 * then takes the same difference of those vectors and scales it by a factor that depends on the
 * neighbour counts. compute() adds the named properties where they are missing and runs the two
 * passes in a fixed order, since the second reads the vectors and counts that the first stored.
 * The counts live in a mesh property that is removed at the end.
 */
#include "photoconsistency/UmbrellaOperator.h"

#include "VeskCore/DataTypes/Mesh.h"

namespace {
using Vec = OpenMesh::Vec3f;
}

void UmbrellaOperator::compute(const std::string& umbrellaName, const std::string& squaredName)
{
    if (mMesh.n_vertices() == 0)
        return;
    OpenMesh::VPropHandleT<int> cardinality;
    if (!mMesh.get_property_handle(cardinality, "prop_cardinality"))
        mMesh.add_property(cardinality, "prop_cardinality");
    OpenMesh::VPropHandleT<Vec> p1, p2;
    if (!mMesh.get_property_handle(p1, umbrellaName))
        mMesh.add_property(p1, umbrellaName);
    if (!mMesh.get_property_handle(p2, squaredName))
        mMesh.add_property(p2, squaredName);
    computeUmbrella(umbrellaName);
    computeSquaredUmbrella(umbrellaName, squaredName);
    mMesh.remove_property(cardinality);
}

void UmbrellaOperator::computeUmbrella(const std::string& umbrellaName)
{
    OpenMesh::VPropHandleT<int> cardinality;
    OpenMesh::VPropHandleT<Vec> umbrella;
    mMesh.get_property_handle(cardinality, "prop_cardinality");
    mMesh.get_property_handle(umbrella, umbrellaName);
    mTotalLength = 0.0f;
    const bool status = mMesh.has_vertex_status();
    for (auto v : mMesh.vertices()) {
        // Vertex status can be read only when the mesh carries it, hence the flag before
        // deleted().
        if (status && mMesh.status(v).deleted())
            continue;
        Vec sum(0, 0, 0);
        int n = 0;
        for (auto w : mMesh.vv_range(v)) {
            sum += mMesh.point(w);
            ++n;
        }
        // A vertex without neighbours gets a zero vector instead of a division by zero, and adds
        // nothing to the total length.
        const Vec U = n > 0 ? sum / static_cast<float>(n) - mMesh.point(v) : Vec(0, 0, 0);
        mMesh.property(cardinality, v) = n;
        mMesh.property(umbrella, v) = U;
        mTotalLength += U.norm();
    }
}

void UmbrellaOperator::computeSquaredUmbrella(const std::string& umbrellaName, const std::string& squaredName)
{
    OpenMesh::VPropHandleT<int> cardinality;
    OpenMesh::VPropHandleT<Vec> umbrella, squared;
    mMesh.get_property_handle(cardinality, "prop_cardinality");
    mMesh.get_property_handle(umbrella, umbrellaName);
    mMesh.get_property_handle(squared, squaredName);
    const bool status = mMesh.has_vertex_status();
    for (auto v : mMesh.vertices()) {
        if (status && mMesh.status(v).deleted())
            continue;
        const int n = mMesh.property(cardinality, v);
        if (n <= 0) {
            mMesh.property(squared, v) = Vec(0, 0, 0);
            continue;
        }
        Vec S(0, 0, 0);
        float K = 0.0f;
        for (auto w : mMesh.vv_range(v)) {
            S += mMesh.property(umbrella, w);
            const int nw = mMesh.property(cardinality, w);
            if (nw > 0)
                K += 1.0f / static_cast<float>(nw);
        }
        // The result equals (S / n - umbrella) / nu. With six neighbours that have six neighbours
        // each, K = 6 / 6 = 1, nu = 1 + 1 / 6 = 7/6 and a = 6/7.
        const float nu = 1.0f + K / static_cast<float>(n);
        const float a = 1.0f / nu, b = 1.0f / static_cast<float>(n);
        mMesh.property(squared, v) = a * b * S - a * mMesh.property(umbrella, v);
    }
}
