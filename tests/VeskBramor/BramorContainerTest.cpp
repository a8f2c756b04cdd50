// The result container: its record in the stream versions that add
// textured meshes and thumbnails, null elements, thumbnails of the
// photographs and the byte counts.
#include "CloudTestSupport.h"

#include "DozuViD/PhotoFile.h"
#include "VeskBramor/BramorContainer.h"
#include "VeskCore/Settings/SettingsXml.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <cstring>

using namespace CloudTest;
using VeskBramor::BramorContainer;

namespace {

// Scans the loaded objects in stream order and returns the first whose runtime type fits, or
// nullptr when there is none, so callers assert the result first. The pointer is borrowed: the
// tests keep the stream alive while they use it.
BramorContainer* firstContainer(VeskCore::InStream& in)
{
    for (int i = 0; i < in.getNumObjects(); ++i)
        if (auto* c = dynamic_cast<BramorContainer*>(in.getObjectAt(i)))
            return c;
    return nullptr;
}

// Fills w * h * 3 bytes that count up from `first`, so a lost or shifted byte shows in a
// comparison: thumbnail(2, 1, b, 10) holds 10 to 15. With a zero width or height nothing is
// allocated, yet the other dimension keeps its value.
BramorContainer::Thumbnail thumbnail(int w, int h, const Pointer0<DozuViD::Camera>& camera, unsigned char first)
{
    BramorContainer::Thumbnail t;
    t.width = w;
    t.height = h;
    if (w * h > 0) {
        t.pixels = new unsigned char[static_cast<std::size_t>(w * h * 3)];
        for (int i = 0; i < w * h * 3; ++i)
            t.pixels[i] = static_cast<unsigned char>(first + i);
    }
    t.camera = camera;
    return t;
}

} // namespace

TEST(BramorContainer, OlderVersionsHoldFewerLists)
{
    // Tags are compared as text, which gives version order because they differ only in digits at
    // equal positions.
    for (const std::string tag : {"Pelvar_0412", "Pelvar_0413"}) {
        SCOPED_TRACE(tag);
        VeskTest::LogCapture log;
        Bytes s;
        // The tag goes in as bare bytes, without the length prefix and padding that text() would
        // add.
        s.data.assign(tag.begin(), tag.end());
        cameraRecord(s, tag, 1);
        s.text("Top Level").text("VeskBramor.BramorContainer").i32(9).text("Result");
        // All counts come before the first element, and the elements then follow in the same list
        // order as ids: 1 is the camera written above, 0 stands for null.
        s.i32(2).i32(0).i32(0).i32(1); // cameras, sparse clouds, dense clouds, meshes
        if (tag >= "Pelvar_0413")
            s.i32(1); // textured meshes
        s.i32(1).i32(0); // a camera and a null element
        s.i32(0);        // the null mesh
        if (tag >= "Pelvar_0413")
            s.i32(0);
        auto in = loadObjects(s.data);
        ASSERT_TRUE(in);
        BramorContainer* c = firstContainer(*in);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->getCameras().size(), 2u);
        EXPECT_EQ(c->getCameras()[0]->getName(), "cam1");
        EXPECT_FALSE(c->getCameras()[1]);
        ASSERT_EQ(c->getMeshes().size(), 1u);
        EXPECT_FALSE(c->getMeshes()[0]);
        EXPECT_EQ(c->getTexturedMeshes().size(), tag >= "Pelvar_0413" ? 1u : 0u);
        EXPECT_TRUE(c->getThumbnails().empty());
        EXPECT_FALSE(log.contains("Mismatched bytes"));
    }
}

