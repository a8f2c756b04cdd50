/*
 * Keeps images in device memory and moves their pixels to and from host images, other device
 * images and kernel launches. The allocating constructors go through allocate(), which sets
 * buffer, pitch and counter together; copies, slices() and view() then share that buffer and
 * differ only in start and extents. Transfers treat an image as one stack of slices * height rows,
 * so the pitches of the two sides are the main thing to reconcile. The MobImage members that take
 * a device image have their bodies here because they need the complete device class.
 * MobDeviceImageContainer gathers the addresses of several images through set(), which has to come
 * before a launch that reads them.
 */
#pragma once
// Image in device memory: a small handle whose buffer is shared by its
// copies through a reference count and freed with the last one. Rows are
// `pitch` bytes apart; pixel (x, y) of slice s, channel c lies at byte
// (s * height + y) * pitch + (x * channels + c) * sizeof(T) from data.
// Handles travel to kernels by value, as whole records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "MobCuda/MobCuda.h"
#include "MobCuda/MobImage.h"

// mBase is the address that gets freed, mData the place where this handle's pixels start. Extents
// and undefined value belong to the single handle, pixels to every handle on the buffer, so
// writing through one copy shows in the others.
template <class T>
class MobDeviceImage {
public:
    using value_type = T;

    MobDeviceImage() = default;

    // undefinedValue is only recorded in the handle; nothing here writes it to the pixels. Call
    // fill() or setZero() when the content matters before the first write.
    MobDeviceImage(unsigned int width, unsigned int height, unsigned int slices, unsigned int channels,
                   T undefinedValue, bool pitched)
        : mUndefinedValue(undefinedValue), mWidth(width), mHeight(height), mSlices(slices), mChannels(channels)
    {
        allocate(pitched);
    }

    // Upload of a host image.
    MobDeviceImage(const MobImage<T>& host, bool pitched)
        : mUndefinedValue(host.mUndefinedValue), mWidth(host.mWidth), mHeight(host.mHeight), mSlices(host.mDepth),
          mChannels(host.mChannels)
    {
        // Runs before the check for host data, so a host image without a buffer still gives an
        // allocated device image of the same extents, with no pixels copied.
        allocate(pitched);
        const std::size_t row = rowBytes();
        const std::size_t rows = static_cast<std::size_t>(mSlices) * mHeight;
        if (!host.mData || row == 0 || rows == 0)
            return;
        Error e;
        // Host rows are tight. A pitched target needs a row-by-row copy to step over its padding;
        // for a linear one the pitch equals the row length, so a single block copy does.
        if (pitched)
            e = Platform::Device::memcpy2D(mData, mPitch, host.mData, row, row, rows,
                                           Platform::Device::CopyKind::HostToDevice);
        else
            e = MobCuda::copyHostToDevice(mData, host.mData, row * rows);
        if (e != Platform::Device::Success) {
            // The buffer must go before checkError throws: a constructor left by an exception runs
            // no destructor, so nothing else would free it.
            release();
            MobCuda::checkError(e);
        }
    }

    // On device memory: copy = false wraps it (no ownership); copy = true
    // makes an owning copy of its rows. sourcePitch 0 means tight rows.
    MobDeviceImage(T* pointer, unsigned int width, unsigned int height, unsigned int slices, unsigned int channels,
                   bool copy, T undefinedValue, bool pitched, unsigned int sourcePitch)
        : mUndefinedValue(undefinedValue), mWidth(width), mHeight(height), mSlices(slices), mChannels(channels)
    {
        const std::size_t tight = rowBytes();
        // Both pitches are in bytes. Width 100, one float channel and sourcePitch 0 give 400.
        const std::size_t spitch = sourcePitch ? sourcePitch : tight;
        // The wrapping handle gets no counter, which is how release() knows to leave the memory
        // alone. The caller has to keep that memory alive for as long as the handle and its copies
        // are used; pitched has no effect on this path.
        if (!copy) {
            mBase = pointer;
            mData = pointer;
            mPitch = static_cast<unsigned int>(spitch);
            return;
        }
        allocate(pitched);
        const std::size_t rows = static_cast<std::size_t>(mSlices) * mHeight;
        if (!pointer || tight == 0 || rows == 0)
            return;
        const Error e = Platform::Device::memcpy2D(mData, mPitch, pointer, spitch, tight, rows,
                                                   Platform::Device::CopyKind::DeviceToDevice);
        if (e != Platform::Device::Success) {
            release();
            MobCuda::checkError(e);
        }
    }

