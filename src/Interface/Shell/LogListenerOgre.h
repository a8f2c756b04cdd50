#pragma once
// The 3-D engine's own log messages as developer lines of the program's log
// (the log file has them, the log dock does not). The
// first message that holds the word "unstable" is logged without it; from
// then on every message is logged unchanged and none is inspected.
//
// The engine side is OgreLogBridge: the 3-D view attaches an implementation
// to the engine's default log during its start-up and detaches it before the
// engine shuts down.
#include <string>

class LogListenerOgre {
public:
    LogListenerOgre();
    virtual ~LogListenerOgre();

    // One message of the engine's log; level and log name do not matter.
    void messageLogged(const std::string& message);

private:
    using Handler = void (*)(LogListenerOgre&, const std::string&);
    static void firstMessageHandler(LogListenerOgre& listener, const std::string& message);
    static void forwardMessage(LogListenerOgre& listener, const std::string& message);

    Handler mHandler;
};

// Connects a LogListenerOgre to the engine's log.
class OgreLogBridge {
public:
    virtual ~OgreLogBridge();
    virtual void attach(LogListenerOgre& listener) = 0;
    virtual void detach() = 0;
};
