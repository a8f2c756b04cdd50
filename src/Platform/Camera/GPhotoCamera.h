#pragma once
// One body driven through libgphoto2 (its handle opened by
// GPhotoCameraManager). Every call on the handle is serialised by the
// camera's lock; a shot is taken synchronously, so the new-picture callback
// runs on the thread that called shoot(), after the picture is on the card.
#include <atomic>
#include <mutex>
#include <string>

#include "Platform/Camera/ReflexCamera.h"

struct _Camera;
struct _GPContext;

namespace Platform {

class GPhotoCamera : public ReflexCamera {
public:
    // Takes over the initialised handle; the camera has a context of its
    // own, so that two cameras can be driven from two threads.
    GPhotoCamera(_Camera* camera, int index, std::string model, std::string port);
    ~GPhotoCamera() override;

    void setErrorCallback(Callback callback) override { mError = std::move(callback); }
    void setPropertyChangedCallback(Callback callback) override { mPropertyChanged = std::move(callback); }
    void setNewPictureCallback(PictureCallback callback) override { mNewPicture = std::move(callback); }
    bool shoot() override;
    bool fetchLatestPicture(const std::string& path, bool deleteFromCard) override;
    bool isReady() const override { return mReady.load(); }
    bool hasDcimFolder() override;
    std::string id() const override { return std::to_string(mIndex); }
    std::string description() const override { return mModel; }
    std::string portName() const override { return mPort; }
    std::string isoSpeed() override;
    std::string shutterSpeed() override;
    std::string aperture() override;
    bool setIsoSpeed(const std::string& text) override;
    bool setShutterSpeed(const std::string& text) override;
    bool setAperture(const std::string& text) override;

private:
    bool hasDcimFolderLocked();
    // The first of the names the camera offers as a setting; empty if none.
    std::string settingName(const char* const* names);
    std::string readSetting(const char* const* names);
    bool writeSetting(const char* const* names, const std::string& text);

    _Camera* mCamera;
    _GPContext* mContext;
    const int mIndex;
    const std::string mModel, mPort;
    std::atomic<bool> mReady{false};
    std::mutex mMutex;
    // The card folder and file name of the last picture this camera took.
    std::string mLastFolder, mLastName;
    Callback mError, mPropertyChanged;
    PictureCallback mNewPicture;
};

} // namespace Platform