    MobDeviceImage(const MobDeviceImage& o)
        : mBase(o.mBase), mData(o.mData), mCounter(o.mCounter), mUndefinedValue(o.mUndefinedValue),
          mWidth(o.mWidth), mHeight(o.mHeight), mSlices(o.mSlices), mChannels(o.mChannels), mPitch(o.mPitch)
    {
        mCounter.retain();
    }

    MobDeviceImage& operator=(const MobDeviceImage& o)
    {
        // Without this check, self-assignment would clear the pointers in release() and then copy
        // the cleared values back, losing the buffer.
        if (this == &o)
            return *this;
        // The new reference is taken before the old one is dropped. For img = img.slice(2) on an
        // otherwise unshared image the count goes 2, 3, 2, and back to 1 when the temporary view
        // ends.
        o.mCounter.retain();
        release();
        mBase = o.mBase;
        mData = o.mData;
        mCounter = o.mCounter;
        mUndefinedValue = o.mUndefinedValue;
        mWidth = o.mWidth;
        mHeight = o.mHeight;
        mSlices = o.mSlices;
        mChannels = o.mChannels;
        mPitch = o.mPitch;
        return *this;
    }

    ~MobDeviceImage() { release(); }

    // Clears the pointers but leaves extents and pitch as they were, so test empty() and not the
    // width to see whether a handle still has pixels.
    void release()
    {
        // A wrapping handle (no counter) keeps its pointers.
        if (!mCounter)
            return;
        // Frees mBase and not mData, because the last handle alive may be a slice view whose mData
        // lies inside the allocation.
        if (mCounter.release())
            MobCuda::deviceFree(mBase);
        mBase = nullptr;
        mData = nullptr;
    }

    // View of slices first .. first + count - 1, sharing the allocation.
    MobDeviceImage slices(unsigned int first, int count) const
    {
        // A negative count means no slices. The sum below is taken in 64 bits so that a large
        // first cannot wrap round and pass the test.
        unsigned int n = count < 0 ? 0u : static_cast<unsigned int>(count);
        if (static_cast<std::uint64_t>(first) + n > mSlices) {
            VESK_ASSERT(false, "first + count <= slices");
            // Cuts the request down to what exists: with 10 slices, first 8 and count 5 give
            // slices 8 and 9, while first 12 gives an empty range at slice 10.
            first = first < mSlices ? first : mSlices;
            n = mSlices - first;
        }
        // Copying the handle takes a reference, so a view of an owned buffer stays valid after the
        // original handle is gone.
        MobDeviceImage v(*this);
        v.mSlices = n;
        // The pitch is in bytes, hence the char arithmetic. With pitch 512 and height 100, slice 2
        // starts 102400 bytes after mData.
        if (v.mData)
            v.mData = reinterpret_cast<T*>(reinterpret_cast<char*>(mData) +
                                           static_cast<std::size_t>(first) * mPitch * mHeight);
        return v;
    }
    MobDeviceImage slice(unsigned int index) const { return slices(index, 1); }
    MobDeviceImage planes(unsigned int first, int count) const { return slices(first, count); }
    MobDeviceImage plane(unsigned int index) const { return slice(index); }
    // The same buffer with other extents (channels, pitch, undefined kept).
    MobDeviceImage view(unsigned int width, unsigned int height, unsigned int slices) const
    {
        // Nothing checks the new extents against the buffer. The caller must keep slices * height
        // rows of the unchanged pitch within it, and each row within the pitch.
        MobDeviceImage v(*this);
        v.mWidth = width;
        v.mHeight = height;
        v.mSlices = slices;
        return v;
    }

    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    unsigned int slices() const { return mSlices; }
    unsigned int depth() const { return mSlices; }
    unsigned int channels() const { return mChannels; }
    unsigned int pitch() const { return mPitch; }
    T* data() const { return mData; }
    T* base() const { return mBase; }
    const void* counterAddress() const { return mCounter.address(); }
    T undefinedValue() const { return mUndefinedValue; }
    void setUndefinedValue(T v) { mUndefinedValue = v; }
    bool empty() const { return mData == nullptr; }
    int useCount() const { return mCounter.useCount(); }

