/*
 * A thin helper over a caller's model: it keeps just the pointer, so the model must outlive it.
 * MarkerMesh is a model that makes such a helper on itself for the length of one call.
 */
#pragma once
// Draws markers, lines and point clouds into a PhotometricPly (not owned).
#include "photoconsistency/PhotometricPly.h"

class PhotometricPlyShapes {
public:
    explicit PhotometricPlyShapes(PhotometricPly* ply) : mPly(ply) {}

    PhotometricPly::Vertex centroid() const;
    float diameter() const;
    // The drawing methods need a non-null model, unlike the two measures above.
    void addLine(const PhotometricPly::Vertex& a, const PhotometricPly::Vertex& b);
    int addDottedLine(const PhotometricPly::Vertex& a, const PhotometricPly::Vertex& b, int count);
    void addSphere(const PhotometricPly::Vertex& centre, float radius);
    void addSpherePoints(const PhotometricPly::Vertex& centre, float radius, int count);

private:
    PhotometricPly* mPly;
};

// A diagnostic mesh with icosahedron markers.
class MarkerMesh : public PhotometricPly {
public:
    void addIcosahedron(const Vertex& centre, float radius) { PhotometricPlyShapes(this).addSphere(centre, radius); }
    bool savePly(const std::string& path) const { return save(path); }
};
