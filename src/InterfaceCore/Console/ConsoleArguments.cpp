/*
 * Reads a command's arguments straight from their Lua stack slots; an index past the last argument
 * reads as missing text, zero or false.
 */
#include "InterfaceCore/Console/ConsoleArguments.h"

#include <QCoreApplication>

#include <lua5.3/lua.h>

namespace ConsoleArguments {

int count(lua_State* state) { return lua_gettop(state); }

bool text(lua_State* state, int index, QString& text)
{
    const int type = lua_type(state, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    size_t length = 0;
    // Turns a number into a string in its own stack slot; the bytes belong to Lua, so they are
    // copied at once.
    const char* bytes = lua_tolstring(state, index, &length);
    text = QString::fromUtf8(bytes, static_cast<int>(length));
    return true;
}

double number(lua_State* state, int index)
{
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(state, index, &isNumber);
    return isNumber ? value : 0.0;
}

long long integer(lua_State* state, int index)
{
    int isNumber = 0;
    // 2.0 and "2" both give 2, but 2.5 has no integer form and gives 0.
    const lua_Integer value = lua_tointegerx(state, index, &isNumber);
    return isNumber ? value : 0;
}

bool flag(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

QString tr(const char* text) { return QCoreApplication::translate("ConsoleCommands", text); }

} // namespace ConsoleArguments