    // Integer division, exact only when the pitch is a multiple of sizeof(T). row() and the
    // two-argument pixel() depend on that; the three-argument pixel() steps in bytes and does not.
    std::size_t pitchElements() const { return mPitch / sizeof(T); }
    std::size_t sliceElements() const { return pitchElements() * mHeight; }
    // Counts row padding, unlike rowBytes(), and follows this handle's slices, so a view reports
    // its own share of the buffer.
    std::size_t byteSize() const { return static_cast<std::size_t>(mPitch) * mHeight * mSlices; }
    std::size_t rowBytes() const { return static_cast<std::size_t>(mWidth) * mChannels * sizeof(T); }
    // y may run through the whole stack of rows: slice s begins at row s * height.
    T* row(unsigned int y) const { return mData + static_cast<std::size_t>(y) * pitchElements(); }
    T* pixel(unsigned int x, unsigned int y) const
    {
        return mData + static_cast<std::size_t>(x) * mChannels + static_cast<std::size_t>(y) * pitchElements();
    }
    // Pixel (x, y) of slice s.
    T* pixel(unsigned int x, unsigned int y, unsigned int s) const
    {
        // With float pixels, one channel, pitch 512 and height 100, pixel (3, 2) of slice 1 lies
        // at (100 + 2) * 512 + 12 = 52236 bytes from mData.
        return reinterpret_cast<T*>(reinterpret_cast<char*>(mData) +
                                    (static_cast<std::size_t>(s) * mHeight + y) * mPitch) +
               static_cast<std::size_t>(x) * mChannels;
    }

    // Zeroes the rows' pixel bytes (not the padding).
    void setZero()
    {
        if (!mData)
            return;
        MobCuda::checkError(Platform::Device::memset2D(mData, mPitch, 0, rowBytes(),
                                                       static_cast<std::size_t>(mSlices) * mHeight));
    }

    // Device-to-device copy of the source's rows; never beyond either image.
    void copyFrom(const MobDeviceImage& source)
    {
        // Rows are matched by their place in the stack, not by slice. One slice of 150 rows filled
        // from two slices of 100 takes all of the first and 50 rows of the second.
        const std::size_t rows = std::min(static_cast<std::size_t>(mSlices) * mHeight,
                                          static_cast<std::size_t>(source.mSlices) * source.mHeight);
        if (!mData || !source.mData || rows == 0)
            return;
        // The width is the smaller pitch, so padding bytes may travel along with the pixels.
        const std::size_t width = std::min<std::size_t>(mPitch, source.mPitch);
        MobCuda::checkError(Platform::Device::memcpy2D(mData, mPitch, source.mData, source.mPitch, width, rows,
                                                       Platform::Device::CopyKind::DeviceToDevice));
    }

    // Every element becomes the value (one launch per slice).
    void fill(T value) { MobCuda::setConstant(*this, value); }
    // A linear copy with its own buffer.
    MobDeviceImage clone() const;
    // New linear image with width and height swapped, every slice transposed.
    MobDeviceImage transposed() const;
    // Multiplies in place by b where both values are defined.
    void multiply(MobDeviceImage b);

