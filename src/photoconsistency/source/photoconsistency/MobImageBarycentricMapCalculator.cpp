/*
 * Turns a face map into three planes of weights, one per corner of the face seen at a pixel; a
 * pixel without a usable face gets the undefined value in all three. The region form projects the
 * vertices once into a table, then hands out one worker per row; the workers share the inputs and
 * the table read-only and write separate rows of one output. The device form keeps no such table
 * and works from the camera record and the corners at each pixel, reading face indices through a
 * file-level texture that must be bound during the launch.
 */
#include "photoconsistency/MobImageBarycentricMapCalculator.h"

#include <vector>

#include "photoconsistency/MobImageGeometry.h"
#include "MobCuda/TextureBinding.h"
#include "photoconsistency/internal/PhotoconsistencyImages.h"
#include "VeskCore/Assert.h"

namespace Device = Platform::Device;
using MobCuda::Dim3;
using namespace MobImageGeometry;
using namespace PhotoconsistencyInternal;

// Fills columns mX0 up to but not including mX1 of one row. Without projected vertices each usable
// pixel goes through barycentricPixel; with them the projections are looked up and one frame
// serves a run of equal face indices.
template <class I, class F, class D>
void MobImageBarycentricMapCalculatorWorker<I, F, D>::run()
{
    const F u = mOutput.mUndefinedValue;
    // Cut to the width, so the default x1 of ~0u means the rest of the row.
    const unsigned int end = mX1 < mOutput.mWidth ? mX1 : mOutput.mWidth;
    // A triangle or vertex image with fewer than three rows makes nf zero: the range test on f
    // then fails for every pixel and the row comes out undefined.
    const unsigned int nf = mTriangles.mHeight >= 3 && mVertices.mHeight >= 3 ? mTriangles.mWidth : 0u;
    auto face = [this](unsigned int x) { return mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)]; };
    auto put = [this](unsigned int x, const float out[3]) {
        for (unsigned int k = 0; k < 3; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] = out[k];
    };
    auto corner = [this](I f, unsigned int j) {
        return mTriangles.mData[mTriangles.index(static_cast<unsigned int>(f), j, 0, 0)];
    };
    auto valid = [this](int c) { return c >= 0 && static_cast<unsigned int>(c) < mVertices.mWidth; };
    if (!mProjected) {
        const HostRecordCopy rec(mCamera);
        auto vertex = [this](int v, unsigned int r) {
            return static_cast<double>(mVertices.mData[mVertices.index(static_cast<unsigned int>(v), r, 0, 0)]);
        };
        for (unsigned int x = mX0; x < end; ++x) {
            float out[3] = {u, u, u};
            const I f = face(x);
            if (f >= 0 && static_cast<unsigned int>(f) < nf) {
                const int corners[3] = {corner(f, 0), corner(f, 1), corner(f, 2)};
                // On failure out is set back to undefined, so nothing barycentricPixel may have
                // left in it reaches the output.
                if (valid(corners[0]) && valid(corners[1]) && valid(corners[2]) &&
                    !barycentricPixel(rec, vertex, corners, mOutput.mWidth, mOutput.mHeight, x, mRow, out))
                    out[0] = out[1] = out[2] = u;
            }
            put(x, out);
        }
        return;
    }
    // The pixels of a row come in runs of one face: its corners' frame is
    // set up once per run, the weights are those barycentricWeights gives.
    I held = -1;
    // Belongs to the face in held. While it is false, frame still describes an earlier face or
    // none and must not be used.
    bool drawable = false;
    BarycentricFrame frame;
    const double y = static_cast<double>(mRow);
    for (unsigned int x = mX0; x < end; ++x) {
        float out[3] = {u, u, u};
        const I f = face(x);
        if (f >= 0 && static_cast<unsigned int>(f) < nf) {
            // held starts at -1, which no accepted f equals, so the first usable face sets up its
            // frame. For faces 7 7 -1 7 9 the setup runs at the first 7 and at the 9: the -1 skips
            // this block and leaves held at 7.
            if (f != held) {
                held = f;
                const int c[3] = {corner(f, 0), corner(f, 1), corner(f, 2)};
                // The order matters: all three corners must pass valid before they index
                // mProjected, which has one entry per vertex. A single corner projecting outside
                // the view leaves the whole face undefined.
                drawable = valid(c[0]) && valid(c[1]) && valid(c[2]) && mProjected[c[0]].inside &&
                           mProjected[c[1]].inside && mProjected[c[2]].inside;
                if (drawable) {
                    const double a[3][2] = {{mProjected[c[0]].u, mProjected[c[0]].v},
                                            {mProjected[c[1]].u, mProjected[c[1]].v},
                                            {mProjected[c[2]].u, mProjected[c[2]].v}};
                    frame = BarycentricFrame(a[0], a[1], a[2]);
                }
            }
            if (drawable) {
                // Pixel positions are whole numbers without a half-pixel shift: column 5 of row 2
                // is the point (5, 2).
                const double p[2] = {static_cast<double>(x), y};
                double l1, l2;
                frame.coordinates(p, l1, l2);
                clampedWeights(l1, l2, out);
            }
        }
        put(x, out);
    }
}

template class MobImageBarycentricMapCalculatorWorker<int, float, double>;

MobImage<float> MobImageBarycentricMapCalculator::compute(MobImage<int> faceMap, MobImage<int> triangles,
                                                          MobImage<float> vertices, MobImage<double> camera)
{
    return compute(faceMap, triangles, vertices, camera, PixelRegion::whole(faceMap.mWidth, faceMap.mHeight));
}

