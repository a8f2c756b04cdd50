// The only test object compiled with the folders' absolute paths.
#include "support/TestPaths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef VESK_TESTS_FOLDER
// Any definition from the build has to be a string literal, since testDataDir() joins it to
// another literal at compile time.
#define VESK_TESTS_FOLDER ""
#endif
#ifndef VESK_SCENES_FOLDER
#define VESK_SCENES_FOLDER ""
#endif
#ifndef VESK_PYTHON_PATH
#define VESK_PYTHON_PATH ""
#endif
#ifndef VESK_RENDER_SCENE_PATH
#define VESK_RENDER_SCENE_PATH ""
#endif
#ifndef VESK_ARTIFACTS_FOLDER
#define VESK_ARTIFACTS_FOLDER ""
#endif
#ifndef VESK_SCENE_PHOTOS_TOOL_PATH
#define VESK_SCENE_PHOTOS_TOOL_PATH ""
#endif
#ifndef VESK_PROGRAM_PATH
#define VESK_PROGRAM_PATH ""
#endif
#ifndef VESK_CRASH_TEST_PROGRAM_PATH
#define VESK_CRASH_TEST_PROGRAM_PATH ""
#endif

namespace VeskTest {
const char* testDataDir() { return VESK_TESTS_FOLDER "/data"; }
const char* testSourceDir() { return VESK_TESTS_FOLDER; }
const char* scenesDir() { return VESK_SCENES_FOLDER; }
const char* pythonExecutable() { return VESK_PYTHON_PATH; }
const char* renderSceneScript() { return VESK_RENDER_SCENE_PATH; }
const char* scenePhotosTool() { return VESK_SCENE_PHOTOS_TOOL_PATH; }
const char* testArtifactsDir() { return VESK_ARTIFACTS_FOLDER; }
const char* programFile() { return VESK_PROGRAM_PATH; }
const char* crashTestProgramFile() { return VESK_CRASH_TEST_PROGRAM_PATH; }

// A variable that is set but empty counts as unset.
std::string screenshotPath(const std::string& fileName)
{
    const char* chosen = std::getenv("VESK_SCREENSHOTS");
    std::filesystem::path folder = chosen && *chosen ? chosen : testArtifactsDir();
    if (folder.empty())
        folder = ".";
    // With the error code a folder that cannot be created does not throw; the path is returned all
    // the same, and the failure shows when the caller writes to it.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return (folder / fileName).string();
}

// Only builds the path and neither creates nor checks it. The ".." steps stay in the text: from
// /a/repo/tests it gives /a/repo/tests/../../shared/data, which is /a/shared/data. An absolute
// argument would replace the folder altogether, as the path operator does.
std::string sharedDataPath(const std::string& relative)
{
    const char* chosen = std::getenv("VESK_SHARED_DATA");
    const std::filesystem::path folder =
        chosen && *chosen ? std::filesystem::path(chosen) : std::filesystem::path(testSourceDir()) / "../../shared/data";
    return (folder / relative).string();
}
} // namespace VeskTest
