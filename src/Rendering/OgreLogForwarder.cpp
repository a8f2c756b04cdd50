/*
 * Passes OGRE's log messages on to a replaceable sink, with the program's log as the fallback.
 */
#include "Rendering/OgreLogForwarder.h"

#include "VeskCore/Logger.h"

namespace {
void toProgramLog(const std::string& message) { VeskCore::logLine(message); }
} // namespace

OgreLogForwarder::OgreLogForwarder() : mSink(&toProgramLog) {}

void OgreLogForwarder::setSink(Sink sink) { mSink = sink ? std::move(sink) : Sink(&toProgramLog); }

void OgreLogForwarder::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&,
                                     bool& skipThisMessage)
{
    // Another listener may already have marked the message as skipped; it is then dropped here
    // too.
    if (!skipThisMessage)
        mSink(message);
}
