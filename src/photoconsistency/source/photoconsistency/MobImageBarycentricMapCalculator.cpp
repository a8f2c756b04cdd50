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

template <class I, class F, class D>
void MobImageBarycentricMapCalculatorWorker<I, F, D>::run()
{
    const F u = mOutput.mUndefinedValue;
    const HostRecordCopy rec(mCamera);
    auto vertex = [this](int v, unsigned int r) {
        return static_cast<double>(mVertices.mData[mVertices.index(static_cast<unsigned int>(v), r, 0, 0)]);
    };
    const unsigned int end = mX1 < mOutput.mWidth ? mX1 : mOutput.mWidth;
    // The faces of a row come from anywhere in the tables: the corners of
    // the face some pixels ahead, and the projections of the corners of a
    // nearer one, are fetched ahead of their use.
    constexpr unsigned int kCornersAhead = 16, kProjectionsAhead = 8;
    const unsigned int nf = mTriangles.mHeight >= 3 ? mTriangles.mWidth : 0u;
    auto faceAhead = [&](unsigned int x) {
        const I f = mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)];
        const I before = mFaceMap.mData[mFaceMap.index(x - 1, mRow, 0, 0)];
        return f >= 0 && static_cast<unsigned int>(f) < nf && f != before ? static_cast<int>(f) : -1;
    };
    for (unsigned int x = mX0; x < end; ++x) {
        if (x + kCornersAhead < end) {
            const int g = faceAhead(x + kCornersAhead);
            for (unsigned int j = 0; j < 3 && g >= 0; ++j)
                __builtin_prefetch(&mTriangles.mData[mTriangles.index(static_cast<unsigned int>(g), j, 0, 0)]);
        }
        if (mProjected && x + kProjectionsAhead < end) {
            const int g = faceAhead(x + kProjectionsAhead);
            for (unsigned int j = 0; j < 3 && g >= 0; ++j) {
                const int c = mTriangles.mData[mTriangles.index(static_cast<unsigned int>(g), j, 0, 0)];
                if (c >= 0 && static_cast<unsigned int>(c) < mVertices.mWidth)
                    __builtin_prefetch(mProjected + c);
            }
        }
        float out[3] = {u, u, u};
        const I f = mFaceMap.mData[mFaceMap.index(x, mRow, 0, 0)];
        if (f >= 0 && static_cast<unsigned int>(f) < mTriangles.mWidth && mTriangles.mHeight >= 3 &&
            mVertices.mHeight >= 3) {
            int corners[3];
            bool valid = true;
            for (unsigned int j = 0; j < 3; ++j) {
                corners[j] = mTriangles.mData[mTriangles.index(static_cast<unsigned int>(f), j, 0, 0)];
                valid = valid && corners[j] >= 0 && static_cast<unsigned int>(corners[j]) < mVertices.mWidth;
            }
            if (valid && mProjected) {
                const ProjectedVertex* p[3] = {mProjected + corners[0], mProjected + corners[1],
                                               mProjected + corners[2]};
                if (p[0]->inside && p[1]->inside && p[2]->inside) {
                    const double a[3][2] = {{p[0]->u, p[0]->v}, {p[1]->u, p[1]->v}, {p[2]->u, p[2]->v}};
                    barycentricWeights(a, x, mRow, out);
                }
            } else if (valid &&
                       !barycentricPixel(rec, vertex, corners, mOutput.mWidth, mOutput.mHeight, x, mRow, out)) {
                out[0] = out[1] = out[2] = u;
            }
        }
        for (unsigned int k = 0; k < 3; ++k)
            mOutput.mData[mOutput.index(x, mRow, k, 0)] = out[k];
    }
}

template class MobImageBarycentricMapCalculatorWorker<int, float, double>;

MobImage<float> MobImageBarycentricMapCalculator::compute(MobImage<int> faceMap, MobImage<int> triangles,
                                                          MobImage<float> vertices, MobImage<double> camera)
{
    return compute(faceMap, triangles, vertices, camera, PixelRegion::whole(faceMap.mWidth, faceMap.mHeight));
}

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
    if (!r.empty() && !camera.empty()) {
        const HostRecordCopy rec(camera);
        projected.resize(vertices.mWidth);
        for (unsigned int v = 0; v < vertices.mWidth; ++v) {
            double X[3];
            for (unsigned int k = 0; k < 3; ++k)
                X[k] = static_cast<double>(vertices.mData[vertices.index(v, k, 0, 0)]);
            ProjectedVertex& p = projected[v];
            p.inside = projectWithCameraRecord(rec, X, nullptr, output.mWidth, output.mHeight, p.u, p.v);
        }
    }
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
        if (!pixelOf(b, t, output.mWidth, output.mHeight, x, y))
            return;
        const float u = output.mUndefinedValue;
        float out[3] = {u, u, u};
        const int f = faceAt(texFaceMapBarycentric, x, y);
        if (f >= 0 && static_cast<unsigned int>(f) < triangles.mWidth && triangles.mHeight >= 3 &&
            vertices.mHeight >= 3) {
            int corners[3];
            bool valid = true;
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
        MobCuda::TextureBinding face(texFaceMapBarycentric, faceMap, Device::FilterMode::Point);
        MobCuda::launchKernel("BarycentricMapCalculatorKernel", grid, block, 0, [&](const Device::BlockContext& b) {
            BarycentricMapCalculatorKernel(b, triangles, vertices, camera, output);
        });
    }
    MobCuda::synchronize();
    return output;
}
