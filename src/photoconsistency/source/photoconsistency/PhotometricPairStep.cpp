/*
 * Scores one reference and neighbour camera pair and turns its photometric error into gradient
 * sums per mesh vertex. Control runs from the compute calls into one templated routine, which
 * takes cameras, geometry and images from the mesh's cache and passes them through depth maps,
 * image gradients, normal and barycentric maps, the warp, the ZNCC and the gradient. The image
 * template chooses host or device stages, and the host can instead work in bands of rows when it
 * has one thread. Precomputed views and image terms held in members replace host stages when they
 * are filled. The score, the stage timer and the current gradient record are members too, so one
 * object must not serve two calls at the same time.
 */
#include "photoconsistency/PhotometricPairStep.h"

#include <omp.h>

#include <algorithm>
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
#include "photoconsistency/MobImageZNCCRows.h"
#include "photoconsistency/PhotometricGradientComputation.h"
#include "photoconsistency/PhotometricGradientRows.h"
#include "photoconsistency/PhotometricMesh.h"

namespace {

// Maps an image template to the functions for its memory. The primary template is declared without
// a body, so instantiating run with an image type that has no specialization fails to compile.
template <template <class> class Image>
struct Path;

// Host stages, which forward the pixel region to the calculators. There is no product or zncc
// member here because run uses those two in its device branch, which if constexpr discards for the
// host.
template <>
struct Path<MobImage> {
    // A compile-time constant, so run can use it in if constexpr to drop code that would not
    // compile for the other image type, such as assigning a member host image to a device image.
    static constexpr bool device = false;
    static MobImage<float> kernel(int w) { return MobImageGradientBuilderEx::hostKernel(w); }
    static ZBufferData::Output zbuffer(const ZBufferData::Input& in) { return ZBufferData::computeZBuffer(in); }
    // Each host stage works within a region of the view: the pixels the
    // mesh covers, grown by the margins its windows and samples read.
    static PixelRegion covered(const ZBufferData::Output& z) { return z.covered; }
    static MobImage<float> gradientX(const MobImage<float>& image, const MobImage<float>& k, const PixelRegion& r)
    {
        return MobImageGradientBuilderEx::gradientX(image, k, r);
    }
    static MobImage<float> gradientY(const MobImage<float>& image, const MobImage<float>& k, const PixelRegion& r)
    {
        return MobImageGradientBuilderEx::gradientY(image, k, r);
    }
    static float meanDepth(const MobImage<float>& depth, const PixelRegion& r)
    {
        return MobImageMathUtils::mean(depth, r);
    }
    static MobImage<float> normalMap(const MobImage<int>& face, const MobImage<float>& normals, const PixelRegion& r)
    {
        return MobImageNormalMapCalculator::compute(face, normals, r);
    }
    static MobImage<float> barycentricMap(const MobImage<int>& face, const MobImage<int>& triangles,
                                          const MobImage<float>& vertices, const MobImage<double>& camera,
                                          const PixelRegion& r)
    {
        return MobImageBarycentricMapCalculator::compute(face, triangles, vertices, camera, r);
    }
    static MobImage<float> warp(const MobImageMeshWarperInput& in, const MeshWarper::Parameters<double>& p,
                                const PixelRegion& r)
    {
        return MobImageMeshWarper::warp(in, p, r);
    }
    static MobImage<float> stats(const MobImage<float>& image, int window, bool withVariance, const PixelRegion& r)
    {
        return MobImageMeanCalculatorEx::compute(image, static_cast<unsigned int>(window), withVariance, r);
    }
    static double costSum(const MobImage<float>& zncc, const PixelRegion& r)
    {
        return MobImageZNCCBuilder::totalCost(zncc, r);
    }
    // Sends the sums to the per-vertex record when one is given, and otherwise to the dense
    // accumulator. With a record the accumulator is ignored, so it may be empty, and vertexCount
    // takes the place of its height.
    static void gradient(const MobImage<int>& triangles, const MobImage<int>& face, const MobImage<float>& normal,
                         const MobImage<float>& warp, const MobImage<float>& zncc, const MobImage<double>& acc,
                         const PixelRegion& r, unsigned int vertexCount, PhotometricPairStep::VertexGradients* gradients)
    {
        if (gradients)
            PhotometricPairStep::accumulateGradient(triangles, face, normal, warp, zncc, vertexCount, r, *gradients);
        else
            PhotometricPairStep::accumulateGradient(triangles, face, normal, warp, zncc, acc, r);
    }
    static MobImage<float> host(const MobImage<float>& i) { return i; }
    static MobImage<int> host(const MobImage<int>& i) { return i; }
};

// Device stages with the same signatures as the host ones, so that run can call either. The region
// parameters are left unnamed because they are not used.
template <>
struct Path<MobDeviceImage> {
    static constexpr bool device = true;
    static MobDeviceImage<float> kernel(int w) { return MobImageGradientBuilderEx::deviceKernel(w); }
    static ZBufferData::DeviceOutput zbuffer(const ZBufferData::DeviceInput& in)
    {
        return ZBufferData::computeDeviceZBuffer(in);
    }
    // The device stages run over the whole view; the regions are the
    // whole images.
    static PixelRegion covered(const ZBufferData::DeviceOutput& z) { return z.covered; }
    static MobDeviceImage<float> gradientX(const MobDeviceImage<float>& image, const MobDeviceImage<float>& k,
                                           const PixelRegion&)
    {
        return MobImageGradientBuilderEx::gradientX(image, k);
    }
    static MobDeviceImage<float> gradientY(const MobDeviceImage<float>& image, const MobDeviceImage<float>& k,
                                           const PixelRegion&)
    {
        return MobImageGradientBuilderEx::gradientY(image, k);
    }
    static float meanDepth(const MobDeviceImage<float>& depth, const PixelRegion&)
    {
        return MobImageMathUtils::mean(depth);
    }
    static MobDeviceImage<float> normalMap(const MobDeviceImage<int>& face, const MobDeviceImage<float>& normals,
                                           const PixelRegion&)
    {
        return MobImageNormalMapCalculator::compute(face, normals);
    }
    static MobDeviceImage<float> barycentricMap(const MobDeviceImage<int>& face, const MobDeviceImage<int>& triangles,
                                                const MobDeviceImage<float>& vertices,
                                                const MobDeviceImage<double>& camera, const PixelRegion&)
    {
        return MobImageBarycentricMapCalculator::compute(face, triangles, vertices, camera);
    }
    static MobDeviceImage<float> warp(const MobImageMeshWarperDeviceInput& in, const MeshWarper::Parameters<double>& p,
                                      const PixelRegion&)
    {
        return MobImageMeshWarper::warp(in, p);
    }
    // Multiplies into a pooled image. The first factor is copied before the in-place multiply
    // because run still needs the reference photograph unchanged for the ZNCC that follows.
    static MobDeviceImage<float> product(const MobDeviceImage<float>& a, const MobDeviceImage<float>& b,
                                         const PixelRegion&)
    {
        MobDeviceImage<float> p = MobImagePool::acquireDeviceImage(
            MobImageRequest<float>(a.mWidth, a.mHeight, 1, 1, a.mUndefinedValue, true, false), "");
        p.copyFrom(a);
        p.multiply(b);
        return p;
    }
    static MobDeviceImage<float> stats(const MobDeviceImage<float>& image, int window, bool withVariance,
                                       const PixelRegion&)
    {
        return MobImageMeanCalculatorEx::compute(image, static_cast<unsigned int>(window), withVariance);
    }
    // Both statistics images carry two slices that are handed on separately, so they must have
    // been made with withVariance set. The mean of the product needs no variance.
    static MobDeviceImage<float> zncc(const MobDeviceImage<float>& x, const MobDeviceImage<float>& sx,
                                      const MobDeviceImage<float>& y, const MobDeviceImage<float>& sy,
                                      const MobDeviceImage<float>& meanXY, float minimumVariance, float maximumCost,
                                      const PixelRegion&)
    {
        return MobImageZNCCBuilder::build(x, sx.slice(0), sx.slice(1), y, sy.slice(0), sy.slice(1), meanXY,
                                          minimumVariance, maximumCost);
    }
    // The cost lies in slice 2, so an image without exactly three slices counts as zero. A sum
    // equal to the image's undefined value is a marker rather than a cost and also becomes zero.
    static double costSum(const MobDeviceImage<float>& zncc, const PixelRegion&)
    {
        if (zncc.mSlices != 3)
            return 0.0;
        const float s = MobImageMathUtils::sum(zncc.slice(2));
        return s == zncc.mUndefinedValue ? 0.0 : s;
    }
    // The device path writes to the accumulator alone. The vertex record is ignored, which fits
    // the public calls: the compute overload that takes a record runs the host path.
    static void gradient(const MobDeviceImage<int>& triangles, const MobDeviceImage<int>& face,
                         const MobDeviceImage<float>& normal, const MobDeviceImage<float>& warp,
                         const MobDeviceImage<float>& zncc, const MobDeviceImage<double>& acc, const PixelRegion&,
                         unsigned int, PhotometricPairStep::VertexGradients*)
    {
        MobCuda::computePhotometricGradient(triangles, face, normal, warp, zncc, acc);
    }
    static MobImage<float> host(const MobDeviceImage<float>& i) { return MobImage<float>(i); }
    static MobImage<int> host(const MobDeviceImage<int>& i) { return MobImage<int>(i); }
};

// Keeps a mean in the open range from 0 to 1e10 and turns anything else into 0. NaN fails both
// comparisons and becomes 0 as well. For example 2.5 stays 2.5, while -1 and 1e10 give 0, which
// later makes the pair's scale 0.
float meanDepth(float m) { return m > 0.0f && m < 1e10f ? m : 0.0f; }

} // namespace

