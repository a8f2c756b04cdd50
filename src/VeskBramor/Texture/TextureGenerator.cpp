/*
 * Drives the texturing run and turns its float atlas into the final page, triangles and vertices.
 * The constructor clamps the settings; run then passes two lists of owned pointers through
 * visibility, optional unwrapping, accumulation and filling, and checks for a stop between them. A
 * step that throws only sets mFailed, which the next check sees together with the caller's abort
 * flag, so each early return has to free the lists itself. fillTexture must precede the copy of
 * the vertices into the output, because it changes their texture coordinates in place.
 */
#include "VeskBramor/Texture/TextureGenerator.h"

#include "VeskBramor/Texture/AccumulationTexture.h"
#include "VeskBramor/Texture/TextureTriangle.h"
#include "VeskBramor/Texture/TextureVertex.h"
#include "DozuViD/Camera.h"
#include "VeskCore/Assert.h"
#include "VeskCore/Logger.h"
#include "VeskCore/ProgressBar.h"
#include "VeskCore/Settings/Settings.h"
#include "VeskCore/Threads/Threads.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>

namespace VeskBramor {

namespace {

// Takes the cross product of the two edges leaving vertex 0, so the direction follows the order of
// the triangle's vertices.
Eigen::Vector3d unitNormal(const TextureTriangle& t)
{
    const Eigen::Vector3d p0 = t.getVertex(0)->position();
    const Eigen::Vector3d n = (t.getVertex(1)->position() - p0).cross(t.getVertex(2)->position() - p0);
    const double len = n.norm();
    // A triangle of zero area gets a zero normal.
    return len > 0.0 ? Eigen::Vector3d(n / len) : Eigen::Vector3d::Zero();
}

// Maps a setting to 1..100: 0 becomes 1, while a negative or too large value means the maximum, so
// -1 and 250 both give 100.
int clampCameraCount(int value)
{
    if (value == 0)
        return 1;
    if (value > 100 || value < 0)
        return 100;
    return value;
}

} // namespace

// ------------------------------------------------------------ output records

void TexturePage::addTriangle(const TextureTriangle& triangle)
{
    // Stores vertex indices rather than positions, so the indices must be final before a triangle
    // is added.
    TexturedTriangle out;
    const Eigen::Vector3d n = unitNormal(triangle);
    for (int i = 0; i < 3; ++i) {
        out.normal[i] = n(i);
        out.vertices[i] = static_cast<std::int32_t>(triangle.getVertex(i)->getIndex());
    }
    triangles.push_back(out);
}

void TexturedVertexList::addVertex(const TextureVertex& vertex)
{
    TexturedVertex record;
    record.u = vertex.getUV()[0];
    record.v = vertex.getUV()[1];
    record.x = vertex.getPosition()[0];
    record.y = vertex.getPosition()[1];
    record.z = vertex.getPosition()[2];
    record.index = static_cast<std::int32_t>(vertex.getIndex());
    // The slot is read before the push_back, when size() is still the position the new record will
    // get. computeNormals uses this map to get from a vertex index to its record.
    positions[record.index] = vertices.size();
    vertices.push_back(record);
}

// Each face adds its unit normal, so a large and a small triangle weigh the same. Two faces with
// normals (0,0,1) and (1,0,0) give about (0.707, 0, 0.707). Records with different indices are
// averaged separately, even at the same point.
void TexturedVertexList::computeNormals(const std::vector<TextureTriangle*>& triangles)
{
    for (TexturedVertex& v : vertices)
        std::fill(v.normal, v.normal + 3, 0.0f);
    for (const TextureTriangle* t : triangles) {
        const Eigen::Vector3f n = unitNormal(*t).cast<float>();
        for (int c = 0; c < 3; ++c) {
            auto it = positions.find(static_cast<std::int32_t>(t->getVertex(c)->getIndex()));
            // A corner whose vertex was not added to the list is skipped.
            if (it == positions.end())
                continue;
            for (int k = 0; k < 3; ++k)
                vertices[it->second].normal[k] += n(k);
        }
    }
    for (TexturedVertex& v : vertices) {
        const float len = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        // A vertex without a proper face normal keeps a zero normal.
        if (len > 0.0f)
            for (float& c : v.normal)
                c /= len;
    }
}

// ------------------------------------------------------------ generator

TextureGenerator::TextureGenerator(const VeskCore::Settings* settings, const CameraList& cameras,
                                   const TextureMeshInput& mesh, const Eigen::MatrixXd& textureCoords,
                                   const std::atomic<bool>* abortFlag, const std::atomic<bool>* pauseFlag,
                                   VeskCore::ProgressBar* progress)
    : mMeshVertices(mesh.vertices), mMeshTriangles(mesh.triangles), mMeshTriangleIndexCount(mesh.triangleIndexCount),
      mMeshVisibilityIndex(mesh.vertexGroups), mMeshVisibility(mesh.visibilityGroups), mProgress(progress),
      mAbort(abortFlag), mPause(pauseFlag)
{
    VESK_THROW_CHECK(settings && mesh.vertices && mesh.vertexGroups && mesh.visibilityGroups,
                     "TextureGenerator needs settings and a mesh");
    const Eigen::Index n = mMeshVertices->cols();
    mTextureCoords = textureCoords;
    // Given coordinates are used only with two rows and one column per mesh vertex, and are
    // clamped to 0..1. Anything else leaves mHasTextureCoords false, and run then computes the
    // coordinates itself.
    if (textureCoords.rows() == 2 && textureCoords.cols() == n && n > 0) {
        mTextureCoords = mTextureCoords.cwiseMax(0.0).cwiseMin(1.0);
        mHasTextureCoords = true;
    } else {
        VESK_ASSERT(textureCoords.rows() == 0, "Wrong Texture Coords");
        mTextureCoords.resize(0, 0);
    }
    mMeshCameras = mesh.cameras;
    // Keeps the cameras that the mesh also lists, compared by object identity and in the order of
    // the cameras argument; null entries drop out.
    for (const auto& camera : cameras)
        if (camera && std::any_of(mMeshCameras.begin(), mMeshCameras.end(),
                                  [&camera](const VeskCore::Pointer0<DozuViD::Camera>& c) { return c.get() == camera.get(); }))
            mCameras.push_back(camera);

    int size = settings->getInt("Texture", "MaxTextureSize");
    // A negative or too large size becomes 65536. Zero is kept: computeCoordinates reads it as no
    // limit and takes the side of the layout.
    mTextureSize = size > 65536 || size < 0 ? 65536 : size;
    mImageResolution = std::min(1.0, std::max(0.01, settings->getDouble("Texture", "ImageResolutionPercent")));
    if (!(mImageResolution == mImageResolution))
        mImageResolution = 0.01;
    mMaxCamerasPerTriangle = clampCameraCount(settings->getInt("Texture", "MaxCamerasPerTriangle"));
    // The compatible cameras are never fewer than the cameras used per triangle: settings of 8 and
    // 3 give 8 for both.
    mMaxCompatibleCamerasPerTriangle =
        std::max(mMaxCamerasPerTriangle, clampCameraCount(settings->getInt("Texture", "MaxCompatibleCamerasPerTriangle")));
    // Multiband blending is switched off when a triangle takes a single camera. The test uses the
    // clamped count, so a setting of 0 also turns it off.
    mMultiband = settings->getBool("Texture", "Multiband") && mMaxCamerasPerTriangle != 1;
    mColorBalance = settings->getBool("Texture", "ColorBalance");
    mUnwrappingFactor = static_cast<float>(std::min(1.0, std::max(1e-5, settings->getDouble("Texture", "UnwrappingFactor"))));
    mTempPath = settings->getString("Workspace", "TempPath");
}

TextureGenerator::~TextureGenerator() = default;

void TextureGenerator::log(const char* text) const { VeskCore::logLine(text); }

void TextureGenerator::waitWhilePaused() const
{
    // Without a pause flag there is nothing to wait for.
    if (mPause)
        VeskCore::Threads::waitWhile(mPause, 1000);
}

// Deletes the objects the lists own and gives back the lists' memory too. Both lists end up empty,
// so a second call does nothing.
void TextureGenerator::cleanup(std::vector<TextureTriangle*>& triangles, std::vector<TextureVertex*>& vertices)
{
    for (TextureTriangle* t : triangles)
        delete t;
    triangles.clear();
    triangles.shrink_to_fit();
    for (TextureVertex* v : vertices)
        delete v;
    vertices.clear();
    vertices.shrink_to_fit();
}

void TextureGenerator::run()
{
    using Termination = VeskCore::RunSummary::Termination;
    mSummary = VeskCore::RunSummary();
    mSummary.task = "Texture";
    const auto start = std::chrono::steady_clock::now();
    auto from = start;
    // Records the time since the previous stage ended, or since the start for the first one, and
    // returns the entry so that counts can be chained onto it.
    const auto stage = [&](const char* name) -> VeskCore::StageSummary& {
        const auto now = std::chrono::steady_clock::now();
        VeskCore::StageSummary& added = mSummary.addStage(name, std::chrono::duration<double>(now - from).count());
        from = now;
        return added;
    };
    // Chooses the reason for a run that ends early. A failure is tested before the caller's abort,
    // so it is the one reported when both are set; with neither, the run stopped because a working
    // list was empty.
    const auto end = [&](const char* failure) {
        mSummary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (mFailed.load())
            mSummary.end(Termination::Failed, failure);
        else if (mAbort && mAbort->load())
            mSummary.end(Termination::Aborted, "aborted");
        else
            mSummary.end(Termination::Failed, "no triangle of the mesh is seen by a photograph");
    };
    const unsigned int M = static_cast<unsigned int>(mCameras.size());
    // Unwrapping reports one more tick per camera, so 50 cameras give 240 ticks with it and 190
    // when coordinates were supplied.
    if (mProgress)
        mProgress->resetTicks(mHasTextureCoords ? M + 140 : 2 * M + 140, "Computing visibility");
    std::vector<TextureTriangle*> triangles;
    std::vector<TextureVertex*> vertices;
    std::unique_ptr<AccumulationTexture> accumulation;
    // Empty lists stop the run like an abort does, since the later steps would have nothing to
    // work on.
    auto stopped = [&]() {
        waitWhilePaused();
        return aborted() || triangles.empty() || vertices.empty();
    };

    try {
        initialize(triangles, vertices);
    } catch (...) {
        // The exception ends here, because run must not throw. setAborted makes the following
        // check take the cleanup path.
        log("Texture generator error during initialization: probably not enough memory ");
        setAborted();
    }
    stage("visibility").count("photographs", M).count("triangles", std::int64_t(triangles.size()));
    if (stopped()) {
        cleanup(triangles, vertices);
        end("not enough memory for the visibility");
        return;
    }
    if (!mHasTextureCoords) {
        try {
            computeCoordinates(triangles, vertices);
        } catch (...) {
            log("Texture generator error during compute coordinates: probably not enough memory ");
            setAborted();
        }
        stage("unwrapping").count("vertices", std::int64_t(vertices.size()));
        if (stopped()) {
            cleanup(triangles, vertices);
            end("not enough memory for the texture coordinates");
            return;
        }
    }
    try {
        // Built after the unwrapping, which may have replaced mTextureSize by the side of the
        // layout. The path is passed as a pointer to a member, so it lives as long as the
        // generator.
        accumulation.reset(new AccumulationTexture(triangles, &mTempPath, mTextureSize, mMultiband,
                                                   mMaxCamerasPerTriangle, mMaxCompatibleCamerasPerTriangle,
                                                   mColorBalance));
        accumulation->compute(static_cast<int>(M), mProgress);
    } catch (...) {
        log("Texture generator Error: probably not enough memory ");
        setAborted();
        // After a throw the pointer is null. The checks below return before fillTexture would
        // dereference it.
        accumulation.reset();
    }
    stage("accumulation").count("texture size", mTextureSize);
    // Also frees the triangles that accumulation lists, so it may run only after fillTexture and
    // computeNormals have read them.
    auto release = [&]() {
        cleanup(triangles, vertices);
        if (accumulation)
            accumulation->release();
        accumulation.reset();
    };
    for (int k = 0; k < 2; ++k) {
        waitWhilePaused();
        if (aborted()) {
            release();
            end("not enough memory for the accumulation");
            return;
        }
    }
    try {
        fillTexture(*accumulation, vertices, triangles, true);
    } catch (...) {
        log("Texture generator Error during filling: probably not enough memory ");
        setAborted();
    }
    stage("filling").count("pages", std::int64_t(mPages.size()));
    waitWhilePaused();
    if (aborted()) {
        // A partly filled page is dropped, so a stopped run leaves no result to the caller.
        mPages.clear();
        release();
        end("not enough memory for filling the texture");
        return;
    }
    log("TextureGenerator - updating properties");
    mOutputVertices.vertices.reserve(vertices.size());
    // Copied after fillTexture, so that the output gets the clamped and flipped coordinates.
    for (const TextureVertex* v : vertices)
        mOutputVertices.addVertex(*v);
    mOutputVertices.computeNormals(triangles);
    log("TextureGenerator - cleaning up buffers");
    release();
    log("TextureGenerator - All DONE!");
    stage("output").count("vertices", std::int64_t(mOutputVertices.vertices.size()));
    mSummary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    mSummary.end(Termination::Success, std::to_string(mOutputVertices.vertices.size()) + " vertices on " +
                                           std::to_string(mPages.size()) + " texture page(s) of " +
                                           std::to_string(mTextureSize) + " pixels");
    if (mProgress)
        mProgress->update("Texture Generation Done");
}

// ------------------------------------------------------------ page finalising

namespace {

// Fills the uncovered pixels of one line (n pixels at stride step from
// first) from the nearer covered end of each gap; the last pixel of the line
// is never written.
void fillLineGaps(unsigned char* planes, std::size_t planeSize, std::size_t first, std::size_t step, int n)
{
    unsigned char* alpha = planes + 3 * planeSize;
    // Coverage is read from the alpha plane, the fourth one, at the same offset as the colour.
    auto covered = [&](int i) { return alpha[first + step * static_cast<std::size_t>(i)] > 0; };
    auto copy = [&](int from, int to) {
        const std::size_t f = first + step * static_cast<std::size_t>(from);
        const std::size_t t = first + step * static_cast<std::size_t>(to);
        for (int c = 0; c < 3; ++c)
            planes[t + c * planeSize] = planes[f + c * planeSize];
        // A filled pixel counts as covered from now on. The column pass therefore continues from
        // what the row pass filled.
        alpha[t] = 255;
    };
    // last is the covered pixel before the current gap, or -1 while the line has shown none.
    int last = -1;
    bool gap = !covered(0);
    for (int x = 1; x < n; ++x) {
        if (gap) {
            if (covered(x) || x == n - 1) {
                // When the scan reaches the final pixel with last still -1, no covered pixel came
                // before it and the line stays as it is.
                if (!(last == -1 && x == n - 1))
                    for (int k = last + 1; k <= x - 1; ++k) {
                        // A gap at the start of the line copies from x, one that runs to the final
                        // pixel copies from last, and one in between is shared. With last = 2 and
                        // x = 7, pixels 3 and 4 take pixel 2, and 5 and 6 take pixel 7. The middle
                        // of an odd gap goes to last, as its ratio is exactly 0.5.
                        int source;
                        if (last == -1)
                            source = x;
                        else if (x == n - 1)
                            source = last;
                        else
                            source = static_cast<double>(k - last) / (x - last) > 0.5 ? x : last;
                        copy(source, k);
                    }
                gap = false;
            }
        } else if (!covered(x)) {
            last = x - 1;
            gap = true;
        }
    }
}

} // namespace

void TextureGenerator::fillTexture(AccumulationTexture& accumulation, std::vector<TextureVertex*>& vertices,
                                   const std::vector<TextureTriangle*>& triangles, bool fillGaps)
{
    (void)triangles;
    if (mProgress)
        mProgress->update("Filling Texture");
    // Clamps each coordinate to 0..1 and mirrors the second one, so 0.25 becomes 0.75. The change
    // is made in place, and a second call on the same vertices would mirror them back.
    for (TextureVertex* v : vertices) {
        const double u = std::min(1.0, std::max(0.0, v->getUV()[0]));
        const double w = std::min(1.0, std::max(0.0, v->getUV()[1]));
        v->setUV(u, 1.0 - w);
    }
    mPages.assign(1, TexturePage());
    TexturePage& page = mPages[0];
    const MobImage<float>& acc = accumulation.getTexture();
    const int W = static_cast<int>(acc.width()), H = static_cast<int>(acc.height());
    // An accumulation without pixels still yields a page with its triangles, but with an empty
    // image.
    const bool hasImage = W > 0 && H > 0 && acc.data();
    if (hasImage)
        page.image = MobImage<unsigned char>(static_cast<unsigned int>(W), static_cast<unsigned int>(H), 4, 1, 0);
    for (const TextureTriangle* t : accumulation.getTriangles())
        page.addTriangle(*t);
    const std::size_t plane = static_cast<std::size_t>(W) * H;
    if (hasImage) {
        const float* a = acc.data();
        unsigned char* p = page.image.data();
        for (std::size_t i = 0; i < plane; ++i) {
            // Adding 0.5 before the cut to an integer rounds to the nearest value: 127.6 becomes
            // 128.
            for (int c = 0; c < 3; ++c)
                p[i + c * plane] = static_cast<unsigned char>(static_cast<int>(a[i + c * plane] + 0.5f));
            // The weight sum shrinks to a flag, 255 for any positive weight and 0 otherwise, which
            // the gap filling reads as coverage.
            p[i + 3 * plane] = a[i + 3 * plane] > 0.0f ? 255 : 0;
        }
    }
    log("TextureGenerator - Updating UVs...");
    log("TextureGenerator - Finalizing textures...");
    if (hasImage && fillGaps) {
        unsigned char* p = page.image.data();
        unsigned char* alpha = p + 3 * plane;
        // The mask keeps the original coverage while alpha changes. 255 marks a covered pixel, 0
        // an untouched one, and other values the squared distance to the pixel it was copied from.
        // That distance is at most 8 in this window, so it cannot be mistaken for 255.
        std::vector<unsigned char> mask(alpha, alpha + plane);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Only originally covered pixels spread their colour. Pixels filled in this loop
                // do not, so the growth stops two pixels away in each direction.
                if (mask[static_cast<std::size_t>(y) * W + x] != 255)
                    continue;
                for (int k = std::max(0, x - 2); k <= std::min(W - 1, x + 2); ++k)
                    for (int l = std::max(0, y - 2); l <= std::min(H - 1, y + 2); ++l) {
                        unsigned char& m = mask[static_cast<std::size_t>(l) * W + k];
                        if (m == 255)
                            continue;
                        const int d = (k - x) * (k - x) + (l - y) * (l - y);
                        // The nearest source wins whatever the scan order. A pixel first filled
                        // from an offset of (1, 2) holds 5 and is overwritten by a source at (1,
                        // 0) with distance 1; an equal distance keeps the earlier colour.
                        if (m == 0 || m > d) {
                            m = static_cast<unsigned char>(d);
                            const std::size_t from = static_cast<std::size_t>(y) * W + x;
                            const std::size_t to = static_cast<std::size_t>(l) * W + k;
                            for (int c = 0; c < 3; ++c)
                                p[to + c * plane] = p[from + c * plane];
                            alpha[to] = 255;
                        }
                    }
            }
        // Rows come first and columns second, so rows that had nothing to copy from are filled out
        // of the rows above and below them.
        if (W > 1)
            for (int y = 0; y < H; ++y)
                fillLineGaps(p, plane, static_cast<std::size_t>(y) * W, 1, W);
        if (H > 1)
            for (int x = 0; x < W; ++x)
                fillLineGaps(p, plane, static_cast<std::size_t>(x), static_cast<std::size_t>(W), H);
    }
    if (hasImage) {
        MobImage<unsigned char> rgb(static_cast<unsigned int>(W), static_cast<unsigned int>(H), 3, 1, 0);
        // The planes lie one after the other, so copying the first three drops the alpha plane,
        // which served only for the gap filling.
        std::copy(page.image.data(), page.image.data() + 3 * plane, rgb.data());
        page.image = rgb;
    }
    page.index = 0;
    log("TextureGenerator - texture finalized.");
    if (mProgress)
        mProgress->update("Filling Texture");
}

} // namespace VeskBramor
