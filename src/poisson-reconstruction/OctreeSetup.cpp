// Set-up of the octree from oriented points: bounding cube, sample density,
// adaptive normal splatting, point samples and centre weights.
#include "poisson-reconstruction/Octree.h"

#include "poisson-reconstruction/MemoryMeter.h"
#include "poisson-reconstruction/Polynomials.h"

#include <algorithm>
#include <cmath>

namespace Poisson {

namespace {

// Equals the reciprocal of the summed squares of one axis's weights at a node centre: 1/64 + 36/64
// + 1/64 = 19/32. addDensity and densityAt both apply the kernel, so a lone sample of weight 1 at
// the centre of a node reads back there as (19/32)^2, about 0.35.
const double kDensityScale = 32.0 / 19.0;

// Quadratic B-spline weights of the neighbours -1, 0, +1 along each axis of
// a point inside a node with the given corner and width.
void kernelWeights(const float p[3], const double corner[3], double width, double w[3][3])
{
    for (int a = 0; a < 3; ++a) {
        // o is the position within the node, 0 at its lower face and 1 at its upper face. The
        // three weights then sum to 1, so a splat spreads a value without changing its total. For
        // o = 0.25 they are 0.28125, 0.6875 and 0.03125.
        const double o = (p[a] - corner[a]) / width;
        w[a][0] = (1 - o) * (1 - o) / 2;
        w[a][1] = ((o + 1) * (1 - o) + (2 - o) * o) / 2;
        w[a][2] = o * o / 2;
    }
}

// Offsets count nodes of the same depth, so offset times width gives the lower corner in the
// coordinates where the unit cube runs from 0 to 1. A node of width 0.25 at offset 3 starts at
// 0.75.
void nodeCorner(const OctNode* node, double corner[3], double& width)
{
    width = node->width();
    for (int a = 0; a < 3; ++a)
        corner[a] = node->offset(a) * width;
}

// The child of `node` towards p; centre c updated.
int childTowards(const float p[3], const double c[3])
{
    // Bit 0 stands for x, bit 1 for y and bit 2 for z. With centre 0.5 on each axis, p = (0.7,
    // 0.5, 0.6) gives 1 + 4 = 5. The comparison is strict, so a point exactly on a dividing plane
    // goes to the lower child.
    return (p[0] > c[0] ? 1 : 0) | (p[1] > c[1] ? 2 : 0) | (p[2] > c[2] ? 4 : 0);
}

void nodeCentre(const OctNode* node, double c[3])
{
    const double w = node->width();
    for (int a = 0; a < 3; ++a)
        c[a] = (node->offset(a) + 0.5) * w;
}

bool insideUnit(const float p[3])
{
    // Both ends are included, so a point on the upper face is kept and descends into the last
    // child. A NaN coordinate fails the comparisons and is rejected.
    return p[0] >= 0 && p[0] <= 1 && p[1] >= 0 && p[1] <= 1 && p[2] >= 0 && p[2] <= 1;
}

void applyTransform(const float t[16], const float p[3], float out[3])
{
    // The matrix is stored by columns with the translation in t[12] to t[14]. The bottom row is
    // ignored and there is no division by a fourth coordinate, so the transform has to be affine.
    for (int r = 0; r < 3; ++r)
        out[r] = t[0 * 4 + r] * p[0] + t[1 * 4 + r] * p[1] + t[2 * 4 + r] * p[2] + t[3 * 4 + r];
}

// The child of a node with children that contains p.
OctNode* childContaining(OctNode* node, const float p[3])
{
    double cc[3];
    nodeCentre(node, cc);
    return node->children + childTowards(p, cc);
}

// From node down to local depth depth towards p, creating the nodes on the
// way.
OctNode* descendCreating(OctNode* node, const float p[3], int depth)
{
    // depth() counts from the root, while local depth counts from the unit cube one level below
    // it, hence the - 1. A node already at or below the requested depth comes back unchanged.
    while (node->depth() - 1 < depth) {
        if (!node->children)
            node->initChildren();
        node = childContaining(node, p);
    }
    return node;
}

} // namespace

Octree::Octree() = default;

Octree::~Octree() = default;

void Octree::completeToDepth(int localDepth)
{
    // Only the unit cube: the other children of the root carry no function,
    // and completing them would multiply the complete levels by eight.
    if (!root.children)
        root.initChildren();
    refineToDepth(root.children, localDepth);
}

// Unlike completeToDepth, this refines all eight children of the root. The target depth is
// measured on the unit cube before refinement starts, and without a spaceRoot nothing is refined.
double Octree::completeWholeTree()
{
    const int d = spaceRoot ? spaceRoot->subtreeDepth() : 0;
    if (d > 0) {
        if (!root.children)
            root.initChildren();
        for (int c = 0; c < 8; ++c)
            refineUniformly(&root.children[c], d - 1);
    }
    return memoryUsageMiB();
}

bool Octree::hasNonZeroNormal(const OctNode* node, const NormalTable& normals)
{
    // The search stops at the first entry with a non-zero component. An entry that holds three
    // zeros counts as empty, as does a node without an entry; a NaN component counts as non-zero.
    if (const Point3f* n = normals.find(node))
        if (!((*n)[0] == 0) || !((*n)[1] == 0) || !((*n)[2] == 0))
            return true;
    if (node->children)
        for (int c = 0; c < 8; ++c)
            if (hasNonZeroNormal(&node->children[c], normals))
                return true;
    return false;
}

// Cuts the children of a node when nothing below them holds a normal. The node's own normal is not
// consulted, because the node itself stays as a leaf.
double Octree::pruneEmptyBranches(const NormalTable& normals)
{
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n)) {
        // completeDepth is a local depth and depth() is one larger. With completeDepth 4, nodes up
        // to local depth 3 keep their children, so the complete levels 0 to 4 survive.
        if (!n->children || n->depth() <= completeDepth)
            continue;
        bool keep = false;
        for (int c = 0; c < 8 && !keep; ++c)
            keep = hasNonZeroNormal(&n->children[c], normals);
        // This unlinks the subtree and leaves the per-node tables alone, so their entries for the
        // cut nodes are not removed here.
        if (!keep)
            n->children = nullptr;
    }
    return memoryUsageMiB();
}

