#pragma once
// An ear of a boundary loop for the hole filler: three consecutive boundary
// vertices P, Q, R given by the positions e0 (edge P-Q at Q) and e1 (edge
// Q-R at R). Closing it adds the triangle and hands back the ears it
// creates. Internal to the hole filler (includes the mesh).
#include "VeskCore/Math/MeshHoleFillerEx.h"
#include "VeskCore/Math/OpenMeshPos.h"

namespace VeskCore {

class MeshHoleFillerExTrivialPolicy {
public:
    MeshHoleFillerExTrivialPolicy(const OpenMeshPos& e0, Mesh& mesh);
    virtual ~MeshHoleFillerExTrivialPolicy() = default;

    // By this policy's own quality (the shorter new edge is better); the
    // filler orders its ears by the minimum-weight value instead.
    virtual bool operator<(const MeshHoleFillerExTrivialPolicy& other) const { return mQuality < other.mQuality; }
    virtual void computeQuality();
    // Adds the triangle through the filler. On success returns true with up
    // to two new ear start positions (`count` of them in `next`).
    virtual bool close(MeshHoleFillerEx::Impl& filler, OpenMeshPos next[2], int& count);

    // Both edges of the ear are still on a boundary.
    bool isOpen() const { return mE0.isBoundary() && mE1.isBoundary(); }

    Mesh::VertexHandle p() const { return mP; }
    Mesh::VertexHandle q() const { return mQ; }
    Mesh::VertexHandle r() const { return mR; }

protected:
    Mesh& mMesh;
    OpenMeshPos mE0, mE1;
    Mesh::VertexHandle mP, mQ, mR;
    double mNormal[3] = {0, 0, 0};
    double mQuality = 0;
};

} // namespace VeskCore
