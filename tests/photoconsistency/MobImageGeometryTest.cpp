/*
 * Checks the normal map, barycentric map, mesh warp and photometric gradient code, first on the
 * host and then on an emulated device whose results are compared with the host's. The tests on two
 * views build a Scene: a flat quad seen by two cameras, with face maps, depth maps and photographs
 * worked out in closed form, so that expected pixels can be computed by hand. Normals and
 * barycentrics feed the warp through one input struct, and the warp's planes 1 to 3 are what the
 * gradient step multiplies and sums per vertex. Where results must match to the bit, a plain
 * per-pixel loop serves as the reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "MobCuda/DeviceSupport.h"
#include "MobCuda/MobImagePool.h"
#include "MobCuda/TestSupport.h"
#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageBarycentricMapCalculator.h"
#include "photoconsistency/MobImageMeshWarper.h"
#include "photoconsistency/MobImageNormalMapCalculator.h"

// Texture references are global state shared by the device calls. The tests read their bound flag
// after a call to check that it released what it bound.
extern Dev::TextureReference texImageA, texDepthMapB, texFaceMapNormal;

namespace {

// Two cameras with K = (f, f, w/2, h/2), R = I, looking along +z at the
// plane z = 5 covered by a quad of two triangles.
struct Scene {
    unsigned w = 40, h = 30;
    double f = 50;
    double ex[2] = {0.0, 0.5};
    MobImage<double> record[2];
    MobImage<int> faceMap[2];
    MobImage<float> depth[2];
    // Per-vertex and per-triangle tables run along x, with the components down y: vertices(v, r)
    // is coordinate r of vertex v, and triangles(t, r) is corner r of triangle t.
    MobImage<float> vertices{4, 3, 1, 1, -1.0f};
    MobImage<int> triangles{2, 3, 1, 1, -1};
    MobImage<float> normals{2, 3, 1, 1, -1.0f};
    MobImage<float> photo[2];

    // Values stay between 30 and 170, so a photograph's pixel can't be mistaken for the undefined
    // value -1.
    static float pattern(double u, double v) { return float(100 + 40 * std::sin(0.3 * u) + 30 * std::cos(0.2 * v)); }

    Scene()
    {
        const float quad[4][3] = {{-3, -3, 5}, {3, -3, 5}, {3, 3, 5}, {-3, 3, 5}};
        for (unsigned v = 0; v < 4; ++v)
            for (unsigned r = 0; r < 3; ++r)
                vertices(v, r) = quad[v][r];
        const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (unsigned t = 0; t < 2; ++t)
            for (unsigned r = 0; r < 3; ++r) {
                triangles(t, r) = tri[t][r];
                // Each normal is (0, 0, -1), pointing back at the cameras. Its z component equals
                // the undefined value, so a test for undefined normals has to look at x and y as
                // well.
                normals(t, r) = r == 2 ? -1.0f : 0.0f;
            }
        for (int c = 0; c < 2; ++c) {
            record[c] = MobImage<double>(4, 12, 1, 1, -1.0);
            std::fill(record[c].data(), record[c].data() + 48, 0.0);
            // The record is 4 columns by 12 rows, addressed as (column, row). Rows 0 to 2 hold P,
            // rows 3 to 5 hold K, rows 6 to 8 hold the rotation, row 10 the camera centre and row
            // 11 the image size. The fill with zeros above lets the lines below set just the
            // non-zero entries.
            auto& R = record[c];
            // P = K [I | -E]
            R(0, 0) = f;
            R(2, 0) = w / 2.0;
            // For the second camera this is -50 * 0.5 = -25. Divided by the depth 5 it moves the
            // projection 5 pixels to the left, the shift the warp test relies on.
            R(3, 0) = -f * ex[c];
            R(1, 1) = f;
            R(2, 1) = h / 2.0;
            R(2, 2) = 1;
            R(0, 3) = f;
            R(2, 3) = w / 2.0;
            R(1, 4) = f;
            R(2, 4) = h / 2.0;
            R(0, 6) = R(1, 7) = R(2, 8) = 1;
            R(0, 10) = ex[c];
            R(0, 11) = w;
            R(1, 11) = h;
            faceMap[c] = MobImage<int>(w, h, 1, 1, -1);
            depth[c] = MobImage<float>(w, h, 1, 1, -1.0f);
            photo[c] = MobImage<float>(w, h, 1, 1, -1.0f);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    // Inverts the projection at depth 5: pixel 30 of the first camera gives X =
                    // (30 - 20) * 5 / 50 = 1, and the second camera adds its centre 0.5. Both
                    // photographs are then painted from the same plane point, so matching pixels
                    // hold the same intensity.
                    const double X = (x - w / 2.0) * 5 / f + ex[c], Y = (y - h / 2.0) * 5 / f;
                    // X runs from -2 to 2.4 over both cameras and Y from -1.5 to 1.4, well within
                    // the quad's 3, so both views are fully covered. Tests that need uncovered
                    // pixels make them by hand.
                    const bool hit = std::fabs(X) < 3 && std::fabs(Y) < 3;
                    // The quad's diagonal runs from corner 0 to corner 2, along Y = X. Triangle 0
                    // holds corner 1 at (3, -3) and so lies where Y < X; pixels on the diagonal
                    // itself go to triangle 1.
                    faceMap[c](x, y) = hit ? (Y < X ? 0 : 1) : -1;
                    depth[c](x, y) = hit ? 5.0f : 0.0f;
                    // The scene's texture, seen from this camera.
                    photo[c](x, y) = pattern(X * f / 5, Y * f / 5);
                }
        }
    }

    // Camera A is the reference view and B the one warped onto it. The gradients are taken as
    // those of B's photograph, because the warp samples them where a point of A lands in B.
    MobImageMeshWarperInput input(const MobImage<float>& normalMap, const MobImage<float>& bary,
                                  const MobImage<float>& gx, const MobImage<float>& gy) const
    {
        MobImageMeshWarperInput in;
        in.imageA = photo[0];
        in.imageB = photo[1];
        in.normalMapA = normalMap;
        in.barycentricMapA = bary;
        in.gradientXB = gx;
        in.gradientYB = gy;
        in.depthMapA = depth[0];
        in.depthMapB = depth[1];
        in.cameraA = record[0];
        in.cameraB = record[1];
        return in;
    }

    static MeshWarper::Parameters<double> parameters()
    {
        MeshWarper::Parameters<double> p;
        const double d = 3.14159265358979323846 / 180;
        p.scale = 25.0 / 2500.0;
        p.depthTolerance = 0.05;
        p.cosMinPairAngle = std::cos(1 * d);
        p.cosMaxPairAngle = std::cos(160 * d);
        // This is the cosine of 100 degrees, about -0.17. It is negative because a surface facing
        // the camera has a normal opposed to the viewing direction, which gives -1 for the quad
        // seen head on.
        p.cosMaxViewAngle = std::cos((180 - 80) * d);
        return p;
    }
};

} // namespace

TEST(MobImageGeometry, ProjectionBarycentricsAndSampling)
{
    // Just the three rows of P are filled: focal length 10 and principal point (5, 5). X = (0.1,
    // 0.2, 1) then gives u = 10 * 0.1 + 5 = 6 and v = 10 * 0.2 + 5 = 7.
    double rec[12][4] = {{10, 0, 5, 0}, {0, 10, 5, 0}, {0, 0, 1, 0}};
    auto R = [&rec](unsigned r, unsigned c) { return rec[r][c]; };
    double X[3] = {0.1, 0.2, 1}, u, v, J[2][3];
    EXPECT_TRUE(MobImageGeometry::projectWithCameraRecord(R, X, J, 20, 20, u, v));
    EXPECT_DOUBLE_EQ(u, 6.0);
    EXPECT_DOUBLE_EQ(v, 7.0);
    EXPECT_DOUBLE_EQ(J[0][0], 10.0);
    // The derivative with respect to depth comes from the quotient rule: (P02 - u * P22) / z = (5
    // - 6 * 1) / 1 = -1.
    EXPECT_DOUBLE_EQ(J[0][2], (5 - 6.0) / 1);
    X[0] = -0.4; // u = 1: not strictly inside
    EXPECT_FALSE(MobImageGeometry::projectWithCameraRecord(R, X, nullptr, 20, 20, u, v));
    // A width of 0 switches the horizontal bounds test off, so the same u = 1 is now accepted. A
    // null J skips the derivatives.
    EXPECT_TRUE(MobImageGeometry::projectWithCameraRecord(R, X, nullptr, 0, 20, u, v));
    // A point behind the camera is refused even with both bounds tests off.
    X[2] = -1;
    EXPECT_FALSE(MobImageGeometry::projectWithCameraRecord(R, X, nullptr, 0, 0, u, v));

    // The point is the first corner, so its weight l1 is 1 and l2 is 0. The second call collapses
    // the triangle to one point, where the usual division by the area would be by zero; the
    // weights must then fall on the first corner instead of turning into NaN.
    const double a0[2] = {0, 0}, a1[2] = {10, 0}, a2[2] = {0, 10}, p[2] = {0, 0};
    double l1, l2;
    MobImageGeometry::computeBarycentricCoordinates(a0, a1, a2, p, l1, l2);
    EXPECT_EQ(l1, 1.0);
    EXPECT_EQ(l2, 0.0);
    MobImageGeometry::computeBarycentricCoordinates(a0, a0, a0, p, l1, l2);
    EXPECT_EQ(l1, 1.0);

    MobImage<float> img(3, 2, 1, 1, -1.0f);
    for (unsigned i = 0; i < 6; ++i)
        img.mData[i] = float(i * i);
    auto get = [&img](unsigned x, unsigned y) { return img(x, y); };
    // Whole coordinates address pixel centres, so (1, 1) returns the pixel unchanged. At (2, 0.5),
    // in the last column, the two rows are averaged: (4 + 25) / 2 = 14.5, with no contribution
    // from a column past the edge.
    EXPECT_EQ(MobImageGeometry::sampleBilinear(get, 3, 2, 1.0f, 1.0f, false, -1.0f), img(1, 1));
    EXPECT_EQ(MobImageGeometry::sampleBilinear(get, 3, 2, 2.0f, 0.5f, false, -1.0f), (img(2, 0) + img(2, 1)) / 2);

    // Depth 5 stands at pixel (3, 3) alone. From (4.4, 4.4) a radius of 1 covers columns 3 to 5
    // and finds it, 0.05 away from 5.05. From u = 5.5 column 3 is out of reach whichever way the
    // coordinate is rounded, so the point counts as hidden.
    auto depth = [](unsigned x, unsigned y) { return x == 3 && y == 3 ? 5.0f : 1.0f; };
    EXPECT_TRUE(MobImageGeometry::isVisibleInDepthMap(depth, 8, 8, 4.4, 4.4, 5.05, 0.1, 1));
    EXPECT_FALSE(MobImageGeometry::isVisibleInDepthMap(depth, 8, 8, 5.5, 4.4, 5.05, 0.1, 1));
}

TEST(MobImageNormalMapCalculator, NormalsAndBarycentricsOnTheScene)
{
    Scene s;
    MobImage<float> n = MobImageNormalMapCalculator::compute(s.faceMap[0], s.normals);
    EXPECT_EQ(n(20, 15, 2), -1.0f);
    EXPECT_EQ(n(20, 15, 0), 0.0f);
    // Uncovering a pixel must leave all three planes undefined. Planes 0 and 1 carry the proof,
    // since plane 2 would be -1 for a real normal too.
    s.faceMap[0](1, 1) = -1;
    n = MobImageNormalMapCalculator::compute(s.faceMap[0], s.normals);
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(n(1, 1, k), -1.0f);

    MobImage<float> b = MobImageBarycentricMapCalculator::compute(s.faceMap[0], s.triangles, s.vertices, s.record[0]);
    EXPECT_EQ(b(1, 1, 0), -1.0f);
    // Ground truth: weights reproduce the pixel from the projected corners.
    for (unsigned y = 8; y < 22; y += 3)
        for (unsigned x = 8; x < 32; x += 3) {
            const int f = s.faceMap[0](x, y);
            ASSERT_GE(f, 0);
            double px = 0, py = 0, sum = 0;
            for (unsigned j = 0; j < 3; ++j) {
                const int v = s.triangles(f, j);
                // Projects the corner by hand at depth 5; the first camera sits at the origin, so
                // no offset is subtracted. For x = 3 this gives u = 50 * 3 / 5 + 20 = 50. The
                // local w is the vertical image coordinate here, not the scene's width.
                const double u = s.f * s.vertices(v, 0) / 5 + s.w / 2.0, w = s.f * s.vertices(v, 1) / 5 + s.h / 2.0;
                px += b(x, y, j) * u;
                py += b(x, y, j) * w;
                sum += b(x, y, j);
            }
            // Corners outside the image fail the projection.
            if (b(x, y, 0) == -1.0f)
                continue;
            EXPECT_NEAR(sum, 1.0, 1e-6);
            EXPECT_NEAR(px, x, 1e-4);
            EXPECT_NEAR(py, y, 1e-4);
        }
    LogCapture log;
    // The normal table must have three rows, one per component. This one has four, so the call is
    // refused with a log message.
    MobImageNormalMapCalculator::compute(s.faceMap[0], MobImage<float>(2, 4, 1, 1, -1.0f));
    EXPECT_TRUE(log.contains("invalid input!"));
}

TEST(MobImageMeshWarper, WarpsTheSecondPhotographOntoTheFirst)
{
    Scene s;
    MobImage<float> normalMap = MobImageNormalMapCalculator::compute(s.faceMap[0], s.normals);
    MobImage<float> bary = constantImage(s.w, s.h, 1.0f / 3, 3);
    // A gradient along x alone and equal weights of 1/3 keep the derivative planes simple; this
    // test asks only whether they are defined, not for their values.
    MobImage<float> gx = constantImage(s.w, s.h, 2.0f), gy = constantImage(s.w, s.h, 0.0f);
    MobImageMeshWarperInput in = s.input(normalMap, bary, gx, gy);
    // Depth 0 marks a pixel of A without a surface. It has nothing to project into B, so the
    // output keeps A's intensity in plane 0 and leaves the derivative planes undefined.
    in.depthMapA(3, 3) = 0.0f;
    MobImage<float> out = MobImageMeshWarper::warp(in, Scene::parameters());
    ASSERT_EQ(out.depth(), 4u);
    EXPECT_EQ(out.undefinedValue(), -1.0f);
    // Camera B sits 0.5 to the right at depth 5 with f = 50: B sees the
    // point of A's pixel x at x - 5.
    int checked = 0;
    // Starting at x = 8 keeps B's sample at column 3 or beyond. The range holds 24 rows of 29
    // pixels, 696 in all, well over the 300 demanded below.
    for (unsigned y = 3; y < s.h - 3; ++y)
        for (unsigned x = 8; x < s.w - 3; ++x) {
            if (x == 3 && y == 3)
                continue;
            ASSERT_NE(out(x, y, 1), -1.0f) << x << "," << y;
            EXPECT_NEAR(out(x, y, 0), s.photo[1](x - 5, y), 1e-3);
            EXPECT_NEAR(out(x, y, 0), s.photo[0](x, y), 1e-3);
            ++checked;
        }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(out(3, 3, 0), s.photo[0](3, 3));
    EXPECT_EQ(out(3, 3, 1), -1.0f);
    // Pixels B cannot see keep A's value.
    EXPECT_EQ(out(1, 10, 0), s.photo[0](1, 10));
    EXPECT_EQ(out(1, 10, 2), -1.0f);

    // Hidden in B: every depth in its neighbourhood is well in front.
    MobImageMeshWarperInput hidden = s.input(normalMap, bary, gx, gy);
    // The points lie at depth 5 while B's map says 4, far more than the tolerance of 0.05. Pixel
    // (20, 15) of A lands on (15, 15) of B, so correcting that one depth is enough to make it
    // visible again.
    hidden.depthMapB = constantImage(s.w, s.h, 4.0f);
    MobImage<float> h = MobImageMeshWarper::warp(hidden, Scene::parameters());
    EXPECT_EQ(h(20, 15, 1), -1.0f);
    hidden.depthMapB(15, 15) = 5.0f; // one neighbour within the tolerance
    h = MobImageMeshWarper::warp(hidden, Scene::parameters());
    EXPECT_NE(h(20, 15, 1), -1.0f);
}

// meshWarpPixel's readers over host images, pixel by pixel.
struct PixelReaders {
    const MobImageMeshWarperInput& in;
    struct Rec {
        const MobImage<double>& r;
        // Takes (row, column), the reverse of the image's own (x, y) order, and so indexes the
        // flat data directly.
        double operator()(unsigned row, unsigned col) const { return r.mData[row * r.mWidth + col]; }
    } recA{in.cameraA}, recB{in.cameraB};
    struct Plane {
        const MobImage<float>& i;
        float operator()(unsigned x, unsigned y) const { return i.mData[i.index(x, y, 0, 0)]; }
    } depthB{in.depthMapB};
    unsigned depthBWidth = in.depthMapB.mWidth, depthBHeight = in.depthMapB.mHeight;
    float imageA(unsigned x, unsigned y) const { return in.imageA(x, y); }
    float depthA(unsigned x, unsigned y) const { return in.depthMapA(x, y); }
    float normalA(unsigned x, unsigned y, unsigned k) const { return in.normalMapA(x, y, k); }
    float baryA(unsigned x, unsigned y, unsigned k) const { return in.barycentricMapA(x, y, k); }
    // Samples one image with the same bilinear routine and with that image's own undefined value,
    // so B's photograph and its two gradients are treated alike.
    static float sample(const MobImage<float>& i, float u, float v)
    {
        return MobImageGeometry::sampleBilinear(Plane{i}, i.mWidth, i.mHeight, u, v, false, i.mUndefinedValue);
    }
    float sampleB(float u, float v) const { return sample(in.imageB, u, v); }
    float sampleGX(float u, float v) const { return sample(in.gradientXB, u, v); }
    float sampleGY(float u, float v) const { return sample(in.gradientYB, u, v); }
};

// The host warp computes two pixels at a time, four with AVX2: every
// value, where each test passes or fails, is meshWarpPixel's to the bit.
TEST(MobImageMeshWarper, HostWarpIsThePixelArithmeticToTheBit)
{
    Scene s;
    // A fixed seed makes every run see the same data. The 24 high bits divided by 2^24 give a
    // fraction in [0, 1), and the unsigned product wraps by definition.
    std::uint32_t seed = 12345;
    auto next = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / double(1u << 24);
    };
    MobImage<float> normalMap(s.w, s.h, 3, 1, -1.0f), bary(s.w, s.h, 3, 1, -1.0f);
    MobImage<float> gx(s.w, s.h, 1, 1, -1.0f), gy(s.w, s.h, 1, 1, -1.0f);
    MobImageMeshWarperInput in = s.input(normalMap, bary, gx, gy);
    in.depthMapA = MobImage<float>(s.w, s.h, 1, 1, -1.0f);
    in.depthMapB = MobImage<float>(s.w, s.h, 1, 1, -1.0f);
    for (unsigned y = 0; y < s.h; ++y)
        for (unsigned x = 0; x < s.w; ++x) {
            // Uncovered pixels, odd runs, surfaces hidden in B, normals
            // beyond the view angle and undefined gradients among them.
            in.depthMapA(x, y) = next(0, 1) < 0.2 ? -1.0f : float(next(4.0, 6.0));
            // About a third of B's depths lie between 1 and 3, in front of all of A's surfaces at
            // 4 to 6, to provoke occlusion.
            in.depthMapB(x, y) = next(0, 1) < 0.3 ? float(next(1.0, 3.0)) : float(next(4.0, 7.0));
            const double nx = next(-0.6, 0.6), ny = next(-0.6, 0.6), nz = next(0, 1) < 0.1 ? 0.3 : -1.0;
            const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
            for (unsigned k = 0; k < 3; ++k) {
                normalMap(x, y, k) = float((k == 0 ? nx : k == 1 ? ny : nz) / l);
                bary(x, y, k) = float(next(0, 1));
            }
            gx(x, y) = next(0, 1) < 0.05 ? 1e20f : float(next(-5, 5));
            gy(x, y) = float(next(-5, 5));
        }
    in.cameraB = MobImage<double>::clone(s.record[1]);
    // Entry (1, 2) is column 1 of P's third row, so the divisor becomes 0.3 * Y + Z. A point at Y
    // = 1, Z = 5 is divided by 5.3, and the shift between the views changes from row to row.
    in.cameraB(1, 2) = 0.3; // a projection that is not a translation of A's
    const MeshWarper::Parameters<double> p = Scene::parameters();
    const MobImage<float> out = MobImageMeshWarper::warp(in, p);
    ASSERT_EQ(out.depth(), 4u);
    const PixelReaders r{in};
    int warped = 0, derived = 0;
    for (unsigned y = 0; y < s.h; ++y)
        for (unsigned x = 0; x < s.w; ++x) {
            float expected[4];
            // The undefined value is passed by hand and must equal image A's, which is the one the
            // whole-image warp writes.
            MobImageGeometry::meshWarpPixel(r, p, x, y, -1.0f, expected);
            // Comparing bytes is stricter than comparing floats: it separates 0 from -0 and
            // accepts a NaN only with the same bits.
            for (unsigned k = 0; k < 4; ++k)
                ASSERT_EQ(std::memcmp(&expected[k], &out.mData[out.index(x, y, k, 0)], 4), 0)
                    << x << "," << y << " plane " << k << ": " << expected[k] << " " << out(x, y, k);
            // A changed plane 0 shows that B's intensity was taken, and a defined plane 1 that
            // derivatives were formed too. There must be fewer of the latter, because a pixel can
            // get an intensity yet lack derivatives.
            warped += expected[0] != in.imageA(x, y);
            derived += expected[1] != -1.0f;
        }
    // Both ways out of the tests are taken often.
    EXPECT_GT(warped, 200);
    EXPECT_GT(derived, 100);
    EXPECT_LT(derived, warped);
}

using GpuGeometry = EmulatedDevice;

TEST_F(GpuGeometry, DeviceMapsAndWarpEqualTheCpu)
{
    Scene s;
    MobDeviceImage<int> face(s.faceMap[0], true);
    MobImage<float> cpuN = MobImageNormalMapCalculator::compute(s.faceMap[0], s.normals);
    MobDeviceImage<float> gpuN = MobImageNormalMapCalculator::compute(face, MobDeviceImage<float>(s.normals, false));
    EXPECT_TRUE(sameElements(cpuN, MobImage<float>(gpuN)));
    EXPECT_FALSE(texFaceMapNormal.bound);

    MobImage<float> cpuB = MobImageBarycentricMapCalculator::compute(s.faceMap[0], s.triangles, s.vertices, s.record[0]);
    // Clears the launches recorded so far, so that launches()[0] below belongs to the barycentric
    // call.
    backend->resetStatistics();
    MobDeviceImage<float> gpuB = MobImageBarycentricMapCalculator::compute(
        face, MobDeviceImage<int>(s.triangles, false), MobDeviceImage<float>(s.vertices, false),
        MobDeviceImage<double>(s.record[0], false));
    EXPECT_EQ(backend->launches()[0].grid, MobCuda::Dim3(6, 4, 1));
    EXPECT_TRUE(sameElements(cpuB, MobImage<float>(gpuB)));

    MobImage<float> gx = randomImage(s.w, s.h, 1, 1, 3, -5, 5), gy = randomImage(s.w, s.h, 1, 1, 4, -5, 5);
    MobImage<float> bary = randomImage(s.w, s.h, 3, 1, 5, 0, 1);
    MobImageMeshWarperInput in = s.input(cpuN, bary, gx, gy);
    in.imageB = randomImage(s.w, s.h, 1, 1, 6); // not a pure shift: interpolation matters
    // An undefined value other than the usual -1 shows that the output takes it from image A on
    // both paths.
    in.imageA.mUndefinedValue = -7.0f;
    MobImage<float> cpu = MobImageMeshWarper::warp(in, Scene::parameters());
    MobImageMeshWarperDeviceInput d;
    d.imageA = MobDeviceImage<float>(in.imageA, true);
    d.imageB = MobDeviceImage<float>(in.imageB, true);
    d.normalMapA = MobDeviceImage<float>(cpuN, true);
    d.barycentricMapA = MobDeviceImage<float>(bary, true);
    d.gradientXB = MobDeviceImage<float>(gx, true);
    d.gradientYB = MobDeviceImage<float>(gy, true);
    d.depthMapA = MobDeviceImage<float>(s.depth[0], true);
    d.depthMapB = MobDeviceImage<float>(s.depth[1], true);
    d.cameraA = MobDeviceImage<double>(s.record[0], false);
    d.cameraB = MobDeviceImage<double>(s.record[1], false);
    MobImage<float> gpu(MobImageMeshWarper::warp(d, Scene::parameters()));
    EXPECT_EQ(gpu.undefinedValue(), -7.0f);
    EXPECT_FALSE(texImageA.bound);
    EXPECT_FALSE(texDepthMapB.bound);
    // The second photograph and its gradients go through linear texture
    // filtering: equal up to its rounding.
    double worst = 0;
    for (std::uint64_t i = 0; i < cpu.elementCount(); ++i) {
        // The defined masks must agree exactly before values are compared. The error is then
        // relative for large values and absolute near zero: at 100 the limit 1e-4 allows a
        // difference of about 0.01.
        ASSERT_EQ(cpu.mData[i] == -7.0f, gpu.mData[i] == -7.0f) << i;
        worst = std::max(worst, std::abs(double(cpu.mData[i]) - gpu.mData[i]) / (1.0 + std::abs(cpu.mData[i])));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST_F(GpuGeometry, PhotometricGradientAccumulatesPerVertex)
{
    const unsigned w = 30, h = 20, n = 10;
    MobImage<int> triangles(4, 3, 1, 1, -1);
    // Neighbouring triangles share vertices 2, 4 and 6, so those must collect contributions from
    // two faces.
    const int tri[4][3] = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {6, 7, 8}}; // vertex 9 is never seen
    for (unsigned t = 0; t < 4; ++t)
        for (unsigned r = 0; r < 3; ++r)
            triangles(t, r) = tri[t][r];
    MobImage<int> face(w, h, 1, 1, -1);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            face(x, y) = (x + y) % 5 == 4 ? -1 : int((x / 8) % 4);
    MobImage<float> normal = randomImage(w, h, 3, 1, 1, -1, 1), warp = randomImage(w, h, 4, 1, 2, -1, 1),
                    sim = randomImage(w, h, 3, 1, 3, -1, 1);
    // Both pixels are covered, as (5 + 5) % 5 = 0 and (6 + 6) % 5 = 2. They would contribute if
    // the undefined marker were not tested, and one bad plane must drop the whole pixel.
    sim(5, 5, 1) = 1e20f;
    warp(6, 6, 2) = 1e20f;
    MobImage<double> grad(4, n, 1, 1, -1.0);
    // Starting from 0.5 instead of 0 shows that the call adds to the buffer and does not overwrite
    // it.
    std::fill(grad.data(), grad.data() + grad.elementCount(), 0.5);
    // Reference on the host, in double precision.
    std::vector<double> ref(4 * n, 0.0);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const int f = face(x, y);
            const float d = sim(x, y, 1);
            if (f < 0 || d > 1e10f || warp(x, y, 1) > 1e10f || warp(x, y, 2) > 1e10f || warp(x, y, 3) > 1e10f)
                continue;
            for (unsigned k = 0; k < 3; ++k) {
                const int v = triangles(f, k);
                // Plane k + 1 of the warp belongs to corner k of the face. Its product with the
                // similarity derivative is spread along the pixel's normal.
                const float g = warp(x, y, k + 1) * d;
                for (unsigned c = 0; c < 3; ++c)
                    ref[4 * v + c] += g * normal(x, y, c);
                ref[4 * v + 3] += 1;
            }
        }
    MobDeviceImage<double> dgrad(grad, false);
    // The second pass reuses the same buffer, so the sums must double.
    for (int pass = 1; pass <= 2; ++pass) {
        backend->resetStatistics();
        MobCuda::computePhotometricGradient(MobDeviceImage<int>(triangles, false), MobDeviceImage<int>(face, true),
                                            MobDeviceImage<float>(normal, true), MobDeviceImage<float>(warp, true),
                                            MobDeviceImage<float>(sim, true), dgrad);
        EXPECT_EQ(backend->launches().back().grid, MobCuda::Dim3(1, 1, 1)); // 4 x 4 vertices in a 32 x 32 block
        MobImage<double> out(dgrad);
        for (unsigned v = 0; v < n; ++v) {
            for (unsigned c = 0; c < 3; ++c)
                EXPECT_NEAR(out(c, v), 0.5 + pass * ref[4 * v + c], 1e-3 * (1 + std::abs(ref[4 * v + c])));
            // The fourth entry grows by one per call for a vertex that was seen, however many
            // pixels saw it: 1.5, then 2.5. Vertex 9 stays at 0.5.
            EXPECT_EQ(out(3, v), ref[4 * v + 3] > 0 ? 0.5 + pass : 0.5);
        }
    }
}