// Keeps the bare pointer, and run dereferences it without a test, so the mesh must be non-null and
// outlive this object.
PhotometricPairStep::PhotometricPairStep(PhotometricMesh* mesh) : mMesh(mesh), mStageTimer(false) {}

// Computes what depends on a single photograph, over the whole image rather than a region, so the
// result fits any partner view. The window sizes are baked in: run takes filled terms as they are,
// so they must come from the same gradient and mean windows as the options given to compute.
PhotometricPairStep::ImageTerms PhotometricPairStep::imageTerms(const MobImage<float>& image, const Options& o)
{
    ImageTerms t;
    if (image.empty())
        return t;
    const MobImage<float> K = MobImageGradientBuilderEx::hostKernel(o.gradientWindowSize);
    t.gradientX = MobImageGradientBuilderEx::gradientX(image, K);
    // The vertical gradient uses the transposed kernel, so one kernel serves both directions. The
    // fallback in run does the same and has to stay in step with this.
    t.gradientY = MobImageGradientBuilderEx::gradientY(image, K.transposed());
    t.statistics = MobImageMeanCalculatorEx::compute(image, static_cast<unsigned int>(o.meanWindowSize), true);
    return t;
}

// Computes what depends on a single view. The normal and barycentric maps are made just for a
// reference view with complete geometry; left empty, they are computed by run instead. The depths
// are kept even when the mesh covers no pixel.
PhotometricPairStep::ViewMaps PhotometricPairStep::viewMaps(const ZBufferData::Output& depths,
                                                           const MobImage<int>& triangles,
                                                           const MobImage<float>& vertices,
                                                           const MobImage<float>& normals,
                                                           const MobImage<double>& camera, bool asReference)
{
    ViewMaps v;
    v.depths = depths;
    if (depths.depth.empty() || depths.index.empty())
        return v;
    const PixelRegion region = depths.covered.within(depths.depth.mWidth, depths.depth.mHeight);
    if (region.empty())
        return v;
    v.meanDepth = meanDepth(MobImageMathUtils::mean(depths.depth, region));
    // Tells a measured mean of 0 apart from one that was never taken, since 0 is also what an
    // unusable mean is turned into. Without the flag run could not know whether to measure again.
    v.measured = true;
    if (asReference && !normals.empty() && !triangles.empty() && !vertices.empty() && !camera.empty()) {
        v.normalMap = MobImageNormalMapCalculator::compute(depths.index, normals, region);
        v.barycentricMap = MobImageBarycentricMapCalculator::compute(depths.index, triangles, vertices, camera, region);
    }
    return v;
}

