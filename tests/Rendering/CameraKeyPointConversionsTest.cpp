/*
 * Checks the time and angle conversions behind camera key points against values worked out by hand
 * and against OGRE's own matrix code. Each test runs a table of inputs one way, compares, and then
 * converts back. OGRE's results pass through Ogre::Real, so they are held to looser limits than
 * the round trips in doubles. With the middle angle at 90 degrees either way the three angles are
 * not unique, and there the rotation itself is compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <OgreMatrix3.h>
#include <OgreQuaternion.h>
#include <QTime>

#include "Rendering/CameraKeyPointConversions.h"
#include "Rendering/EulerAngles.h"

namespace {

using Conversions = CameraKeyPointConversions;

TEST(CameraKeyPointConversions, SecondsBecomeTimesRoundedDown)
{
    // 3723.5 s is 3600 + 120 + 3.5, hence 1:02:03.500. 59.9999 s must stop at 999 ms and not round
    // up to a full minute, and -0.25 s counts back from midnight. Values that are not finite give
    // midnight.
    const struct {
        float seconds;
        QTime time;
    } cases[] = {
        {1.5f, QTime(0, 0, 1, 500)},
        {0.0009f, QTime(0, 0, 0, 0)},
        {0.0f, QTime(0, 0, 0, 0)},
        {3723.5f, QTime(1, 2, 3, 500)},
        {59.9999f, QTime(0, 0, 59, 999)},
        // QTime wraps at a day.
        {-0.25f, QTime(23, 59, 59, 750)},
        {86401.0f, QTime(0, 0, 1, 0)},
        // Far beyond an int of milliseconds: reduced to the day, no overflow.
        {1e10f, QTime(0, 0, 0, 0).addMSecs(int(std::fmod(double(1e10f * 1000.0f), 86400000.0)))},
        {std::numeric_limits<float>::quiet_NaN(), QTime(0, 0, 0, 0)},
        {std::numeric_limits<float>::infinity(), QTime(0, 0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conversions::secondsToTime(c.seconds), c.time) << c.seconds;
}

// Whole milliseconds survive only while neighbouring floats are closer than that. At 2:13:20.007,
// or 8000.007 s, they are about 0.0005 s apart; beyond 16384 s the gap is about 0.002 s.
TEST(CameraKeyPointConversions, TimesBecomeSecondsAndRoundTrip)
{
    EXPECT_FLOAT_EQ(Conversions::timeToSeconds(QTime(1, 2, 3, 500)), 3723.5f);
    EXPECT_FLOAT_EQ(Conversions::timeToSeconds(QTime(0, 0, 0, 0)), 0.0f);
    // An invalid QTime reports -1 for hour, minute, second and millisecond, which adds up to -3600
    // - 60 - 1 - 0.001.
    EXPECT_FLOAT_EQ(Conversions::timeToSeconds(QTime()), -3661.001f);

    // s to a time and back is s truncated to whole milliseconds.
    for (int i = 0; i < 2000; ++i) {
        // The square packs samples close together near 0 and spreads them later. The last is about
        // 54745 s, still less than a day, so no sample wraps.
        const float s = 0.0137f * float(i * i);
        const float truncated = std::floor(s * 1000.0f) / 1000.0f;
        // The tolerance grows with s because the spacing of floats does.
        EXPECT_NEAR(Conversions::timeToSeconds(Conversions::secondsToTime(s)), truncated, 1e-6 * (1 + s)) << s;
    }
    // And a time through seconds gives the same time, while a float still
    // resolves milliseconds.
    for (const QTime& t : {QTime(0, 0, 0, 1), QTime(0, 10, 0, 999), QTime(2, 0, 0, 250), QTime(2, 13, 20, 7)})
        EXPECT_EQ(Conversions::secondsToTime(Conversions::timeToSeconds(t)).msecsSinceStartOfDay(),
                  t.msecsSinceStartOfDay())
            << t.toString("HH:mm:ss.zzz").toStdString();
}

// The constructor takes w first, although Eigen stores and prints the coefficients as x, y, z, w.
Eigen::Quaterniond keyPointFromOgre(const Ogre::Quaternion& q) { return Eigen::Quaterniond(q.w, q.x, q.y, q.z); }

TEST(CameraKeyPointConversions, EulerDegreesFollowOgresXyzConvention)
{
    // Exact comparison works here because the sines and cosines of zero carry no rounding.
    EXPECT_EQ(Conversions::eulerDegreesToQuaternion(Eigen::Vector3d::Zero()).coeffs(),
              Eigen::Quaterniond::Identity().coeffs());
    EXPECT_EQ(Conversions::quaternionToEulerDegrees(Eigen::Quaterniond::Identity()), Eigen::Vector3d::Zero());

    // The last two cases put the middle angle at 90 and -90 degrees, where x and z turn about the
    // same line.
    const Eigen::Vector3d cases[] = {{30, 0, 0},    {0, 45, 0},     {0, 0, -60},  {10, 20, 30},
                                     {-170, 80, 5}, {135, -45, 170}, {0, 90, 30}, {25, -90, 0}};
    for (const Eigen::Vector3d& degrees : cases) {
        Ogre::Matrix3 m;
        m.FromEulerAnglesXYZ(Ogre::Degree(Ogre::Real(degrees.x())), Ogre::Degree(Ogre::Real(degrees.y())),
                             Ogre::Degree(Ogre::Real(degrees.z())));
        Ogre::Quaternion ogre;
        ogre.FromRotationMatrix(m);
        const Eigen::Quaterniond q = Conversions::eulerDegreesToQuaternion(degrees);
        // Comparing coefficients also fixes the sign: -q is the same rotation, yet it would be 2
        // away from q here.
        EXPECT_LT((q.coeffs() - keyPointFromOgre(ogre).coeffs()).norm(), 1e-6) << degrees.transpose();

        Ogre::Radian x, y, z;
        ogre.ToRotationMatrix(m);
        m.ToEulerAnglesXYZ(x, y, z);
        const Eigen::Vector3d back = Conversions::quaternionToEulerDegrees(q);
        const Eigen::Vector3d ogreBack(Ogre::Degree(x).valueDegrees(), Ogre::Degree(y).valueDegrees(),
                                       Ogre::Degree(z).valueDegrees());
        // Near 90 degrees x and z can trade against each other, so getting the original angles
        // back is required only below 89.
        if (std::abs(degrees.y()) < 89) {
            EXPECT_LT((back - degrees).norm(), 1e-9) << degrees.transpose();
            EXPECT_LT((back - ogreBack).norm(), 1e-3) << degrees.transpose();
        }
        // Any decomposition gives the same rotation.
        EXPECT_LT(Conversions::eulerDegreesToQuaternion(back).angularDistance(q), 1e-9) << degrees.transpose();
    }
}

TEST(CameraKeyPointConversions, YawPitchRollFollowOgresYxzConvention)
{
    const Eigen::Vector3d cases[] = {{10, 20, 30}, {-120, 60, -170}, {45, 90, 0}, {45, -90, 0}};
    for (const Eigen::Vector3d& degrees : cases) {
        // The vector holds yaw, pitch and roll in that order, so degrees.y() is the pitch in the
        // checks below.
        const Eigen::Vector3d r = degrees * (M_PI / 180.0);
        Ogre::Matrix3 m;
        m.FromEulerAnglesYXZ(Ogre::Radian(Ogre::Real(r.x())), Ogre::Radian(Ogre::Real(r.y())),
                             Ogre::Radian(Ogre::Real(r.z())));
        const Eigen::Matrix3d ours = EulerAngles::fromYXZ(r.x(), r.y(), r.z());
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(ours(i, j), m[i][j], 1e-6) << degrees.transpose();

        double yaw, pitch, roll;
        const bool unique = EulerAngles::toYXZ(ours, yaw, pitch, roll);
        Ogre::Radian ogreYaw, ogrePitch, ogreRoll;
        // The return value tells whether the angles are the only ones in range; straight up or
        // down they are not.
        EXPECT_EQ(unique, std::abs(degrees.y()) < 90);
        if (unique) {
            m.ToEulerAnglesYXZ(ogreYaw, ogrePitch, ogreRoll);
            EXPECT_NEAR(yaw, ogreYaw.valueRadians(), 1e-5);
            EXPECT_NEAR(pitch, ogrePitch.valueRadians(), 1e-5);
            EXPECT_NEAR(roll, ogreRoll.valueRadians(), 1e-5);
        } else {
            // At a pitch of 90 degrees yaw and roll act about one line, so roll is set to exactly
            // 0 and yaw takes the whole turn.
            EXPECT_EQ(roll, 0.0);
        }
        EXPECT_LT((EulerAngles::fromYXZ(yaw, pitch, roll) - ours).norm(), 1e-9) << degrees.transpose();
    }
}

} // namespace
