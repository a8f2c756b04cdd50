/*
 * Drives a camera through libgphoto2. A shot blocks until the capture ends, remembers the folder
 * and name of the new picture, and runs its callbacks on the calling thread; a later fetch
 * downloads that remembered picture. Settings are looked up under several names, since drivers
 * differ. One mutex serialises the calls on the camera and is released before any callback, so
 * callbacks may call back into the object.
 */
#include "Platform/Camera/GPhotoCamera.h"

#include <cstdio>
#include <cstring>

#include <gphoto2/gphoto2.h>

namespace Platform {

namespace {

// Setting names in the order tried: drivers name some settings differently.
const char* const kIsoNames[] = {"iso", "isospeed", nullptr};
// The closing nullptr ends the search in settingName, so each list needs it.
const char* const kApertureNames[] = {"aperture", "f-number", nullptr};
const char* const kShutterNames[] = {"shutterspeed", "shutterspeed2", "eos-shutterspeed", nullptr};

// Whether a folder of the camera holds a sub-folder named name.
bool hasSubFolder(Camera* camera, GPContext* context, const std::string& folder, const char* name)
{
    CameraList* list = nullptr;
    if (gp_list_new(&list) < GP_OK)
        return false;
    bool found = false;
    if (gp_camera_folder_list_folders(camera, folder.c_str(), list, context) >= GP_OK) {
        const int n = gp_list_count(list);
        for (int i = 0; i < n && !found; ++i) {
            const char* child = nullptr;
            // The child pointer refers to text held by the list, so it is compared before the list
            // is freed. The comparison is case-sensitive.
            found = gp_list_get_name(list, i, &child) >= GP_OK && child && std::strcmp(child, name) == 0;
        }
    }
    gp_list_free(list);
    return found;
}

} // namespace

// Takes over the caller's reference to the camera; the destructor closes the connection and
// releases it.
GPhotoCamera::GPhotoCamera(Camera* camera, int index, std::string model, std::string port)
    : mCamera(camera), mContext(gp_context_new()), mIndex(index), mModel(std::move(model)), mPort(std::move(port))
{
    mReady.exchange(true);
}

GPhotoCamera::~GPhotoCamera()
{
    std::lock_guard<std::mutex> lock(mMutex);
    gp_camera_exit(mCamera, mContext);
    gp_camera_unref(mCamera);
    if (mContext)
        gp_context_unref(mContext);
}

// The caller must hold mMutex. shoot() already does, and locking a std::mutex twice on one thread
// would be undefined, hence this variant beside hasDcimFolder().
bool GPhotoCamera::hasDcimFolderLocked()
{
    // Cards appear as storage folders at the root ("/store_00010001").
    CameraList* stores = nullptr;
    if (gp_list_new(&stores) < GP_OK)
        return false;
    bool found = false;
    if (gp_camera_folder_list_folders(mCamera, "/", stores, mContext) >= GP_OK) {
        const int n = gp_list_count(stores);
        for (int i = 0; i < n && !found; ++i) {
            const char* store = nullptr;
            if (gp_list_get_name(stores, i, &store) >= GP_OK && store)
                found = hasSubFolder(mCamera, mContext, std::string("/") + store, "DCIM");
        }
        // Cameras without storage folders list DCIM at the root.
        found = found || hasSubFolder(mCamera, mContext, "/", "DCIM");
    }
    gp_list_free(stores);
    return found;
}

bool GPhotoCamera::hasDcimFolder()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return hasDcimFolderLocked();
}

bool GPhotoCamera::shoot()
{
    CameraFilePath path;
    int result;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!hasDcimFolderLocked())
            return false;
        // Keep the picture on the card, where fetchLatestPicture finds it;
        // bodies without the setting store there anyway.
        CameraWidget* target = nullptr;
        // Failures in this block are ignored and the capture goes ahead with the target the camera
        // already has.
        if (gp_camera_get_single_config(mCamera, "capturetarget", &target, mContext) >= GP_OK) {
            // Choices count from 0, so index 1 needs at least two of them.
            const int choices = gp_widget_count_choices(target);
            // Choice 1 is the memory card wherever the setting exists.
            const char* card = nullptr;
            if (choices > 1 && gp_widget_get_choice(target, 1, &card) >= GP_OK && card &&
                gp_widget_set_value(target, card) >= GP_OK)
                gp_camera_set_single_config(mCamera, "capturetarget", target, mContext);
            gp_widget_free(target);
        }
        // Cleared only once the card check has passed, so a shot refused for lack of a DCIM folder
        // never shows the camera as busy.
        mReady.exchange(false);
        std::memset(&path, 0, sizeof path);
        result = gp_camera_capture(mCamera, GP_CAPTURE_IMAGE, &path, mContext);
        // After a failed capture the earlier folder and name stay, and a fetch still refers to the
        // last picture that was taken.
        if (result >= GP_OK) {
            mLastFolder = path.folder;
            mLastName = path.name;
        }
    }
    // Runs after both success and failure, with the lock released and before the callbacks, which
    // thus see a ready camera and may fetch the picture at once.
    mReady.exchange(true);
    if (result < GP_OK) {
        if (mError)
            mError();
        return false;
    }
    if (mNewPicture)
        mNewPicture(this);
    return true;
}