// Logs the time since the previous stage ended and restarts the timer, so each line covers one
// stage. Below level 2 it returns at once, matching run, which starts this timer from level 2
// upwards.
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

// Collects the pair's sums in a sparse record instead of a dense accumulator. The record is
// emptied first, so when run gives up early the caller sees no vertices rather than those of an
// earlier pair.
void PhotometricPairStep::compute(int reference, int neighbour, const Options& options, VertexGradients& gradients)
{
    gradients.vertices.clear();
    gradients.sums.clear();
    mGradients = &gradients;
    // The member points at the caller's record and must be cleared on every way out. Otherwise a
    // later host call with an accumulator would still write to this record, which may no longer
    // exist.
    try {
        run<MobImage>(reference, neighbour, options, MobImage<double>());
    } catch (...) {
        mGradients = nullptr;
        throw;
    }
    mGradients = nullptr;
}

// Adds a record to the dense table, whose rows are vertices: three sums, then a count of the
// records that touched the vertex. With rows of four, vertex 7 and sums 0.5, -1, 2, elements 28 to
// 30 grow by these values and element 31 by 1. Vertices beyond the table's height are skipped.
void PhotometricPairStep::VertexGradients::addTo(MobImage<double>& accumulator) const
{
    if (accumulator.empty() || accumulator.mWidth * accumulator.mChannels < 4)
        return;
    const std::size_t stride = static_cast<std::size_t>(accumulator.mWidth) * accumulator.mChannels;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        if (vertices[i] >= accumulator.mHeight)
            continue;
        double* a = accumulator.mData + stride * vertices[i];
        const float* s = sums.data() + 3 * i;
        a[0] += s[0];
        a[1] += s[1];
        a[2] += s[2];
        a[3] += 1.0;
    }
}