void Octree::addDensity(NeighbourKey3& key, OctNode* node, const float p[3], float weight, DensityTable& density)
{
    // Fetching the neighbours with creation switched on can raise nodeCounter, so the table must
    // be grown after this call and before the inserts below.
    const NeighbourKey3::Block& nb = key.get(node, true);
    density.grow(std::size_t(nodeCounter));
    double corner[3], width, w[3][3];
    nodeCorner(node, corner, width);
    kernelWeights(p, corner, width, w);
    const float v = float(weight * kDensityScale);
    // The block is indexed with x slowest and z fastest. Empty slots are skipped, and their share
    // of the weight is dropped rather than spread over the others.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                if (OctNode* n = nb[(i * 3 + j) * 3 + k])
                    density.insert(n) += float(w[0][i] * w[1][j] * v * w[2][k]);
}

// Reads the density at p with the same kernel that addDensity used to write it. Neighbours that
// are missing or have no entry add nothing to the sum.
float Octree::densityAt(NeighbourKey3& key, OctNode* node, const float p[3], const DensityTable& density,
                        bool creating)
{
    const NeighbourKey3::Block& nb = key.get(node, creating);
    double corner[3], width, w[3][3];
    nodeCorner(node, corner, width);
    kernelWeights(p, corner, width, w);
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                if (OctNode* n = nb[(i * 3 + j) * 3 + k])
                    if (const float* d = density.find(n))
                        sum += *d * w[0][i] * w[1][j] * w[2][k];
    return float(sum);
}

// Finds the fractional local depth at which the density around p would be 1, then derives the
// sample's weight from it. The search starts at the given node and can move to coarser ones.
void Octree::sampleDepthAndWeight(NeighbourKey3& key, OctNode* node, const float p[3], const DensityTable& density,
                                  bool creating, float& depth, float& weight)
{
    OctNode* cur = node;
    float a = densityAt(key, cur, p, density, creating);
    double dep;
    if (a >= 1.0f) {
        // Each factor of 4 in density counts as one more level. A density of 16 at local depth 8
        // gives depth 10, beyond the level that was measured.
        dep = std::log(double(a)) / std::log(4.0) + (cur->depth() - 1);
    } else {
        float b = a;
        // Too sparse here, so climb until the density reaches 1 or there is no parent left. b
        // keeps the density of the next finer level for the interpolation that follows.
        while (a < 1.0f && cur->parent) {
            cur = cur->parent;
            b = a;
            a = densityAt(key, cur, p, density, creating);
        }
        // Interpolates between the two levels in the logarithm of the density. With a = 2 at local
        // depth 5 and b = 0.5 at depth 6 this is ln 2 / ln 4 + 5 = 5.5.
        dep = std::log(double(a)) / std::log(double(a) / double(b)) + (cur->depth() - 1);
    }
    depth = float(dep);
    // The weight falls by 4 per level, so a dense region with a large depth gives each sample a
    // small weight. Depth 5.5 gives 1/2048.
    weight = float(std::pow(4.0, -dep));
}

