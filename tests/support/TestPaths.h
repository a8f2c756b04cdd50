#pragma once
// Folders and tools the tests read from, fixed when the build is configured.
// They are compiled into one small object (TestPaths.cpp), not into every
// test's compile flags, so that a checkout in another folder builds its tests
// from the compiler cache. Each is an empty text where the build has none.
#include <string>

namespace VeskTest {
const char* testDataDir();       // tests/data
const char* testSourceDir();     // tests
const char* scenesDir();         // the build's folder of rendered scenes
const char* pythonExecutable();  // the Python that runs the scene renderer
const char* renderSceneScript(); // tools/scenes/render-scene
const char* scenePhotosTool();   // the built vesk-scene-photos
const char* testArtifactsDir();  // the build's test-artifacts
const char* programFile();       // the built desktop program
const char* crashTestProgramFile(); // its tests' build with the crash options

// Where a test saves a picture for a person to look at: FILE_NAME in
// VESK_SCREENSHOTS when it is set, else in the build's test-artifacts
// (the current folder without a build), the folder created.
std::string screenshotPath(const std::string& fileName);

// RELATIVE in the shared data (real photographs with known cameras):
// VESK_SHARED_DATA when it is set, else ../shared/data beside the checkout.
// A test that reads it skips when it is not there.
std::string sharedDataPath(const std::string& relative);
} // namespace VeskTest

#define VESK_TEST_DATA_DIR (::VeskTest::testDataDir())
#define VESK_TEST_SOURCE_DIR (::VeskTest::testSourceDir())
#define VESK_SCENES_DIR (::VeskTest::scenesDir())
#define VESK_PYTHON (::VeskTest::pythonExecutable())
#define VESK_RENDER_SCENE (::VeskTest::renderSceneScript())
#define VESK_SCENE_PHOTOS_TOOL (::VeskTest::scenePhotosTool())
#define VESK_PROGRAM_FILE (::VeskTest::programFile())
