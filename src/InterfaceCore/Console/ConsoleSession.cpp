/*
 * Runs one entered line on a Lua engine and reports the outcome to the window. The constructor
 * stores the session's address in the Lua registry, from where of() gives it back to C functions
 * such as consolePrint. interpret answers "quit" and "cls" without Lua and evaluates everything
 * else. After a failure it tries the bracket hint of callSuggestion first, then the nearest
 * command name.
 */
#include "InterfaceCore/Console/ConsoleSession.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>

#include <lua5.3/lauxlib.h>
#include <lua5.3/lua.h>

#include "InterfaceCore/Console/ConsoleCommands.h"
#include "InterfaceCore/Console/ConsoleHost.h"
#include "InterfaceCore/Console/LuaEngine.h"

namespace {

// Only its address is used, as a registry key no other code can share by accident.
const char kSessionKey = 0;

// The global print: the arguments as Lua's tostring writes them, separated
// by tabs, as one paragraph. The text is made on Lua's stack first: a
// __tostring that raises finds no C++ object alive.
int consolePrint(lua_State* state)
{
    const int count = lua_gettop(state);
    luaL_checkstack(state, 2 * count, "too many values to print");
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            lua_pushliteral(state, "\t");
        luaL_tolstring(state, i, nullptr);
    }
    // Three arguments leave five values to join, three strings and two tabs. With none, lua_concat
    // pushes an empty string, so print() still appends an empty paragraph.
    lua_concat(state, count > 0 ? 2 * count - 1 : 0);
    size_t length = 0;
    const char* bytes = lua_tolstring(state, -1, &length);
    if (ConsoleSession* session = ConsoleSession::of(state))
        session->host().appendParagraph(QString::fromUtf8(bytes, static_cast<int>(length)));
    return 0;
}

} // namespace

ConsoleSession::ConsoleSession(ConsoleHost& host, ConsoleEnvironment environment)
    : mHost(host)
    , mEnvironment(std::move(environment))
    , mEngine(std::make_unique<LuaEngine>())
{
    lua_State* state = mEngine->state();
    lua_pushlightuserdata(state, this);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &kSessionKey);
    // LuaEngine::print calls the global print, so this also brings Lua's error messages to the
    // host.
    lua_pushcfunction(state, consolePrint);
    lua_setglobal(state, "print");
    ConsoleCommands::registerAll(state);
}

// Defined here because destroying the unique_ptr needs the complete LuaEngine, which the header
// only declares.
ConsoleSession::~ConsoleSession() = default;

// Coroutines share the registry, so a call from one finds the same session. A missing entry reads
// as nil, for which lua_touserdata gives null.
ConsoleSession* ConsoleSession::of(lua_State* state)
{
    lua_rawgetp(state, LUA_REGISTRYINDEX, &kSessionKey);
    auto* session = static_cast<ConsoleSession*>(lua_touserdata(state, -1));
    lua_pop(state, 1);
    return session;
}

// Only a line that is nothing but the name changes: with a command help, "HELP" becomes "help()",
// while "HELP " goes to Lua as typed.
QString ConsoleSession::rewriteCommandName(const QString& line)
{
    QString text = line;
    // Every match counts: of two names differing only in case the later
    // one's form is called.
    for (const QString& name : ConsoleCommands::names())
        if (line.compare(name, Qt::CaseInsensitive) == 0)
            text = name + QStringLiteral("()");
    return text;
}

// Bytes are compared place by place, so a dropped letter also costs for those after it: "sve"
// against "save" is 1 for length plus 2 for v/a and e/v, 3 in all.
int ConsoleSession::commandDistance(const QByteArray& typed, const QByteArray& candidate)
{
    const int shorter = std::min(typed.size(), candidate.size());
    int distance = std::abs(typed.size() - candidate.size());
    for (int i = 0; i < shorter; ++i)
        distance += typed[i] != candidate[i] ? 1 : 0;
    return distance;
}

QString ConsoleSession::suggestion(const QString& evaluated)
{
    const QByteArray typed = evaluated.toUtf8();
    const QStringList& candidates = ConsoleCommands::publicNames();
    std::vector<std::pair<int, int>> ranked; // distance, table position
    for (int i = 0; i < candidates.size(); ++i)
        ranked.emplace_back(commandDistance(typed, candidates[i].toUtf8()), i);
    // Stable, so among equally near names the earlier one in the table wins.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A distance of 7 still gives a hint, 8 does not. Length counts too, so long Lua lines get
    // none.
    if (ranked.empty() || ranked.front().first > 7)
        return QString();
    return QCoreApplication::translate("QtLuaConsole", "Invalid command, did you mean `%1`?")
        .arg(candidates[ranked.front().second]);
}

QString ConsoleSession::callSuggestion(const QString& line)
{
    // "help save": a command and its argument typed as in a shell.
    static const QRegularExpression shellForm(QStringLiteral("^\\s*([A-Za-z_]\\w*)\\s+([^(\\s].*?)\\s*$"));
    const QRegularExpressionMatch match = shellForm.match(line);
    if (!match.hasMatch())
        return {};
    const QString name = match.captured(1);
    // Plain Lua such as "x = 1" fits the pattern as well; the first word must have a help line to
    // pass as a command.
    if (ConsoleCommands::helpLine(name).isEmpty())
        return {};
    QString argument = match.captured(2);
    if (!argument.startsWith(QLatin1Char('"')) && !argument.startsWith(QLatin1Char('\'')))
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    return QCoreApplication::translate("QtLuaConsole", "Commands take their arguments in brackets: did you mean `%1`?")
        .arg(name + QLatin1Char('(') + argument + QLatin1Char(')'));
}

ConsoleSession::Outcome ConsoleSession::interpret(const QString& line)
{
    const QString text = rewriteCommandName(line);
    // Compared with the line as typed, case included: "Quit" is not caught here and goes on to the
    // engine.
    if (line == QLatin1String("quit"))
        return Outcome::Quit;
    if (line == QLatin1String("cls"))
        return Outcome::Clear;
    if (mEngine->eval(text))
        return Outcome::Succeeded;
    // Asked before the hints: a stopped script says nothing about a mistyped name.
    if (mEngine->wasInterrupted()) {
        mHost.appendParagraph(QCoreApplication::translate(
            "QtLuaConsole", "Stopped: the project is as the last command that finished left it."));
        return Outcome::Failed;
    }
    QString hint = callSuggestion(line);
    if (hint.isEmpty())
        hint = suggestion(text);
    if (!hint.isEmpty())
        mHost.appendParagraph(hint);
    return Outcome::Failed;
}
