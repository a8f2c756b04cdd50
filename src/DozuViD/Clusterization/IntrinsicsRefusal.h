#pragma once
// A refined intrinsic parameter that a bundle adjustment refused and reset:
// the calibration group's first camera (in the adjustment's camera order),
// what was reset ("principal point", "radial distortion k1 k2", ...) and why,
// as one sentence for the user.
#include <string>

namespace DozuViD {

struct IntrinsicsRefusal {
    int camera = 0;
    std::string what;
    std::string why;

    std::string text() const { return what + " held: " + why; }
};

} // namespace DozuViD
