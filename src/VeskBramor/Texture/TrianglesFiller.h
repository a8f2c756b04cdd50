#pragma once
// The patches of one photograph: the footprints of its triangles in a mask
// of the scaled photograph, cut along wide empty bands into rectangles
// trimmed to their content plus a margin, with the triangles' texture
// coordinates in the frame of their patch; smaller patches can be placed in
// the free room of larger ones.
#include <list>
#include <vector>

#include "VeskBramor/Texture/TriangleRasterizer.h"

namespace DozuViD {
class Camera;
}

namespace VeskBramor {

class TextureTriangle;

class TrianglesFiller {
public:
    TrianglesFiller(DozuViD::Camera* camera, const std::vector<TextureTriangle*>& triangles, double scale);
    ~TrianglesFiller();
    TrianglesFiller(const TrianglesFiller&) = delete;
    TrianglesFiller& operator=(const TrianglesFiller&) = delete;

    void fill();
    // New patches owned by the caller; this filler stays the caller's too.
    std::vector<TrianglesFiller*> shrinkAndSplit();
    // Places other in the free room of this patch; true when placed (its
    // triangles then belong to this patch).
    bool insert(TrianglesFiller& other);

    void getSize(int& width, int& height) const
    {
        width = mMask.width;
        height = mMask.height;
    }
    const std::list<TextureTriangle*>& getTriangles() const { return mTriangles; }
    int getOffsetX() const { return mOffsetX; }
    int getOffsetY() const { return mOffsetY; }
    const ByteMask& getMask() const { return mMask; }

private:
    // A patch of q's mask over [x0, x1] x [y0, y1] (both included).
    TrianglesFiller(const TrianglesFiller& q, int x0, int x1, int y0, int y1);
    std::vector<TrianglesFiller*> split(int margin);
    void shrink(int margin);
    long columnSum(int x) const;
    long rowSum(int y) const;

    DozuViD::Camera* mCamera;
    ByteMask mMask;
    std::list<TextureTriangle*> mTriangles;
    int mOffsetX = 0;
    int mOffsetY = 0;
    std::vector<int> mColumnFree;
    std::vector<int> mRowFree;
    int mCursorX = 0;
    int mCursorY = 0;
    double mScale;
};

} // namespace VeskBramor
