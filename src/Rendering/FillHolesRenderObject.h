#pragma once
// The ghost of the hole-filling filter: the outlines of the holes and the
// patch triangles that will fill them, in their vertices' colours.
#include <cstdint>

#include "Rendering/GhostRenderObject.h"

class FillHolesRenderObject : public GhostRenderObject {
    Q_OBJECT
public:
    using Outline = std::vector<Eigen::Vector3d>;
    using ByteMatrix = Eigen::Matrix<std::uint8_t, 3, Eigen::Dynamic>;
    using IndexColumn = Eigen::Matrix<std::uint32_t, Eigen::Dynamic, 1>;

    FillHolesRenderObject(const std::string& name, const RenderFrame& frame, const VeskCore::Settings* settings);

    void setHoleBoundaries(const std::vector<Outline>& outlines) { mOutlines = outlines; }
    void setHoleBoundary(const Outline& outline) { mOutlines.assign(1, outline); }
    // One column per vertex; three indices per triangle.
    void setPatch(const Eigen::Matrix3Xd& vertices, const ByteMatrix& colours, const IndexColumn& indices);

    void update(bool redrawManualObject) override;

private:
    std::vector<Outline> mOutlines;
    Eigen::Matrix3Xd mVertices;
    ByteMatrix mColours;
    IndexColumn mIndices;
};
