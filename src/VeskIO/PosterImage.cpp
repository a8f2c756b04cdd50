/*
 * Draws a mesh or point set into an RGB byte picture with a pinhole camera. The constructor
 * derives the projection from a bounding sphere and a viewing direction, and render uses it
 * without changing the object. Points are splatted against a local depth array. For triangles a
 * z-buffer decides which one owns each pixel, and that triangle's single flat colour is then
 * worked out from texture or vertex colours and its tilt to the view.
 */
#include "VeskIO/PosterImage.h"

#include "DozuViD/PhotoFile.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Math/ZBuffer.h"
#include "VeskIO/MeshWriter.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace VeskIO {

PosterImage::PosterImage(const Eigen::Vector3d& centre, const Eigen::Vector3d& towardsEye, double radius, int width,
                         int height)
    : mWidth(std::max(1, width)), mHeight(std::max(1, height))
{
    Eigen::Vector3d away = towardsEye.normalized();
    if (!away.allFinite())
        away = Eigen::Vector3d::UnitZ();
    const double r = radius > 0 && std::isfinite(radius) ? radius : 1.0;
    // The sphere around the model inside a 40-degree view across the
    // picture's narrower side, seen from outside it.
    const double halfView = 20.0 * M_PI / 180.0;
    // A sphere of radius r touches the edge of the view cone at r / sin(20 degrees); 5 percent is
    // added as a margin. For r = 1 the eye stands about 3.07 away.
    const double distance = 1.05 * r / std::sin(halfView);
    mEye = centre + distance * away;
    mForward = -away;
    Eigen::Vector3d up = Eigen::Vector3d::UnitZ();
    // Looking almost along z, the part of z across the view nearly vanishes and could not be
    // normalized, so y takes its place.
    if (std::abs(up.dot(mForward)) > 0.999)
        up = Eigen::Vector3d::UnitY();
    // Picture rows grow downwards, so the second axis is the reversed up direction, made
    // perpendicular to the view. down x forward then completes a right-handed frame.
    const Eigen::Vector3d down = -(up - up.dot(mForward) * mForward).normalized();
    const Eigen::Vector3d right = down.cross(mForward);
    Eigen::Matrix3d R;
    R.row(0) = right.transpose();
    R.row(1) = down.transpose();
    R.row(2) = mForward.transpose();
    // Half the narrower side spans 20 degrees: 600 pixels give f = 300 / tan(20 degrees), about
    // 824.
    const double f = 0.5 * std::min(mWidth, mHeight) / std::tan(halfView);
    Eigen::Matrix3d K;
    // Pixel centres lie at whole numbers, so 640 columns have their middle at 319.5.
    K << f, 0, 0.5 * (mWidth - 1), 0, f, 0.5 * (mHeight - 1), 0, 0, 1;
    // The last row of K is 0 0 1, so a projected point's third value is its depth along mForward,
    // which render compares.
    mP.leftCols<3>() = K * R;
    mP.col(3) = -K * R * mEye;
}

