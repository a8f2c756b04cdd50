// The sound stand-in plays the built-in chime, or nothing without audio,
// and never blocks or fails the caller.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    const QString chime = QDir(dir.path()).absoluteFilePath("ding.wav");
    {
        QtSoundPlayer sound;
        ApplicationContext context(&settings);
        context.setSound(&sound);
        EXPECT_TRUE(sound.source().isEmpty());
        QElapsedTimer clock;
        clock.start();
        playFinishChime(context);
        playFinishChime(context);
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(QFile::exists(chime));
        // The effect plays the chime written to the temporary folder; the
        // player goes while it may still be playing.
        EXPECT_EQ(QFileInfo(sound.source()).canonicalFilePath(), QFileInfo(chime).canonicalFilePath());
    }
    settings.setValue("Application", "PlayChimeOnFinish", false);
    QtSoundPlayer quiet;
    ApplicationContext context(&settings);
    context.setSound(&quiet);
    playFinishChime(context);
    EXPECT_TRUE(quiet.source().isEmpty()) << "the chime played though it is turned off";
}
