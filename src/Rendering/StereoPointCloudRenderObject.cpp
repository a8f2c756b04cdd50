/*
 * Draws a dense point cloud in two layers: the regular points in the base manual object, and the
 * densification points spread over chunk objects on the same node. update rebuilds the regular
 * points at once but only hides, empties and marks the chunks dirty. updateDensification later
 * builds and shows them, step by step or all together, as long as the base object is visible. A
 * chunk may read its positions straight from the cloud's arrays, so mPinned guards it and has to
 * release it before its geometry is cleared. Both layers depend on the mLocal and
 * mBuiltWithNormals that the last rebuild left behind.
 */
#include "Rendering/StereoPointCloudRenderObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <OgreException.h>
#include <OgreManualObject.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>

#include "Rendering/PackedColourTable.h"
#include "Rendering/PinGuard.h"
#include "Rendering/PointListWriter.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/VertexColour.h"
#include "VeskCore/Logger.h"
#include "VeskCore/Settings/Settings.h"

namespace {

// As range limits, plus and minus this value let every finite confidence through. As the start of
// the search in update, they leave lo above hi when no confidence qualifies.
constexpr float kDenseLargestFloat = std::numeric_limits<float>::max();
constexpr long long kDefaultDensePointBudget = 30000000;
// From this many regular points on, they are drawn in two parts: a software
// rasteriser draws the first while it is handed the second (an orbit frame
// of 0.1 M points took some 20 % less; more parts cost more than they gain).
constexpr std::uint64_t kTwoPartsFrom = 50000;

// One numbering covers the whole cloud: the regular points come first and the densification points
// follow, so with R regular points index R is the first densification point.
Eigen::Vector3d densePosition(const VeskBramor::StereoPointCloud& cloud, std::uint32_t i)
{
    double p[3] = {0, 0, 0};
    cloud.getPosition(i, p);
    return Eigen::Vector3d(p[0], p[1], p[2]);
}

} // namespace

StereoPointCloudRenderObject::StereoPointCloudRenderObject(const WorkspaceStereoPointCloudPtr& element,
                                                           const RenderFrame& frame,
                                                           const VeskCore::Settings* settings)
    : SingleManualObject(RenderObjectType::StereoPointCloud,
                         "Dense Point Cloud " + (element ? element->getName() : std::string())),
      mElement(element), mFrame(frame), mSettings(settings), mRangeLow(-kDenseLargestFloat), mRangeHigh(kDenseLargestFloat),
      mPinned(std::make_unique<PinGuard>())
{
}

// removeFromScene resets mSceneManager and empties the chunk list, so after it there is nothing
// left to clear here.
StereoPointCloudRenderObject::~StereoPointCloudRenderObject()
{
    // Chunks still in the scene no longer ask the guard that goes with this,
    // nor read the colours it keeps.
    if (mSceneManager)
        clearChunks();
}

// The clamp works on the signed value, before the conversion, so a negative setting becomes
// 5000000 instead of wrapping to a huge count.
std::uint64_t StereoPointCloudRenderObject::pointBudget(long long setting)
{
    return std::uint64_t(std::clamp<long long>(setting, 5000000LL, 1000000000LL));
}

// Gives the half-open range of point indices for chunk a. Each chunk takes P + 1 points, so that
// the remainder of the division is covered too. If kChunks were 4, with R = 10, D = 10 and a large
// B, then N = 20, S = 10 and P = 2, and the ranges would be 10-13, 13-16, 16-19 and 19-20. When R
// reaches B, S equals N and every range is empty.
std::pair<std::uint64_t, std::uint64_t> StereoPointCloudRenderObject::chunkRange(unsigned a, std::uint64_t R,
                                                                                 std::uint64_t D, std::uint64_t B)
{
    const std::uint64_t N = std::min(R + D, B);
    const std::uint64_t S = std::min(R, B);
    const std::uint64_t P = (N - S) / kChunks;
    const std::uint64_t first = S + a * (P + 1);
    const std::uint64_t last = std::min(N, S + (a + 1) * (P + 1));
    // With few points the start of a late chunk can lie past N; pulling it back to last makes the
    // range empty, so that last - first cannot wrap.
    return {std::min(first, last), last};
}

