// The sound stand-in plays the built-in chime, or nothing without audio,
// and never blocks or fails the caller.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Interface/Shell/QtSoundPlayer.h"
#include "InterfaceCore/InterfaceHelpers.h"
#include "InterfaceCore/InterfaceTestSupport.h"
#include "InterfaceSettings/SettingsQt.h"
#include "Workspace/ApplicationContext.h"

TEST(QtSoundPlayer, TheChimeStartsWithoutBlocking)
{
    InterfaceTest::ensureApplication();
    EXPECT_TRUE(QtSoundPlayer::available()) << "built without Qt Multimedia";
    QTemporaryDir dir;
    SettingsQt settings(false, true);
    settings.setValue("Workspace", "TempPath", (dir.path() + "/").toStdString());
    settings.setValue("Application", "PlayChimeOnFinish", true);
    QtSoundPlayer sound;
    ApplicationContext context(&settings);
    context.setSound(&sound);
    QElapsedTimer clock;
    clock.start();
    playFinishChime(context);
    playFinishChime(context);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).absoluteFilePath("ding.wav")));
    QTest::qWait(100);
}