// Runs the stages in the order of their dependencies. A missing input ends the call before
// anything is added, leaving the accumulator as it was and the score at 0.
template <template <class> class Image>
void PhotometricPairStep::run(int r, int n, const Options& o, Image<double> accumulator)
{
    using P = Path<Image>;
    PhotometricMesh& mesh = *mMesh;
    VeskCore::Timer callTimer(true);
    if (mVerboseLevel >= 2)
        mStageTimer.start();
    MobImagePool::initialize();
    // Reset ahead of the first possible return, so that an abandoned pair does not report the
    // score of the one before.
    mScore = 0.0;

    // The results of the prepare calls are not tested. A failure shows as an empty image from the
    // cache, which is checked after the fetch; the vertices, triangles and images below are
    // handled the same way.
    mesh.prepareCamera(r, P::device);
    mesh.prepareCamera(n, P::device);
    const Image<double> camR = mesh.getStoredImage<Image<double>>("camera", r, 0);
    const Image<double> camN = mesh.getStoredImage<Image<double>>("camera", n, 0);
    // The host records are fetched on the device path too, because the CPU reads one element of
    // each just below.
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
    // Precomputed depths are host images, so they can stand in here on the host path alone.
    if constexpr (!P::device) {
        zR = mViewR.depths;
        zN = mViewN.depths;
    }
    // If either depth map is missing, both are rendered again, so the two come from the same
    // geometry.
    if (zR.depth.empty() || zN.depth.empty()) {
        ZBufferData::InputT<Image> zin;
        // Starts from the mesh's input because that carries the face tables of a reordered mesh.
        // The triangles, vertices and camera are then set to the images fetched above.
        if constexpr (!P::device)
            zin = mesh.tableZBufferInput();
        zin.triangles = triangles;
        zin.vertices = vertices;
        zin.camera = camR;
        zR = P::zbuffer(zin);
        // The second view differs in its camera alone, so the rest of the input is reused.
        zin.camera = camN;
        zN = P::zbuffer(zin);
    }
    if (zR.depth.empty() || zN.depth.empty())
        return;
    // The stages below work on the reference view where the mesh covers it
    // and where the windows of the ZNCC see a covered pixel (its score
    // elsewhere compares the photograph with itself), and on the
    // neighbour's gradients where its visible samples fall: within two
    // pixels of its covered ones (the visibility test's radius and the
    // bilinear sample's second pixel).
    const unsigned int widthR = zR.depth.mWidth, heightR = zR.depth.mHeight;
    const PixelRegion regionR = P::covered(zR).within(widthR, heightR);
    const PixelRegion regionN = P::covered(zN).within(zN.depth.mWidth, zN.depth.mHeight);
    if (regionR.empty() || regionN.empty())
        return;
    // The margin is half a window, applied twice: once for the pixels whose window touches a
    // covered one, and once more for the pixels those windows read. With a half window of 3,
    // covered rows 10 to 20 give scored rows 7 to 23 and read rows 4 to 26, cut at the image
    // border.
    const unsigned int halfWindow = MobImageMeanCalculatorEx::effectiveWindow(o.meanWindowSize) / 2;
    const PixelRegion scoredR = regionR.grown(halfWindow, widthR, heightR);
    const PixelRegion readR = scoredR.grown(halfWindow, widthR, heightR);
    const PixelRegion sampledN = regionN.grown(2, zN.depth.mWidth, zN.depth.mHeight);
    endStage("depths");

    bool measuredR = false, measuredN = false;
    if constexpr (!P::device) {
        measuredR = mViewR.measured;
        measuredN = mViewN.measured;
    }
    const double dR = measuredR ? mViewR.meanDepth : meanDepth(P::meanDepth(zR.depth, regionR));
    const double dN = measuredN ? mViewN.meanDepth : meanDepth(P::meanDepth(zN.depth, regionN));
    endStage("mean depths");

    mesh.prepareImage(r, P::device);
    mesh.prepareImage(n, P::device);
    const Image<float> imageR = mesh.getStoredImage<Image<float>>("image", r, 0);
    const Image<float> imageN = mesh.getStoredImage<Image<float>>("image", n, 0);
    if (imageR.empty() || imageN.empty())
        return;
    endStage("images");

    Image<float> gx, gy;
    if constexpr (!P::device) {
        gx = mTermsN.gradientX;
        gy = mTermsN.gradientY;
    }
    // These belong to the neighbour's photograph. If one is missing both are computed, but over
    // the sampled region, so outside it they must not be relied on.
    if (gx.empty() || gy.empty()) {
        const Image<float> K = P::kernel(o.gradientWindowSize);
        gx = P::gradientX(imageN, K, sampledN);
        gy = P::gradientY(imageN, K.transposed(), sampledN);
    }
    endStage("image gradient");

    mesh.prepareNormals(P::device);
    const Image<float> normals = mesh.getStoredImage<Image<float>>("normals", 0, 0);
    Image<float> normalMap, barycentricMap;
    if constexpr (!P::device) {
        normalMap = mViewR.normalMap;
        barycentricMap = mViewR.barycentricMap;
    }
    if (normalMap.empty())
        normalMap = P::normalMap(zR.index, normals, regionR);
    endStage("normal map");

    if (barycentricMap.empty())
        barycentricMap = P::barycentricMap(zR.index, triangles, vertices, camR, regionR);
    endStage("barycentric map");

    const double toRadians = 0.017453292519943295;
    MeshWarper::Parameters<double> params;
    // The product of the mean depths over the product of the two camera values; it also multiplies
    // the score. Depths 2 and 3 with camera values of 1000 give 6 / 1000000 = 0.000006. A zero
    // camera value gives 0 instead of a division by zero, and an unusable mean depth gives 0 too.
    params.scale = fN * fR != 0.0 ? (dN * dR) / (fN * fR) : 0.0;
    // One percent of the neighbour's mean depth, so the tolerance follows the size of the scene: a
    // mean of 5 gives 0.05.
    params.depthTolerance = 0.01 * dN;
    // The angles are in degrees and are compared as cosines, which fall as the angle grows. The
    // smallest pair angle therefore gives the upper bound: 10 and 60 degrees become about 0.985
    // and 0.5.
    params.cosMinPairAngle = std::cos(o.minPairAngle * toRadians);
    params.cosMaxPairAngle = std::cos(o.maxPairAngle * toRadians);
    // Equals minus the cosine of the largest view angle: 60 degrees gives cos 120 = -0.5.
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
    // The pair's time in the log and its depth diagnostics, once its gradient is in.
    const auto finish = [&] {
        if (mVerboseLevel > 0) {
            std::ostringstream s;
            s << "      -> Elapsed time: " << callTimer.elapsedSeconds();
            VeskCore::logLine(s.str());
        }
        // The device maps are brought to the host here, so that transfer is made only when a debug
        // folder is set.
        if (!o.debugFolder.empty()) {
            writeCameraDiagnostics(o.debugFolder, mesh.debugFileKey(r), P::host(zR.depth), P::host(zR.index));
            writeCameraDiagnostics(o.debugFolder, mesh.debugFileKey(n), P::host(zN.depth), P::host(zN.index));
        }
    };
    if constexpr (!P::device) {
        // Taken with one thread, where working band by band keeps the data in cache. It replaces
        // every stage below, so a change to the warp, the ZNCC, the score or the gradient there
        // has to be made in hostBands as well.
        if (oneThread()) {
            hostBands(win, params, o, imageR, triangles, zR.index, normalMap, vertices.mWidth, accumulator, regionR,
                      scoredR, readR);
            endStage("warp data, ZNCC and photometric gradient");
            finish();
            return;
        }
    }
    // Warped over the widest of the three regions, since the windows of the outermost scored
    // pixels read that far.
    const Image<float> warp = P::warp(win, params, readR);
    // No later stage reads the warp's inputs through these, so the handles are dropped before
    // further images are made.
    win = MobImageMeshWarperInputOf<Image>();
    gx = Image<float>();
    gy = Image<float>();
    if (warp.empty())
        return;
    // Slice 0 is the warped photograph that the ZNCC compares. The gradient stage further down
    // takes the whole warp image.
    const Image<float> warped = warp.slice(0);
    endStage("warp data");

    Image<float> statsR;
    if constexpr (!P::device)
        statsR = mTermsR.statistics;
    if (statsR.empty())
        statsR = P::stats(imageR, o.meanWindowSize, true, scoredR);
    Image<float> zncc;
    if constexpr (!P::device) {
        // The warped image's statistics and the product's mean within the
        // ZNCC's pass, without their images.
        zncc = MobImageZNCCBuilder::buildWithStatistics(imageR, statsR.slice(0), statsR.slice(1), warped,
                                                        static_cast<unsigned int>(o.meanWindowSize),
                                                        o.varianceThreshold, o.maxSimilarityError, scoredR);
    } else {
        // The windowed mean of the product, less the product of the two means, is the covariance
        // in the ZNCC. That is why the product needs a mean but no variance.
        const Image<float> product = P::product(imageR, warped, readR);
        endStage("multiplication");
        const Image<float> statsW = P::stats(warped, o.meanWindowSize, true, scoredR);
        endStage("variance images");
        const Image<float> meanP = P::stats(product, o.meanWindowSize, false, scoredR);
        endStage("mean image");
        zncc = P::zncc(imageR, statsR, warped, statsW, meanP, o.varianceThreshold, o.maxSimilarityError, scoredR);
    }
    if (zncc.empty())
        return;
    // Summed over the scored region, which is wider than the covered one, and brought to the
    // pair's scale. When no score is asked for it is 0, and the gradient is computed all the same.
    mScore = o.computeScore ? P::costSum(zncc, scoredR) * params.scale : 0.0;
    endStage("ZNCC");

    P::gradient(triangles, zR.index, normalMap, warp, zncc, accumulator, regionR, vertices.mWidth, mGradients);
    endStage("photometric gradient");

    finish();
}

