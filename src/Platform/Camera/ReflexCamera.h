#pragma once
// One reflex camera body on USB: its exposure settings as texts, firing it
// and fetching the newest picture of its memory card. The callbacks may be
// called on any thread (the driver's); they are set before the first shot
// and stored by value, a later setter replacing the earlier callback.
#include <functional>
#include <string>

namespace Platform {

class ReflexCamera {
public:
    using Callback = std::function<void()>;
    using PictureCallback = std::function<void(ReflexCamera*)>;

    virtual ~ReflexCamera();

    // The body reported that it shut down or lost the connection.
    virtual void setErrorCallback(Callback callback) = 0;
    // Its ISO speed, aperture or shutter speed changed.
    virtual void setPropertyChangedCallback(Callback callback) = 0;
    // A new picture appeared on its card.
    virtual void setNewPictureCallback(PictureCallback callback) = 0;

    // Fires one picture; false (nothing fired) without a card folder "DCIM"
    // or when the camera refuses. Not ready until the picture is on the card.
    virtual bool shoot() = 0;
    // Copies the card's newest picture to path, deleting it from the card
    // when asked; false when there is none or it could not be written whole
    // (then no file is left at path).
    virtual bool fetchLatestPicture(const std::string& path, bool deleteFromCard) = 0;
    // Idle: no picture pending. Safe from any thread.
    virtual bool isReady() const = 0;
    virtual bool hasDcimFolder() = 0;

    // Its number as decimal text, the model text and the port text.
    virtual std::string id() const = 0;
    virtual std::string description() const = 0;
    virtual std::string portName() const = 0;

    // "unknown" when a setting cannot be read.
    virtual std::string isoSpeed() = 0;
    virtual std::string shutterSpeed() = 0;
    virtual std::string aperture() = 0;
    // False, nothing changed, for "unknown", a text the camera does not
    // offer, or a refusal.
    virtual bool setIsoSpeed(const std::string& text) = 0;
    virtual bool setShutterSpeed(const std::string& text) = 0;
    virtual bool setAperture(const std::string& text) = 0;
};

// The text of a setting that cannot be read or given.
extern const char* const kUnknownSetting;

} // namespace Platform
