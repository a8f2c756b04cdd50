#include "InterfaceCore/Console/LuaEngine.h"

#include <QByteArray>

#include <lua5.3/lauxlib.h>
#include <lua5.3/lua.h>
#include <lua5.3/lualib.h>

#include <new>

namespace {

// os.exit would end the program at once, past the question about unsaved
// changes; the console refuses it.
int refuseExit(lua_State* state)
{
    return luaL_error(state, "os.exit is not available in the console: close the program from its window");
}

// Instructions between two calls of the hook, and the least time between
// two calls of the keep-alive function.
constexpr int kHookInstructions = 4096;
constexpr qint64 kKeepAliveMs = 20;
constexpr char kInterrupted[] = "script interrupted";

} // namespace

LuaEngine::LuaEngine()
    : mState(luaL_newstate())
{
    if (!mState)
        throw std::bad_alloc();
    // Coroutines copy the main thread's extra space and hook.
    *static_cast<LuaEngine**>(lua_getextraspace(mState)) = this;
    lua_sethook(mState, &LuaEngine::hook, LUA_MASKCOUNT, kHookInstructions);
    luaL_openlibs(mState);
    lua_getglobal(mState, "os");
    if (lua_istable(mState, -1)) {
        lua_pushcfunction(mState, refuseExit);
        lua_setfield(mState, -2, "exit");
    }
    lua_pop(mState, 1);
    lua_newtable(mState);
    lua_setglobal(mState, "qt");
}

LuaEngine::~LuaEngine() { lua_close(mState); }

QString LuaEngine::interruptedText() { return QString::fromLatin1(kInterrupted); }

void LuaEngine::interrupt()
{
    if (mDepth == 0)
        return;
    mInterruptRequested = true;
    // From now on the hook runs before every instruction: a pcall that
    // caught the interrupt cannot run a single instruction more.
    lua_sethook(mState, &LuaEngine::hook, LUA_MASKCOUNT, 1);
}

void LuaEngine::hook(lua_State* state, lua_Debug*)
{
    LuaEngine* engine = *static_cast<LuaEngine**>(lua_getextraspace(state));
    if (!engine->mInterruptRequested && engine->mKeepAlive && engine->mSinceKeepAlive.elapsed() >= kKeepAliveMs) {
        engine->mKeepAlive();
        engine->mSinceKeepAlive.restart();
    }
    if (engine->mInterruptRequested) {
        // This thread may be a coroutine, with a hook count of its own.
        lua_sethook(state, &LuaEngine::hook, LUA_MASKCOUNT, 1);
        // No C++ object lives here: lua_error does not return.
        lua_pushstring(state, kInterrupted);
        lua_error(state);
    }
}

bool LuaEngine::eval(const QString& text)
{
    const QByteArray chunk = text.toUtf8();
    const int top = lua_gettop(mState);
    if (mDepth == 0) {
        mInterruptRequested = false;
        mWasInterrupted = false;
        mSinceKeepAlive.start();
    }
    ++mDepth;
    int status = luaL_loadbuffer(mState, chunk.constData(), static_cast<size_t>(chunk.size()), chunk.constData());
    if (status == LUA_OK)
        status = lua_pcall(mState, 0, 0, 0);
    if (--mDepth == 0) {
        mWasInterrupted = mInterruptRequested;
        if (mInterruptRequested)
            lua_sethook(mState, &LuaEngine::hook, LUA_MASKCOUNT, kHookInstructions);
        mInterruptRequested = false;
    }
    if (status != LUA_OK) {
        size_t length = 0;
        const char* message = lua_tolstring(mState, -1, &length);
        const QString reason = message ? QString::fromUtf8(message, static_cast<int>(length))
                                       : QStringLiteral("error object is not a string");
        lua_settop(mState, top);
        print(reason);
        return false;
    }
    lua_settop(mState, top);
    return true;
}

bool LuaEngine::compiles(const QString& text, QString* message) const
{
    const QByteArray chunk = text.toUtf8();
    const int top = lua_gettop(mState);
    const bool ok = luaL_loadbuffer(mState, chunk.constData(), static_cast<size_t>(chunk.size()), chunk.constData()) ==
                    LUA_OK;
    if (!ok && message) {
        size_t length = 0;
        const char* text = lua_tolstring(mState, -1, &length);
        *message = text ? QString::fromUtf8(text, static_cast<int>(length)) : QString();
    }
    lua_settop(mState, top);
    return ok;
}

void LuaEngine::print(const QString& text)
{
    const int top = lua_gettop(mState);
    const QByteArray bytes = text.toUtf8();
    lua_getglobal(mState, "print");
    lua_pushlstring(mState, bytes.constData(), static_cast<size_t>(bytes.size()));
    lua_pcall(mState, 1, 0, 0);
    lua_settop(mState, top);
}

QString LuaEngine::release() { return QStringLiteral(LUA_RELEASE); }
