#pragma once
// A tetrahedralization: its tetrahedra (finite ones and the infinite ones
// that close the hull) and its faces, each face with the tetrahedra on its
// two sides. Faces are derived from the tetrahedra by updateConnectivity;
// changing a tetrahedron drops them. Vertex positions are not stored: the
// measures take the 3 x N position matrix.
#include "edge-preserving-meshing/Face.h"
#include "edge-preserving-meshing/Tetrahedron.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>
#include <vector>

namespace VeskQuillon {

class Triangulation {
public:
    Triangulation() = default;

    // Both drop the faces.
    void addTetrahedron(const Tetrahedron& t);
    void setTetrahedron(int i, const Tetrahedron& t);
    // Replaces every tetrahedron at once (faces dropped).
    void setTetrahedra(std::vector<Tetrahedron> tetrahedra);
    void reserve(std::size_t tetrahedra) { mTetrahedra.reserve(tetrahedra); }
    void clear();

    int getTetrahedraCount() const { return static_cast<int>(mTetrahedra.size()); }
    int getFacesCount() const { return static_cast<int>(mFaces.size()); }
    // A shared default tetrahedron (all -1), logged, for an index out of range.
    const Tetrahedron& getTetrahedron(int i) const
    {
        if (static_cast<std::size_t>(i) < mTetrahedra.size())
            return mTetrahedra[static_cast<std::size_t>(i)];
        return invalidTetrahedron();
    }
    const Tetrahedron& getTetrahedron(const Face& face, int side) const
    {
        return getTetrahedron(face.getTetrahedronIdx(side));
    }
    // A shared empty face, logged, for an index out of range.
    const Face& getFace(int i) const
    {
        if (static_cast<std::size_t>(i) < mFaces.size())
            return mFaces[static_cast<std::size_t>(i)];
        return invalidFace();
    }
    const std::vector<Tetrahedron>& getTetrahedra() const { return mTetrahedra; }
    const std::vector<Face>& getFaces() const { return mFaces; }

    // Over every tetrahedron, infinite ones included; 0, logged, when empty.
    double computeMaxLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computeMinLengthSide(const Eigen::Matrix3Xd& positions) const;
    // Sum of the six edge lengths (an infinite tetrahedron adds its
    // triangle's perimeter) over six times the tetrahedron count.
    double computeMeanLengthSide(const Eigen::Matrix3Xd& positions) const;
    double computeVolume(const Eigen::Matrix3Xd& positions) const;

    // Rebuilds the faces, sorted by their sorted vertex triples, each face's
    // sides by tetrahedron and local triangle. With closeBoundary every face
    // with one side gets an infinite tetrahedron over its reversed triangle
    // as its second side.
    void updateConnectivity(bool closeBoundary);
    // Takes the same tetrahedra with their vertices in another order (each
    // at its index) and keeps the faces, each side's local triangle
    // renumbered: the faces updateConnectivity would rebuild, on every
    // thread and without the sort. With closeBoundary as there. False, with
    // nothing changed, when there are no faces or a tetrahedron is not a
    // reordering of the one it replaces.
    bool reorderTetrahedra(std::vector<Tetrahedron>& reordered, bool closeBoundary);

    // The ".dat" cache (basePath + ".dat"). read empties the triangulation
    // first and accepts only a complete file of this key whose indices fit
    // (vertex indices below vertexCount when it is not negative); on any
    // other file it returns false with the triangulation empty. write
    // returns false when the file could not be written completely.
    bool read(const std::string& basePath, std::int32_t key, int vertexCount = -1);
    bool write(const std::string& basePath, std::int32_t key) const;

    // Binary PLY files (basePath + ".ply"): the boundary faces over all the
    // vertices, grey; and the selected finite tetrahedra as separate solids
    // coloured by colourIndices (one per tetrahedron, or none for grey) into
    // the 3 x K colour table. Nothing is written when nothing is selected;
    // false (logged) when the file could not be written.
    bool exportSurface(const std::string& basePath, const Eigen::Matrix3Xd& positions) const;
    bool exportTetrahedra(const std::string& basePath, const Eigen::Matrix3Xd& positions,
                          const std::vector<int>& colourIndices, const Eigen::MatrixXi& colours) const;

private:
    static const Tetrahedron& invalidTetrahedron();
    static const Face& invalidFace();
    // Gives every face with one side an infinite tetrahedron over its
    // reversed triangle as its second side, in face order.
    void closeBoundaryFaces();

    std::vector<Tetrahedron> mTetrahedra;
    std::vector<Face> mFaces;
};

} // namespace VeskQuillon