std::uint64_t StereoPointCloudRenderObject::budget() const
{
    long long setting = kDefaultDensePointBudget;
    // The setting is read only if it is stored or has a default; otherwise the constant above
    // applies. Both go through the clamp.
    if (mSettings && (mSettings->contains("Rendering", "MaxNumberOfPoints") ||
                      mSettings->hasDefault("Rendering", "MaxNumberOfPoints")))
        setting = static_cast<long long>(mSettings->getDouble("Rendering", "MaxNumberOfPoints"));
    return pointBudget(setting);
}

void StereoPointCloudRenderObject::setColorEnabled(bool enabled)
{
    mPointColours = enabled;
    update(true);
}

void StereoPointCloudRenderObject::setUniformColor(bool enabled, const Ogre::ColourValue& colour)
{
    mUniformColourOn = enabled;
    mUniformColour = colour;
    update(true);
}

void StereoPointCloudRenderObject::setSelectionMask(const std::vector<char>& mask)
{
    mSelectionMask = mask;
    update(true);
}

void StereoPointCloudRenderObject::setColorMode(bool confidenceColouring)
{
    mConfidenceColouring = confidenceColouring;
    // Switching the mode drops any earlier range, so all finite confidences show until
    // setColorRange narrows them again.
    mRangeLow = -kDenseLargestFloat;
    mRangeHigh = kDenseLargestFloat;
    update(true);
}

void StereoPointCloudRenderObject::setColorRange(bool confidenceColouring, float low, float high)
{
    mConfidenceColouring = confidenceColouring;
    mRangeLow = low;
    mRangeHigh = high;
    update(true);
}

Ogre::SceneNode* StereoPointCloudRenderObject::addToScene(Ogre::SceneManager* sceneManager, Ogre::SceneNode* parent)
{
    Ogre::SceneNode* node = SingleManualObject::addToScene(sceneManager, parent);
    if (!node)
        return node;
    // Set only once the base class has a node, so a failed call leaves no scene manager for the
    // destructor to act on.
    mSceneManager = sceneManager;
    // All chunks start dirty and empty; updateDensification fills each one the first time it is to
    // be shown.
    mChunkDirty.assign(kChunks, true);
    mChunks.clear();
    // If OGRE refuses a chunk, the object carries on with those created so far. That is why other
    // methods go by mChunks.size() and not by kChunks.
    try {
        for (unsigned i = 0; i < kChunks; ++i) {
            Ogre::ManualObject* chunk =
                sceneManager->createManualObject(manualObject()->getName() + "_Densification" + std::to_string(i));
            node->attachObject(chunk);
            mChunks.push_back(chunk);
        }
    } catch (const Ogre::Exception& e) {
        VeskCore::logLine("Warning: ", e.what());
    }
    return node;
}

// Empties the chunks but leaves their dirty flags alone: update sets the flags itself, and
// removeFromScene discards them.
void StereoPointCloudRenderObject::clearChunks()
{
    for (Ogre::ManualObject* chunk : mChunks) {
        // The guard entry goes together with the geometry, so no check for a cloud that the chunk
        // has stopped drawing stays behind.
        mPinned->release(chunk);
        chunk->clear();
    }
}

bool StereoPointCloudRenderObject::isChunkPinned(unsigned a) const { return a < mChunks.size() && mPinned->guards(mChunks[a]); }

void StereoPointCloudRenderObject::removeFromScene(Ogre::SceneManager* sceneManager)
{
    // The chunks have to be released while their pointers are still valid, which ends with the
    // destroy calls below.
    clearChunks();
    if (sceneManager) {
        for (Ogre::ManualObject* chunk : mChunks)
            sceneManager->destroyManualObject(chunk);
    }
    mChunks.clear();
    mChunkDirty.clear();
    mSceneManager = nullptr;
    SingleManualObject::removeFromScene(sceneManager);
}

void StereoPointCloudRenderObject::setVisible(bool visible)
{
    SingleManualObject::setVisible(visible);
    // The chunks are hidden even when the cloud is being shown; updateDensification brings them
    // back gradually.
    for (Ogre::ManualObject* chunk : mChunks)
        chunk->setVisible(false);
    mDensificationAllowed = true;
    // Shown again, the regular points on the screen stay as they were.
    if (!visible)
        mBaseDrawn = false;
}

void StereoPointCloudRenderObject::noteFrameDrawn()
{
    // Records that the regular points were visible in a drawn frame. A rebuild or hiding the
    // object resets it.
    mBaseDrawn = manualObject() && manualObject()->isVisible();
}

