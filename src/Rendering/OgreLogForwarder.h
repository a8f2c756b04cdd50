#pragma once
// Hands every message of OGRE's default log to a sink: the program's log
// unless another is set (the application sets its LogListenerOgre).
#include <functional>
#include <string>

#include <OgreLog.h>

class OgreLogForwarder : public Ogre::LogListener {
public:
    using Sink = std::function<void(const std::string&)>;

    OgreLogForwarder();
    // An empty sink restores the program's log.
    void setSink(Sink sink);

    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override;

private:
    Sink mSink;
};
