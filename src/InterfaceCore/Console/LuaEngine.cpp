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

} // namespace

LuaEngine::LuaEngine()
    : mState(luaL_newstate())
{
    if (!mState)
        throw std::bad_alloc();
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

bool LuaEngine::eval(const QString& text)
{
    const QByteArray chunk = text.toUtf8();
    const int top = lua_gettop(mState);
    int status = luaL_loadbuffer(mState, chunk.constData(), static_cast<size_t>(chunk.size()), chunk.constData());
    if (status == LUA_OK)
        status = lua_pcall(mState, 0, 0, 0);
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
