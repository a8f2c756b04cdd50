/*
 * Serves requests by advancing through the current block and moving to the next when the rest is
 * too short. setBlockSize has to come first, since a block size of 0 sends every positive count to
 * fail; it also deletes all blocks handed out before. Blocks are never moved or resized, so
 * pointers hold until setBlockSize, releaseAll or the destructor runs.
 */
#pragma once
// Hands out runs of elements from blocks of a fixed size; elements are only
// released all at once.
#include "poisson-reconstruction/PoissonError.h"

#include <cstdio>
#include <new>
#include <vector>

namespace Poisson {

template <class T>
class Allocator {
public:
    ~Allocator() { releaseAll(); }

    void releaseAll()
    {
        for (T* block : blocks)
            delete[] block;
        blocks.clear();
        blockSize = 0;
        blockIndex = 0;
        remaining = 0;
    }

    void setBlockSize(int n)
    {
        releaseAll();
        blockSize = n;
        blockIndex = -1;
        remaining = 0;
    }

    T* allocate(int count)
    {
        if (count == 0)
            return nullptr;
        if (count > blockSize)
            fail("[ERROR] Allocator: elements bigger than block-size: %d>%d\n", count, blockSize);
        // A run never spans two blocks: with blocks of 10 and 3 elements left, a request for 4
        // leaves those 3 unused.
        if (remaining < count) {
            if (blockIndex == int(blocks.size()) - 1) {
                T* block = new (std::nothrow) T[blockSize];
                if (!block) {
                    std::fputs("[ERROR] Failed to allocate memory\n", stderr);
                    throw PoissonError("Poisson Failed");
                }
                blocks.push_back(block);
            }
            ++blockIndex;
            remaining = blockSize;
        }
        T* out = blocks[blockIndex] + (blockSize - remaining);
        remaining -= count;
        return out;
    }

    int blockSize = 0;
    int blockIndex = 0;
    int remaining = 0;
    std::vector<T*> blocks;
};

} // namespace Poisson