// True when a parallel region opened here would get one thread anyway: either the limit is one, or
// the nesting limit is reached. With one active level allowed, a call from inside a running
// parallel loop has level 1 >= 1 and counts as single-threaded.
bool PhotometricPairStep::oneThread()
{
    return omp_get_max_threads() == 1 || omp_get_active_level() >= omp_get_max_active_levels();
}

// Produces the score and gradient of the separate passes in one sweep down the image. The stages
// depend on each other's rows, so within a band the order warp, sums, scores, gradient must be
// kept.
void PhotometricPairStep::hostBands(const MobImageMeshWarperInputOf<MobImage>& win,
                                    const MeshWarper::Parameters<double>& params, const Options& o, const MobImage<float>& imageR, const MobImage<int>& triangles,
                                    const MobImage<int>& faceMap, const MobImage<float>& normalMap,
                                    unsigned int vertexCount, MobImage<double> accumulator,
                                    const PixelRegion& regionR, const PixelRegion& scoredR, const PixelRegion& readR)
{
    // Supplies the output image alone; its rows are filled band by band in the loop below.
    const MobImage<float> warp = MobImageMeshWarper::target(win);
    if (warp.empty())
        return;
    MobImage<float> statsR = mTermsR.statistics;
    if (statsR.empty())
        statsR = MobImageMeanCalculatorEx::compute(imageR, static_cast<unsigned int>(o.meanWindowSize), true, scoredR);
    // Receives the warped slice before any row of it has been computed. This relies on the slice
    // sharing its pixels with the warp image, so that rows written later are seen here.
    MobImageZNCCRows zncc(imageR, statsR.slice(0), statsR.slice(1), warp.slice(0),
                          static_cast<unsigned int>(o.meanWindowSize), o.varianceThreshold, o.maxSimilarityError,
                          scoredR);
    if (zncc.output().empty())
        return;
    // This path is chosen because no further threads are to be had, so the rows are scored in the
    // calling thread.
    zncc.setParallel(false);
    // Into the pair's record, or into the accumulator (its rows the vertices).
    const bool adding = mGradients || (!accumulator.empty() && accumulator.mWidth >= 4);
    // The vertex count bounds the record: the mesh's own count when a record is filled, otherwise
    // the accumulator's rows, since a vertex beyond them has no place to go.
    PhotometricGradientRows gradient(triangles, faceMap, normalMap, warp, zncc.output(),
                                     mGradients ? vertexCount : accumulator.mHeight, regionR);
    // Band by band, top to bottom: the warp's rows, the ZNCC's row sums and
    // rows, then the gradient's rows, while the band's images are in cache.
    // Each row is computed as in the separate passes, so the values are
    // theirs.
    const PixelRegion& sum = zncc.sumRegion();
    const PixelRegion& scored = zncc.region();
    const unsigned int half = zncc.halfWindow();
    // The first rows not yet warped and not yet summed. They run ahead of the scored band by half
    // a window and only move forward, so no row is computed twice although neighbouring bands need
    // overlapping rows.
    unsigned int warped = readR.y0, summed = sum.y0;
    constexpr unsigned int kBand = 8;
    for (unsigned int b0 = scored.y0; b0 < scored.y1; b0 += kBand) {
        const unsigned int b1 = std::min(scored.y1, b0 + kBand);
        // The last window of the band reaches half a window below it. With scored rows 0 to 20, a
        // half window of 3 and sums ending at row 23, the bands 0-8, 8-16 and 16-20 need rows up
        // to 11, 19 and 23.
        const unsigned int need = std::min(sum.y1, b1 + half);
        if (warped < need) {
            MobImageMeshWarper::warpRows(win, params, warp, readR, warped, need);
            warped = need;
        }
        if (summed < need) {
            zncc.sumRows(summed, need);
            summed = need;
        }
        zncc.scoreRows(b0, b1);
        // Uses the scores just written for the same rows. Without a destination the gradient is
        // skipped, but scoring goes on because the total cost still needs it.
        if (adding)
            gradient.addRows(b0, b1);
    }
    // Has to wait for the last band, as it sums the finished ZNCC image.
    mScore = o.computeScore ? MobImageZNCCBuilder::totalCost(zncc.output(), scoredR) * params.scale : 0.0;
    if (mGradients) {
        gradient.finish(mGradients->vertices, mGradients->sums);
    } else if (adding) {
        // Goes through a temporary record so that the accumulator's count rises by one for each
        // vertex in the pair, not by one for each pixel or band.
        VertexGradients g;
        gradient.finish(g.vertices, g.sums);
        g.addTo(accumulator);
    }
}

