/*
 * Opens the cameras libgphoto2 finds and keeps one GPhotoCamera for each that initialises. The
 * constructor runs start(), which makes the library context, autodetects, matches each body with
 * its abilities and port, and hands the opened handle to a GPhotoCamera. shutdown() undoes this,
 * both from the destructor and at the head of start(), so a second start() lists the bodies
 * afresh. Pointers lent by camera() end with the next start() or shutdown().
 */
#include "Platform/Camera/GPhotoCameraManager.h"

#include <gphoto2/gphoto2.h>

#include "Platform/Camera/GPhotoCamera.h"

namespace Platform {

std::unique_ptr<ReflexCameraManager> createGPhotoCameraManager() { return std::make_unique<GPhotoCameraManager>(); }

GPhotoCameraManager::GPhotoCameraManager() { start(); }

GPhotoCameraManager::~GPhotoCameraManager() { shutdown(); }

ReflexCamera* GPhotoCameraManager::camera(unsigned index)
{
    return index < mCameras.size() ? mCameras[index].get() : nullptr;
}

bool GPhotoCameraManager::allCamerasReady()
{
    if (!mContext)
        return false;
    for (const auto& camera : mCameras)
        if (!camera->hasDcimFolder() || !camera->isReady())
            return false;
    return true;
}

void GPhotoCameraManager::start()
{
    shutdown();
    mContext = gp_context_new();
    if (!mContext)
        return;
    CameraList* detected = nullptr;
    CameraAbilitiesList* abilitiesList = nullptr;
    GPPortInfoList* ports = nullptr;
    // The chain stops at the first failure, so a later pointer may still be null; each is
    // therefore tested before it is freed.
    if (gp_list_new(&detected) < GP_OK || gp_abilities_list_new(&abilitiesList) < GP_OK ||
        gp_abilities_list_load(abilitiesList, mContext) < GP_OK || gp_port_info_list_new(&ports) < GP_OK ||
        gp_port_info_list_load(ports) < GP_OK) {
        if (detected)
            gp_list_free(detected);
        if (abilitiesList)
            gp_abilities_list_free(abilitiesList);
        if (ports)
            gp_port_info_list_free(ports);
        return;
    }
    // A negative n is an error code: the loop is then skipped and the three lists are still freed.
    const int n = gp_camera_autodetect(detected, mContext);
    for (int i = 0; i < n; ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        if (gp_list_get_name(detected, i, &model) < GP_OK || gp_list_get_value(detected, i, &port) < GP_OK ||
            !model || !port)
            continue;
        const int modelIndex = gp_abilities_list_lookup_model(abilitiesList, model);
        const int portIndex = gp_port_info_list_lookup_path(ports, port);
        CameraAbilities abilities;
        GPPortInfo portInfo;
        Camera* handle = nullptr;
        if (modelIndex < GP_OK || portIndex < GP_OK ||
            gp_abilities_list_get_abilities(abilitiesList, modelIndex, &abilities) < GP_OK ||
            gp_port_info_list_get_info(ports, portIndex, &portInfo) < GP_OK || gp_camera_new(&handle) < GP_OK)
            continue;
        if (gp_camera_set_abilities(handle, abilities) < GP_OK || gp_camera_set_port_info(handle, portInfo) < GP_OK ||
            gp_camera_init(handle, mContext) < GP_OK) {
            // No GPhotoCamera owns the handle yet, so it is released here.
            gp_camera_unref(handle);
            continue;
        }
        // The number is the place in the detected list, not in mCameras: if the first of two
        // bodies fails to open, camera(0) is the one numbered 2.
        mCameras.push_back(std::make_unique<GPhotoCamera>(handle, i + 1, model, port));
    }
    gp_list_free(detected);
    gp_abilities_list_free(abilitiesList);
    gp_port_info_list_free(ports);
}

void GPhotoCameraManager::shutdown()
{
    mCameras.clear();
    if (mContext)
        gp_context_unref(mContext);
    mContext = nullptr;
}

} // namespace Platform