void Octree::splatNormalAtNode(NeighbourKey3& key, OctNode* node, const float p[3], const float n[3],
                               NormalTable& normals)
{
    // As in addDensity, neighbours may be created here, so the normals table is grown afterwards.
    // The kernel shares n among the neighbours, and normals from other points add up in the same
    // entries.
    const NeighbourKey3::Block& nb = key.get(node, true);
    normals.grow(std::size_t(nodeCounter));
    double corner[3], width, w[3][3];
    nodeCorner(node, corner, width);
    kernelWeights(p, corner, width, w);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                if (OctNode* m = nb[(i * 3 + j) * 3 + k]) {
                    const float f = float(w[0][i] * w[1][j] * w[2][k]);
                    Point3f& v = normals.insert(m);
                    for (int a = 0; a < 3; ++a)
                        v[a] += n[a] * f;
                }
}

// Splats one normal at the depth that suits the local sample density, blending two adjacent levels
// when that depth is fractional. It returns the density weight before the volume scaling;
// normalPass sums these returns for the screening scale.
float Octree::SplatPointData(const DensityTable& density, const float p[3], const float n[3], NormalTable& normals,
                             NeighbourKey3& densityKey, NeighbourKey3& normalKey, int minDepth, int maxDepth,
                             int exponent)
{
    OctNode* node = spaceRoot;
    double c[3] = {0.5, 0.5, 0.5};
    double width = 1.0;
    // Retraces the path densityPass took for this point, with the same centre arithmetic.
    // densityPass must therefore have run first with the same densityDepth; a missing level ends
    // in fail.
    for (int d = 0; d < densityDepth; ++d) {
        if (!node->children)
            fail("[ERROR] Octree::SplatPointData\n");
        const int ci = childTowards(p, c);
        node = node->children + ci;
        width /= 2;
        // width is already halved, so the centre moves by a quarter of the parent's width: from
        // 0.5 to 0.25 or 0.75 on the first step.
        for (int a = 0; a < 3; ++a)
            c[a] += ((ci >> a) & 1) ? width / 2 : -width / 2;
    }
    float depth, weight;
    sampleDepthAndWeight(densityKey, node, p, density, true, depth, weight);
    depth = std::min(float(maxDepth), std::max(float(minDepth), depth));
    int D = int(std::ceil(depth));
    double f;
    if (D <= minDepth) {
        D = minDepth;
        f = 1.0;
    } else if (D > maxDepth) {
        D = maxDepth;
        f = 1.0;
    } else {
        // f is the share of the finer level D, and its parent gets the rest. A depth of 6.25 gives
        // D = 7 and f = 0.25, leaving 0.75 for level 6.
        f = 1.0 - (D - depth);
    }
    // The density node may lie deeper or shallower than D. Climb in the first case;
    // descendCreating covers the second and creates what is missing.
    while (node->depth() - 1 > D)
        node = node->parent;
    node = descendCreating(node, p, D);
    const double w = std::pow(2.0, -D);
    // Dividing by the node width to the given exponent makes up for node size. With exponent 3, as
    // normalPass passes, that is the node's volume: at D = 2 the factor is 64.
    const double scale = weight * (1.0 / (exponent == 2 ? w * w : std::pow(w, exponent))) * f;
    float v[3] = {float(n[0] * scale), float(n[1] * scale), float(n[2] * scale)};
    splatNormalAtNode(normalKey, node, p, v, normals);
    // Getting here with f below 1 means D is above minDepth, so D is at least 1 and the parent is
    // still inside the unit cube and no coarser than minDepth.
    if (std::fabs(1.0 - f) > 1e-6 && node->parent) {
        const double wp = node->parent->width();
        const double s2 = weight * (1.0 / (exponent == 2 ? wp * wp : std::pow(wp, exponent))) * (1.0 - f);
        float v2[3] = {float(n[0] * s2), float(n[1] * s2), float(n[2] * s2)};
        splatNormalAtNode(normalKey, node->parent, p, v2, normals);
    }
    return weight;
}

