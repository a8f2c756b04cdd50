#pragma once
// One observation of a camera's list: undistorted (or, inside the
// autocalibrating adjustments, raw) pixel position and the index of the
// point in the track list the lists were built for. Every list is kept in
// ascending index order. The geometry kernel's observation record, so the
// lists go to its triangulation and error routines as they are.
#include <list>
#include <vector>

#include "VeskCore/Math/CvUtils.h"

namespace DozuViD {

using CameraObservation = VeskCore::Observation;
using CameraObservationList = std::list<CameraObservation>;
using ObservationLists = std::vector<CameraObservationList>;

} // namespace DozuViD