// A mask with fewer than atLeast entries is ignored as a whole. The second bound still matters,
// because callers pass the budgeted N while i can run to R: with R = 6000000 and B = 5000000, a
// mask of 5000000 entries passes the first test but has no entry for the last million points.
bool StereoPointCloudRenderObject::selected(std::uint64_t i, std::uint64_t atLeast) const
{
    return mSelectionMask.size() >= atLeast && i < mSelectionMask.size() && mSelectionMask[i] > 0;
}

Ogre::ColourValue StereoPointCloudRenderObject::baseColour(const VeskBramor::StereoPointCloud& cloud,
                                                           std::uint32_t i) const
{
    // The uniform colour wins over the point's own, and grey is left if neither applies. While
    // colouring by confidence the cloud's colours are not read, since the callers replace the
    // result by a ramp colour.
    Ogre::ColourValue colour = VertexColour::grey();
    if (!mConfidenceColouring && mPointColours) {
        std::uint8_t c[3] = {0, 0, 0};
        cloud.getColor(i, c);
        colour = VertexColour::fromBytes(c[0], c[1], c[2]);
    }
    if (mUniformColourOn)
        colour = Ogre::ColourValue(mUniformColour.r, mUniformColour.g, mUniformColour.b, 1.0f);
    return colour;
}

