#pragma once
// The reflex cameras connected over USB: the driver is started and the
// bodies listed when a manager is made; destroying it closes every
// connection. The only driver is libgphoto2's (`createGPhotoCameraManager`);
// tests use `EmulatedCameraManager`.
#include <cstddef>
#include <functional>
#include <memory>

namespace Platform {

class ReflexCamera;

class ReflexCameraManager {
public:
    virtual ~ReflexCameraManager();

    // Null when index is not below count().
    virtual ReflexCamera* camera(unsigned index) = 0;
    // False when the driver did not start; true without cameras; else every
    // camera, in list order, has its card folder and is ready.
    virtual bool allCamerasReady() = 0;
    virtual std::size_t count() const = 0;
    // Starts the driver and lists the cameras.
    virtual void start() = 0;
    // Ends every camera's connection and stops the driver.
    virtual void shutdown() = 0;
};

using ReflexCameraManagerFactory = std::function<std::unique_ptr<ReflexCameraManager>()>;

// The libgphoto2 driver, started; it has no cameras when none is attached
// or the library cannot start.
std::unique_ptr<ReflexCameraManager> createGPhotoCameraManager();

} // namespace Platform
