#pragma once
// The one way the program plays a sound: a wave file, started and left to
// play on its own. This base is the null sound (nothing plays, as on a
// machine without audio); the application installs Qt's
// (Interface/Shell/QtSoundPlayer) when Qt Multimedia is there. GUI thread.
class QString;

class SoundPlayer {
public:
    virtual ~SoundPlayer();
    // Starts playing the file (an existing regular file) and returns at once.
    virtual void play(const QString& path);
};
