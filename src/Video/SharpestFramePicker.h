#pragma once
// The sharpest picture of a window of decoded pictures: each is converted to
// RGB24 and scored (SpectralSharpness) on a thread of its own, up to
// `workers` at a time, while decoding goes on; the scores are weighed in
// decoding order, so the pick is the one of scoring them one by one (a
// strictly higher score replaces the best, which starts at 0). Without a
// spectrum size the window's first picture is its pick and the others are
// not even converted.
#include <deque>
#include <future>
#include <memory>
#include <vector>

struct AVFrame;
struct SwsContext;
class SpectralSharpness;

class SharpestFramePicker {
public:
    // magImageSize 0 or a power of two; radius 0 to 100.
    SharpestFramePicker(int width, int height, int magImageSize, int radius, int workers);
    ~SharpestFramePicker();
    SharpestFramePicker(const SharpestFramePicker&) = delete;
    SharpestFramePicker& operator=(const SharpestFramePicker&) = delete;

    // False when the pictures could not be allocated.
    bool valid() const { return mValid; }
    // The window's next picture (a decoded frame of the given size); false
    // when it cannot be converted.
    bool add(const AVFrame* decoded);
    // The window's pick, an RGB24 picture valid until the next add; null for
    // an empty window or a failed conversion. The next add starts a window.
    const AVFrame* pick();

private:
    struct Slot;
    struct Flight {
        std::future<bool> done;
        int slot;
    };
    int freeSlot() const;
    // Weighs the oldest score in flight.
    bool settle();

    bool mScored;
    std::vector<std::unique_ptr<Slot>> mSlots;
    std::deque<Flight> mFlights;
    std::size_t mWorkers;
    int mBest = -1;
    float mBestScore = 0.0f;
    int mCount = 0;
    bool mFailed = false;
    bool mValid = true;
};
