/*
 * Checks how key bindings and speed ranges kept in the settings reach the camera styles.
 * MappedSettings ties a store, a mapper listening to it and an environment together, so a changed
 * value arrives in the mapper without further calls. Styles are then driven with made-up keys and
 * frames, and the resulting pose or velocity tells which binding took effect. The speed key test
 * needs no mapper, as CameraSpeedKeys works on the store directly.
 */
#include <gtest/gtest.h>

#include "CameraInput.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Rendering/CameraKeyMapper.h"
#include "Rendering/CameraSpeedKeys.h"
#include "Rendering/FreeLookCameraController.h"
#include "Rendering/OrbitCameraController.h"

namespace {

using namespace CameraInput;

// A mapper over the embedded defaults that follows the store's changes, as
// the application wires it.
struct MappedSettings {
    // The mapper gets a function for subscribing to a key instead of knowing the store's signals.
    // That function captures this, and the environment keeps addresses of members, so the struct
    // must not be copied or moved.
    MappedSettings()
        : settings(false, true),
          mapper(settings, [this](const QString& key, const QObject* receiver, std::function<void(const QVariant&)> onChange) {
              settings.connectValueChanged(key, receiver, std::move(onChange));
          })
    {
        environment.settingsStore = &settings;
        environment.keys = &mapper;
    }
    // The order of these members matters: they are built from top to bottom, and the mapper's
    // constructor is given the settings. Destruction runs the other way, so the mapper goes before
    // its store.
    SettingsQt settings;
    CameraKeyMapper mapper;
    Environment environment;
};

TEST(CameraKeyMapper, DefaultsComeFromTheEmbeddedSettings)
{
    MappedSettings s;
    // Action: up, down, left, right, back, fast (the digit 8), forward, key point, play.
    const int expected[] = {Qt::Key_Q, Qt::Key_E, Qt::Key_A, Qt::Key_D, Qt::Key_S, Qt::Key_8, Qt::Key_W, 11, 16};
    for (int action = 0; action < 9; ++action)
        EXPECT_EQ(s.mapper.key(action), expected[action]) << action;
    // The actions run from 0 to 8, and an index on either side gives 0 instead of reading outside
    // the table.
    EXPECT_EQ(s.mapper.key(9), 0);
    EXPECT_EQ(s.mapper.key(-1), 0);
    EXPECT_EQ(CameraKeyMapper::settingsKeys().size(), 9);
}

TEST(CameraKeyMapper, ARebindingDrivesTheFreeLookStyleAtTheNextKey)
{
    MappedSettings s;
    ViewCamera camera;
    FreeLookCameraController style(&camera, &s.environment);
    style.setTopSpeed(40);
    style.setAcceleration(3);

    // The style already exists when the binding changes and is not activated again, so it has to
    // ask the mapper when a key arrives.
    s.settings.setValue("KeyBinding", "Camera_MoveForward", int(Qt::Key_I));
    EXPECT_EQ(s.mapper.key(CameraKeyMapper::MoveForward), int(Qt::Key_I));
    press(style, Qt::Key_W);
    frame(style, 0.125f);
    EXPECT_EQ(camera.position(), Eigen::Vector3d::Zero()) << "the old key no longer flies";

    press(style, Qt::Key_I);
    frame(style, 0.125f);
    // 3 * 40 * 0.125 = 15 units/s forward (-z) for 0.125 s.
    expectPose(camera, Eigen::Vector3d(0, 0, -1.875), Eigen::Quaterniond::Identity());

    // One key bound to two actions sets both.
    style.stop();
    // Letting go of the key and returning to the origin makes the next pose the result of a single
    // frame from rest.
    release(style, Qt::Key_I);
    camera.setPosition(Eigen::Vector3d::Zero());
    s.settings.setValue("KeyBinding", "Camera_MoveUp", int(Qt::Key_I));
    press(style, Qt::Key_I);
    frame(style, 0.125f);
    // Up and forward together must not fly faster than one of them, so the 1.875 units are shared:
    // about 1.326 along each axis.
    const double diagonal = 1.875 / std::sqrt(2.0);
    expectPose(camera, Eigen::Vector3d(0, diagonal, -diagonal), Eigen::Quaterniond::Identity());
}

TEST(CameraKeyMapper, TheDigitEightIsTheFastKeyByDefault)
{
    MappedSettings s;
    ViewCamera camera;
    FreeLookCameraController style(&camera, &s.environment);
    style.setTopSpeed(40);
    style.setAcceleration(3);
    // Without the fast key the same frame would reach 15 units/s, as in the rebinding test, so 150
    // shows the tenfold limit at work.
    press(style, Qt::Key_8);
    press(style, Qt::Key_W);
    frame(style, 0.125f);
    // Limit 400: 3 * 400 * 0.125 = 150 units/s.
    EXPECT_NEAR(style.velocity().norm(), 150.0, 1e-9);
}

TEST(CameraKeyMapper, TheOrbitStyleReadsItsPanAndZoomKeysOnActivation)
{
    MappedSettings s;
    ViewCamera camera;
    OrbitCameraController style(&camera, &s.environment);
    EXPECT_EQ(style.panKey(), int(Qt::Key_Control));
    s.settings.setValue("KeyBinding", "Camera_Pan", int(Qt::Key_Alt));
    s.settings.setValue("KeyBinding", "Camera_Zoom", int(Qt::Key_Z));
    // The orbit style takes up both new keys here, unlike the free look style, which follows a
    // rebinding without being activated.
    style.activate();
    EXPECT_EQ(style.panKey(), int(Qt::Key_Alt));
    EXPECT_EQ(style.zoomKey(), int(Qt::Key_Z));
    // Goes beyond the getters: the rebound key really has to start a movement.
    press(style, Qt::Key_Alt);
    EXPECT_TRUE(style.isMoving());
}

TEST(CameraSpeedKeys, StepAndClampToTheSettingsRanges)
{
    SettingsQt settings(false, true);
    CameraSpeedKeys::Range zoom{}, top{};
    // The limits come from the store, and without them the cases below mean nothing, so a failed
    // read ends the test.
    ASSERT_TRUE(settings.getRange("Rendering", "CameraZoomSpeed", zoom.minimum, zoom.maximum));
    ASSERT_TRUE(settings.getRange("Rendering", "CameraTopSpeed", top.minimum, top.maximum));
    const CameraSpeedKeys keys(zoom, top);

    struct Case {
        int style;
        int key;
        bool shift;
        double start;
        double stored;
    };
    // The second case shows a shifted free look step of 30, the fourth a plain zoom step of 0.1.
    // The first and third move by 5 and 7 without shift, which one fixed step cannot do: the range
    // cuts in.
    const Case cases[] = {
        {CameraStyleController::FreeLook, Qt::Key_PageUp, false, 495.0, 500.0},
        {CameraStyleController::FreeLook, Qt::Key_PageUp, true, 40.0, 70.0},
        {CameraStyleController::FreeLook, Qt::Key_PageDown, false, 12.0, 5.0},
        {CameraStyleController::Orbit, Qt::Key_PageUp, false, 1.0, 1.1},
        {CameraStyleController::Pivot, Qt::Key_PageDown, true, 0.2, 0.1},
        {CameraStyleController::Orbit, Qt::Key_PageUp, true, 4.9, 5.0},
    };
    for (const Case& c : cases) {
        // Free look changes the top speed, while orbit and pivot share the zoom speed.
        const char* key = c.style == CameraStyleController::FreeLook ? "CameraTopSpeed" : "CameraZoomSpeed";
        settings.setValue("Rendering", key, c.start);
        const CameraSpeedKeys::Change change = keys.apply(settings, c.key, c.shift, c.style);
        EXPECT_EQ(change.key, QString(key));
        EXPECT_NEAR(change.value, c.stored, 1e-12) << key << " from " << c.start;
        EXPECT_NEAR(settings.getDouble("Rendering", key), c.stored, 1e-12);
    }

    settings.setValue("Rendering", "CameraTopSpeed", 495.0);
    EXPECT_EQ(keys.apply(settings, Qt::Key_PageUp, false, CameraStyleController::FreeLook).message,
              QString("Movement speed: 500"));
    // A key that is no speed key returns an empty change and leaves the 500 stored just before as
    // it was.
    EXPECT_EQ(keys.apply(settings, Qt::Key_W, false, CameraStyleController::FreeLook).key, QString());
    EXPECT_EQ(settings.getDouble("Rendering", "CameraTopSpeed"), 500.0);

    // A rebound speed key.
    settings.setValue("KeyBinding", "Camera_SpeedMore", int(Qt::Key_Plus));
    settings.setValue("Rendering", "CameraZoomSpeed", 1.0);
    // The keys object was built before this rebinding and is const, so apply must look up the
    // binding in the store on each call.
    EXPECT_EQ(keys.apply(settings, Qt::Key_Plus, false, CameraStyleController::Orbit).message,
              QString("Zoom speed: 1.1"));
}

} // namespace
