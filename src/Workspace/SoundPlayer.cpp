/*
 * Null implementation: play ignores its path and returns at once.
 */
#include "Workspace/SoundPlayer.h"

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::play(const QString& /*path*/) {}
