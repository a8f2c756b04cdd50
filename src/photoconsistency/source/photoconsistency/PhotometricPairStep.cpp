#include "photoconsistency/PhotometricPairStep.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <type_traits>

#include "MobCuda/MobImagePool.h"
#include "VeskCore/Logger.h"
#include "photoconsistency/MobCudaPhotoconsistency.h"
#include "photoconsistency/MobImageBarycentricMapCalculator.h"
#include "photoconsistency/MobImageBinary.h"
#include "photoconsistency/MobImageGradientBuilderEx.h"
#include "photoconsistency/MobImageMathUtils.h"
#include "photoconsistency/MobImageMeanCalculatorEx.h"
#include "photoconsistency/MobImageMeshWarper.h"
#include "photoconsistency/MobImageNormalMapCalculator.h"
#include "photoconsistency/MobImageZNCCBuilder.h"
#include "photoconsistency/PhotometricGradientComputation.h"
#include "photoconsistency/PhotometricMesh.h"

namespace {

template <template <class> class Image>
struct Path;

template <>
struct Path<MobImage> {
    static constexpr bool device = false;
    static MobImage<float> kernel(int w) { return MobImageGradientBuilderEx::hostKernel(w); }
    static ZBufferData::Output zbuffer(const ZBufferData::Input& in) { return ZBufferData::computeZBuffer(in); }
    static MobImage<float> product(const MobImage<float>& a, const MobImage<float>& b)
    {
        MobImage<float> p = MobImagePool::acquireHostImage(
            MobImageRequest<float>(a.mWidth, a.mHeight, 1, 1, a.mUndefinedValue, true, false), "");
        std::memcpy(p.mData, a.mData, static_cast<std::size_t>(a.mWidth) * a.mHeight * sizeof(float));
        p.multiply(b);
        return p;
    }
    static double costSum(const MobImage<float>& zncc) { return MobImageZNCCBuilder::totalCost(zncc); }
    static void gradient(const MobImage<int>& triangles, const MobImage<int>& face, const MobImage<float>& normal,
                         const MobImage<float>& warp, const MobImage<float>& zncc, const MobImage<double>& acc)
    {
        PhotometricPairStep::accumulateGradient(triangles, face, normal, warp, zncc, acc);
    }
    static MobImage<float> host(const MobImage<float>& i) { return i; }
    static MobImage<int> host(const MobImage<int>& i) { return i; }
};

template <>
struct Path<MobDeviceImage> {
    static constexpr bool device = true;
    static MobDeviceImage<float> kernel(int w) { return MobImageGradientBuilderEx::deviceKernel(w); }
    static ZBufferData::DeviceOutput zbuffer(const ZBufferData::DeviceInput& in)
    {
        return ZBufferData::computeDeviceZBuffer(in);
    }
    static MobDeviceImage<float> product(const MobDeviceImage<float>& a, const MobDeviceImage<float>& b)
    {
        MobDeviceImage<float> p = MobImagePool::acquireDeviceImage(
            MobImageRequest<float>(a.mWidth, a.mHeight, 1, 1, a.mUndefinedValue, true, false), "");
        p.copyFrom(a);
        p.multiply(b);
        return p;
    }
    static double costSum(const MobDeviceImage<float>& zncc)
    {
        if (zncc.mSlices != 3)
            return 0.0;
        const float s = MobImageMathUtils::sum(zncc.slice(2));
        return s == zncc.mUndefinedValue ? 0.0 : s;
    }
    static void gradient(const MobDeviceImage<int>& triangles, const MobDeviceImage<int>& face,
                         const MobDeviceImage<float>& normal, const MobDeviceImage<float>& warp,
                         const MobDeviceImage<float>& zncc, const MobDeviceImage<double>& acc)
    {
        MobCuda::computePhotometricGradient(triangles, face, normal, warp, zncc, acc);
    }
    static MobImage<float> host(const MobDeviceImage<float>& i) { return MobImage<float>(i); }
    static MobImage<int> host(const MobDeviceImage<int>& i) { return MobImage<int>(i); }
};

template <class I>
float meanDepth(const I& depth)
{
    const float m = MobImageMathUtils::mean(depth);
    return m > 0.0f && m < 1e10f ? m : 0.0f;
}

} // namespace

PhotometricPairStep::PhotometricPairStep(PhotometricMesh* mesh) : mMesh(mesh), mStageTimer(false) {}

