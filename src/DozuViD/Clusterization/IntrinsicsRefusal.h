#pragma once
// A refined intrinsic parameter that a bundle adjustment refused and reset,
// or kept though the observations determine it only loosely (held false):
// the calibration group's first camera (in the adjustment's camera order),
// what was reset or kept ("principal point", "focal length", ...) and why,
// as one sentence for the user.
#include <string>

namespace DozuViD {

struct IntrinsicsRefusal {
    int camera = 0;
    std::string what;
    std::string why;
    bool held = true;

    std::string text() const { return what + (held ? " held: " : " kept: ") + why; }
};

} // namespace DozuViD