    // Fields, in record order.
    T* mBase = nullptr;
    // Equals mBase until slices() moves it forward. Since kernels receive the whole record, a
    // change to the order or type of these fields changes what they read.
    T* mData = nullptr;
    MobSharedCount mCounter;
    T mUndefinedValue = T();
    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    unsigned int mSlices = 0;
    unsigned int mChannels = 0;
    // In bytes. The runtime chooses it for pitched images; for linear ones it equals rowBytes().
    unsigned int mPitch = 0;

private:
    using Error = Platform::Device::Error;

    void allocate(bool pitched)
    {
        const std::size_t row = rowBytes();
        const std::size_t rows = static_cast<std::size_t>(mSlices) * mHeight;
        void* p = nullptr;
        if (pitched) {
            std::size_t pitch = 0;
            p = MobCuda::deviceAllocPitch(row, rows, pitch);
            mPitch = static_cast<unsigned int>(pitch);
        } else {
            p = MobCuda::deviceAlloc(row * rows);
            mPitch = static_cast<unsigned int>(row);
        }
        // The counter comes last, so an exception from the allocation leaves a handle that owns
        // nothing.
        mBase = static_cast<T*>(p);
        mData = mBase;
        mCounter = MobSharedCount::created();
    }
};

// An explicit specialisation must be declared before any use that would instantiate it, so this
// one and the next stay in the header, directly after the class.
template <>
MobDeviceImage<float> MobDeviceImage<float>::transposed() const;
template <>
void MobDeviceImage<float>::multiply(MobDeviceImage<float> b);

// ---- Host images from and into device images ----

template <class T>
MobImage<T>::MobImage(const MobDeviceImage<T>& device)
    : mUndefinedValue(device.mUndefinedValue), mWidth(device.mWidth), mHeight(device.mHeight),
      mDepth(device.mSlices), mChannels(device.mChannels),
      mByteLength(elementCount(device.mWidth, device.mHeight, device.mSlices, device.mChannels) * sizeof(T))
{
    mBase = new T[static_cast<std::size_t>(elementCount())];
    mData = mBase;
    mCounter = MobSharedCount::created();
    mOwns = true;
    // The host side is packed: 100 floats at a device pitch of 512 are read as 400 bytes per row,
    // and the 112 bytes of padding are left out.
    const std::size_t row = static_cast<std::size_t>(mWidth) * mChannels * sizeof(T);
    const std::size_t rows = static_cast<std::size_t>(mDepth) * mHeight;
    if (!device.mData || row == 0 || rows == 0)
        return;
    const Platform::Device::Error e = Platform::Device::memcpy2D(mData, row, device.mData, device.mPitch, row, rows,
                                                                 Platform::Device::CopyKind::DeviceToHost);
    if (e != Platform::Device::Success) {
        // Needed before the throw for the same reason as in the device constructors: the
        // destructor will not run.
        release();
        MobCuda::checkError(e);
    }
}

template <class T>
void MobImage<T>::copyFrom(const MobDeviceImage<T>& device)
{
    copyFromDevice(device, 0);
}

