/*
 * Drives the camera interface through an emulated manager, and at the end once through the
 * library-backed one. A shot runs in two stages: shoot() says whether it was started, and a
 * callback later reports the picture or the error. Tests therefore call waitForEvents() before
 * they look at what a shot led to. Fetching is a separate step that copies the latest picture from
 * the card to a file and, on request, removes it from the card.
 */
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Camera/EmulatedCameraManager.h"
#include "Platform/Camera/ReflexCameraManager.h"
#include "support/TempFolder.h"

using Platform::EmulatedCamera;
using Platform::EmulatedCameraManager;
using Platform::EmulatedCameraSetup;

namespace {

// Gives an empty string when the file cannot be opened, so comparing it with a non-empty picture
// fails the test.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Two emulated bodies that share one source picture; the second can be set up without a card.
struct CameraRig {
    explicit CameraRig(const std::string& picture, bool secondHasCard = true)
    {
        EmulatedCameraSetup first;
        first.description = "Body One";
        first.picture = picture;
        // Copied after the picture is set, so both bodies deliver the same one; only the
        // description and card differ.
        EmulatedCameraSetup second = first;
        second.description = "Body Two";
        second.hasCard = secondHasCard;
        manager = std::make_unique<EmulatedCameraManager>(std::vector<EmulatedCameraSetup>{first, second});
    }
    std::unique_ptr<EmulatedCameraManager> manager;
};

} // namespace

TEST(ReflexCamera, ListsNumberedCamerasAndNothingPastTheEnd)
{
    CameraRig rig("");
    auto& manager = *rig.manager;
    ASSERT_EQ(manager.count(), 2u);
    // Ids count from 1 while indexes count from 0.
    EXPECT_EQ(manager.camera(0)->id(), "1");
    EXPECT_EQ(manager.camera(1)->id(), "2");
    EXPECT_EQ(manager.camera(1)->description(), "Body Two");
    EXPECT_EQ(manager.camera(2), nullptr);
    EXPECT_TRUE(manager.allCamerasReady());

    manager.shutdown();
    EXPECT_EQ(manager.count(), 0u);
    EXPECT_EQ(manager.camera(0), nullptr);
    EXPECT_FALSE(manager.allCamerasReady()) << "a stopped driver is never ready";

    // One camera is configured here, yet a driver that was not started lists none and is not
    // ready. This differs from the started driver below, whose empty list counts as ready.
    EmulatedCameraManager notStarted({EmulatedCameraSetup{}}, false);
    EXPECT_EQ(notStarted.count(), 0u);
    EXPECT_FALSE(notStarted.allCamerasReady());
    EmulatedCameraManager none({});
    EXPECT_TRUE(none.allCamerasReady()) << "a started driver without cameras is ready";
}

TEST(ReflexCamera, SettingsAcceptOnlyOfferedTexts)
{
    CameraRig rig("");
    Platform::ReflexCamera& camera = *rig.manager->camera(0);
    int changes = 0;
    // Counts accepted changes: one for each of the three settings below makes 3, and the refused
    // texts must leave it there.
    camera.setPropertyChangedCallback([&] { ++changes; });
    EXPECT_EQ(camera.isoSpeed(), "100");
    EXPECT_EQ(camera.aperture(), "5.6");
    EXPECT_EQ(camera.shutterSpeed(), "125");

    EXPECT_TRUE(camera.setIsoSpeed("400"));
    EXPECT_TRUE(camera.setAperture("8"));
    EXPECT_TRUE(camera.setShutterSpeed("250"));
    EXPECT_EQ(camera.isoSpeed(), "400");
    EXPECT_EQ(camera.aperture(), "8");
    EXPECT_EQ(camera.shutterSpeed(), "250");
    EXPECT_EQ(changes, 3);

    EXPECT_FALSE(camera.setIsoSpeed(Platform::kUnknownSetting));
    EXPECT_FALSE(camera.setAperture("1.2")) << "not among the choices";
    EXPECT_FALSE(camera.setShutterSpeed(""));
    EXPECT_EQ(camera.isoSpeed(), "400");
    EXPECT_EQ(camera.aperture(), "8");
    EXPECT_EQ(changes, 3) << "a refused text changes nothing";
}

