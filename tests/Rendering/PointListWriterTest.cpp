/*
 * Checks that a writer which fills point-list buffers in bulk gives the same result as slower,
 * plainer ways of making the list. Each test builds the same points twice, finishes both into
 * ManualObjects and compares bytes, bounds and radius, or the rendered pixels where the buffer
 * layouts differ. A writer is filled first, optionally told its number of parts, and then
 * finished, which creates the sections. When positions are given and the GL can pin memory, the
 * sections read the caller's array directly, so that array and the writer's pinned buffer have to
 * live until the object is destroyed.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <Ogre.h>

#include "Rendering/CaptureTestSupport.h"
#include "Rendering/ManualObjectReadback.h"
#include "Rendering/PackedColourTable.h"
#include "Rendering/PinnedBuffer.h"
#include "Rendering/PointListFlush.h"
#include "Rendering/PointListWriter.h"
#include "Rendering/SceneTestSupport.h"
#include "Rendering/VertexColour.h"

using RenderingTest::StartedScene;

namespace {

// One point as both ways of building the list receive it; the normal is used only in the runs with
// normals.
struct Vertex {
    Ogre::Vector3 position, normal;
    Ogre::ColourValue colour;
};

// Reads the buffer at source 0 from its beginning, so it fits sections that keep all their vertex
// data in one buffer of their own. It does not take a start vertex or a second buffer into
// account.
std::vector<unsigned char> sectionBytes(const Ogre::ManualObject& object, std::size_t section)
{
    const Ogre::VertexData* data = object.getSections()[section]->getRenderOperation()->vertexData;
    const Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(0);
    std::vector<unsigned char> bytes(data->vertexCount * buffer->getVertexSize());
    buffer->readData(0, bytes.size(), bytes.data());
    return bytes;
}

// A flat spiral of points rising slowly in z, x y z per point, and a camera
// that sees all of it.
std::vector<float> spiralPositions(std::size_t count)
{
    std::vector<float> positions(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // Runs from 0 to just below 1, so the radius grows from 0.2 towards 1.2 over about nine
        // and a half turns. A count of 0 gives an empty list, as the loop with the division is not
        // entered.
        const float t = float(i) / float(count);
        positions[3 * i] = std::cos(60.0f * t) * (0.2f + t);
        positions[3 * i + 1] = std::sin(60.0f * t) * (0.2f + t);
        positions[3 * i + 2] = 0.3f * t;
    }
    return positions;
}

// Pixels whose green is above half: the spiral's points.
int greenPixels(const QImage& image)
{
    // Of the five greens that spiralPoint gives, only 0.6 (153) and 0.8 (204) are above 128, so
    // about two fifths of the points can count.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            lit += qGreen(image.pixel(x, y)) > 128 ? 1 : 0;
    return lit;
}

RenderingTest::GrabCamera spiralView()
{
    // Four units in front of a spiral of radius 1.2 and slightly below its centre, looking at the
    // origin.
    const Eigen::Vector3d eye(0.0, -0.5, 4.0);
    return {eye, RenderingTest::grabLookAt(eye, Eigen::Vector3d::Zero(), Eigen::Vector3d::UnitY())};
}

// Point i of the spiral with its colour (red, a green of five steps, blue
// at half).
void spiralPoint(const std::vector<float>& positions, std::size_t i, Ogre::Vector3& position,
                 Ogre::ColourValue& colour)
{
    // Depends on nothing but the index, so the writers may ask for points in any order and from
    // any thread and still get the same list.
    position = Ogre::Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    colour = Ogre::ColourValue(1.0f, float(i % 5) / 5.0f, 0.5f, 1.0f);
}

// The frame the spiral's camera sees with object alone attached.
QImage grabAlone(StartedScene& started, Ogre::ManualObject* object)
{
    // The object is attached only while the frame is taken. Detaching it afterwards keeps it out
    // of the next picture, which two compared images rely on.
    Ogre::SceneNode* root = started.scene.sceneManager()->getRootSceneNode();
    root->attachObject(object);
    QImage image = RenderingTest::grabFrame(started.scene, spiralView());
    root->detachObject(object);
    return image;
}

} // namespace

// A started scene and a spiral of kCount points for the tests that draw it.
class PointListWriterOnSpiral : public testing::Test {
protected:
    // Divisible by neither 2 nor 3, so the tests that split the list cannot get equal parts.
    static constexpr std::size_t kCount = 3001;

    // A skip or a fatal failure here keeps GoogleTest from running the test body, so the bodies
    // use scene and manager without checking them again.
    void SetUp() override
    {
        VESK_SKIP_WITHOUT_DISPLAY();
        scene = std::make_unique<StartedScene>();
        ASSERT_TRUE(scene->initialised);
        manager = scene->scene.sceneManager();
        ASSERT_NE(manager, nullptr);
    }

    // The scene owns the manager. The positions are constant for the whole test, so their storage
    // does not move while a section reads it in place.
    std::unique_ptr<StartedScene> scene;
    Ogre::SceneManager* manager = nullptr;
    const std::vector<float> positions = spiralPositions(kCount);
};

// The writer's section is the one ManualObject's per-vertex calls make:
// the same vertex bytes, declaration, bounds and radius, with and without
// normals, the farthest vertex anywhere in the list, after an earlier
// section; no section for no point.
TEST(PointListWriter, GivesTheSectionOfThePerVertexCalls)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::SceneManager* manager = started.scene.sceneManager();
    ASSERT_NE(manager, nullptr);
    // The farthest vertex is the second one, with a squared length of 1.94, so neither the first
    // nor the last sets the radius. Colours such as 0.2 and 37 / 255 show whether the writer
    // converts to bytes as ManualObject does.
    const std::vector<Vertex> vertices = {
        {{0.1f, -0.2f, 0.3f}, {0, 0, 1}, Ogre::ColourValue(1.0f, 0.5f, 0.25f, 1.0f)},
        {{-0.9f, 0.8f, -0.7f}, {0, 1, 0}, Ogre::ColourValue(0.2f, 0.4f, 0.6f, 1.0f)},
        {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, Ogre::ColourValue(37 / 255.0f, 128 / 255.0f, 254 / 255.0f, 1.0f)},
        {{-0.01f, 0.02f, 0.0f}, {0, 0, -1}, Ogre::ColourValue(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        Ogre::ManualObject* theirs = manager->createManualObject();
        Ogre::ManualObject* ours = manager->createManualObject();
        // Both objects first get an identical section with one point at z = 1.2. It is higher than
        // any test vertex but nearer than the farthest one (1.44 against 1.94 squared), so the
        // bounds have to be merged with the earlier section's: the top comes from this point and
        // the radius from the new list.
        for (Ogre::ManualObject* object : {theirs, ours}) {
            object->begin("BaseWhiteNoLighting", Ogre::RenderOperation::OT_POINT_LIST);
            object->position(0.0f, 0.0f, 1.2f);
            object->colour(Ogre::ColourValue::White);
            if (normals)
                object->normal(0.0f, 0.0f, 1.0f);
            object->end();
        }
        theirs->begin("BaseWhiteNoLighting", Ogre::RenderOperation::OT_POINT_LIST);
        // Has room for two more points than are added. The vertex count must follow the points
        // added and not the room.
        PointListWriter writer(vertices.size() + 2, normals);
        for (const Vertex& v : vertices) {
            // In a ManualObject, position starts a new vertex, and the colour and normal after it
            // belong to that vertex.
            theirs->position(v.position);
            theirs->colour(v.colour);
            if (normals) {
                theirs->normal(v.normal);
                writer.add(v.position, v.colour, v.normal);
            } else {
                writer.add(v.position, v.colour);
            }
        }
        theirs->end();
        EXPECT_EQ(writer.size(), vertices.size());
        writer.finish(*ours, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);

        // Section 0 is the earlier point; section 1 is the list being compared.
        ASSERT_EQ(ours->getSections().size(), 2u);
        EXPECT_EQ(ours->getSections()[1]->getRenderOperation()->operationType, Ogre::RenderOperation::OT_POINT_LIST);
        EXPECT_EQ(ours->getSections()[1]->getRenderOperation()->vertexData->vertexCount, vertices.size());
        EXPECT_EQ(sectionBytes(*ours, 1), sectionBytes(*theirs, 1));
        // Equal bytes mean the same only when read in the same layout, so the declarations are
        // compared as well.
        const auto& ourElements = ours->getSections()[1]->getRenderOperation()->vertexData->vertexDeclaration->getElements();
        const auto& theirElements =
            theirs->getSections()[1]->getRenderOperation()->vertexData->vertexDeclaration->getElements();
        EXPECT_TRUE(ourElements == theirElements);
        EXPECT_EQ(ours->getBoundingBox(), theirs->getBoundingBox());
        EXPECT_EQ(ours->getBoundingRadius(), theirs->getBoundingRadius());

        // Room for four points but none added: finish must leave the object without a section.
        Ogre::ManualObject* empty = manager->createManualObject();
        PointListWriter none(4, normals);
        none.finish(*empty, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        EXPECT_TRUE(empty->getSections().empty());
        for (Ogre::ManualObject* object : {theirs, ours, empty})
            manager->destroyManualObject(object);
    }
}

// Points added on several threads make the list that adding them in order
// makes, after points added one by one: the same bytes, bounds and radius.
TEST(PointListWriter, PointsAddedOnThreadsAreThoseAddedInOrder)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::SceneManager* manager = started.scene.sceneManager();
    ASSERT_NE(manager, nullptr);
    // Several blocks of the parallel fill; the farthest point in a late one.
    constexpr std::size_t kCount = 200003;
    // Called from several threads by addEach, so it works only from the index and its own outputs
    // and changes nothing shared.
    auto at = [](std::size_t i, Ogre::Vector3& position, Ogre::ColourValue& colour, Ogre::Vector3& normal) {
        const float t = float(i) / float(kCount);
        // One point at radius 3, about three quarters through the list. Its z is 0.25, so its
        // distance from the origin is just over 3, while the point added first is at 2.
        const float r = i == 150001 ? 3.0f : 1.0f;
        position = Ogre::Vector3(r * std::cos(40.0f * t), r * std::sin(40.0f * t), t - 0.5f);
        colour = Ogre::ColourValue(t, 1.0f - t, float(i % 7) / 7.0f, 1.0f);
        // Every third point leaves the normal untouched. The loop below starts each one from zero,
        // so addEach has to pass in a zero normal as well, and not the one left from the point
        // before.
        if (i % 3)
            normal = Ogre::Vector3(0.0f, t, 1.0f - t);
    };
    for (bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        Ogre::ManualObject* inOrder = manager->createManualObject();
        Ogre::ManualObject* onThreads = manager->createManualObject();
        // One more than kCount, for the single point added to both before the rest. The parallel
        // fill therefore starts at index 1 and not at the beginning of the buffer.
        PointListWriter one(kCount + 1, normals), each(kCount + 1, normals);
        for (PointListWriter* writer : {&one, &each})
            writer->add(Ogre::Vector3(0.0f, 0.0f, 2.0f), Ogre::ColourValue::White, Ogre::Vector3::UNIT_Z);
        for (std::size_t i = 0; i < kCount; ++i) {
            Ogre::Vector3 position, normal = Ogre::Vector3::ZERO;
            Ogre::ColourValue colour;
            at(i, position, colour, normal);
            one.add(position, colour, normal);
        }
        each.addEach(kCount, at);
        EXPECT_EQ(each.size(), one.size());
        one.finish(*inOrder, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        each.finish(*onThreads, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
        ASSERT_EQ(onThreads->getSections().size(), 1u);
        EXPECT_TRUE(sectionBytes(*onThreads, 0) == sectionBytes(*inOrder, 0));
        EXPECT_EQ(onThreads->getBoundingBox(), inOrder->getBoundingBox());
        EXPECT_GT(onThreads->getBoundingRadius(), 3.0f) << "the farthest point, in a late block";
        EXPECT_EQ(onThreads->getBoundingRadius(), inOrder->getBoundingRadius());
        // Three points into room for two must throw instead of writing past the end.
        PointListWriter full(2, normals);
        EXPECT_ANY_THROW(full.addEach(3, at)) << "more points than room";
        for (Ogre::ManualObject* object : {inOrder, onThreads})
            manager->destroyManualObject(object);
    }
}

// Given the positions, the section reads them in place where the GL pins
// buffers (Mesa's llvmpipe does), the other parts from a second buffer, the
// writer's own, pinned too: the same positions, bounds and radius, and the
// same pixels as the copied list, with and without normals, while only the
// section's keeper holds that buffer.
TEST_F(PointListWriterOnSpiral, PositionsGivenAreReadInPlaceAndDrawTheSamePixels)
{
    auto at = [&](std::size_t i, Ogre::Vector3& position, Ogre::ColourValue& colour, Ogre::Vector3& normal) {
        spiralPoint(positions, i, position, colour);
        normal = Ogre::Vector3::UNIT_Z;
    };
    for (bool normals : {false, true}) {
        SCOPED_TRACE(normals ? "with normals" : "without normals");
        Ogre::ManualObject* copied = manager->createManualObject();
        Ogre::ManualObject* inPlace = manager->createManualObject();
        // Declared outside the block in which the writers live. Once they are gone, this is what
        // keeps the pinned buffer alive for the readback and the drawing below.
        std::shared_ptr<const void> keeper;
        bool pinned = false;
        {
            // The only difference is the third argument: given may read the positions where they
            // are, copy has to store them.
            PointListWriter copy(kCount, normals), given(kCount, normals, positions.data());
            copy.addEach(kCount, at);
            given.addEach(kCount, at);
            copy.finish(*copied, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            given.finish(*inPlace, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            EXPECT_FALSE(copy.pinned());
            // Given positions are used in place only where the GL supports it. Elsewhere the
            // writer copies, pinnedParts() is null, and the rest of the test expects one buffer
            // instead of two.
            EXPECT_EQ(given.pinned(), PinnedBuffer::available());
            EXPECT_EQ(copy.pinnedParts(), nullptr);
            EXPECT_EQ(given.pinnedParts() != nullptr, given.pinned());
            keeper = given.pinnedParts();
            pinned = given.pinned();
        }
        const Ogre::VertexData* data = inPlace->getSection(0)->getRenderOperation()->vertexData;
        EXPECT_EQ(data->vertexBufferBinding->getBufferCount(), pinned ? 2u : 1u);
        EXPECT_EQ(data->vertexDeclaration->getElementCount(), normals ? 3u : 2u);
        // Only the positions are compared as data. The two lists may lay out their buffers
        // differently, so whole bytes need not match, and the pixels check the colours.
        EXPECT_TRUE(RenderingTest::positions(*inPlace, 0) == RenderingTest::positions(*copied, 0));
        EXPECT_EQ(inPlace->getBoundingBox(), copied->getBoundingBox());
        EXPECT_EQ(inPlace->getBoundingRadius(), copied->getBoundingRadius());

        const QImage images[2] = {grabAlone(*scene, copied), grabAlone(*scene, inPlace)};
        // Two empty pictures would be equal too, so this makes sure that something was drawn.
        EXPECT_GT(greenPixels(images[0]), 500) << "the points are on the screen";
        EXPECT_TRUE(images[0] == images[1]) << "the same pixels";
        // Destroys the objects while keeper is still in scope, so the buffer outlasts the sections
        // that read it.
        for (Ogre::ManualObject* object : {copied, inPlace})
            manager->destroyManualObject(object);
    }
}

// A list made in parts is that many sections over the one section's
// buffers, in order and covering it, with its bounds and radius: the same
// pixels, copied or read in place, the GL flushed before each later part.
TEST_F(PointListWriterOnSpiral, PartsDrawTheListAndAreFlushedBeforeEachLaterOne)
{
    auto at = [&](std::size_t i, Ogre::Vector3& position, Ogre::ColourValue& colour, Ogre::Vector3&) {
        spiralPoint(positions, i, position, colour);
    };
    PointListFlush flush;
    // The listener is told about each section as it is drawn, which lets it flush between parts.
    manager->addRenderObjectListener(&flush);
    struct Case {
        std::size_t parts;
        bool inPlace;
    };
    // Where pinning is not available the second case copies as well, but it still covers three
    // parts.
    for (const Case& c : {Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(testing::Message() << c.parts << " parts" << (c.inPlace ? ", read in place" : ""));
        Ogre::ManualObject* whole = manager->createManualObject();
        Ogre::ManualObject* parted = manager->createManualObject();
        // Both pinned buffers are kept past the writers, until the objects are destroyed at the
        // end of the loop body.
        std::shared_ptr<const void> keepers[2];
        {
            const float* given = c.inPlace ? positions.data() : nullptr;
            PointListWriter one(kCount, false, given), split(kCount, false, given);
            one.addEach(kCount, at);
            split.addEach(kCount, at);
            // Comes before finish, which creates the sections. The points themselves are added
            // just as for the undivided list.
            split.setParts(c.parts);
            one.finish(*whole, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            split.finish(*parted, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
            keepers[0] = one.pinnedParts();
            keepers[1] = split.pinnedParts();
        }
        ASSERT_EQ(parted->getSections().size(), c.parts);
        const Ogre::VertexData* first = parted->getSections()[0]->getRenderOperation()->vertexData;
        // Each part has to start where the one before it ended and hold at least one vertex.
        // Together with the final check against kCount, this rules out gaps, overlaps and lost
        // points without fixing how 3001 is divided.
        std::size_t next = 0;
        for (Ogre::ManualObject::ManualObjectSection* section : parted->getSections()) {
            const Ogre::VertexData* data = section->getRenderOperation()->vertexData;
            EXPECT_EQ(data->vertexStart, next);
            EXPECT_GT(data->vertexCount, 0u);
            next = data->vertexStart + data->vertexCount;
            // The same buffer objects are expected and not equal copies: the parts differ only in
            // their vertex range. The counts are compared first, so that looking up each source
            // finds a binding.
            ASSERT_EQ(data->vertexBufferBinding->getBufferCount(), first->vertexBufferBinding->getBufferCount());
            for (const auto& [source, buffer] : first->vertexBufferBinding->getBindings())
                EXPECT_EQ(data->vertexBufferBinding->getBuffer(source), buffer);
            EXPECT_TRUE(*data->vertexDeclaration == *first->vertexDeclaration);
        }
        EXPECT_EQ(next, kCount);
        EXPECT_EQ(parted->getBoundingBox(), whole->getBoundingBox());
        EXPECT_EQ(parted->getBoundingRadius(), whole->getBoundingRadius());

        QImage images[2];
        unsigned long long flushes[2];
        for (int k = 0; k < 2; ++k) {
            // The listener counts over its whole life, so each picture's share is the difference
            // before and after.
            const unsigned long long before = flush.flushes();
            images[k] = grabAlone(*scene, k == 0 ? whole : parted);
            flushes[k] = flush.flushes() - before;
        }
        EXPECT_EQ(flushes[0], 0u);
        // No flush comes before the first part, so three parts give two flushes and an undivided
        // list none.
        EXPECT_EQ(flushes[1], c.parts - 1);
        EXPECT_GT(greenPixels(images[0]), 500) << "the points are on the screen";
        EXPECT_TRUE(images[0] == images[1]) << "the same pixels";
        for (Ogre::ManualObject* object : {whole, parted})
            manager->destroyManualObject(object);
    }
    // The fixture's manager outlives flush, so the listener is unregistered here.
    manager->removeRenderObjectListener(&flush);
}

// The table packs every byte of every channel as the colour's own packing.
TEST(PointListWriter, PackedColourTableGivesTheBytesOfEachColour)
{
    const PackedColourTable& table = PackedColourTable::instance();
    for (int c = 0; c < 256; ++c) {
        // The product is cut to a byte: c = 100 gives 700, which becomes 188.
        const auto b = std::uint8_t(c), other = std::uint8_t(255 - c), third = std::uint8_t(c * 7);
        // The first three triples run one channel through all its values alone; the last mixes
        // three different ones, which would show one channel disturbing another.
        const std::uint8_t triples[][3] = {{b, 0, 0}, {0, b, 0}, {0, 0, b}, {b, other, third}};
        for (const auto& t : triples)
            ASSERT_EQ(table(t[0], t[1], t[2]), VertexColour::fromBytes(t[0], t[1], t[2]).getAsBYTE())
                << int(t[0]) << " " << int(t[1]) << " " << int(t[2]);
    }
}

// Colours given packed make the list their ColourValues make (positions in
// place where the GL pins buffers): the same bytes in every buffer, bounds
// and radius (the farthest point in a late block); without given positions
// they are refused.
TEST(PointListWriter, PackedColoursMakeTheListOfTheirColours)
{
    VESK_SKIP_WITHOUT_DISPLAY();
    StartedScene started;
    ASSERT_TRUE(started.initialised);
    Ogre::SceneManager* manager = started.scene.sceneManager();
    ASSERT_NE(manager, nullptr);
    constexpr std::size_t kCount = 140001;
    std::vector<float> positions(3 * kCount);
    std::vector<std::uint8_t> bytes(3 * kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        // One point at radius 2.5 close to the end. It lies about 2.55 from the origin, and all
        // others within 1.12, so the check for more than 2 fails if the last stretch is left out
        // of the radius.
        const float t = float(i) / float(kCount), r = i == 139000 ? 2.5f : 1.0f;
        positions[3 * i] = r * std::cos(50.0f * t);
        positions[3 * i + 1] = r * std::sin(50.0f * t);
        positions[3 * i + 2] = t - 0.5f;
        // Each channel has its own step and offset, so swapped channels would show: point 1 gets
        // 3, 95 and 187.
        for (int k = 0; k < 3; ++k)
            bytes[3 * i + std::size_t(k)] = std::uint8_t((i * (k + 3) + std::size_t(k) * 91) % 256);
    }
    auto colourOf = [&](std::size_t i) {
        return VertexColour::fromBytes(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
    };
    auto at = [&](std::size_t i, Ogre::Vector3& position, Ogre::ColourValue& colour, Ogre::Vector3&) {
        position = Ogre::Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
        colour = colourOf(i);
    };
    // Copies every bound buffer, since a list read in place has its colours in a second one. It
    // takes the vertices from the start of each buffer, which suits an object with one undivided
    // section.
    auto buffers = [](const Ogre::ManualObject& object) {
        const Ogre::VertexData* data = object.getSections()[0]->getRenderOperation()->vertexData;
        std::vector<std::vector<unsigned char>> all;
        for (unsigned short b = 0; b < data->vertexBufferBinding->getBufferCount(); ++b) {
            const Ogre::HardwareVertexBufferSharedPtr buffer = data->vertexBufferBinding->getBuffer(b);
            all.emplace_back(data->vertexCount * buffer->getVertexSize());
            buffer->readData(0, all.back().size(), all.back().data());
        }
        return all;
    };
    Ogre::ManualObject* each = manager->createManualObject();
    Ogre::ManualObject* packed = manager->createManualObject();
    // Both get the positions, so both choose the same layout and can be compared byte for byte.
    // They live to the end of the test, which keeps their buffers valid while these are read back.
    PointListWriter byColour(kCount, false, positions.data()), byPacking(kCount, false, positions.data());
    byColour.addEach(kCount, at);
    const PackedColourTable& table = PackedColourTable::instance();
    // The first function fills one range at a time, and its output starts at the range's first
    // point: for from = 1000, point 1000 goes to out[0]. The second gives single colours unpacked.
    // Both have to describe the same colour for an index.
    byPacking.addPacked(
        kCount,
        [&](std::size_t from, std::size_t to, Ogre::RGBA* out) {
            for (std::size_t i = from; i < to; ++i)
                out[i - from] = table(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
        },
        colourOf);
    EXPECT_EQ(byPacking.size(), kCount);
    byColour.finish(*each, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    byPacking.finish(*packed, "BaseWhiteNoLighting", Ogre::ResourceGroupManager::AUTODETECT_RESOURCE_GROUP_NAME);
    EXPECT_EQ(byPacking.pinned(), byColour.pinned());
    EXPECT_TRUE(buffers(*packed) == buffers(*each));
    EXPECT_EQ(packed->getBoundingBox(), each->getBoundingBox());
    EXPECT_GT(packed->getBoundingRadius(), 2.0f) << "the farthest point, in a late block";
    EXPECT_EQ(packed->getBoundingRadius(), each->getBoundingRadius());
    // The packed form brings no positions with it, so a writer that was not given any must refuse,
    // even for one point and with room left.
    PointListWriter copied(4, false);
    EXPECT_ANY_THROW(copied.addPacked(1, [](std::size_t, std::size_t, Ogre::RGBA*) {}, colourOf))
        << "packed colours need the positions given";
    for (Ogre::ManualObject* object : {each, packed})
        manager->destroyManualObject(object);
}