void StereoPointCloudRenderObject::update(bool redrawManualObject)
{
    // The setters can run before the object is in a scene; their values are stored already and
    // count at the next update.
    if (!manualObject() || !material())
        return;
    const std::uint64_t B = budget();
    // Normals are written only for lighting: a switch of it rebuilds.
    const bool rebuild = redrawManualObject || mLighting != mBuiltWithNormals;
    Ogre::Pass* pass = material()->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(mLighting);
    pass->setDepthCheckEnabled(true);
    pass->setDepthWriteEnabled(true);
    pass->setPointSize(Ogre::Real(mPointSize));
    pass->setPointSpritesEnabled(true);
    const bool anySelected = rebuild && std::any_of(mSelectionMask.begin(), mSelectionMask.end(),
                                                               [](char m) { return m > 0; });
    const bool tracking = mUniformColourOn || mPointColours || anySelected || mConfidenceColouring;
    pass->setVertexColourTracking(tracking ? Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE : Ogre::TVC_NONE);
    if (!rebuild)
        return;
    std::fill(mChunkDirty.begin(), mChunkDirty.end(), true);
    // The chunks have to be hidden as well as emptied: the stepwise mode of updateDensification
    // skips a visible chunk and would never build it again.
    for (Ogre::ManualObject* chunk : mChunks)
        chunk->setVisible(false);
    // Built again when shown; until then nothing holds the cloud's arrays.
    clearChunks();
    mBaseDrawn = false;

    const auto cloudPtr = mElement ? mElement->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    // With no cloud the counts are 0, and the rebuild simply removes the old points.
    static const VeskBramor::StereoPointCloud kEmpty;
    const VeskBramor::StereoPointCloud& cloud = cloudPtr ? *cloudPtr : kEmpty;
    const std::uint64_t R = cloud.getNumPoints();
    const std::uint64_t D = cloud.getNumDensificationPoints();
    // The budget trims densification points only, as all R regular points are written below. With
    // R = 20000000, D = 20000000 and B = 30000000, N leaves room for 10000000 densification
    // points.
    const std::uint64_t N = std::min(R + D, B);

    // This has to come before any position is written, and the chunks built later compare their
    // offsets with the same frame.
    mLocal = NormalisedFrame(cloud.positions());
    mLocal.place(*sceneNode(), mFrame);

    Ogre::ManualObject* object = manualObject();
    object->clear();
    object->setDynamic(false);

    float lo = kDenseLargestFloat;
    float hi = -kDenseLargestFloat;
    if (mConfidenceColouring) {
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(N, R); ++i) {
            const float c = cloud.getPointConfidence(std::uint32_t(i));
            // Zero and negative confidences do not stretch the colour ramp; they are placed on it
            // by their magnitude further down.
            if (c > 0.0f) {
                lo = std::min(lo, c);
                hi = std::max(hi, c);
            }
        }
    }
    const auto& normals = cloud.normals();
    // Stores the lighting switch and not whether normals were really written. Otherwise a lit
    // cloud without normals would differ from mLighting at every update and be rebuilt each time.
    mBuiltWithNormals = mLighting;
    // Needs a normal for every regular point; with fewer, the points are written without any.
    const bool withNormals = mBuiltWithNormals && std::uint64_t(normals.cols()) >= R;
    PointListWriter points(R, withNormals);
    if (!mConfidenceColouring) {
        // Every regular point, on several threads.
        points.addEach(R, [&](std::size_t i, Ogre::Vector3& position, Ogre::ColourValue& colour,
                              Ogre::Vector3& normal) {
            colour = baseColour(cloud, std::uint32_t(i));
            if (selected(i, N))
                colour = VertexColour::selected(colour);
            position = mLocal.vertex(densePosition(cloud, std::uint32_t(i)));
            if (withNormals)
                normal = Ogre::Vector3(normals(0, Eigen::Index(i)), normals(1, Eigen::Index(i)),
                                       normals(2, Eigen::Index(i)));
        });
    } else {
        // The range test drops points, so their number is not known beforehand and they are added
        // one at a time.
        for (std::uint64_t i = 0; i < R; ++i) {
            // A negative confidence counts by its size: -0.8 passes a range from 0.5 to 1.
            const float confidence =
                mConfidenceColouring ? std::fabs(cloud.getPointConfidence(std::uint32_t(i))) : 0.0f;
            if (mConfidenceColouring && (mRangeLow > confidence || confidence > mRangeHigh))
                continue;
            Ogre::ColourValue colour = baseColour(cloud, std::uint32_t(i));
            if (selected(i, N))
                colour = VertexColour::selected(colour);
            // The ramp runs from blue at lo to red at hi. With lo = 0.2 and hi = 1.0, a confidence
            // of 0.6 gives t = 0.5 and the colour (0.5, 0.1, 0.5). If all positive confidences are
            // equal, or there are none, the base colour stays.
            if (mConfidenceColouring && lo < hi) {
                // The clamp catches confidences that took no part in the search for lo and hi,
                // such as 0 or those of points beyond the budget.
                const float t = std::clamp((confidence - lo) / (hi - lo), 0.0f, 1.0f);
                colour = Ogre::ColourValue(t, 0.1f, 1.0f - t, 1.0f);
                // The ramp has just overwritten the selection tint, so a selected point swaps red
                // and blue and gets more green to stand out.
                if (mSelectionMask.size() == N && selected(i, N))
                    colour = Ogre::ColourValue(1.0f - t, 0.4f, t, 1.0f);
            }
            const Ogre::Vector3 position = mLocal.vertex(densePosition(cloud, std::uint32_t(i)));
            if (withNormals)
                points.add(position, colour,
                           Ogre::Vector3(normals(0, Eigen::Index(i)), normals(1, Eigen::Index(i)), normals(2, Eigen::Index(i))));
            else
                points.add(position, colour);
        }
    }
    points.setParts(R >= kTwoPartsFrom ? 2 : 1);
    points.finish(*object, material()->getName(), kMaterialGroup);
}

