#pragma once
// Folders and tools the tests read from, fixed when the build is configured.
// They are compiled into one small object (TestPaths.cpp), not into every
// test's compile flags, so that a checkout in another folder builds its tests
// from the compiler cache. Each is an empty text where the build has none.
namespace VeskTest {
const char* testDataDir();       // tests/data
const char* testSourceDir();     // tests
const char* scenesDir();         // the build's folder of rendered scenes
const char* pythonExecutable();  // the Python that runs the scene renderer
const char* renderSceneScript(); // tools/scenes/render-scene
const char* scenePhotosTool();   // the built vesk-scene-photos
} // namespace VeskTest

#define VESK_TEST_DATA_DIR (::VeskTest::testDataDir())
#define VESK_TEST_SOURCE_DIR (::VeskTest::testSourceDir())
#define VESK_SCENES_DIR (::VeskTest::scenesDir())
#define VESK_PYTHON (::VeskTest::pythonExecutable())
#define VESK_RENDER_SCENE (::VeskTest::renderSceneScript())
#define VESK_SCENE_PHOTOS_TOOL (::VeskTest::scenePhotosTool())