TEST(ReflexCamera, ShotIsDeliveredFromAnotherThreadAndFetchedWhole)
{
    VeskTest::TempFolder dir("reflex");
    // 4 + 5000 + 2 = 5006 bytes, with distinct start and end markers, so a fetch cut short at
    // either end shows up in the comparison.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'x') + "\xFF\xD9";
    CameraRig rig(dir.write("source.jpg", jpeg));
    EmulatedCamera& camera = *rig.manager->emulatedCamera(0);
    // Atomic because the callback writes them on another thread while the test thread reads them.
    std::atomic<Platform::ReflexCamera*> delivered{nullptr};
    std::atomic<bool> otherThread{false};
    const auto testThread = std::this_thread::get_id();
    camera.setNewPictureCallback([&](Platform::ReflexCamera* from) {
        otherThread = std::this_thread::get_id() != testThread;
        delivered = from;
    });

    EXPECT_FALSE(camera.fetchLatestPicture(dir.path("none.jpg"), false)) << "empty card";
    ASSERT_TRUE(camera.shoot());
    // Without this wait the checks below could run before the callback has stored anything.
    camera.waitForEvents();
    EXPECT_EQ(delivered.load(), &camera);
    EXPECT_TRUE(otherThread.load());
    EXPECT_TRUE(camera.isReady());
    EXPECT_TRUE(rig.manager->allCamerasReady());

    // The flag decides whether the picture is removed after the copy: false leaves 1 on the card,
    // true then brings the count to 0.
    ASSERT_TRUE(camera.fetchLatestPicture(dir.path("kept.jpg"), false));
    EXPECT_EQ(fileBytes(dir.path("kept.jpg")), jpeg);
    EXPECT_EQ(camera.cardPictureCount(), 1u);
    ASSERT_TRUE(camera.fetchLatestPicture(dir.path("taken.jpg"), true));
    EXPECT_EQ(fileBytes(dir.path("taken.jpg")), jpeg);
    EXPECT_EQ(camera.cardPictureCount(), 0u);
}

TEST(ReflexCamera, FailuresAreReportedAndLeaveTheCameraUsable)
{
    VeskTest::TempFolder dir("reflex");
    CameraRig rig(dir.write("source.jpg", std::string(4000, 'j')), false);
    EmulatedCamera& camera = *rig.manager->emulatedCamera(0);
    int errors = 0, pictures = 0;
    camera.setErrorCallback([&] { ++errors; });
    camera.setNewPictureCallback([&](Platform::ReflexCamera*) { ++pictures; });

    // An armed failure is used up by one operation: the next shoot() after this refusal starts
    // again.
    camera.failNext(EmulatedCamera::Failure::ShootRefused);
    EXPECT_FALSE(camera.shoot());
    EXPECT_TRUE(camera.isReady()) << "a refused shot never made it busy";
    EXPECT_EQ(camera.shotCount(), 0);

    // The shot starts, so shoot() still returns true; the loss arrives through the error callback
    // instead, and no picture is announced or left to fetch.
    camera.failNext(EmulatedCamera::Failure::LostMidCapture);
    ASSERT_TRUE(camera.shoot());
    camera.waitForEvents();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(pictures, 0);
    EXPECT_TRUE(camera.isReady());
    EXPECT_FALSE(camera.fetchLatestPicture(dir.path("lost.jpg"), false));

    ASSERT_TRUE(camera.shoot());
    camera.waitForEvents();
    EXPECT_EQ(pictures, 1);
    camera.failNext(EmulatedCamera::Failure::FetchBreaks);
    // Deletion was requested, but it must wait for a complete copy. The picture stays on the card
    // and could be fetched again.
    EXPECT_FALSE(camera.fetchLatestPicture(dir.path("broken.jpg"), true));
    EXPECT_FALSE(std::ifstream(dir.path("broken.jpg")).good()) << "no partial file is left";
    EXPECT_EQ(camera.cardPictureCount(), 1u) << "a failed fetch deletes nothing";

    Platform::ReflexCamera& noCard = *rig.manager->camera(1);
    EXPECT_FALSE(noCard.hasDcimFolder());
    EXPECT_FALSE(noCard.shoot());
    // One body without a card is enough to make the whole set not ready.
    EXPECT_FALSE(rig.manager->allCamerasReady());
}

TEST(ReflexCamera, LibraryDriverWithoutCamerasListsNone)
{
    // No body is attached on the build machines.
    auto manager = Platform::createGPhotoCameraManager();
    EXPECT_EQ(manager->count(), 0u);
    EXPECT_EQ(manager->camera(0), nullptr);
    // The same rule as for the emulated driver: started with no cameras is ready, and shut down is
    // not.
    EXPECT_TRUE(manager->allCamerasReady());
    manager->shutdown();
    EXPECT_FALSE(manager->allCamerasReady());
}
