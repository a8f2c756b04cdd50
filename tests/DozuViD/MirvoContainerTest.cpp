// The result container in core object streams.
#include "SceneTestSupport.h"

#include "DozuViD/Camera.h"
#include "DozuViD/MirvoContainer.h"
#include "DozuViD/PointCloud.h"
#include "VeskCore/ObjectSystems/Stream.h"

using namespace DozuViD;
using VeskCore::Pointer0;

// Each test saves a container to bytes in memory and loads it back through the shared scene
// helpers. The first test checks that names, list order, pixels and the links from thumbnails to
// cameras survive. The second cuts bytes off the end of a stream that loads and expects the load
// to fail.
TEST(MirvoContainer, RoundTripsCamerasCloudsAndThumbnails)
{
    Pointer0<MirvoContainer> container(new MirvoContainer);
    Pointer0<Camera> a(new Camera), b(new Camera);
    a->setName("a");
    b->setName("b");
    container->addCamera(a, false);
    container->addCamera(b, false);
    Pointer0<PointCloud> cloud(new PointCloud);
    cloud->setName("Sparse Point Cloud");
    container->addPointCloud(cloud);
    // A 3 x 1 thumbnail: 9 pixel bytes, so the next record is unaligned.
    MirvoContainer::Thumbnail t;
    t.width = 3;
    t.height = 1;
    // 3 x 1 pixels at three bytes each make the 9 bytes; the 2 x 2 thumbnail of the other test
    // needs 12.
    t.pixels = new unsigned char[9]{1, 2, 3, 4, 5, 6, 7, 8, 9};
    t.camera = a;
    container->getThumbnails().push_back(t);
    // Only the camera is set here. An entry without pixels must keep its place in the list and its
    // camera.
    MirvoContainer::Thumbnail empty;
    empty.camera = b;
    container->getThumbnails().push_back(empty);

    const std::vector<char> bytes = SceneTest::saveObjects({container.get()});
    auto in = SceneTest::loadObjects(bytes);
    ASSERT_TRUE(in);
    MirvoContainer* loaded = dynamic_cast<MirvoContainer*>(in->getObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getCameras().size(), 2u);
    EXPECT_EQ(loaded->getCameras()[1]->getName(), "b");
    ASSERT_EQ(loaded->getPointClouds().size(), 1u);
    EXPECT_EQ(loaded->getPointClouds()[0]->getName(), "Sparse Point Cloud");
    ASSERT_EQ(loaded->getThumbnails().size(), 2u);
    // This compares addresses, not names: the thumbnail must refer to the very object in the
    // camera list, not to a second copy of it.
    EXPECT_EQ(loaded->getThumbnails()[0].camera.get(), loaded->getCameras()[0].get());
    EXPECT_EQ(std::vector<unsigned char>(loaded->getThumbnails()[0].pixels, loaded->getThumbnails()[0].pixels + 9),
              std::vector<unsigned char>({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(loaded->getThumbnails()[1].width, 0);
    EXPECT_EQ(loaded->getThumbnails()[1].camera.get(), loaded->getCameras()[1].get());
    EXPECT_EQ(container->getStreamingSize("Pelvar_0100"), container->getStreamingSize("Pelvar_0430"));
}

TEST(MirvoContainer, DamagedStreamsFailToLoad)
{
    Pointer0<MirvoContainer> container(new MirvoContainer);
    MirvoContainer::Thumbnail t;
    t.width = 2;
    t.height = 2;
    t.pixels = new unsigned char[12]();
    container->getThumbnails().push_back(t);
    const std::vector<char> good = SceneTest::saveObjects({container.get()});
    // The uncut stream has to load first, or the failures below would prove nothing about the
    // cuts. They cover the last 20 prefix lengths, from size - 20 to size - 1.
    ASSERT_TRUE(SceneTest::loadObjects(good));
    // Every cut through the record fails, never reading past the end.
    for (std::size_t cut = good.size() - 20; cut < good.size(); ++cut)
        EXPECT_FALSE(SceneTest::loadObjects(std::vector<char>(good.begin(), good.begin() + cut))) << cut;
}
