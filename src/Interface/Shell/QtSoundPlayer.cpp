/*
 * Plays one sound at a time through a single QSoundEffect, or does nothing when built without Qt
 * Multimedia.
 */
#include "Interface/Shell/QtSoundPlayer.h"

#include <QString>
#include <QUrl>

#ifdef VESK_HAVE_QT_MULTIMEDIA
#include <QSoundEffect>
#else
// This empty class completes the type, without which the unique_ptr member could not be destroyed
// below.
class QSoundEffect {};
#endif

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() = default;

bool QtSoundPlayer::available()
{
#ifdef VESK_HAVE_QT_MULTIMEDIA
    return true;
#else
    return false;
#endif
}

QString QtSoundPlayer::source() const
{
#ifdef VESK_HAVE_QT_MULTIMEDIA
    return mEffect ? mEffect->source().toLocalFile() : QString();
#else
    return QString();
#endif
}

void QtSoundPlayer::play(const QString& path)
{
#ifdef VESK_HAVE_QT_MULTIMEDIA
    if (!mEffect)
        mEffect = std::make_unique<QSoundEffect>();
    mEffect->stop();
    mEffect->setSource(QUrl::fromLocalFile(path));
    mEffect->play();
#else
    (void)path;
#endif
}
