#pragma once
// The interpreter behind a console window: a Lua engine whose print writes
// to the window and whose globals hold the console commands, and the
// handling of one entered line (command names typed bare, "quit", "cls",
// Lua text, and the nearest command suggested after a failure).
#include <memory>

#include <QString>

#include "InterfaceCore/Console/ConsoleEnvironment.h"

class ConsoleHost;
class LuaEngine;
struct lua_State;

class ConsoleSession {
public:
    ConsoleSession(ConsoleHost& host, ConsoleEnvironment environment);
    ~ConsoleSession();

    enum class Outcome { Succeeded, Failed, Quit, Clear };
    // Interprets one entered line. Quit and Clear are left to the window;
    // the other outcomes have printed what the line printed (and, after a
    // failure, the suggestion).
    Outcome interpret(const QString& line);

    LuaEngine& engine() const { return *mEngine; }
    ConsoleHost& host() const { return mHost; }
    const ConsoleEnvironment& environment() const { return mEnvironment; }

    // The session whose engine owns the state (null for another state).
    static ConsoleSession* of(lua_State* state);

    // The text Lua evaluates for an entered line: a command name typed in
    // any case becomes that command's call.
    static QString rewriteCommandName(const QString& line);
    // The call a line typed in a shell's form stands for ("help save":
    // help("save")), as a suggestion; empty for other lines.
    static QString callSuggestion(const QString& line);
    // The suggestion after a failed line, empty when no command is near.
    static QString suggestion(const QString& evaluated);
    // Byte-length difference plus the differing bytes up to the shorter
    // length.
    static int commandDistance(const QByteArray& typed, const QByteArray& candidate);

private:
    ConsoleHost& mHost;
    ConsoleEnvironment mEnvironment;
    std::unique_ptr<LuaEngine> mEngine;
};