template <class T>
void MobImage<T>::copyFromDevice(const MobDeviceImage<T>& device, std::size_t n)
{
    if (!mData || !device.mData)
        return;
    const std::size_t hostRow = static_cast<std::size_t>(mWidth) * mChannels * sizeof(T);
    const std::size_t deviceBytes = device.byteSize();
    Platform::Device::Error e = Platform::Device::Success;
    // Equal row lengths allow one block copy. A positive n takes this path whatever the pitch, so
    // bytes arrive as they lie in device memory and rows are not realigned.
    if (n > 0 || device.mPitch == hostRow) {
        // Limited by the smaller of the two images and then by n: n = 10 with two channels allows
        // at most 80 bytes.
        std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(mByteLength), deviceBytes);
        if (n > 0)
            bytes = std::min<std::size_t>(bytes, n * mChannels * 4);
        e = MobCuda::copyDeviceToHost(mData, device.mData, bytes);
    } else {
        // Takes the shorter row and the smaller row count, so neither buffer is overrun when the
        // extents differ.
        const std::size_t width = std::min<std::size_t>(device.mPitch, hostRow);
        const std::size_t rows = std::min(static_cast<std::size_t>(device.mSlices) * device.mHeight,
                                          static_cast<std::size_t>(mDepth) * mHeight);
        e = Platform::Device::memcpy2D(mData, hostRow, device.mData, device.mPitch, width, rows,
                                       Platform::Device::CopyKind::DeviceToHost);
    }
    MobCuda::checkError(e);
}

// ---- Lists of device images for one launch ----

// Data pointers and undefined values of several same-sized images, in
// device arrays (and the first four pointers in the record itself). Owns the
// arrays, never the images' pixels.
template <class T>
class MobDeviceImageContainer {
public:
    MobDeviceImageContainer() : mCounter(MobSharedCount::created()) {}

    MobDeviceImageContainer(unsigned int width, unsigned int height, unsigned int count, unsigned int channels,
                            T undefinedValue)
    {
        // Any zero extent leaves the container empty: no arrays, mCount 0, and a later set()
        // throws.
        if (width != 0 && height != 0 && count != 0 && channels != 0) {
            unsigned int pitch = 0;
            {
                // A one-row float image is allocated just to learn the pitch the runtime gives
                // this width. load() accepts only images with that pitch, so they are expected to
                // be pitched with 4-byte pixels. The inner scope frees the probe before the arrays
                // are allocated.
                MobDeviceImage<float> probe(width, 1, 1, 1, -1.0f, true);
                pitch = probe.pitch();
            }
            T** pointers = static_cast<T**>(MobCuda::deviceAlloc(static_cast<std::size_t>(count) * sizeof(T*)));
            T* undefined = nullptr;
            try {
                undefined = static_cast<T*>(MobCuda::deviceAlloc(static_cast<std::size_t>(count) * sizeof(T)));
            } catch (...) {
                // The first array is not yet held by a field and the destructor will not run, so
                // it has to be freed here.
                MobCuda::deviceFree(pointers);
                throw;
            }
            mDevicePointers = pointers;
            mDeviceUndefined = undefined;
            mWidth = width;
            mHeight = height;
            mCount = count;
            mPitchElements = pitch / 4;
        }
        // Created outside the branch so that an empty container has a counter as well.
        mCounter = MobSharedCount::created();
        // Every slot starts as a null pointer with the given undefined value. The additions only
        // compute device addresses; the host never dereferences them.
        for (unsigned int i = 0; i < mCount; ++i) {
            T* none = nullptr;
            MobCuda::copyHostToDevice(mDevicePointers + i, &none, sizeof(T*));
            MobCuda::copyHostToDevice(mDeviceUndefined + i, &undefinedValue, sizeof(T));
        }
    }

    // Copies share the device arrays, so set() through one of them changes what kernels read
    // through all. mHostPointers is separate in each copy and keeps its earlier values.
    MobDeviceImageContainer(const MobDeviceImageContainer& o) { copyFields(o); }
    MobDeviceImageContainer& operator=(const MobDeviceImageContainer& o)
    {
        if (this == &o)
            return *this;
        MobDeviceImageContainer keep(o); // o may be released with this
        release();
        copyFields(keep);
        return *this;
    }
    ~MobDeviceImageContainer() { release(); }

    // Changes only this handle's extents; arrays and expected pitch stay. count must not exceed
    // the number the arrays were allocated for. A container made for four images and reshaped to
    // three takes the three-image set().
    MobDeviceImageContainer reshaped(unsigned int width, unsigned int height, unsigned int count) const
    {
        MobDeviceImageContainer c(*this);
        c.mWidth = width;
        c.mHeight = height;
        c.mCount = count;
        return c;
    }

