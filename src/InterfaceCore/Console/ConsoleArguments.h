#pragma once
// How the console's commands read their arguments from the Lua stack: a
// text is a string or a number's text (as UTF-8), any other type is
// missing; numbers and integers are 0 when not numbers; a flag is anything
// but nil and false. None of them raises a Lua error.
#include <QString>

struct lua_State;

namespace ConsoleArguments {

int count(lua_State* state);
bool text(lua_State* state, int index, QString& text);
double number(lua_State* state, int index);
long long integer(lua_State* state, int index);
bool flag(lua_State* state, int index);
// The commands' translation context.
QString tr(const char* text);

} // namespace ConsoleArguments
