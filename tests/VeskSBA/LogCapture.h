#pragma once
#include "support/LogCapture.h"
using VeskTest::LogCapture;