// Fills chunk a if it is dirty and returns at once otherwise, so updateDensification can call it
// for every chunk it shows.
void StereoPointCloudRenderObject::buildDensificationChunk(unsigned a)
{
    if (a >= mChunks.size() || a >= mChunkDirty.size() || !mChunkDirty[a] || !material())
        return;
    const auto cloudPtr = mElement ? mElement->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
    // Leaves the chunk dirty, so it is built once the element has a cloud.
    if (!cloudPtr)
        return;
    const VeskBramor::StereoPointCloud& cloud = *cloudPtr;
    const std::uint64_t B = budget();
    const std::uint64_t R = cloud.getNumPoints();
    const std::uint64_t D = cloud.getNumDensificationPoints();
    const std::uint64_t N = std::min(R + D, B);
    // Where the chunks begin. Whenever they hold any points S equals R, so i - S is the index
    // among the densification points.
    const std::uint64_t S = std::min(R, B);
    mChunkDirty[a] = false;
    // Plain names: the lambdas below capture them.
    const std::pair<std::uint64_t, std::uint64_t> range = chunkRange(a, R, D, B);
    const std::uint64_t first = range.first, last = range.second;
    // The same share as in chunkRange; P + 1 is the most points a chunk can hold and sizes the
    // writer when positions are copied.
    const std::uint64_t P = (N - S) / kChunks;

    Ogre::ManualObject* chunk = mChunks[a];
    mPinned->release(chunk);
    chunk->clear();
    chunk->setDynamic(false);
    const auto& normals = cloud.normals();
    // Holds, for each densification point, the index of the regular point whose normal it borrows.
    const auto& lenders = cloud.densificationParents();
    // Every vertex of a section has the same parts: a point whose lender is
    // missing gets a zero normal.
    const bool withNormals = mBuiltWithNormals && normals.cols() > 0;
    // Densification offsets in the frame of the regular points are the
    // vertices themselves: a chunk of them alone reads them in place.
    const auto& dense = cloud.densificationPositions();
    // The comparison is exact because offsets read in place skip the conversion through mLocal:
    // any difference in centre or scale would shift them against the regular points.
    const bool sameFrame = dense.frame().origin == mLocal.centre() && dense.frame().scale == mLocal.halfExtent();
    // A confidence range above 0 leaves every densification point out.
    const std::uint64_t count = mConfidenceColouring && mRangeLow > 0.0f ? 0 : last - first;
    // A chunk with no points reads nothing in place (a cloud without
    // densification points has no offsets to point at).
    const bool inPlace =
        count > 0 && sameFrame && S == R && first >= S && last - S <= std::uint64_t(dense.offsets().cols());
    // The offsets hold three coordinates a point, so a chunk starting at densification point 100
    // reads from element 300 on. The last test above keeps that range within the stored columns.
    PointListWriter points(inPlace ? count : P + 1, withNormals,
                           inPlace ? dense.offsets().data() + 3 * (first - S) : nullptr);
    // A mask shorter than N makes selected false for every point, so no tint has to be worked out
    // here.
    if (inPlace && !withNormals && !mConfidenceColouring && mSelectionMask.size() < N) {
        // Each colour is that of the point's bytes alone (or one for all):
        // packed through a table per channel instead of through floats.
        const bool own = mPointColours && !mUniformColourOn;
        // inPlace implies at least one point, so first is a valid index.
        const Ogre::RGBA one = baseColour(cloud, std::uint32_t(first)).getAsBYTE();
        const PackedColourTable& table = PackedColourTable::instance();
        const auto& colours = cloud.densificationColors();
        const std::uint64_t coloured = std::uint64_t(colours.cols());
        points.addPacked(
            count,
            [&](std::size_t from, std::size_t to, Ogre::RGBA* out) {
                // Each call fills the part from, up to but not including to, and out points at the
                // start of that part, hence the index k - from.
                for (std::size_t k = from; k < to; ++k) {
                    // A point without colour bytes is black, as getColor leaves it.
                    const std::uint64_t j = first - S + k;
                    if (!own)
                        out[k - from] = one;
                    else if (j < coloured)
                        out[k - from] = table(colours(0, Eigen::Index(j)), colours(1, Eigen::Index(j)),
                                              colours(2, Eigen::Index(j)));
                    else
                        out[k - from] = table(0, 0, 0);
                }
            },
            [&](std::size_t k) { return baseColour(cloud, std::uint32_t(first + k)); });
    } else {
        points.addEach(count, [&](std::size_t k, Ogre::Vector3& position, Ogre::ColourValue& colour,
                                  Ogre::Vector3& normal) {
            const std::uint64_t i = first + k;
            colour = baseColour(cloud, std::uint32_t(i));
            if (selected(i, N))
                colour = VertexColour::selected(colour);
            // Densification points count as confidence 0 and take the low end of the ramp in
            // update: these are its two colours at t = 0, selected and not.
            if (mConfidenceColouring)
                colour = mSelectionMask.size() == N && selected(i, N) ? Ogre::ColourValue(1.0f, 0.4f, 0.0f, 1.0f)
                                                                        : Ogre::ColourValue(0.0f, 0.1f, 1.0f, 1.0f);
            // The stored offset is already the vertex, so the way through the point's full
            // position is spared.
            if (sameFrame && i >= S) {
                const auto q = dense.offsets().col(Eigen::Index(i - S));
                position = Ogre::Vector3(q.x(), q.y(), q.z());
            } else
                position = mLocal.vertex(densePosition(cloud, std::uint32_t(i)));
            if (withNormals) {
                const std::uint64_t j = i - S;
                // If densification point 7 has lender 42, it takes the normal of regular point 42.
                // A missing entry counts as -1 and fails the test below.
                const std::int64_t v = j < lenders.size() ? lenders[j] : -1;
                if (v >= 0 && v < normals.cols())
                    normal = Ogre::Vector3(normals(0, v), normals(1, v), normals(2, v));
            }
        });
    }
    points.finish(*chunk, material()->getName(), kMaterialGroup);
    if (points.pinned()) {
        // Drawn only while the element still has this cloud with these
        // offsets (an edit that moved them hides the chunk until the
        // rebuild that follows it).
        // The check keeps the chunk's colours, which the GL reads in place.
        mPinned->guard(chunk, [element = mElement, cloudPtr, data = dense.offsets().data(),
                               cols = dense.offsets().cols(), parts = points.pinnedParts()] {
            // The element is asked anew at each check, since it may have been given another cloud
            // since the chunk was built.
            const auto now = element ? element->getStereoPointCloud() : VeskCore::Pointer0<VeskBramor::StereoPointCloud>();
            // The cloud is compared first: if the element has none now, that test fails and now is
            // not dereferenced.
            return now.get() == cloudPtr.get() && now->densificationPositions().offsets().data() == data &&
                   now->densificationPositions().offsets().cols() == cols;
        });
    }
}

