/*
 * Turns the logger's fragments, read as UTF-8, into signals while forwarding is on.
 */
#include "Interface/Shell/LogListenerQt.h"

LogListenerQt::LogListenerQt() = default;

LogListenerQt::~LogListenerQt() = default;

void LogListenerQt::write(const char* text)
{
    if (mForwarding && text)
        emit messageLogged(QString::fromUtf8(text));
}

void LogListenerQt::clear() { emit cleared(); }
