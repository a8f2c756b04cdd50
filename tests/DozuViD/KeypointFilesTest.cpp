// Keypoint text files and the loader that pairs them with photographs.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorsLoader.h"
#include "DozuViD/MultiMatch/KeypointLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DozuViD;
using VeskCore::Pointer0;

namespace {

// Builds one keypoint as a line of text: y before x, then scale, orientation and length copies of
// value. With length 2, record(1, 2, 3, 4, 2, 0.75f) gives the numbers 1 2 3 4 0.75 0.75, so the
// descriptor length in a test's header has to equal the length passed here.
std::string record(float y, float x, float scale, float orientation, int length, float value)
{
    std::ostringstream s;
    s << y << ' ' << x << ' ' << scale << ' ' << orientation << ' ';
    for (int i = 0; i < length; ++i)
        s << value << ' ';
    s << '\n';
    return s.str();
}

} // namespace

TEST(KeypointTextFiles, ReadRowFirstPositions)
{
    Pointer0<Camera> camera(new Camera);
    DescriptorsLoader loader;
    // A header that declares no records is a valid file: the read succeeds and adds nothing.
    std::istringstream empty("0 128\n");
    EXPECT_TRUE(loader.readKeypoints(empty, camera));
    EXPECT_TRUE(camera->getFeaturePoints().empty());

    // Position, scale and orientation of the first record all differ, so a mix-up of fields shows.
    // The first number, 12.5, must come back as y and the second, 30.25, as x.
    std::istringstream two("2 128\n" + record(12.5f, 30.25f, 2, 90, 128, 0.25f) + record(1, 2, 3, 4, 128, 0.5f));
    ASSERT_TRUE(loader.readKeypoints(two, camera));
    ASSERT_EQ(camera->getFeaturePoints().size(), 2u);
    const FeaturePointFrame* k = camera->getFeaturePoints()[0];
    EXPECT_EQ(k->getX(), 30.25f);
    EXPECT_EQ(k->getY(), 12.5f);
    EXPECT_EQ(k->getScale(), 2.0f);
    EXPECT_EQ(k->getOrientation(), 90.0f);
    EXPECT_EQ(k->getDescriptor()[127], 0.25f);
    // Response and label have no place in the text, so keypoints that were read carry zero for
    // both.
    EXPECT_EQ(k->getResponse(), 0.0f);
    EXPECT_EQ(k->getLabel(), 0);
    EXPECT_EQ(camera->getFeaturePoints()[1]->getDescriptor()[0], 0.5f);

    // A shorter descriptor is padded with zeros.
    std::istringstream shortDescriptor("1 2\n" + record(1, 2, 3, 4, 2, 0.75f));
    ASSERT_TRUE(loader.readKeypoints(shortDescriptor, camera));
    // Index 2, because the same camera already holds the two keypoints of the previous read:
    // reading appends to the list and does not replace it.
    EXPECT_EQ(camera->getFeaturePoints()[2]->getDescriptor()[1], 0.75f);
    EXPECT_EQ(camera->getFeaturePoints()[2]->getDescriptor()[2], 0.0f);
}

TEST(KeypointTextFiles, CountsBeyondTheFileAreRefused)
{
    Pointer0<Camera> camera(new Camera);
    DescriptorsLoader loader;
    // Four headers that must be refused: a count and a descriptor length far larger than the few
    // bytes that follow, a negative count, and text that is no number. The log capture is made
    // anew for each header, so a message from an earlier one cannot satisfy the check.
    for (const char* text : {"2000000000 128\n1 2 3 4\n", "1 2000000000\n1 2 3 4\n", "-1 128\n", "x y\n"}) {
        VeskTest::LogCapture log;
        std::istringstream in(text);
        EXPECT_FALSE(loader.readKeypoints(in, camera)) << text;
        EXPECT_TRUE(log.contains("Invalid keypoint file header.")) << text;
    }
    EXPECT_TRUE(camera->getFeaturePoints().empty());
    // A truncated file still yields its declared records, without reading
    // past the end.
    std::istringstream truncated("3 1\n" + record(100.5f, 200.5f, 3.5f, 4.5f, 1, 0.5f) +
                                 record(100.5f, 200.5f, 3.5f, 4.5f, 1, 0.5f) + "7.25 8.25");
    // The header declares three records, and the third stops after its y and x. The read still
    // reports success, with three keypoints in the list.
    EXPECT_TRUE(loader.readKeypoints(truncated, camera));
    EXPECT_EQ(camera->getFeaturePoints().size(), 3u);
}