    // The arguments hold their references only during the call, while the container stores bare
    // addresses. The caller has to keep the images alive until the launches using them have
    // finished.
    void set(MobDeviceImage<T> a)
    {
        const MobDeviceImage<T>* images[1] = {&a};
        load(images, 1);
    }
    void set(MobDeviceImage<T> a, MobDeviceImage<T> b, MobDeviceImage<T> c)
    {
        const MobDeviceImage<T>* images[3] = {&a, &b, &c};
        load(images, 3);
    }
    void set(MobDeviceImage<T> a, MobDeviceImage<T> b, MobDeviceImage<T> c, MobDeviceImage<T> d)
    {
        const MobDeviceImage<T>* images[4] = {&a, &b, &c, &d};
        load(images, 4);
    }

    unsigned int width() const { return mWidth; }
    unsigned int height() const { return mHeight; }
    unsigned int count() const { return mCount; }
    unsigned int pitchElements() const { return mPitchElements; }
    T** devicePointers() const { return mDevicePointers; }
    T* deviceUndefinedValues() const { return mDeviceUndefined; }
    // Answers from the host-side list, so an index of 4 or more gives null even if the container
    // has that many slots.
    T* pointer(unsigned int i) const { return i < 4 ? mHostPointers[i] : nullptr; }
    int useCount() const { return mCounter.useCount(); }
    bool empty() const { return mDevicePointers == nullptr; }

    // Fields, in record order.
    T** mDevicePointers = nullptr;
    T* mHostPointers[4] = {nullptr, nullptr, nullptr, nullptr};
    T* mDeviceUndefined = nullptr;
    MobSharedCount mCounter;
    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    unsigned int mCount = 0;
    // Row distance in 4-byte units, whatever T is: a pitch of 512 gives 128.
    unsigned int mPitchElements = 0;

private:
    void copyFields(const MobDeviceImageContainer& o)
    {
        mDevicePointers = o.mDevicePointers;
        for (int i = 0; i < 4; ++i)
            mHostPointers[i] = o.mHostPointers[i];
        mDeviceUndefined = o.mDeviceUndefined;
        mCounter = o.mCounter;
        mWidth = o.mWidth;
        mHeight = o.mHeight;
        mCount = o.mCount;
        mPitchElements = o.mPitchElements;
        // Has to follow the copy of mCounter, so that the reference is added to the count now
        // shared with o.
        mCounter.retain();
    }

    void release()
    {
        if (mCounter.release()) {
            MobCuda::deviceFree(mDevicePointers);
            MobCuda::deviceFree(mDeviceUndefined);
        }
        mDevicePointers = nullptr;
        mDeviceUndefined = nullptr;
    }

    void load(const MobDeviceImage<T>* const* images, unsigned int n)
    {
        // All images are checked before anything is written, so a refused set() leaves the
        // container as it was. The number of images must equal mCount exactly.
        bool ok = mCount == n && mDevicePointers;
        for (unsigned int i = 0; ok && i < n; ++i)
            ok = images[i]->mWidth == mWidth && images[i]->mHeight == mHeight &&
                 images[i]->mPitch / 4 == mPitchElements && images[i]->mData;
        if (!ok)
            throw std::runtime_error("invalid device image container");
        for (unsigned int i = 0; i < n; ++i) {
            T* p = images[i]->mData;
            T u = images[i]->mUndefinedValue;
            // Stays inside the four-element array because the set() overloads pass at most four
            // images.
            mHostPointers[i] = p;
            MobCuda::copyHostToDevice(mDevicePointers + i, &p, sizeof(T*));
            MobCuda::copyHostToDevice(mDeviceUndefined + i, &u, sizeof(T));
        }
    }
};
