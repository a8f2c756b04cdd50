#include "Interface/Shell/LogListenerOgre.h"

#include "VeskCore/Logger.h"

LogListenerOgre::LogListenerOgre() : mHandler(&LogListenerOgre::firstMessageHandler) {}

LogListenerOgre::~LogListenerOgre() = default;

void LogListenerOgre::messageLogged(const std::string& message) { mHandler(*this, message); }

void LogListenerOgre::firstMessageHandler(LogListenerOgre& listener, const std::string& message)
{
    static const std::string word = "unstable";
    std::size_t at = message.find(word);
    if (at == std::string::npos) {
        VeskCore::logLine(message);
        return;
    }
    VeskCore::logLine(message.substr(0, at) + message.substr(at + word.size()));
    listener.mHandler = &LogListenerOgre::forwardMessage;
}

void LogListenerOgre::forwardMessage(LogListenerOgre&, const std::string& message) { VeskCore::logLine(message); }

OgreLogBridge::~OgreLogBridge() = default;