TEST(KeypointTextFiles, WriteThenReadAgain)
{
    Pointer0<Camera> camera(new Camera);
    DescriptorsLoader loader;
    std::ostringstream none;
    // With no keypoint to take a descriptor length from, the writer puts 0 for the length as well
    // as for the count.
    EXPECT_TRUE(loader.writeKeypoints(none, camera));
    EXPECT_EQ(none.str(), "0 0\n");

    // The values run from 1e-7 to about 0.127, so the text needs enough digits for very small
    // numbers as well as for larger ones.
    std::vector<float> d(128);
    for (int i = 0; i < 128; ++i)
        d[i] = 0.001f * static_cast<float>(i) + 1e-7f;
    // The label, the last argument, is 5 on purpose: the text does not carry it, and the keypoint
    // read back must have label 0.
    camera->getFeaturePoints().push_back(new FeaturePointFrame(camera, 101.123456f, 7.5f, 2.25f, 33.3f, d.data(), 9, true, 5));
    std::stringstream text;
    ASSERT_TRUE(loader.writeKeypoints(text, camera));
    Pointer0<Camera> other(new Camera);
    ASSERT_TRUE(loader.readKeypoints(text, other));
    ASSERT_EQ(other->getFeaturePoints().size(), 1u);
    const FeaturePointFrame* k = other->getFeaturePoints()[0];
    EXPECT_NEAR(k->getX(), 101.123456f, 1e-3);
    EXPECT_EQ(k->getY(), 7.5f);
    EXPECT_NEAR(k->getOrientation(), 33.3f, 1e-4);
    // All values lie below 1, so the maximum is 1 and the tolerance comes to 1e-6 for each
    // element.
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(k->getDescriptor()[i], d[i], 1e-6f * std::max(1.0f, d[i]));
    EXPECT_EQ(k->getLabel(), 0);

    // A null entry makes the whole write fail with a logged message. It is taken out again below,
    // so that the camera's list ends with the real keypoint alone.
    camera->getFeaturePoints().push_back(nullptr);
    VeskTest::LogCapture log;
    std::ostringstream partial;
    EXPECT_FALSE(loader.writeKeypoints(partial, camera));
    EXPECT_TRUE(log.contains("Feature have not a floating point descriptors."));
    camera->getFeaturePoints().pop_back();
}

TEST(KeypointLoader, FloatFileFirstThenBool)
{
    // Whatever follows the last dot of the whole path is replaced, even when that dot belongs to a
    // folder name: shots/a.b/photo becomes shots/a.float. A path without a dot gets the extension
    // appended as it is, with no dot added.
    EXPECT_EQ(KeypointLoader::replaceExtension("shots/a.b/photo", "float"), "shots/a.float");
    EXPECT_EQ(KeypointLoader::replaceExtension("photo", "float"), "photofloat");
    EXPECT_EQ(KeypointLoader::replaceExtension("dir/IMG_0001.JPG", "bool"), "dir/IMG_0001.bool");

    const VeskTest::TempFolder tempFolder("vesk_scene");

    const std::string dir = tempFolder.dir().string();
    const std::string photo = dir + "/a.jpg";
    std::ofstream(photo) << "not decoded";
    // Writes a keypoint file beside the photo. The stream closes when the lambda returns, so the
    // contents are on disk before the loader looks for them.
    auto write = [&](const std::string& ext, int n) {
        std::ofstream out(dir + "/a." + ext);
        out << n << " 128\n";
        for (int i = 0; i < n; ++i)
            out << record(1, 2, 3, 4, 128, 0.1f);
    };
    struct Case {
        bool floatFile, boolFile;
        std::size_t keypoints;
        const char* line;
    };
    // The two files hold different numbers of keypoints, 2 and 3, so the count tells which one was
    // read. With both present the result is 2: the float file wins and the bool file is not added
    // to it.
    for (const Case& c : {Case{true, true, 2, "Floating point keypoints loaded."},
                          Case{false, true, 3, "Boolean keypoints loaded."},
                          Case{false, false, 0, "No valid keypoints here!"}}) {
        // Clears what the previous case left behind. Removing a file that does not exist is no
        // error.
        std::filesystem::remove(dir + "/a.float");
        std::filesystem::remove(dir + "/a.bool");
        if (c.floatFile)
            write("float", 2);
        if (c.boolFile)
            write("bool", 3);
        Pointer0<Camera> camera(new Camera);
        camera->setImagePath(photo, 10, 10);
        VeskTest::LogCapture log;
        KeypointLoader loader(camera, nullptr);
        loader.load();
        EXPECT_EQ(camera->getFeaturePoints().size(), c.keypoints);
        EXPECT_TRUE(log.contains(c.line)) << c.line;
    }
    VeskTest::LogCapture log;
    // Without a camera, load() logs a message and returns.
    KeypointLoader nothing(nullptr, nullptr);
    nothing.load();
    EXPECT_TRUE(log.contains("Invalid input."));
    std::filesystem::remove_all(dir);
}
