// Keypoint text files read by COLMAP's feature importer, whose layout puts
// x before y: the positions come out swapped. Skipped without colmap.
#include "SceneTestSupport.h"
#include "support/TempFolder.h"

#include "DozuViD/Camera.h"
#include "DozuViD/FeaturePointFrame.h"
#include "DozuViD/MultiMatch/DescriptorsLoader.h"
#include "DozuViD/PhotoFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace DozuViD;

namespace {

// The shell's "command -v" exits with 0 only when it finds the tool; its output is discarded.
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " > /dev/null 2>&1").c_str()) == 0; }

// Collects what the command prints to standard output until the pipe ends. A pipe that cannot be
// opened gives an empty string, and the exit status is dropped, so callers must judge by the text.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            text.append(buffer, n);
        pclose(p);
    }
    return text;
}

} // namespace

TEST(KeypointTextFiles, ColmapFeatureImporterReadsXAndYSwapped)
{
    if (!have("colmap") || !have("sqlite3"))
        GTEST_SKIP() << "colmap or sqlite3 is not installed";
    namespace fs = std::filesystem;
    const VeskTest::TempFolder tempFolder("vesk_scene");
    const std::string dir = tempFolder.dir().string();
    fs::create_directories(dir + "/images");
    fs::create_directories(dir + "/features");
    MobImage<unsigned char> image(64, 48, 3, 1, 255);
    // memset counts bytes, which matches the element count only because the elements are one byte
    // each.
    std::memset(image.mData, 90, image.elementCount());
    ASSERT_TRUE(PhotoFile::savePlanar(image, dir + "/images/p.png"));

    // Integer descriptor values: the importer reads them as bytes.
    VeskCore::Pointer0<Camera> camera(new Camera);
    // The two coordinates differ in every keypoint, so a swap cannot go unnoticed.
    const float positions[3][2] = {{10.5f, 20.25f}, {40.0f, 7.75f}, {3.0f, 44.5f}};
    std::vector<float> d(128);
    for (int k = 0; k < 3; ++k) {
        // The remainder keeps values within 0 to 199, which fit a byte: i = 30, k = 1 gives 241 %
        // 200 = 41.
        for (int i = 0; i < 128; ++i)
            d[static_cast<std::size_t>(i)] = static_cast<float>((i * 7 + k * 31) % 200);
        camera->getFeaturePoints().push_back(
            new FeaturePointFrame(camera, positions[k][0], positions[k][1], 2.0f, 0.5f, d.data(), 1, true, 0));
    }
    DescriptorsLoader loader;
    // The importer finds the features of p.png by the image name with .txt appended, so this file
    // name must match the image saved above.
    ASSERT_TRUE(loader.saveKeypoints(dir + "/features/p.png.txt", camera, true));

    const std::string db = dir + "/db.db";
    ASSERT_EQ(std::system(("colmap feature_importer --database_path " + db + " --image_path " + dir +
                           "/images --import_path " + dir + "/features > " + dir + "/import.log 2>&1")
                              .c_str()),
              0)
        << output("cat " + dir + "/import.log");
    // sqlite3 separates columns with a bar, and hex() prints the binary blob as two digits per
    // byte, so the single image gives one line of text.
    std::istringstream rows(output("sqlite3 " + db + " \"SELECT rows, cols, hex(data) FROM keypoints;\""));
    std::string line;
    ASSERT_TRUE(std::getline(rows, line));
    int n = 0, cols = 0;
    char sep = 0;
    std::istringstream fields(line);
    // Reading an integer stops at the bar, which sep then takes, leaving the blob's digits for the
    // last field.
    fields >> n >> sep >> cols >> sep;
    std::string hex;
    fields >> hex;
    ASSERT_EQ(n, 3);
    ASSERT_GE(cols, 2);
    // Each value is a 4-byte float, so 8 digits: 3 keypoints of 6 columns would need 144.
    ASSERT_EQ(hex.size(), static_cast<std::size_t>(n * cols * 8));
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    for (int k = 0; k < n; ++k) {
        float x = 0, y = 0;
        // Rows are stored one after another with x and y first. With 6 columns, keypoint 1 has x
        // at byte 24 and y at byte 28. Copying avoids reading a float through a byte pointer.
        std::memcpy(&x, bytes.data() + static_cast<std::size_t>(k * cols) * 4, 4);
        std::memcpy(&y, bytes.data() + static_cast<std::size_t>(k * cols + 1) * 4, 4);
        EXPECT_FLOAT_EQ(x, positions[k][1]) << k; // our y
        EXPECT_FLOAT_EQ(y, positions[k][0]) << k; // our x
    }

    // And back: a file in the importer's layout read by ours swaps again.
    std::ifstream ours(dir + "/features/p.png.txt");
    VeskCore::Pointer0<Camera> again(new Camera);
    ASSERT_TRUE(loader.readKeypoints(ours, again));
    ASSERT_EQ(again->getFeaturePoints().size(), 3u);
    // Keypoint 1 was created with 40 as its first coordinate, so saving and loading must cancel
    // each other's swap.
    EXPECT_EQ(again->getFeaturePoints()[1]->getX(), 40.0f);
    fs::remove_all(dir);
}