bool GPhotoCamera::fetchLatestPicture(const std::string& path, bool deleteFromCard)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Empty before the first successful shot and after a fetch that deleted its picture.
    if (mLastName.empty())
        return false;
    CameraFile* file = nullptr;
    if (gp_file_new(&file) < GP_OK)
        return false;
    // The file is saved only when the download succeeded; the in-memory copy is released either
    // way.
    bool saved = gp_camera_file_get(mCamera, mLastFolder.c_str(), mLastName.c_str(), GP_FILE_TYPE_NORMAL, file,
                                    mContext) >= GP_OK &&
                 gp_file_save(file, path.c_str()) >= GP_OK;
    gp_file_unref(file);
    if (!saved) {
        // A failed save may leave part of a file at the path, so it is removed.
        std::remove(path.c_str());
        return false;
    }
    // A failed deletion does not fail the fetch, as the picture is already on disk. The name is
    // then kept, so the same picture can be fetched again.
    if (deleteFromCard && gp_camera_file_delete(mCamera, mLastFolder.c_str(), mLastName.c_str(), mContext) >= GP_OK)
        mLastName.clear();
    return true;
}

// Returns the first name the camera answers to, or an empty string. The caller holds mMutex.
std::string GPhotoCamera::settingName(const char* const* names)
{
    for (; *names; ++names) {
        CameraWidget* widget = nullptr;
        if (gp_camera_get_single_config(mCamera, *names, &widget, mContext) >= GP_OK) {
            gp_widget_free(widget);
            return *names;
        }
    }
    return {};
}

std::string GPhotoCamera::readSetting(const char* const* names)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const std::string name = settingName(names);
    CameraWidget* widget = nullptr;
    if (name.empty() || gp_camera_get_single_config(mCamera, name.c_str(), &widget, mContext) < GP_OK)
        return kUnknownSetting;
    std::string text = kUnknownSetting;
    CameraWidgetType type;
    const char* value = nullptr;
    // Widgets of these types carry their value as a string. Others, such as ranges and toggles,
    // hold a float or an int, which must not be read through a char pointer.
    if (gp_widget_get_type(widget, &type) >= GP_OK &&
        (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU || type == GP_WIDGET_TEXT) &&
        gp_widget_get_value(widget, &value) >= GP_OK && value && *value)
        text = value;
    gp_widget_free(widget);
    return text;
}

bool GPhotoCamera::writeSetting(const char* const* names, const std::string& text)
{
    if (text == kUnknownSetting)
        return false;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const std::string name = settingName(names);
        CameraWidget* widget = nullptr;
        if (name.empty() || gp_camera_get_single_config(mCamera, name.c_str(), &widget, mContext) < GP_OK)
            return false;
        // Only a value the camera offers.
        bool offered = false;
        // For a widget without a list of choices the loop does not run, so the value is refused.
        const int choices = gp_widget_count_choices(widget);
        for (int i = 0; i < choices && !offered; ++i) {
            const char* choice = nullptr;
            offered = gp_widget_get_choice(widget, i, &choice) >= GP_OK && choice && text == choice;
        }
        // The value is first set in the local widget and then sent to the camera; both steps must
        // succeed.
        written = offered && gp_widget_set_value(widget, text.c_str()) >= GP_OK &&
                  gp_camera_set_single_config(mCamera, name.c_str(), widget, mContext) >= GP_OK;
        gp_widget_free(widget);
    }
    // Called after the lock is released, so the callback can read the settings back.
    if (written && mPropertyChanged)
        mPropertyChanged();
    return written;
}

std::string GPhotoCamera::isoSpeed() { return readSetting(kIsoNames); }
std::string GPhotoCamera::shutterSpeed() { return readSetting(kShutterNames); }
std::string GPhotoCamera::aperture() { return readSetting(kApertureNames); }
bool GPhotoCamera::setIsoSpeed(const std::string& text) { return writeSetting(kIsoNames, text); }
bool GPhotoCamera::setShutterSpeed(const std::string& text) { return writeSetting(kShutterNames, text); }
bool GPhotoCamera::setAperture(const std::string& text) { return writeSetting(kApertureNames, text); }

} // namespace Platform