// The output has the size of the whole face map, whatever the region; the workers write only
// inside the region. An empty mesh trips the assertion, while an empty face map just gives an
// empty image.
MobImage<float> MobImageBarycentricMapCalculator::compute(MobImage<int> faceMap, MobImage<int> triangles,
                                                          MobImage<float> vertices, MobImage<double> camera,
                                                          const PixelRegion& region)
{
    VESK_ASSERT(vertices.mWidth != 0 && vertices.mHeight == 3 && triangles.mWidth != 0 && triangles.mHeight == 3,
                "invalid input!");
    if (!faceMap.mData || faceMap.mWidth == 0 || faceMap.mHeight == 0)
        return MobImage<float>();
    MobImagePool::initialize();
    MobImage<float> output = pooledHost<float>(faceMap.mWidth, faceMap.mHeight, 3, 1, -1.0f);
    const PixelRegion r = region.within(faceMap.mWidth, faceMap.mHeight);
    // Each vertex is projected once, not once per pixel of its faces.
    std::vector<ProjectedVertex> projected;
    // With an empty region or camera the table stays empty, and the workers then get a null
    // pointer instead of it.
    if (!r.empty() && !camera.empty()) {
        const HostRecordCopy rec(camera);
        projected.resize(vertices.mWidth);
        for (unsigned int v = 0; v < vertices.mWidth; ++v) {
            double X[3];
            for (unsigned int k = 0; k < 3; ++k)
                X[k] = static_cast<double>(vertices.mData[vertices.index(v, k, 0, 0)]);
            ProjectedVertex& p = projected[v];
            // The size given here is that of the output, so inside refers to the same pixel grid
            // the workers fill.
            p.inside = projectWithCameraRecord(rec, X, nullptr, output.mWidth, output.mHeight, p.u, p.v);
        }
    }
    // Jobs count from the top of the region: with r.y0 at 10, job 0 fills row 10. The workers hold
    // a bare pointer into projected, so this relies on perRow returning only once they have
    // finished.
    MobImageJobs::perRow(r.height(), [&](unsigned int y) {
        return new MobImageBarycentricMapCalculatorWorker<int, float, double>(
            faceMap, triangles, vertices, camera, output, r.y0 + y, r.x0, r.x1,
            projected.empty() ? nullptr : projected.data());
    });
    return output;
}

// ---- Device form ----

Device::TextureReference texFaceMapBarycentric(Device::ChannelKind::Signed);

namespace {

void BarycentricMapCalculatorKernel(const Device::BlockContext& b, const MobDeviceImage<int>& triangles,
                                    const MobDeviceImage<float>& vertices, const MobDeviceImage<double>& camera,
                                    const MobDeviceImage<float>& output)
{
    const DeviceRecord<double> rec{&camera};
    auto vertex = [&vertices](int v, unsigned int r) {
        return static_cast<double>(vertices.pixel(static_cast<unsigned int>(v), r)[0]);
    };
    b.threads([&](const Device::Dim3& t) {
        unsigned int x, y;
        // A thread that pixelOf gives no output pixel leaves before it reads or writes anything.
        if (!pixelOf(b, t, output.mWidth, output.mHeight, x, y))
            return;
        const float u = output.mUndefinedValue;
        float out[3] = {u, u, u};
        const int f = faceAt(texFaceMapBarycentric, x, y);
        if (f >= 0 && static_cast<unsigned int>(f) < triangles.mWidth && triangles.mHeight >= 3 &&
            vertices.mHeight >= 3) {
            int corners[3];
            bool valid = true;
            // valid gathers the result over all three corners, and no vertex is read until it is
            // known, because a bad corner would index outside the vertex image.
            for (unsigned int j = 0; j < 3; ++j) {
                corners[j] = triangles.pixel(static_cast<unsigned int>(f), j)[0];
                valid = valid && corners[j] >= 0 && static_cast<unsigned int>(corners[j]) < vertices.mWidth;
            }
            if (valid && !barycentricPixel(rec, vertex, corners, output.mWidth, output.mHeight, x, y, out))
                out[0] = out[1] = out[2] = u;
        }
        for (unsigned int k = 0; k < 3; ++k)
            output.pixel(x, y, k)[0] = out[k];
    });
}

} // namespace

MobDeviceImage<float> MobImageBarycentricMapCalculator::compute(MobDeviceImage<int> faceMap,
                                                                MobDeviceImage<int> triangles,
                                                                MobDeviceImage<float> vertices,
                                                                MobDeviceImage<double> camera)
{
    VESK_ASSERT(vertices.mWidth != 0 && vertices.mHeight == 3 && triangles.mWidth != 0 && triangles.mHeight == 3,
                "invalid input!");
    MobImagePool::initialize();
    MobDeviceImage<float> output = pooledDevice<float>(faceMap.mWidth, faceMap.mHeight, 3, 1, -1.0f);
    if (output.empty() || faceMap.empty() || camera.empty())
        return output;
    const Dim3 block = MobCuda::blockSize(MobCuda::currentDevice(), 8, 8);
    const Dim3 grid = MobCuda::gridSize(faceMap.mWidth, faceMap.mHeight, block);
    {
        // Point filtering keeps the indices whole: blending faces 4 and 8 would give 6, an
        // unrelated face. The launch stays in this scope because the kernel reads the face map
        // through the binding.
        MobCuda::TextureBinding face(texFaceMapBarycentric, faceMap, Device::FilterMode::Point);
        MobCuda::launchKernel("BarycentricMapCalculatorKernel", grid, block, 0, [&](const Device::BlockContext& b) {
            BarycentricMapCalculatorKernel(b, triangles, vertices, camera, output);
        });
    }
    MobCuda::synchronize();
    return output;
}
