#pragma once
// A started OGRE scene for the tests that draw: a hidden render window, the
// resources from a folder (the test program's own by default), the
// recording prompts. Without an X display the tests skip.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <Eigen/Core>

#include "Rendering/OgreScene.h"
#include "Rendering/RenderObjectType.h"
#include "Rendering/SingleManualObject.h"
#include "Workspace/ApplicationContext.h"
#include "Workspace/UserPrompts.h"

namespace Ogre {
class RenderWindow;
}

namespace RenderingTest {

inline bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

#define VESK_SKIP_WITHOUT_DISPLAY()                                                                              \
    do {                                                                                                         \
        if (!::RenderingTest::haveDisplay())                                                                     \
            GTEST_SKIP() << "Needs an X display with OpenGL: run under xvfb-run (the CTest entry labelled gl)"; \
    } while (0)

// The folder of the running test program, where the build puts the 3-D
// view's materials and font.
inline std::string programFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

// The application object the render loop's timers and the event loop need,
// made once for the test program when there is none.
void ensureApplication();

struct StartedScene {
    explicit StartedScene(const std::string& assetFolder = programFolder(), unsigned width = 320,
                          unsigned height = 240);
    ~StartedScene();

    RecordingPrompts prompts;
    ApplicationContext context;
    OgreScene scene;
    bool initialised = false;
    Ogre::RenderWindow* window = nullptr;
};

// Points (drawn as 3-pixel dots) and axis-aligned cubes (given by centre
// and half size), each with its colour, in project coordinates. Their
// vertices are relative to their mean, placed through the scene's render
// frame, as the render objects do.
class TestShapes : public SingleManualObject {
public:
    TestShapes(OgreScene& scene, std::string name);

    struct Item {
        Eigen::Vector3d position;
        double halfSize;  // 0: a point
        Eigen::Vector3f colour;
    };
    std::vector<Item> items;

    void update(bool redrawManualObject) override;

private:
    OgreScene& mScene;
};

} // namespace RenderingTest
