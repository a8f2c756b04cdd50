#pragma once
// A reflex camera in process, for tests and demonstrations: each shot
// "captures" a given image file onto its emulated card, delivering the
// new-picture event from a thread of its own as a driver would; it reports
// the settings it was given, offers their choices, and fails on demand.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Camera/ReflexCamera.h"

namespace Platform {

struct EmulatedCameraSetup {
    std::string description = "Emulated Reflex";
    std::string portName = "usb:001,001";
    // The file each shot stores on the card.
    std::string picture;
    // A card with a "DCIM" folder.
    bool hasCard = true;
    std::vector<std::string> isoChoices{"100", "200", "400", "800"};
    std::vector<std::string> apertureChoices{"4", "5.6", "8", "11"};
    std::vector<std::string> shutterChoices{"60", "125", "250", "500"};
    // The current settings; kUnknownSetting reads as unknown.
    std::string iso = "100", aperture = "5.6", shutter = "125";
};

class EmulatedCamera : public ReflexCamera {
public:
    enum class Failure {
        None,
        // The take-picture command is refused: shoot() is false.
        ShootRefused,
        // The shot starts, then the body reports that it shut down: no
        // picture, the error callback, ready again.
        LostMidCapture,
        // The next fetch breaks off after part of the file.
        FetchBreaks,
    };

    EmulatedCamera(EmulatedCameraSetup setup, int index);
    ~EmulatedCamera() override;

    // Applies to the next shot or fetch only.
    void failNext(Failure failure);
    // Waits for the event thread of the last shot.
    void waitForEvents();
    std::size_t cardPictureCount() const;
    // The number of take-picture commands sent.
    int shotCount() const { return mShots; }

    void setErrorCallback(Callback callback) override { mError = std::move(callback); }
    void setPropertyChangedCallback(Callback callback) override { mPropertyChanged = std::move(callback); }
    void setNewPictureCallback(PictureCallback callback) override { mNewPicture = std::move(callback); }
    bool shoot() override;
    bool fetchLatestPicture(const std::string& path, bool deleteFromCard) override;
    bool isReady() const override { return mReady.load(); }
    bool hasDcimFolder() override { return mSetup.hasCard; }
    std::string id() const override { return std::to_string(mIndex); }
    std::string description() const override { return mSetup.description; }
    std::string portName() const override { return mSetup.portName; }
    std::string isoSpeed() override;
    std::string shutterSpeed() override;
    std::string aperture() override;
    bool setIsoSpeed(const std::string& text) override;
    bool setShutterSpeed(const std::string& text) override;
    bool setAperture(const std::string& text) override;

private:
    std::string read(const std::string& value) const;
    bool write(std::string& value, const std::vector<std::string>& choices, const std::string& text);

    EmulatedCameraSetup mSetup;
    const int mIndex;
    std::atomic<bool> mReady{false};
    std::atomic<int> mShots{0};
    Failure mFailure = Failure::None;
    mutable std::mutex mMutex;
    std::vector<std::vector<char>> mCard;
    std::thread mEvents;
    Callback mError, mPropertyChanged;
    PictureCallback mNewPicture;
};

} // namespace Platform
