#include "Interface/Shell/LogListenerOgre.h"

#include "VeskCore/Logger.h"

namespace {

// The engine's lines (its resources, scripts and textures, dozens a project)
// are for developers: the log file keeps them, the log dock leaves them out.
void engineLine(const std::string& text)
{
    VeskCore::Logger& log = VeskCore::Logger::instance();
    log.beginDeveloperLine();
    log << text << "";
    log.endLine(true);
}

} // namespace

LogListenerOgre::LogListenerOgre() : mHandler(&LogListenerOgre::firstMessageHandler) {}

LogListenerOgre::~LogListenerOgre() = default;

void LogListenerOgre::messageLogged(const std::string& message) { mHandler(*this, message); }

void LogListenerOgre::firstMessageHandler(LogListenerOgre& listener, const std::string& message)
{
    static const std::string word = "unstable";
    std::size_t at = message.find(word);
    if (at == std::string::npos) {
        engineLine(message);
        return;
    }
    engineLine(message.substr(0, at) + message.substr(at + word.size()));
    listener.mHandler = &LogListenerOgre::forwardMessage;
}

void LogListenerOgre::forwardMessage(LogListenerOgre&, const std::string& message) { engineLine(message); }

OgreLogBridge::~OgreLogBridge() = default;
