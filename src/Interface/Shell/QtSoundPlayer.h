#pragma once
// The program's sound through Qt Multimedia: a wave file played by
// QSoundEffect on Qt's audio thread. Built with Qt Multimedia when the build
// finds it; without it, or without an audio device, nothing plays. The
// effect is made at the first sound. GUI thread.
#include <memory>

#include <QString>

#include "Workspace/SoundPlayer.h"

class QSoundEffect;

class QtSoundPlayer : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString& path) override;
    // The file of the last sound handed to the effect; empty before any
    // or without Qt Multimedia.
    QString source() const;

    // Whether this build plays sounds (Qt Multimedia is linked).
    static bool available();

private:
    std::unique_ptr<QSoundEffect> mEffect;
};
