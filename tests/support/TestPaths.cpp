#include "support/TestPaths.h"

namespace VeskTest {
const char* testDataDir() { return VESK_TESTS_FOLDER "/data"; }
const char* testSourceDir() { return VESK_TESTS_FOLDER; }
} // namespace VeskTest