void PhotometricPairStep::accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                             const MobImage<float>& normalMap, const MobImage<float>& warp,
                                             const MobImage<float>& zncc, MobImage<double> accumulator)
{
    accumulateGradient(triangles, faceMap, normalMap, warp, zncc, accumulator,
                       PixelRegion::whole(faceMap.mWidth, faceMap.mHeight));
}

// Dense form of the record version below. An accumulator with fewer than four columns is left
// untouched, as there would be no room for three sums and a count.
void PhotometricPairStep::accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                             const MobImage<float>& normalMap, const MobImage<float>& warp,
                                             const MobImage<float>& zncc, MobImage<double> accumulator,
                                             const PixelRegion& region)
{
    if (accumulator.empty() || accumulator.mWidth < 4)
        return;
    VertexGradients gradients;
    accumulateGradient(triangles, faceMap, normalMap, warp, zncc, accumulator.mHeight, region, gradients);
    gradients.addTo(accumulator);
}

// Runs the same row accumulator as hostBands, but over the region in one go, so both ways share
// one gradient formula. The results replace or extend the record as finish decides, so callers
// pass an empty one.
void PhotometricPairStep::accumulateGradient(const MobImage<int>& triangles, const MobImage<int>& faceMap,
                                             const MobImage<float>& normalMap, const MobImage<float>& warp,
                                             const MobImage<float>& zncc, unsigned int vertexCount,
                                             const PixelRegion& region, VertexGradients& gradients)
{
    PhotometricGradientRows rows(triangles, faceMap, normalMap, warp, zncc, vertexCount, region);
    rows.addRows(region.y0, region.y1);
    rows.finish(gradients.vertices, gradients.sums);
}