void Octree::splatColourAtNode(NeighbourKey2& key, OctNode* node, const float p[3], const Colour4f& colour,
                               ColourTable& colours)
{
    const NeighbourKey2::Block& nb = key.get(node, true);
    colours.grow(std::size_t(nodeCounter));
    double corner[3], width;
    nodeCorner(node, corner, width);
    double w[3][2];
    for (int a = 0; a < 3; ++a) {
        // Linear weights measured from the node's lower corner: a point on the corner gives
        // everything to slot 0, and one near the upper face almost everything to slot 1. Colours
        // are thus tied to corners, whereas densities and normals use the wider centred kernel.
        const double o = (p[a] - corner[a]) / width;
        w[a][0] = 1 - o;
        w[a][1] = o;
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                if (OctNode* m = nb[(i * 2 + j) * 2 + k]) {
                    const float f = float(w[0][i] * w[1][j] * w[2][k]);
                    Colour4f& v = colours.insert(m);
                    for (int a = 0; a < 4; ++a)
                        v.rgbw[a] += colour.rgbw[a] * f;
                }
}

void Octree::splatColourAdaptive(const DensityTable* density, const float p[3], const float colour[3],
                                 ColourTable& colours, NeighbourKey3& densityKey, NeighbourKey2& colourKey,
                                 int depthLimit, int exponent)
{
    // Without a density table the colour goes down to depthLimit with weight 1.
    float depth = float(depthLimit), weight = 1.0f;
    if (density) {
        OctNode* node = spaceRoot;
        for (int d = 0; d < densityDepth && node->children; ++d) {
            double c[3];
            nodeCentre(node, c);
            node = node->children + childTowards(p, c);
        }
        sampleDepthAndWeight(densityKey, node, p, *density, true, depth, weight);
    }
    const int last = std::min(int(std::ceil(depth)), depthLimit);
    OctNode* node = spaceRoot;
    // Colour is added on every level from the unit cube down to last, so coarse nodes hold a
    // colour too where fine ones have none. With exponent 2 and a sample depth of 5.5, level 5 is
    // scaled by 0.5 and level 6 by 2.
    for (int l = 0; l <= last; ++l) {
        const double s = weight * std::pow(2.0, double(exponent) * l);
        Colour4f c;
        c.rgbw[0] = float(colour[0] * s);
        c.rgbw[1] = float(colour[1] * s);
        c.rgbw[2] = float(colour[2] * s);
        // The fourth component sums the weights alone, so dividing the other three by it gives the
        // weighted mean colour.
        c.rgbw[3] = float(s);
        splatColourAtNode(colourKey, node, p, c, colours);
        // Leave before the refinement step; otherwise an extra level would be created below the
        // last one that is splatted.
        if (l == last)
            break;
        if (!node->children)
            node->initChildren();
        node = childContaining(node, p);
    }
}

int Octree::buildFromPoints(OrientedPointStream<float>& points, int minDepth, int maxDepth, int completeDepthIn,
                            int densityDepthIn, float samplesPerNode, float scaleFactor, bool useConfidence,
                            bool useNormalWeights, float pointWeight, int adaptiveExponent, DensityTable& density,
                            SampleTable& samples, NormalTable& normals, DensityTable& centreWeights,
                            ColourTable* colours, float transform[16], bool dirichlet, bool completeTree)
{
    // The fields in the order of the arguments.
    const PointSetup setup{minDepth, maxDepth, completeDepthIn, densityDepthIn, samplesPerNode, scaleFactor,
                           useConfidence, useNormalWeights, pointWeight, adaptiveExponent, dirichlet, completeTree};
    // The tables are held by reference, so the passes can fill the caller's tables through a const
    // SetupTables. colours may be null, which turns colour off.
    const SetupTables tables{density, samples, normals, centreWeights, colours};
    return buildFromPoints(points, setup, tables, transform);
}

int Octree::buildFromPoints(OrientedPointStream<float>& points, const PointSetup& options, const SetupTables& tables,
                            float transform[16])
{
    // 1. Initialisation.
    if (!root.children)
        root.initChildren();
    // The first child of the root is the unit cube. The passes below start their descents from
    // this pointer, so it must be set before them.
    spaceRoot = root.children;
    PointSetup o = options;
    // minDepth is limited first because completeDepth is then clamped between it and maxDepth.
    // With minDepth 5 and maxDepth 8, a completeDepth of 2 becomes 5 and one of 10 becomes 8.
    o.minDepth = std::max(0, std::min(o.minDepth, o.maxDepth));
    densityDepth = std::max(0, std::min(o.densityDepth, o.maxDepth));
    completeDepth = std::max(o.minDepth, std::min(o.completeDepth, o.maxDepth));
    dirichletBoundary = o.dirichletBoundary;
    hasPointSamples = o.pointWeight > 0;
    coarsestDepth = o.minDepth + 1;
    // Normals need the inverse transpose of the linear part. It must be taken before fitDataCube
    // overwrites transform, so that scaling to the unit cube does not change normal lengths, which
    // serve as confidence and sample weights.
    float linearT[9], normalMatrix[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            linearT[r * 3 + c] = transform[r * 4 + c]; // transposed linear part, row-major
    inverse3x3(linearT, normalMatrix);
    // One more than maxDepth, since node depths count from the root above the unit cube.
    SetupKeys keys(o.maxDepth + 1);
    completeToDepth(completeDepth);

    fitDataCube(points, o.scaleFactor, transform);                 // 2. and 3.
    densityPass(points, o, transform, normalMatrix, keys, tables); // 4.
    double weightSum = 0.0;
    // Needs the finished density table: the depth and weight of a sample depend on all points, not
    // just on those read so far.
    const int pointCount = normalPass(points, o, transform, normalMatrix, keys, tables, weightSum); // 5.

    // 6. Screening weights.
    memoryUsageMiB();
    // The scale is the mean sample weight times pointWeight. The count is checked first because it
    // is the divisor.
    if (hasPointSamples && pointCount > 0)
        weighSamples(tables.samples, float(weightSum) * o.pointWeight / float(pointCount), o.adaptiveExponent,
                     o.maxDepth);
    // 7. Boundary normals.
    if (!dirichletBoundary)
        zeroBoundaryNormals(tables.normals);
    // 8. Centre weights.
    computeCentreWeights(tables.normals, tables.centreWeights);

    // 9. Complete or prune.
    memoryUsageMiB();
    if (o.completeTree)
        completeWholeTree();
    else
        pruneEmptyBranches(tables.normals);

    // 10.
    deepestDepth = root.subtreeDepth();
    return pointCount;
}

// On entry transform maps stream positions to the caller's frame; on return it maps them into the
// unit cube. cubeWidth and cubeCorner keep what unitToInput needs to go back.
void Octree::fitDataCube(OrientedPointStream<float>& points, float scaleFactor, float transform[16])
{
    // 2. Bounding pass.
    OrientedPoint op;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // The first point sets both bounds. Otherwise the initial zeros would count as a point, and
    // data between 5 and 9 would get a box from 0 to 9.
    bool first = true;
    points.rewind();
    while (points.readNext(op)) {
        float q[3];
        applyTransform(transform, op.position, q);
        for (int a = 0; a < 3; ++a) {
            if (first || q[a] < lo[a])
                lo[a] = q[a];
            if (first || q[a] > hi[a])
                hi[a] = q[a];
        }
        first = false;
    }

    // 3. Data cube.
    const float extent = std::max(hi[0] - lo[0], std::max(hi[1] - lo[1], hi[2] - lo[2]));
    // The longest side sets the cube and every axis is centred. For data from 2 to 12 and
    // scaleFactor 1.1, W is 11 and the corner 1.5, leaving 0.5 free at each end. A factor below 1
    // leaves points outside, which both later passes skip.
    const float W = scaleFactor * extent;
    cubeWidth = W;
    for (int a = 0; a < 3; ++a)
        cubeCorner[a] = (lo[a] + hi[a]) / 2 - W / 2;
    double composed[16];
    for (int i = 0; i < 16; ++i)
        composed[i] = transform[i];
    // Rows 0..2: (A p + t - corner) / W; the corner enters the last column only.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            composed[c * 4 + r] = double(transform[c * 4 + r]) / double(W);
        composed[3 * 4 + r] = (double(transform[3 * 4 + r]) - double(cubeCorner[r])) / double(W);
    }
    for (int i = 0; i < 16; ++i)
        transform[i] = float(composed[i]);
}

void Octree::densityPass(OrientedPointStream<float>& points, const PointSetup& o, const float transform[16],
                         const float normalMatrix[9], SetupKeys& keys, const SetupTables& tables)
{
    OrientedPoint op;
    points.rewind();
    while (points.readNext(op)) {
        float p[3];
        applyTransform(transform, op.position, p);
        if (!insideUnit(p))
            continue;
        float weight = 1.0f;
        // The normal's length is the confidence. Without this option the normal is not examined
        // here, so a point that normalPass later drops for its normal still adds density.
        if (o.useConfidence) {
            float n[3];
            for (int r = 0; r < 3; ++r)
                n[r] = normalMatrix[r * 3 + 0] * op.normal[0] + normalMatrix[r * 3 + 1] * op.normal[1]
                       + normalMatrix[r * 3 + 2] * op.normal[2];
            weight = float(std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]));
        }
        // A larger samplesPerNode makes the data look sparser and so lowers the depth chosen
        // later: with 4, a density of 16 becomes 4, one level less.
        if (o.samplesPerNode > 0)
            weight /= o.samplesPerNode;
        OctNode* node = spaceRoot;
        double c[3] = {0.5, 0.5, 0.5};
        double width = 1.0;
        // Density is added before each step down, and the call after the loop covers the last
        // level, so levels 0 to densityDepth are all filled. The nodes created here are the ones
        // SplatPointData later expects.
        for (int d = 0; d < densityDepth; ++d) {
            addDensity(keys.density, node, p, weight, tables.density);
            if (!node->children)
                node->initChildren();
            const int ci = childTowards(p, c);
            node = node->children + ci;
            width /= 2;
            for (int a = 0; a < 3; ++a)
                c[a] += ((ci >> a) & 1) ? width / 2 : -width / 2;
        }
        addDensity(keys.density, node, p, weight, tables.density);
    }
}