void PhotometricPairStep::endStage(const char* name)
{
    if (mVerboseLevel < 2)
        return;
    VeskCore::logLine(PhotometricGradientComputation::stepLine(name, mStageTimer.elapsedSeconds()));
    mStageTimer.start();
}

void PhotometricPairStep::compute(int reference, int neighbour, const Options& options,
                                  MobDeviceImage<double> accumulator)
{
    run<MobDeviceImage>(reference, neighbour, options, accumulator);
}

void PhotometricPairStep::compute(int reference, int neighbour, const Options& options, MobImage<double> accumulator)
{
    run<MobImage>(reference, neighbour, options, accumulator);
}

template <template <class> class Image>
void PhotometricPairStep::run(int r, int n, const Options& o, Image<double> accumulator)
{
    using P = Path<Image>;
    PhotometricMesh& mesh = *mMesh;
    VeskCore::Timer callTimer(true);
    if (mVerboseLevel >= 2)
        mStageTimer.start();
    MobImagePool::initialize();
    mScore = 0.0;

    mesh.prepareCamera(r, P::device);
    mesh.prepareCamera(n, P::device);
    const Image<double> camR = mesh.getStoredImage<Image<double>>("camera", r, 0);
    const Image<double> camN = mesh.getStoredImage<Image<double>>("camera", n, 0);
    const MobImage<double> hostR = mesh.getStoredImage<MobImage<double>>("camera", r, 0);
    const MobImage<double> hostN = mesh.getStoredImage<MobImage<double>>("camera", n, 0);
    if (hostR.empty() || hostN.empty() || camR.empty() || camN.empty())
        return;
    const double fR = hostR.mData[3 * 4 + 0], fN = hostN.mData[3 * 4 + 0];
    endStage("cameras");

    mesh.prepareVertices(P::device);
    mesh.prepareTriangles(P::device);
    const Image<float> vertices = mesh.getStoredImage<Image<float>>("vertices", 0, 0);
    const Image<int> triangles = mesh.getStoredImage<Image<int>>("triangles", 0, 0);
    if (vertices.empty() || triangles.empty())
        return;
    ZBufferData::OutputT<Image> zR, zN;
    if constexpr (!P::device) {
        zR = mDepthsR;
        zN = mDepthsN;
    }
    if (zR.depth.empty() || zN.depth.empty()) {
        ZBufferData::InputT<Image> zin;
        zin.triangles = triangles;
        zin.vertices = vertices;
        zin.camera = camR;
        zR = P::zbuffer(zin);
        zin.camera = camN;
        zN = P::zbuffer(zin);
    }
    if (zR.depth.empty() || zN.depth.empty())
        return;
    endStage("depths");

    const double dR = meanDepth(zR.depth), dN = meanDepth(zN.depth);
    endStage("mean depths");

    mesh.prepareImage(r, P::device);
    mesh.prepareImage(n, P::device);
    const Image<float> imageR = mesh.getStoredImage<Image<float>>("image", r, 0);
    const Image<float> imageN = mesh.getStoredImage<Image<float>>("image", n, 0);
    if (imageR.empty() || imageN.empty())
        return;
    endStage("images");

    const Image<float> K = P::kernel(o.gradientWindowSize);
    Image<float> gx = MobImageGradientBuilderEx::gradientX(imageN, K);
    Image<float> gy = MobImageGradientBuilderEx::gradientY(imageN, K.transposed());
    endStage("image gradient");

    mesh.prepareNormals(P::device);
    const Image<float> normals = mesh.getStoredImage<Image<float>>("normals", 0, 0);
    const Image<float> normalMap = MobImageNormalMapCalculator::compute(zR.index, normals);
    endStage("normal map");

    const Image<float> barycentricMap = MobImageBarycentricMapCalculator::compute(zR.index, triangles, vertices, camR);
    endStage("barycentric map");

    const double toRadians = 0.017453292519943295;
    MeshWarper::Parameters<double> params;
    params.scale = fN * fR != 0.0 ? (dN * dR) / (fN * fR) : 0.0;
    params.depthTolerance = 0.01 * dN;
    params.cosMinPairAngle = std::cos(o.minPairAngle * toRadians);
    params.cosMaxPairAngle = std::cos(o.maxPairAngle * toRadians);
    params.cosMaxViewAngle = std::cos((180.0 - o.maxViewAngle) * toRadians);
    MobImageMeshWarperInputOf<Image> win;
    win.imageA = imageR;
    win.imageB = imageN;
    win.normalMapA = normalMap;
    win.barycentricMapA = barycentricMap;
    win.gradientXB = gx;
    win.gradientYB = gy;
    win.depthMapA = zR.depth;
    win.depthMapB = zN.depth;
    win.cameraA = camR;
    win.cameraB = camN;
    const Image<float> warp = MobImageMeshWarper::warp(win, params);
    win = MobImageMeshWarperInputOf<Image>();
    gx = Image<float>();
    gy = Image<float>();
    if (warp.empty())
        return;
    const Image<float> warped = warp.slice(0);
    endStage("warp data");

    const Image<float> product = P::product(imageR, warped);
    endStage("multiplication");

    const Image<float> statsR = MobImageMeanCalculatorEx::compute(imageR, o.meanWindowSize, true);
    const Image<float> statsW = MobImageMeanCalculatorEx::compute(warped, o.meanWindowSize, true);
    endStage("variance images");
    const Image<float> meanP = MobImageMeanCalculatorEx::compute(product, o.meanWindowSize, false);
    endStage("mean image");

    const Image<float> zncc =
        MobImageZNCCBuilder::build(imageR, statsR.slice(0), statsR.slice(1), warped, statsW.slice(0), statsW.slice(1),
                                   meanP, o.varianceThreshold, o.maxSimilarityError);
    if (zncc.empty())
        return;
    mScore = o.computeScore ? P::costSum(zncc) * params.scale : 0.0;
    endStage("ZNCC");

    P::gradient(triangles, zR.index, normalMap, warp, zncc, accumulator);
    endStage("photometric gradient");

    if (mVerboseLevel > 0) {
        std::ostringstream s;
        s << "      -> Elapsed time: " << callTimer.elapsedSeconds();
        VeskCore::logLine(s.str());
    }
    if (!o.debugFolder.empty()) {
        writeCameraDiagnostics(o.debugFolder, mesh.debugFileKey(r), P::host(zR.depth), P::host(zR.index));
        writeCameraDiagnostics(o.debugFolder, mesh.debugFileKey(n), P::host(zN.depth), P::host(zN.index));
    }
}