// Counts the vertices in chunks whose own visible flag is set. A chunk without a section adds
// nothing, and the section test keeps getSection from being called on it.
std::uint64_t StereoPointCloudRenderObject::shownDensificationPoints() const
{
    std::uint64_t points = 0;
    for (const Ogre::ManualObject* chunk : mChunks)
        if (chunk->getVisible() && chunk->getNumSections() > 0)
            points += chunk->getSection(0)->getRenderOperation()->vertexData->vertexCount;
    return points;
}

// Decides which chunks show and returns whether anything changed, so a caller can tell if another
// frame is worthwhile. With all set, every allowed chunk is built and shown in one call; otherwise
// each call adds the next hidden one.
bool StereoPointCloudRenderObject::updateDensification(bool show, bool all, unsigned divisor)
{
    // A divisor of 2 allows the first half of the chunks, 0 counts as 1, and one larger than
    // kChunks allows none.
    const unsigned K = mDensificationAllowed ? kChunks / std::max(divisor, 1u) : 0u;
    const unsigned count = unsigned(mChunks.size());
    bool changed = false;
    auto setChunkVisible = [&](Ogre::ManualObject* chunk, bool visible) {
        changed = changed || chunk->getVisible() != visible;
        chunk->setVisible(visible);
    };
    // Chunks beyond the allowed number are hidden but keep their geometry, so a smaller divisor
    // later shows them without a rebuild.
    for (unsigned i = K; i < count; ++i)
        setChunkVisible(mChunks[i], false);
    // Densification points are not shown without the regular ones: hiding the base object hides
    // every chunk.
    if (!(show && manualObject() && manualObject()->isVisible())) {
        for (Ogre::ManualObject* chunk : mChunks)
            setChunkVisible(chunk, false);
        return changed;
    }
    // Fewer chunks than kChunks may exist if creating them stopped early.
    const unsigned limit = std::min(K, count);
    if (all) {
        for (unsigned i = 0; i < limit; ++i) {
            buildDensificationChunk(i);
            setChunkVisible(mChunks[i], true);
        }
        return changed;
    }
    // The first step shows two chunks and each later one shows a single chunk. With a limit of 4
    // and all hidden, successive calls show 0 and 1, then 2, then 3; the next call finds nothing
    // to add.
    for (unsigned i = 0; i < limit; ++i) {
        if (mChunks[i]->getVisible())
            continue;
        // The chunk is built before it is made visible, and the build returns at once if its
        // geometry is still current.
        buildDensificationChunk(i);
        mChunks[i]->setVisible(true);
        if (i != 0)
            return true;
        for (unsigned j = i + 1; j < limit; ++j) {
            if (mChunks[j]->getVisible())
                continue;
            buildDensificationChunk(j);
            mChunks[j]->setVisible(true);
            return true;
        }
        return true;
    }
    // Reached when all allowed chunks were visible already; changed is then true only if the loop
    // at the top hid one.
    return changed;
}