int Octree::normalPass(OrientedPointStream<float>& points, const PointSetup& o, const float transform[16],
                       const float normalMatrix[9], SetupKeys& keys, const SetupTables& tables, double& weightSum)
{
    int pointCount = 0;
    OrientedPoint op;
    points.rewind();
    std::uint8_t rgb[3];
    while (tables.colours ? points.readNext(op, rgb) : points.readNext(op)) {
        float p[3], n[3];
        applyTransform(transform, op.position, p);
        // The sign is flipped here, so the normals table stores the reversed direction of the
        // input normals.
        for (int r = 0; r < 3; ++r)
            n[r] = -(normalMatrix[r * 3 + 0] * op.normal[0] + normalMatrix[r * 3 + 1] * op.normal[1]
                     + normalMatrix[r * 3 + 2] * op.normal[2]);
        if (!insideUnit(p))
            continue;
        const float len = float(std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]));
        // Drops unusable normals before anything is splatted or counted, which also keeps the
        // division by len below well defined.
        if (std::isnan(len) || std::isinf(len) || !(len > 1e-6f))
            continue;
        if (!o.useConfidence)
            for (int a = 0; a < 3; ++a)
                n[a] /= len;
        if (tables.colours) {
            const float col[3] = {float(rgb[0]), float(rgb[1]), float(rgb[2])};
            splatColourAdaptive(o.samplesPerNode > 0 ? &tables.density : nullptr, p, col, *tables.colours,
                                keys.density, keys.colour, o.maxDepth, 2);
        }
        // A positive samplesPerNode selects the adaptive splat; otherwise everything goes to
        // maxDepth. splatAtFixedDepth also scales n in place, so n must not be reused as a unit
        // normal afterwards.
        const float r = o.samplesPerNode > 0 ? SplatPointData(tables.density, p, n, tables.normals, keys.density,
                                                              keys.normal, o.minDepth, o.maxDepth, 3)
                                             : splatAtFixedDepth(p, n, o.maxDepth, keys, tables);
        weightSum += r;
        // len is still the length from before normalisation, so useNormalWeights works without
        // useConfidence as well.
        if (hasPointSamples)
            addPointSample(tables.samples, p, o.useNormalWeights ? len : 1.0f);
        ++pointCount;
    }
    return pointCount;
}

