#pragma once
// Data pointers and undefined values of several same-sized one-slice,
// one-channel host images, so that one row job reads and writes all of
// them. Owns its two arrays, never the images' pixels.
#include <stdexcept>

#include "MobCuda/MobImage.h"

template <class T>
class MobImageContainer {
public:
    MobImageContainer() : mCounter(MobSharedCount::created()) {}

    MobImageContainer(unsigned int width, unsigned int height, unsigned int count, unsigned int channels,
                      T undefinedValue)
    {
        if (width != 0 && height != 0 && count != 0 && channels != 0) {
            T** pointers = allocateHostMemory<T*>(count);
            T* undefined = nullptr;
            try {
                undefined = allocateHostMemory<T>(count);
            } catch (...) {
                delete[] pointers;
                throw;
            }
            for (unsigned int i = 0; i < count; ++i) {
                pointers[i] = nullptr;
                undefined[i] = undefinedValue;
            }
            mPointers = pointers;
            mUndefined = undefined;
            mWidth = width;
            mHeight = height;
            mCount = count;
        }
        mCounter = MobSharedCount::created();
    }

    MobImageContainer(const MobImageContainer& o) { copyFields(o); }
    MobImageContainer& operator=(const MobImageContainer& o)
    {
        if (this == &o)
            return *this;
        MobImageContainer keep(o);
        release();
        copyFields(keep);
        return *this;
    }
    ~MobImageContainer() { release(); }

    MobImageContainer reshaped(unsigned int width, unsigned int height, unsigned int count) const
    {
        MobImageContainer c(*this);
        c.mWidth = width;
        c.mHeight = height;
        c.mCount = count;
        return c;
    }

    void set(const MobImage<T>& a)
    {
        const MobImage<T>* images[1] = {&a};
        load(images, 1);
    }
    void set(const MobImage<T>& a, const MobImage<T>& b, const MobImage<T>& c)
    {
        const MobImage<T>* images[3] = {&a, &b, &c};
        load(images, 3);
    }
    void set(const MobImage<T>& a, const MobImage<T>& b, const MobImage<T>& c, const MobImage<T>& d)
    {
        const MobImage<T>* images[4] = {&a, &b, &c, &d};
        load(images, 4);
    }

    // Pixel (x, y) of image i.
    T& at(unsigned int i, unsigned int x, unsigned int y) const
    {
        return mPointers[i][x + static_cast<std::size_t>(mWidth) * y];
    }
    T undefined(unsigned int i) const { return mUndefined[i]; }
    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    unsigned int count() const { return mCount; }
    bool empty() const { return mPointers == nullptr; }
    int useCount() const { return mCounter.useCount(); }

    // Fields, in record order.
    T** mPointers = nullptr;
    T* mCached[4] = {nullptr, nullptr, nullptr, nullptr};
    T* mUndefined = nullptr;
    MobSharedCount mCounter;
    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    unsigned int mCount = 0;

private:
    void copyFields(const MobImageContainer& o)
    {
        mPointers = o.mPointers;
        for (int i = 0; i < 4; ++i)
            mCached[i] = o.mCached[i];
        mUndefined = o.mUndefined;
        mCounter = o.mCounter;
        mWidth = o.mWidth;
        mHeight = o.mHeight;
        mCount = o.mCount;
        mCounter.retain();
    }
    void release()
    {
        if (mCounter.release()) {
            delete[] mPointers;
            delete[] mUndefined;
        }
        mPointers = nullptr;
        mUndefined = nullptr;
    }
    void load(const MobImage<T>* const* images, unsigned int n)
    {
        bool ok = mCount == n && mPointers;
        for (unsigned int i = 0; ok && i < n; ++i)
            ok = images[i]->mWidth == mWidth && images[i]->mHeight == mHeight && images[i]->mData;
        if (!ok)
            throw std::runtime_error("invalid image container");
        for (unsigned int i = 0; i < n; ++i) {
            mPointers[i] = images[i]->mData;
            mCached[i] = images[i]->mData;
            mUndefined[i] = images[i]->mUndefinedValue;
        }
    }
};
