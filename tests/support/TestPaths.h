#pragma once
// Folders of the test sources and their data files. They are compiled into
// one small object (TestPaths.cpp), not into every test's compile flags, so
// that a checkout in another folder builds its tests from the compiler cache.
namespace VeskTest {
const char* testDataDir();   // tests/data
const char* testSourceDir(); // tests
} // namespace VeskTest

#define VESK_TEST_DATA_DIR (::VeskTest::testDataDir())
#define VESK_TEST_SOURCE_DIR (::VeskTest::testSourceDir())