TEST(BramorContainer, RecordRoundTripsWithNullElementsAndThumbnails)
{
    VeskTest::LogCapture log;
    Pointer0<BramorContainer> empty(new BramorContainer);
    // Taking off the base class's share leaves the container's own bytes: 24 fits six four-byte
    // counts, one for each of the five element lists and one for the thumbnails.
    EXPECT_EQ(empty->getStreamingSize("Pelvar_0430") - empty->VeskCore::Object::getStreamingSize("Pelvar_0430"), 24);

    Pointer0<BramorContainer> c(new BramorContainer);
    const Pointer0<DozuViD::Camera> a = lookAt({0, 0, 4}, {0, 0, 0}), b = lookAt({4, 0, 0}, {0, 0, 0});
    a->setName("a");
    b->setName("b");
    // With false no thumbnail is made, so the list later holds just the two pushed by hand. The
    // null between a and b puts b at index 2 here, while the dense cloud has it at index 1.
    c->addCamera(a, false);
    c->addCamera(nullptr, false);
    c->addCamera(b, false);
    c->addSparsePointCloud(nullptr);
    Pointer0<StereoPointCloud> dense(new StereoPointCloud);
    dense->cameras() = {a, b};
    c->addDensePointCloud(nullptr);
    c->addDensePointCloud(dense);
    c->addMesh(nullptr);
    c->addTexturedMesh(nullptr);
    // Two thumbnails of one camera, one without pixels.
    c->getThumbnails().push_back(thumbnail(2, 1, b, 10));
    c->getThumbnails().push_back(thumbnail(0, 5, b, 0));
    const std::int64_t withBoth = c->getStreamingSize("Pelvar_0430");
    const std::vector<char> first = saveObjects({c.get()});

    auto in = loadObjects(first);
    ASSERT_TRUE(in);
    BramorContainer* back = firstContainer(*in);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getCameras().size(), 3u);
    EXPECT_EQ(back->getCameras()[0]->getName(), "a");
    EXPECT_FALSE(back->getCameras()[1]);
    EXPECT_EQ(back->getCameras()[2]->getName(), "b");
    ASSERT_EQ(back->getSparsePointClouds().size(), 1u);
    EXPECT_FALSE(back->getSparsePointClouds()[0]);
    ASSERT_EQ(back->getDensePointClouds().size(), 2u);
    EXPECT_FALSE(back->getDensePointClouds()[0]);
    ASSERT_TRUE(back->getDensePointClouds()[1]);
    // Compares pointers, not names: the cloud's second camera has to be the very object in the
    // container's list, not a second copy read from the stream.
    EXPECT_EQ(back->getDensePointClouds()[1]->cameras()[1].get(), back->getCameras()[2].get());
    EXPECT_EQ(back->getMeshes().size(), 1u);
    EXPECT_EQ(back->getTexturedMeshes().size(), 1u);
    ASSERT_EQ(back->getThumbnails().size(), 2u);
    EXPECT_EQ(back->getThumbnails()[0].camera.get(), back->getCameras()[2].get());
    EXPECT_EQ(back->getThumbnails()[1].camera.get(), back->getCameras()[2].get());
    EXPECT_EQ(std::memcmp(back->getThumbnails()[0].pixels, c->getThumbnails()[0].pixels, 6), 0);
    EXPECT_EQ(back->getThumbnails()[1].pixels, nullptr);
    // Saving the loaded container again must give the same bytes, which fails if ids or list order
    // changed on the way.
    EXPECT_EQ(saveObjects({back}), first);

    // A thumbnail without pixels takes exactly 12 bytes.
    delete[] c->getThumbnails()[1].pixels;
    c->getThumbnails().pop_back();
    EXPECT_EQ(withBoth - c->getStreamingSize("Pelvar_0430"), 12);
    EXPECT_FALSE(log.contains("Mismatched bytes"));
}

TEST(BramorContainer, ThumbnailsOfThePhotographs)
{
    VeskTest::TempFolder dir("container");
    VeskCore::SettingsXml settings;
    settings.setValue("Workspace", "TempPath", dir.dir().string() + "/");
    const unsigned w = 40, h = 30;
    MobImage<unsigned char> image(w, h, 3, 1, 255);
    for (unsigned i = 0; i < w * h; ++i) {
        // The planes lie one after another, each w * h = 1200 bytes long: the first starts at 0,
        // the second at 1200 and the third at 2400.
        image.mData[i] = 200;
        image.mData[w * h + i] = 100;
        image.mData[2 * w * h + i] = 7;
    }
    ASSERT_TRUE(DozuViD::PhotoFile::savePlanar(image, dir.path("a.png")));
    Pointer0<DozuViD::Camera> photo(new DozuViD::Camera);
    ASSERT_TRUE(photo->loadImage(dir.path("a.png")));
    photo->setName("photo");
    photo->setCalibration(Pointer0<DozuViD::CameraCalibration>(new DozuViD::CameraCalibration));
    Eigen::MatrixXd P(3, 4);
    P << 100, 0, 20, 0, 0, 100, 15, 0, 0, 0, 1, 0;
    photo->setProjectionMatrix(P);
    // lookAt gives this camera an image path that does not exist, so its thumbnail fails; the
    // checks below expect the camera itself to be kept, with two cameras and one thumbnail.
    const Pointer0<DozuViD::Camera> missing = lookAt({0, 0, 4}, {0, 0, 0});
    missing->setName("missing");

    VeskTest::LogCapture log;
    BramorContainer c(&settings);
    c.addCamera(photo, true);
    c.addCamera(missing, true);
    EXPECT_EQ(c.getCameras().size(), 2u);
    ASSERT_EQ(c.getThumbnails().size(), 1u);
    const BramorContainer::Thumbnail& t = c.getThumbnails()[0];
    EXPECT_EQ(t.camera.get(), photo.get());
    ASSERT_EQ(t.width, 40);
    ASSERT_EQ(t.height, 30);
    // Planes of red, green and blue.
    EXPECT_EQ(t.pixels[0], 200);
    EXPECT_EQ(t.pixels[w * h + 5], 100);
    EXPECT_EQ(t.pixels[2 * w * h + w * h - 1], 7);
    EXPECT_TRUE(log.contains("Failed to generate thumbnail for camera missing"));
}
