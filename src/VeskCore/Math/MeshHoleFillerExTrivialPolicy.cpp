/*
 * Forms a triangle from two successive boundary edges and, once it is added, works out where the
 * shortened loop offers new ears. close looks at the boundary positions on both sides before the
 * mesh changes, since adding the face alters what a walk would find.
 */
#include "VeskCore/Math/MeshHoleFillerExTrivialPolicy.h"

#include "VeskCore/Math/MeshHoleFillerExImpl.h"

namespace VeskCore {

MeshHoleFillerExTrivialPolicy::MeshHoleFillerExTrivialPolicy(const OpenMeshPos& e0, Mesh& mesh)
    : mMesh(mesh), mE0(e0), mE1(e0)
{
    mE1.nextBoundary();
    mP = mE0.otherVertex();
    mQ = mE0.vertex();
    mR = mE1.vertex();
}

void MeshHoleFillerExTrivialPolicy::computeQuality()
{
    // Negated so that the shorter closing edge gives the larger value: length 2 gives -2 and beats
    // -3.
    mQuality = -static_cast<double>((mMesh.point(mP) - mMesh.point(mR)).norm());
}

bool MeshHoleFillerExTrivialPolicy::close(MeshHoleFillerEx::Impl& filler, OpenMeshPos next[2], int& count)
{
    count = 0;
    // One face on both edges already has the corners P, Q and R. A second triangle on them is
    // allowed just for a loop of three edges.
    if (mE0.face() == mE1.face())
        return filler.triangleLoop && filler.addFace(mP, mQ, mR);

    // The boundary positions before the ear (ending at P) and after it.
    OpenMeshPos ep = mE0;
    // Steps backwards: turn to the other end, move on along the boundary, then turn back to P.
    ep.flipVertex();
    ep.nextBoundary();
    ep.flipVertex();
    OpenMeshPos en = mE1;
    en.nextBoundary();

    if (ep != en) {
        // Refuse when the edge P-R exists already: walk around R from the
        // ear's second edge to the next boundary edge.
        OpenMeshPos around = mE1;
        // Ends the walk even if it meets neither P nor a boundary edge.
        const std::size_t limit = 2 * mMesh.valence(mR) + 2;
        for (std::size_t step = 0; step < limit; ++step) {
            around.flipEdge();
            if (around.otherVertex() == mP)
                return false;
            around.flipFace();
            if (around.isBoundary())
                break;
        }
    }
    if (!filler.addFace(mP, mQ, mR))
        return false;

    if (ep == en)
        return true; // the loop is closed
    if (ep.vertex() == en.vertex()) {
        en.nextBoundary();
        next[0] = ep;
        next[1] = en;
    } else if (ep.otherVertex() == mR) {
        ep.flipVertex();
        ep.nextBoundary();
        ep.flipVertex();
        next[0] = ep;
        next[1] = en;
    } else {
        const Mesh::FaceHandle face = filler.lastFace();
        Mesh::EdgeHandle open;
        // P-Q and Q-R now have a face on both sides, so the edge left on the boundary is P-R.
        for (auto h : mMesh.fh_range(face))
            if (mMesh.is_boundary(mMesh.edge_handle(h)))
                open = mMesh.edge_handle(h);
        // For a loop O, P, Q, R, S the new ears are O-P-R and P-R-S.
        next[0] = ep;
        next[1] = OpenMeshPos(mR, face, open, &mMesh);
    }
    count = 2;
    return true;
}

} // namespace VeskCore