float Octree::splatAtFixedDepth(const float p[3], float n[3], int maxDepth, SetupKeys& keys,
                                const SetupTables& tables)
{
    OctNode* node = spaceRoot;
    for (int d = 0; d < densityDepth && node->children; ++d)
        node = childContaining(node, p);
    // Dividing by the local density evens out crowded regions: a density of 2 halves the sample's
    // normal. With densityDepth 0 the samples count equally.
    const float r = densityDepth > 0 ? 1.0f / densityAt(keys.density, node, p, tables.density, true) : 1.0f;
    for (int a = 0; a < 3; ++a)
        n[a] *= r;
    node = descendCreating(node, p, maxDepth);
    splatNormalAtNode(keys.normal, node, p, n, tables.normals);
    return r;
}

void Octree::addPointSample(SampleTable& samples, const float p[3], float s)
{
    // The sample is added to each node from the unit cube to the present leaf. This runs after the
    // splat, so the nodes that the splat created on the path are included.
    OctNode* node = spaceRoot;
    while (true) {
        PointSample& ps = samples.insert(node);
        for (int a = 0; a < 3; ++a)
            ps.position[a] += s * p[a];
        ps.weight += s;
        if (!node->children)
            break;
        node = childContaining(node, p);
    }
}

void Octree::weighSamples(SampleTable& samples, float scale, int adaptiveExponent, int maxDepth)
{
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n)) {
        PointSample* ps = samples.find(n);
        if (!ps)
            continue;
        // Turns the weighted sum of positions into their mean. The weight is above zero, because
        // addPointSample gets either 1 or a length greater than 1e-6.
        const float inv = float(1.0 / ps->weight);
        for (int a = 0; a < 3; ++a)
            ps->position[a] *= inv;
        const int e = adaptiveExponent;
        // Both branches below multiply by 2^k. With exponent 2 and maxDepth 8, local depth 6 gives
        // k = 4 and a factor of 16, while local depth 3 gives k = -2 and a factor of 1/4. At
        // maxDepth k equals maxDepth for any exponent.
        const int k = e * (n->depth() - 1) - maxDepth * (e - 1);
        ps->weight = float(k >= 0 ? ps->weight * std::ldexp(1.0, k) : ps->weight / std::ldexp(1.0, -k));
        ps->weight *= scale;
    }
}

