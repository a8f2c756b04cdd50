/*
 * Scores the pictures of a window on std::async tasks and keeps the highest. add() puts each
 * picture in a free slot and starts its task; settle() takes results from the front of mFlights,
 * so in decoding order, and updates mBest; pick() settles the rest and hands out the winner. Only
 * the thread calling add() and pick() touches mBest and mFlights, while a task works on its own
 * slot. A failure recorded in mFailed is final: later calls to add() return false.
 */
#include "Video/SharpestFramePicker.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}
#include "Video/FFmpegLibraries.h"

#include "Video/SpectralSharpness.h"

struct SharpestFramePicker::Slot {
    AVFrame* picture = nullptr;
    SwsContext* scaler = nullptr;
    int scalerFormat = -1;
    std::unique_ptr<SpectralSharpness> sharpness;
    // The decoded picture while `picture` does not hold it yet.
    std::shared_ptr<AVFrame> decoded;
    float score = 0.0f;
    bool first = false;

    ~Slot()
    {
        av_frame_free(&picture);
        sws_freeContext(scaler);
    }
    // Bilinear, from the decoder's format to RGB24 at the same size.
    bool convert(const AVFrame* decoded)
    {
        // Rebuilt only when the pixel format changes. The size is not compared, and sws_scale()
        // gets the RGB picture's height as the source height, so every picture must have the
        // constructor's size.
        if (!scaler || scalerFormat != decoded->format) {
            sws_freeContext(scaler);
            scaler = sws_getContext(decoded->width, decoded->height, AVPixelFormat(decoded->format), picture->width,
                                    picture->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            scalerFormat = decoded->format;
        }
        if (!scaler)
            return false;
        sws_scale(scaler, decoded->data, decoded->linesize, 0, picture->height, picture->data, picture->linesize);
        return true;
    }
    // Scores the decoded picture: 4:2:0 straight from its planes, converted
    // only if it is picked; any other format converted first.
    bool convertAndScore()
    {
        const int format = decoded->format;
        if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
            const bool full = format == AV_PIX_FMT_YUVJ420P || decoded->color_range == AVCOL_RANGE_JPEG;
            score = sharpness->scoreYuv420(decoded->data, decoded->linesize, decoded->width, decoded->height, full);
            return true;
        }
        if (!convert(decoded.get()))
            return false;
        // An empty decoded tells pick() that picture already holds the RGB pixels.
        decoded.reset();
        score = sharpness->score(picture->data[0], picture->linesize[0], picture->width, picture->height);
        return true;
    }
};

SharpestFramePicker::SharpestFramePicker(int width, int height, int magImageSize, int radius, int workers)
    : mScored(magImageSize > 0), mWorkers(std::size_t(std::max(1, workers)))
{
    // The pictures in flight and the best; one without scoring.
    const std::size_t count = mScored ? mWorkers + 1 : 1;
    // With 2 workers there are 3 slots: when add() looks for one, at most 1 task is in flight and
    // 1 slot holds the best, so one is free for the new picture.
    for (std::size_t i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->picture = av_frame_alloc();
        if (slot->picture) {
            slot->picture->format = AV_PIX_FMT_RGB24;
            slot->picture->width = width;
            slot->picture->height = height;
        }
        if (!slot->picture || av_frame_get_buffer(slot->picture, 1) < 0) {
            mValid = false;
            return;
        }
        if (mScored)
            slot->sharpness = std::make_unique<SpectralSharpness>(magImageSize, radius);
        mSlots.push_back(std::move(slot));
    }
}

SharpestFramePicker::~SharpestFramePicker()
{
    // The tasks hold bare pointers to the slots, so they must end first; wait() does not rethrow
    // an exception from a task, as get() would.
    for (Flight& flight : mFlights)
        flight.done.wait();
}

int SharpestFramePicker::freeSlot() const
{
    for (int i = 0; i < int(mSlots.size()); ++i) {
        bool busy = i == mBest;
        for (const Flight& flight : mFlights)
            busy = busy || flight.slot == i;
        if (!busy)
            return i;
    }
    return -1;
}

bool SharpestFramePicker::settle()
{
    Flight flight = std::move(mFlights.front());
    mFlights.pop_front();
    if (!flight.done.get())
        return false;
    const Slot& slot = *mSlots[flight.slot];
    // The first picture wins whatever its score, so a window of zero scores still has a pick.
    // After it, ties keep the earlier picture: scores 3, 5, 5 pick the second.
    if (slot.first) {
        mBest = flight.slot;
        mBestScore = std::max(0.0f, slot.score);
    } else if (slot.score > mBestScore) {
        mBest = flight.slot;
        mBestScore = slot.score;
    }
    return true;
}

bool SharpestFramePicker::add(const AVFrame* decoded)
{
    if (!mValid || mFailed)
        return false;
    const bool first = mCount++ == 0;
    // Frees the last pick's slot, which ends the life of the picture pick() returned.
    if (first)
        mBest = -1;
    if (!mScored) {
        if (first && !mSlots[0]->convert(decoded))
            mFailed = true;
        else if (first)
            mBest = 0;
        return !mFailed;
    }
    if (mFlights.size() >= mWorkers && !settle()) {
        mFailed = true;
        return false;
    }
    const int index = freeSlot();
    // The clone takes references to the decoder's buffers and copies no pixels, so the caller may
    // unreference its own frame while the task reads.
    std::shared_ptr<AVFrame> frame(av_frame_clone(decoded), [](AVFrame* f) { av_frame_free(&f); });
    if (index < 0 || !frame) {
        mFailed = true;
        return false;
    }
    Slot* slot = mSlots[index].get();
    slot->first = first;
    slot->decoded = std::move(frame);
    mFlights.push_back({std::async(std::launch::async, [slot] { return slot->convertAndScore(); }), index});
    return true;
}

const AVFrame* SharpestFramePicker::pick()
{
    while (!mFlights.empty())
        if (!settle())
            mFailed = true;
    // mBest stays set, so the picked slot is not reused before the next add().
    mCount = 0;
    if (mFailed || mBest < 0)
        return nullptr;
    Slot& best = *mSlots[mBest];
    if (best.decoded) {
        if (!best.convert(best.decoded.get()))
            return nullptr;
        best.decoded.reset();
    }
    return best.picture;
}
