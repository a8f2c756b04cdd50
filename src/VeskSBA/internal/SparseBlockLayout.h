#pragma once
// The block structure of one sparse Levenberg-Marquardt run, built once at
// its start and shared by both ways of solving: which observations feed
// which normal-equation blocks, the intrinsic segments, the links between
// free points and camera-side blocks, the elimination order, and the
// patterns of the whole system and of the reduced camera system.
//
// Camera-side blocks are the free cameras (0 .. freeCameras-1) followed by
// the intrinsic segments. A segment is a run of free intrinsic parameters
// that the same cameras reach; a link is one (free point, camera-side block)
// pair that some observation ties together. Every link owns one block of
// blockSize x pointBlockSize values: the camera-point block W of its pair, or
// the transpose of the intrinsic-point block E.
#include <cstddef>
#include <utility>
#include <vector>

namespace VeskSBA {

class SparseBlockLayout {
public:
    struct Problem {
        int observationDim = 0;
        int cameraBlockSize = 0;
        int pointBlockSize = 0;
        int cameraCount = 0;
        int pointCount = 0;
        int intrinsicCount = 0;
        int fixedCameras = 0;
        int fixedPoints = 0;
        int fixedIntrinsics = 0;
        const std::vector<int>* cameraIndex = nullptr;
        const std::vector<int>* pointIndex = nullptr;
        // Per camera, the intrinsic parameters (first, count) its observations
        // may depend on.
        std::vector<std::pair<int, int>> intrinsicRanges;
        // Lay out the reduced camera system (else the whole system).
        bool schur = false;
    };

    struct Segment {
        int first;   // first free intrinsic parameter
        int count;
        int qOffset; // of its count x count block of Q
    };

    // Fills pairs with the distinct (free camera, free point) pairs in order
    // of first appearance and pairIndex with the pair of every observation
    // (-1 when its camera or its point is held).
    void build(const Problem& problem, std::vector<std::pair<int, int>>& pairs, std::vector<int>& pairIndex);

    int observationCount = 0, observationDim = 0, cameraBlockSize = 0, pointBlockSize = 0;
    int cameraCount = 0, pointCount = 0, fixedCameras = 0, fixedPoints = 0;
    int freeCameras = 0, freePoints = 0, freeIntrinsics = 0;
    int cameraParams = 0, pointParams = 0;
    // Free camera parameters plus free intrinsics, and every free parameter.
    int sideParams = 0, total = 0;

    std::vector<Segment> segments;
    int qSize = 0;
    // Per camera (held ones too): columns of its intrinsic block, the leading
    // ones that are held, its segment (-1 without free intrinsics), where its
    // free columns start in the segment and how many there are.
    std::vector<int> camRangeCount, camClip, camSeg, camSegOffset, camSegCount;
    // Observations per camera (all cameras) and per free point.
    std::vector<int> camObsStart, camObs, ptObsStart, ptObs;
    // The observations of free points in point order (ptObs) are slots:
    // per observation its slot (-1 for one of a held point), per slot its
    // camera and the offset of its intrinsic block (observationDim x the
    // camera's range count; one more at the end).
    std::vector<int> obsSlot, slotCamera;
    std::vector<std::size_t> slotIntrOffset;
    // The cameras by falling observation count, ties by index.
    std::vector<int> camOrder;
    // D block of every free camera (cameraBlockSize x camSegCount).
    std::vector<int> dOffset;
    int dSize = 0;

    // Camera-side blocks: size, first parameter in the camera-side vector
    // (free cameras, then free intrinsics), and position of that parameter in
    // the elimination order. Free cameras of every segment.
    int blockCount = 0;
    std::vector<int> blockSize, blockFirst, blockPos, segCamStart, segCams;
    // Elimination position of every camera-side parameter, and the block and
    // the column within it of every position.
    std::vector<int> sidePos, posBlock, posColumn;

    // Links of every free point, in elimination order of their blocks.
    std::vector<int> linkStart, linkBlock, linkPoint;
    std::vector<std::size_t> linkOffset;
    std::size_t linkValues = 0;
    // Where the link values of every free point start (one more at the end).
    std::vector<std::size_t> pointValues;
    // Per slot: the link of its (camera, point) pair and of its (segment,
    // point) pair, -1 where there is none.
    std::vector<int> slotCamLink, slotSegLink;
    // Links of every camera-side block, by point.
    std::vector<int> blockLinkStart, blockLinks;

    // The reduced camera system, stored as the upper triangle in elimination
    // order: for every block a, the blocks b at or before it that it meets
    // (a last), and where b's rows start in a column of a.
    std::vector<int> sStart, sBlock, sRow;
    // Camera-side rows above the diagonal block in a column of every block.
    std::vector<int> sAbove;
    // Where D of every free camera goes: true when the camera comes after its
    // segment; the row where the earlier block starts in the later's columns.
    std::vector<char> dCameraLater;
    std::vector<int> dRow;
    // The reduced system is factorised as a dense matrix, within its
    // envelope, rather than a sparse one; envelopeFirst holds the first row
    // of the upper triangle's nonzeros in every column (elimination order).
    bool dense = false;
    std::vector<int> envelopeFirst;
    // Compressed columns of the sparse reduced system, or of the whole
    // system (points first, then the camera side in elimination order; the
    // link rows of a camera-side column start at linkRow).
    std::vector<int> outer, inner, linkRow;

private:
    void buildPairs(const Problem& problem, std::vector<std::pair<int, int>>& pairs, std::vector<int>& pairIndex);
    void buildSegments(const Problem& problem);
    void buildLists();
    void buildLinks(const std::vector<int>& pointBlockStart, const std::vector<int>& pointBlocks);
    void buildOrder(bool schur, const std::vector<int>& adjacencyStart, const std::vector<int>& adjacency);
    void buildReducedPattern(const std::vector<int>& adjacencyStart, const std::vector<int>& adjacency);
    void buildCompressedColumns(bool wholeSystem);

    const std::vector<int>* cams = nullptr;
    const std::vector<int>* pts = nullptr;
};

} // namespace VeskSBA
