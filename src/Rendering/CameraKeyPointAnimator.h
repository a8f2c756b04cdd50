#pragma once
// What the camera controller asks of the camera key-point tracker: the
// key-point animation's length and a flight through the key points.
#include <memory>

class CameraAnimation;

class CameraKeyPointAnimator {
public:
    virtual ~CameraKeyPointAnimator();

    // Seconds.
    virtual float duration() const = 0;
    // The flight through the key points, looping as the tracker chooses for
    // playback and never for recording; null with fewer than two key points
    // or a last one at time 0 or earlier.
    virtual std::unique_ptr<CameraAnimation> buildAnimation(bool recording) = 0;
};
