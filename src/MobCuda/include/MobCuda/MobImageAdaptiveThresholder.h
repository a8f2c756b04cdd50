#pragma once
#include "MobCuda/MobImagePointOperations.h"