void PhotometricPairStep::accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                             const MobImage<float>& normalMap, const MobImage<float>& warp,
                                             const MobImage<float>& zncc, MobImage<double> accumulator)
{
    if (accumulator.empty() || accumulator.mWidth < 4 || faceMap.empty() || triangles.empty())
        return;
    const unsigned int nv = accumulator.mHeight, nf = triangles.mWidth;
    MobImagePool::initialize();
    MobImage<float> scratch = MobImagePool::acquireHostImage(MobImageRequest<float>(4, nv, 1, 1, -1.0f, false, false), "");
    std::fill(scratch.mData, scratch.mData + static_cast<std::size_t>(4) * nv, 0.0f);
    for (unsigned int y = 0; y < faceMap.mHeight; ++y)
        for (unsigned int x = 0; x < faceMap.mWidth; ++x) {
            const int t = faceMap.mData[faceMap.index(x, y, 0, 0)];
            if (t < 0 || static_cast<unsigned int>(t) >= nf)
                continue;
            const float e = zncc(x, y, 1);
            if (!(e <= 1e10f))
                continue;
            float w[3];
            bool ok = true;
            for (unsigned int k = 0; k < 3 && ok; ++k) {
                w[k] = warp(x, y, k + 1);
                ok = w[k] <= 1e10f;
            }
            if (!ok)
                continue;
            const float nx = normalMap(x, y, 0), ny = normalMap(x, y, 1), nz = normalMap(x, y, 2);
            for (unsigned int k = 0; k < 3; ++k) {
                const int v = triangles.mData[k * nf + static_cast<unsigned int>(t)];
                if (v < 0 || static_cast<unsigned int>(v) >= nv)
                    continue;
                float* row = scratch.mData + 4 * static_cast<std::size_t>(v);
                const float g = w[k] * e;
                row[0] += g * nx;
                row[1] += g * ny;
                row[2] += g * nz;
                row[3] += 1.0f;
            }
        }
    for (unsigned int v = 0; v < nv; ++v) {
        const float* s = scratch.mData + 4 * static_cast<std::size_t>(v);
        if (!(s[3] > 0.0f))
            continue;
        double* a = accumulator.mData + static_cast<std::size_t>(v) * accumulator.mWidth * accumulator.mChannels;
        a[0] += s[0];
        a[1] += s[1];
        a[2] += s[2];
        a[3] += 1.0;
    }
}
