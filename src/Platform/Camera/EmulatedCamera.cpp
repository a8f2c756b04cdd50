/*
 * Imitates a camera driver: a shot starts a thread that loads the configured picture onto a card
 * held in memory and then calls back, and a fetch writes the newest card picture to disk. One
 * mutex guards the card, the settings and the pending failure. It is released before a callback
 * runs, so a callback may fetch or read settings. The next shot and the destructor join the
 * previous event thread first.
 */
#include "Platform/Camera/EmulatedCamera.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace Platform {

EmulatedCamera::EmulatedCamera(EmulatedCameraSetup setup, int index) : mSetup(std::move(setup)), mIndex(index)
{
    mReady.exchange(true);
}

EmulatedCamera::~EmulatedCamera() { waitForEvents(); }

void EmulatedCamera::failNext(Failure failure)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFailure = failure;
}

// Must not be called from a callback on the event thread, as a thread cannot join itself.
void EmulatedCamera::waitForEvents()
{
    if (mEvents.joinable())
        mEvents.join();
}

std::size_t EmulatedCamera::cardPictureCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCard.size();
}

bool EmulatedCamera::shoot()
{
    if (!hasDcimFolder())
        return false;
    Failure failure;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        failure = mFailure;
        // A shot uses up only its own kinds of failure; FetchBreaks stays pending for the fetch.
        if (failure == Failure::ShootRefused || failure == Failure::LostMidCapture)
            mFailure = Failure::None;
    }
    if (failure == Failure::ShootRefused)
        return false;
    // Assigning to a std::thread that is still joinable ends the program, so the previous one is
    // joined first.
    waitForEvents();
    mReady.exchange(false);
    ++mShots;
    mEvents = std::thread([this, failure] {
        if (failure == Failure::LostMidCapture) {
            mReady.exchange(true);
            if (mError)
                mError();
            return;
        }
        std::ifstream in(mSetup.picture, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        {
            // The lock covers only the push, because the callback below may call
            // fetchLatestPicture, which takes the same mutex.
            std::lock_guard<std::mutex> lock(mMutex);
            mCard.push_back(std::move(bytes));
        }
        // Set before the callback, so that the callback already finds the camera ready.
        mReady.exchange(true);
        if (mNewPicture)
            mNewPicture(this);
    });
    return true;
}

bool EmulatedCamera::fetchLatestPicture(const std::string& path, bool deleteFromCard)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mSetup.hasCard || mCard.empty())
        return false;
    const std::vector<char>& bytes = mCard.back();
    const bool breaks = mFailure == Failure::FetchBreaks;
    // Clears whatever failure is pending; a fetch refused above for lack of a picture leaves it
    // pending.
    mFailure = Failure::None;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const std::size_t size = breaks ? bytes.size() / 2 : bytes.size();
    bool written = std::fwrite(bytes.data(), 1, size, file) == size;
    // fclose comes first in the condition so that the file is closed even after a short write.
    written = std::fclose(file) == 0 && written;
    if (breaks || !written) {
        std::remove(path.c_str());
        return false;
    }
    // The next fetch then gets the picture taken before this one.
    if (deleteFromCard)
        mCard.pop_back();
    return true;
}

std::string EmulatedCamera::read(const std::string& value) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return value.empty() ? kUnknownSetting : value;
}

// The value is a member of mSetup, so it changes under the lock. With the default ISO choices
// "200" is stored, while "300" is refused without a callback.
bool EmulatedCamera::write(std::string& value, const std::vector<std::string>& choices, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (text == kUnknownSetting || std::find(choices.begin(), choices.end(), text) == choices.end())
            return false;
        value = text;
    }
    if (mPropertyChanged)
        mPropertyChanged();
    return true;
}

std::string EmulatedCamera::isoSpeed() { return read(mSetup.iso); }
std::string EmulatedCamera::shutterSpeed() { return read(mSetup.shutter); }
std::string EmulatedCamera::aperture() { return read(mSetup.aperture); }
bool EmulatedCamera::setIsoSpeed(const std::string& text) { return write(mSetup.iso, mSetup.isoChoices, text); }
bool EmulatedCamera::setShutterSpeed(const std::string& text)
{
    return write(mSetup.shutter, mSetup.shutterChoices, text);
}
bool EmulatedCamera::setAperture(const std::string& text)
{
    return write(mSetup.aperture, mSetup.apertureChoices, text);
}

} // namespace Platform
