/*
 * Filters a float image slice by slice with a two-dimensional kernel, one worker per row.
 * convolve() first shapes the destination and fills it with the source's undefined value, so a
 * worker writes only the elements it has a result for. Each worker gathers its sums in a private
 * buffer and stores them at the end of run().
 */
#include "MobCuda/MobImageConvolver.h"

#include <algorithm>
#include <vector>

template <class T, class K>
void MobImageConvolverWorker<T, K>::run()
{
    const unsigned int w = mSource.mWidth;
    const unsigned int h = mSource.mHeight;
    const unsigned int nc = mSource.mChannels;
    const unsigned int kw = mKernel.mWidth;
    const unsigned int kh = mKernel.mHeight;
    if (w == 0 || h == 0 || kw == 0 || kh == 0)
        return;
    const int hw = static_cast<int>(kw / 2);
    const int hh = static_cast<int>(kh / 2);
    const T u = mSource.mUndefinedValue;
    const bool skip = mSkipUndefined != 0;
    const K* ker = mKernel.mData;
    const int y = static_cast<int>(mRow);
    const std::size_t n = static_cast<std::size_t>(w) * nc;
    // Every element sums its samples in the same order (kernel rows, then
    // columns); an undefined sample adds exactly nothing.
    std::vector<K> acc(n, K(0));
    K* a = acc.data();
    for (unsigned int i = 0; i < kh; ++i) {
        int yy = y + static_cast<int>(i) - hh;
        // Rows past the top or bottom repeat the edge row: y = 0 with hh = 1 starts at -1, which
        // becomes 0.
        yy = yy < 0 ? 0 : (yy >= static_cast<int>(h) ? static_cast<int>(h) - 1 : yy);
        const T* r = mSource.mData + static_cast<std::size_t>(yy) * n;
        for (unsigned int j = 0; j < kw; ++j) {
            // The kernel is not flipped: weight j multiplies the sample at x + j - kw / 2, so kw =
            // 3 gives offsets -1, 0 and 1.
            const K k = ker[static_cast<std::size_t>(i) * kw + j];
            const int offset = static_cast<int>(j) - hw;
            // Columns whose sample lies inside: [x0, x1).
            const int x0 = offset < 0 ? std::min(-offset, static_cast<int>(w)) : 0;
            // For w = 5 and offset = 2, x1 is 3, and columns 3 and 4 go through clamped(). An
            // offset of 7 gives x1 = 0 instead of -2, so no column counts as inside.
            const int x1 = offset > 0 ? std::max(static_cast<int>(w) - offset, x0) : static_cast<int>(w);
            auto clamped = [&](int x) {
                int xx = x + offset;
                xx = xx < 0 ? 0 : (xx >= static_cast<int>(w) ? static_cast<int>(w) - 1 : xx);
                for (unsigned int c = 0; c < nc; ++c) {
                    const T v = r[static_cast<std::size_t>(xx) * nc + c];
                    if (!skip || v != u)
                        a[static_cast<std::size_t>(x) * nc + c] += k * static_cast<K>(v);
                }
            };
            for (int x = 0; x < x0; ++x)
                clamped(x);
            const std::size_t begin = static_cast<std::size_t>(x0) * nc, end = static_cast<std::size_t>(x1) * nc;
            const T* src = r + static_cast<std::ptrdiff_t>(offset) * static_cast<std::ptrdiff_t>(nc);
            // A skipped weight is not made up for: weights 1, 1, 1 over samples 2, 4, undefined
            // give 6.
            if (skip) {
                for (std::size_t e = begin; e < end; ++e) {
                    const T v = src[e];
                    a[e] += v != u ? k * static_cast<K>(v) : K(0);
                }
            } else {
                for (std::size_t e = begin; e < end; ++e)
                    a[e] += k * static_cast<K>(src[e]);
            }
            for (int x = x1; x < static_cast<int>(w); ++x)
                clamped(x);
        }
    }
    T* dst = mDestination.mData + static_cast<std::size_t>(mRow) * n;
    const T* own = mSource.mData + static_cast<std::size_t>(mRow) * n;
    // When skipping, an element that is itself undefined keeps the fill from convolve(), even if
    // its neighbours are defined.
    for (std::size_t e = 0; e < n; ++e)
        if (!skip || own[e] != u)
            dst[e] = static_cast<T>(a[e]);
}

template class MobImageConvolverWorker<float, float>;

void MobImageConvolver::convolve(MobImage<float> source, MobImage<float> kernel, MobImage<float>& destination,
                                 bool skipUndefined)
{
    if (destination.mWidth != source.mWidth || destination.mHeight != source.mHeight ||
        destination.mDepth != source.mDepth || destination.mChannels != source.mChannels || !destination.mData)
        destination = MobImage<float>(source.mWidth, source.mHeight, source.mDepth, source.mChannels, -1.0f);
    destination.mUndefinedValue = source.mUndefinedValue;
    // Done before the data check, so a missing source or kernel leaves the whole destination
    // undefined.
    std::fill(destination.mData, destination.mData + destination.elementCount(), source.mUndefinedValue);
    if (!source.mData || !kernel.mData)
        return;
    for (unsigned int z = 0; z < source.mDepth; ++z) {
        MobImage<float> s = source.slice(z);
        MobImage<float> d = destination.slice(z);
        MobImageJobs::perRow(source.mHeight, [&](unsigned int y) {
            return new MobImageConvolverWorker<float, float>(s, kernel, d, skipUndefined ? 1 : 0, y);
        });
    }
}
