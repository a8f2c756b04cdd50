#pragma once
// A known camera position, for georeferencing a reconstruction: the record
// of the view clustering's constraints.
#include "DozuViD/Clusterization/CameraPosition.h"
