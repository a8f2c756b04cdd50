#pragma once
// Per-pixel depth image of triangle meshes seen by one camera (3 x 4
// projection matrix, image size), and the visibility of 3-D points against
// it. Every pixel also remembers which triangle of which rendered mesh won
// it. CPU only; one buffer per camera and thread.
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace VeskCore {

class Mesh;

// A triangle edge in pixels with the depths at its ends, lower row first.
struct ZBufferEdge {
    double depthA, depthB;
    int xA, yA, xB, yB;
};

// One row of a triangle between two pixel columns, left end first.
struct ZBufferSpan {
    double depthA, depthB;
    int xA, xB;
};

class ZBuffer {
public:
    static constexpr double kEmptyDepth = 1.7976931348623157e308;
    static constexpr std::int32_t kEmptyTriangle = -1;
    static constexpr std::uint8_t kEmptyMesh = 255;

    // Reports "Wrong ZBuffer input!" unless P is 3 x 4 and both sizes are
    // non-zero (such a buffer then draws nothing and sees nothing).
    ZBuffer(const Eigen::MatrixXd& P, std::uint32_t width, std::uint32_t height);
    ~ZBuffer();

    // Empties every pixel and restarts the mesh numbers at 0.
    void clear();

    // Draws every triangle (corners at entries 3i, 3i+1, 3i+2 of `indices`,
    // normal column i), the nearer surface winning each pixel; with `cull`,
    // triangles facing away from the camera are skipped. Triangles behind
    // the camera, partly outside the image or wound the wrong way on screen
    // are not drawn. Meshes are numbered 0 .. 254 between clears.
    void renderMesh(const Eigen::MatrixXd& vertices, const Eigen::VectorXi& indices, const Eigen::MatrixXf& normals,
                    bool cull);
    // The same for a mesh with face normals, triangle i being face i.
    void renderMesh(const Mesh& mesh, bool cull);

    // In front of the camera, inside the image by `margin` pixels (0 counts
    // as 1) and within the depth tolerance of the stored depth at one of the
    // four pixels from (column, row) to (column + 1, row + 1).
    bool isVisible(double x, double y, double z, int margin) const;

    const std::vector<double>& getDepthBuffer() const { return mDepth; }
    const std::vector<std::int32_t>& getTriangleBuffer() const { return mTriangle; }
    const std::vector<std::uint8_t>& getMeshBuffer() const { return mMesh; }
    // 2 % of the depth range drawn so far.
    double getDepthTolerance() const { return mTolerance; }

private:
    void drawTriangle(const Eigen::Vector3d corners[3], const Eigen::Vector3f& normal, std::int32_t triangle, bool cull);
    void scan(const ZBufferEdge& longEdge, const ZBufferEdge& shortEdge, std::int32_t triangle);
    void fillSpan(const ZBufferSpan& span, int row, std::int32_t triangle);
    void finishMesh();

    bool mValid;
    double mP[12];
    Eigen::Vector3d mCentre;
    Eigen::Vector3d mAxis; // third row of the camera rotation
    std::uint32_t mWidth;
    std::uint32_t mHeight;
    std::vector<double> mDepth;
    std::vector<std::int32_t> mTriangle;
    std::vector<std::uint8_t> mMesh;
    std::uint8_t mMeshCounter;
    double mTolerance;
};

} // namespace VeskCore