std::vector<std::uint8_t> PosterImage::render(const MeshWriter& model, const Eigen::Vector3f& background) const
{
    const std::size_t pixels = std::size_t(mWidth) * std::size_t(mHeight);
    std::vector<std::uint8_t> rgb(3 * pixels);
    // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 128.
    for (std::size_t i = 0; i < pixels; ++i)
        for (int k = 0; k < 3; ++k)
            rgb[3 * i + k] = std::uint8_t(std::clamp(background(k), 0.0f, 1.0f) * 255.0f + 0.5f);
    const Eigen::MatrixXd& v = model.getVertices();
    const Eigen::Index n = v.cols();
    if (n == 0 || v.rows() != 3)
        return rgb;
    const MeshWriter::ByteMatrix& colours = model.getColors();
    // Colours count only with one column per vertex; otherwise vertexColour gives light grey.
    const bool coloured = colours.rows() == 3 && colours.cols() == n;
    auto put = [&](std::size_t at, const Eigen::Vector3f& c) {
        for (int k = 0; k < 3; ++k)
            rgb[3 * at + k] = std::uint8_t(std::clamp(c(k), 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    auto vertexColour = [&](Eigen::Index i) {
        return coloured ? Eigen::Vector3f(colours.col(i).cast<float>() / 255.0f) : Eigen::Vector3f(0.8f, 0.8f, 0.8f);
    };

    const MeshWriter::IndexMatrix& faces = model.getFaces();
    const Eigen::Index triangles = faces.rows() / 3;
    if (triangles == 0) {
        // Dots of 2 x 2 pixels, the nearest winning.
        std::vector<double> depth(pixels, std::numeric_limits<double>::infinity());
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Vector3d p = mP * v.col(i).homogeneous();
            // Written as a negation so that a NaN depth is skipped along with points behind the
            // eye.
            if (!(p.z() > 0))
                continue;
            const int x = int(std::floor(p.x() / p.z())), y = int(std::floor(p.y() / p.z()));
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= mWidth || yy >= mHeight)
                        continue;
                    const std::size_t at = std::size_t(yy) * std::size_t(mWidth) + std::size_t(xx);
                    // At equal depth the earlier point stays.
                    if (p.z() < depth[at]) {
                        depth[at] = p.z();
                        put(at, vertexColour(i));
                    }
                }
        }
        return rgb;
    }

    // Both windings are drawn, so a surface shows from either side.
    Eigen::VectorXi front(3 * triangles), back(3 * triangles);
    for (Eigen::Index t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            // The second list reverses the corners but keeps the triangle's number, so a number
            // from the buffer finds the same rows of faces whichever winding was drawn.
            front(3 * t + k) = int(faces(3 * t + k, 0));
            back(3 * t + k) = int(faces(3 * t + 2 - k, 0));
        }
    VeskCore::ZBuffer buffer(mP, std::uint32_t(mWidth), std::uint32_t(mHeight));
    const Eigen::MatrixXf noNormals = Eigen::MatrixXf::Zero(3, triangles);
    buffer.renderMesh(v, front, noNormals, false);
    buffer.renderMesh(v, back, noNormals, false);

    MobImage<unsigned char> texture;
    const Eigen::MatrixXf& uv = model.getTexCoords();
    // Without one coordinate pair per vertex the texture is not read. A failed decode is logged
    // and leaves the image empty, which falls back to vertex colours.
    if (!model.getTextureFile().empty() && uv.rows() == 2 && uv.cols() == n) {
        try {
            texture = DozuViD::PhotoFile::decodePlanar(model.getTextureFile());
        } catch (const std::exception& error) {
            VeskCore::logLine("[PosterImage] Cannot read the texture ", model.getTextureFile(), ": ", error.what());
        }
    }
    const bool textured = texture.width() > 0 && texture.height() > 0 && texture.depth() >= 1;
    auto triangleColour = [&](Eigen::Index t) -> Eigen::Vector3f {
        const Eigen::Index a = faces(3 * t, 0), b = faces(3 * t + 1, 0), c = faces(3 * t + 2, 0);
        const Eigen::Vector3d ab = v.col(b) - v.col(a), ac = v.col(c) - v.col(a);
        const Eigen::Vector3d normal = ab.cross(ac).normalized();
        // The absolute value lights both sides alike. Face-on gives 1, a tilt of 60 degrees 0.675,
        // and a triangle without area 0.35.
        const float light = normal.allFinite() ? float(0.35 + 0.65 * std::abs(normal.dot(mForward))) : 0.35f;
        Eigen::Vector3f base;
        if (textured) {
            // One sample at the mean coordinate colours the whole triangle. Values outside 0 to 1
            // are clamped, not repeated; 0.5 on a width of 256 picks column 128.
            const Eigen::Vector2f at = (uv.col(a) + uv.col(b) + uv.col(c)) / 3.0f;
            const unsigned x = unsigned(std::clamp(at.x(), 0.0f, 1.0f) * float(texture.width() - 1) + 0.5f);
            const unsigned y = unsigned(std::clamp(at.y(), 0.0f, 1.0f) * float(texture.height() - 1) + 0.5f);
            // An image with fewer than three channels repeats its last one, so grey stays grey.
            for (int k = 0; k < 3; ++k)
                base(k) = texture(x, y, std::min(unsigned(k), texture.depth() - 1)) / 255.0f;
        } else {
            base = (vertexColour(a) + vertexColour(b) + vertexColour(c)) / 3.0f;
        }
        return light * base;
    };
    const std::vector<std::int32_t>& drawn = buffer.getTriangleBuffer();
    // Pixels whose entry names no triangle keep the background.
    for (std::size_t i = 0; i < pixels; ++i)
        if (drawn[i] >= 0 && drawn[i] < triangles)
            put(i, triangleColour(drawn[i]));
    return rgb;
}

} // namespace VeskIO
