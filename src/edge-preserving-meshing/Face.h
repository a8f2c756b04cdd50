#pragma once
// A triangle of the tetrahedralization with the tetrahedra on its two
// sides: for each side the tetrahedron index and the local triangle index
// (0..3) inside it.
#include <cstdint>

namespace VeskQuillon {

class Face {
public:
    // Fills the next side; a third side is refused (logged, false).
    bool pushSideInfo(std::int32_t tetrahedronIdx, std::int32_t triangleIdx)
    {
        if (mCount >= 2)
            return refuseSide();
        mTet[mCount] = tetrahedronIdx;
        mTri[mCount] = static_cast<std::uint8_t>(triangleIdx);
        ++mCount;
        return true;
    }
    int getSideInfoCount() const { return mCount; }
    // Of side i (0 <= i < count); -1, logged, otherwise.
    std::int32_t getTetrahedronIdx(int i) const
    {
        if (static_cast<unsigned>(i) < mCount)
            return mTet[i];
        return invalidTetrahedron();
    }
    std::int32_t getTriangleIdx(int i) const
    {
        if (static_cast<unsigned>(i) < mCount)
            return mTri[i];
        return invalidTriangle();
    }

private:
    static bool refuseSide();
    static std::int32_t invalidTetrahedron();
    static std::int32_t invalidTriangle();

    std::int32_t mTet[2] = {0, 0};
    std::uint8_t mTri[2] = {0, 0};
    std::uint8_t mCount = 0;
};

} // namespace VeskQuillon