void Octree::zeroBoundaryNormals(NormalTable& normals)
{
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n)) {
        Point3f* v = normals.find(n);
        if (!v)
            continue;
        const int last = (1 << n->depth()) - 1;
        // The axes are handled separately, so a node can lose one component and keep the other
        // two. This has to precede computeCentreWeights and pruning, which both read the remaining
        // normals.
        for (int a = 0; a < 3; ++a)
            if (n->offset(a) == 0 || n->offset(a) == last)
                (*v)[a] = 0;
    }
}

void Octree::computeCentreWeights(const NormalTable& normals, DensityTable& centreWeights)
{
    centreWeights.grow(std::size_t(nodeCounter));
    for (OctNode* n = OctNode::nextInSubtree(&root, nullptr); n; n = OctNode::nextInSubtree(&root, n)) {
        const Point3f* v = normals.find(n);
        if (!v)
            continue;
        const float len = float(std::sqrt(double((*v)[0]) * (*v)[0] + double((*v)[1]) * (*v)[1] + double((*v)[2]) * (*v)[2]));
        // Nodes with a zero normal get no entry. Those that do get one survive pruneEmptyBranches,
        // which keeps the path to any non-zero normal.
        if (len != 0)
            centreWeights.insert(n) = len;
    }
}

void Octree::unitToInput(const float p[3], float out[3]) const
{
    // Undoes the cube fit alone, so the result is in the frame reached by the caller's original
    // transform. With width 11 and corner 1.5, 0.5 maps back to 7.
    for (int a = 0; a < 3; ++a)
        out[a] = p[a] * cubeWidth + cubeCorner[a];
}

} // namespace Poisson
