#pragma once
// The project's up direction from the setting Application/UpAxis: "Y" in any
// case is Y-up; any other value, or no setting (or no store), is Z-up. The
// one rule for the alignment tools, the world transformations, the
// orientation and the 3-D view.
#include <Eigen/Core>

namespace VeskCore {
class Settings;
}

bool isUpAxisY(const VeskCore::Settings* settings);
Eigen::Vector3d upAxis(const VeskCore::Settings* settings);
