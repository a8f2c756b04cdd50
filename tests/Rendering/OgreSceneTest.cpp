/*
 * Starts the whole scene on a real display and checks which resources are loaded and what is
 * reported when some are absent. Each test hands StartedScene an asset folder, complete by default
 * or partly filled by partialAssetFolder, then reads the captured log, the recorded prompts and
 * OGRE's global managers. A missing font or line material must not fail the start.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include <Ogre.h>
#include <Overlay/OgreFontManager.h>

#include "support/LogCapture.h"
#include "Rendering/SceneTestSupport.h"
#include "support/TempFolder.h"

using RenderingTest::StartedScene;

namespace {

bool ogreMaterialExists(const char* name) { return bool(Ogre::MaterialManager::getSingleton().getByName(name)); }

// An asset folder with only some of the program's files.
std::string partialAssetFolder(const VeskTest::TempFolder& folder, bool withFont, bool withMaterials)
{
    namespace fs = std::filesystem;
    const fs::path from = RenderingTest::programFolder();
    const fs::path to = folder.dir();
    // Created even when no materials are copied, so that case tests an empty folder rather than an
    // absent one.
    fs::create_directories(to / "Materials");
    if (withFont)
        fs::copy_file(from / "DefaultRenderingFont.ttf", to / "DefaultRenderingFont.ttf");
    // Only the top level is walked, and copy_file does not copy directories, so the Materials
    // folder has to stay flat.
    if (withMaterials)
        for (const auto& entry : fs::directory_iterator(from / "Materials"))
            fs::copy_file(entry.path(), to / "Materials" / entry.path().filename());
    // The path points into the caller's TempFolder, which must therefore outlive the scene started
    // from it.
    return to.string();
}

} // namespace

// Started from another folder with no configuration file: the GL render
// system, both groups, the line material and the font.
TEST(OgreScene, StartsWithoutConfigurationFilesAndLoadsTheViewsResources)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const VeskTest::TempFolder cwd("ogre-cwd");
    // Back to the previous folder however the test ends.
    struct WorkingFolder {
        explicit WorkingFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
        ~WorkingFolder() { std::filesystem::current_path(previous); }
        // A default member initialiser runs before the constructor's body, so this records the old
        // folder before current_path changes it.
        const std::filesystem::path previous = std::filesystem::current_path();
    };
    // Declared after cwd and so destroyed before it: the process has left the folder by the time
    // the TempFolder goes away.
    const WorkingFolder inside(cwd.dir());
    // Lives outside the block below so that lines written while the scene shuts down are captured
    // too.
    VeskTest::LogCapture log;
    {
        StartedScene started;
        ASSERT_TRUE(started.initialised);
        OgreScene& scene = started.scene;
        EXPECT_EQ(scene.root()->getRenderSystem()->getName(), "OpenGL Rendering Subsystem");
        EXPECT_EQ(scene.sceneManager()->getName(), "SceneManager");
        ASSERT_NE(started.window, nullptr);
        // The window and its camera share one suffix, here "Hidden" instead of a native window
        // handle.
        EXPECT_EQ(started.window->getName(), "RenderWindow_Hidden");
        EXPECT_TRUE(scene.sceneManager()->hasCamera("Camera_Hidden"));

        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (const char* group : {"OvtMaterials", "OvtRenderer"}) {
            EXPECT_TRUE(groups.resourceGroupExists(group)) << group;
            EXPECT_TRUE(groups.isResourceGroupInitialised(group)) << group;
            EXPECT_TRUE(groups.isResourceGroupLoaded(group)) << group;
        }
        Ogre::MaterialPtr line = Ogre::MaterialManager::getSingleton().getByName("Line");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->getGroup(), "OvtMaterials");
        EXPECT_EQ(line->getTechnique(0)->getNumPasses(), 2);
        EXPECT_TRUE(line->getTechnique(0)->getPass(0)->hasVertexProgram());
        EXPECT_TRUE(line->isLoaded());
        // OGRE fills this list when it compiles the material and leaves out techniques the
        // hardware or driver cannot run, so one entry means the shaders were accepted.
        EXPECT_EQ(line->getSupportedTechniques().size(), 1u);
        Ogre::FontPtr font = Ogre::FontManager::getSingleton().getByName("DefaultRenderingFont", "OvtRenderer");
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->isLoaded());
        EXPECT_EQ(scene.fontManager(), Ogre::FontManager::getSingletonPtr());
        EXPECT_TRUE(started.prompts.lines.empty());
    }
    // OGRE's own lines reach the program's log; it wrote no file of its own.
    EXPECT_TRUE(log.contains("OpenGL Rendering Subsystem"));
    // The line shaders compiled.
    EXPECT_FALSE(log.contains("is not supported")) << log.text();
    EXPECT_FALSE(log.contains("Error: ScriptCompiler")) << log.text();
    // Checked after the scene is gone, so a file written during shutdown would also be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(cwd.dir()));
}

TEST(OgreScene, AMissingFontIsReportedAndLoadingGoesOn)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const VeskTest::TempFolder assets("ogre-assets");
    VeskTest::LogCapture log;
    // Font left out, materials copied. The scene is declared after the folder and the log, so it
    // is destroyed before both.
    StartedScene started(partialAssetFolder(assets, false, true));
    ASSERT_TRUE(started.initialised);
    EXPECT_TRUE(log.contains("Unable to load the default rendering font\n"));
    // An assertion rather than an expectation, because the next line indexes the first entry.
    ASSERT_EQ(started.prompts.lines.size(), 1u);
    EXPECT_EQ(started.prompts.lines[0], "error Unable to find the default rendering font. Try to reinstall the "
                                        "application or contact the Ovt support.");
    // The line material was still checked and found.
    EXPECT_TRUE(ogreMaterialExists("Line"));
    // The name alone proves little, since a replacement is also called "Line"; the vertex program
    // shows that this is the material from the script.
    Ogre::MaterialPtr line = Ogre::MaterialManager::getSingleton().getByName("Line");
    EXPECT_TRUE(line->getTechnique(0)->getPass(0)->hasVertexProgram());
}

TEST(OgreScene, AMissingLineMaterialIsReportedAndReplacedByAnEmptyOne)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const VeskTest::TempFolder assets("ogre-assets");
    VeskTest::LogCapture log;
    StartedScene started(partialAssetFolder(assets, true, false));
    ASSERT_TRUE(started.initialised);
    // The path in the message comes from the asset folder passed in, not from the working folder.
    EXPECT_TRUE(log.contains("Line shader was not found in " + assets.dir().string() + "/Materials folder"))
        << log.text();
    ASSERT_EQ(started.prompts.lines.size(), 1u);
    EXPECT_EQ(started.prompts.lines[0], "error Unable to find a shader. The application could not work as expected. "
                                        "Try to reinstall the application or contact Pelvar support.");
    // The replacement has to sit in the same group as the scripted material, so the lookup names
    // the group.
    Ogre::MaterialPtr line = Ogre::MaterialManager::getSingleton().getByName("Line", "OvtMaterials");
    ASSERT_TRUE(line);
    // The empty material still has a technique and a pass, so code that reaches for them keeps
    // working; only the shader is absent.
    EXPECT_FALSE(line->getTechnique(0)->getPass(0)->hasVertexProgram());
    // The program goes on: objects are added and drawn.
    RenderingTest::TestShapes shapes(started.scene, "shapes");
    shapes.items.push_back({Eigen::Vector3d(0, 0, -5), 0.5, Eigen::Vector3f(1, 0, 0)});
    // The scene is given a plain pointer to a local object. The frame runs in the order started,
    // update, ended, and the object is removed before it goes out of scope.
    started.scene.addRenderObject(&shapes);
    started.scene.fireFrameStarted();
    started.window->update(true);
    EXPECT_TRUE(started.scene.fireFrameEnded());
    started.scene.removeRenderObject(&shapes);
}

// A program folder without the view's files (a broken installation): both
// reports, no crash.
TEST(OgreScene, AFolderWithoutTheViewsFilesGivesBothReports)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    const VeskTest::TempFolder assets("ogre-assets");
    // The subfolder is never created, so neither the font nor even a Materials folder can be
    // found.
    StartedScene started((assets.dir() / "missing").string());
    ASSERT_TRUE(started.initialised);
    // The two reports come in a fixed order, font first and shader second, which the indices below
    // rely on.
    ASSERT_EQ(started.prompts.lines.size(), 2u);
    EXPECT_NE(started.prompts.lines[0].find("default rendering font"), std::string::npos);
    EXPECT_NE(started.prompts.lines[1].find("Unable to find a shader"), std::string::npos);
    EXPECT_TRUE(ogreMaterialExists("Line"));
}
