#pragma once
// The console's native commands, registered as Lua globals from one table.
// The names up to "help" are the public list that help prints and the
// suggestion draws from, each with its line of help; the later ones are
// aliases and developer tools.
#include <QStringList>

struct lua_State;

namespace ConsoleCommands {

// Every name of the table, in its order.
const QStringList& names();
// The names from the first up to and including "help".
const QStringList& publicNames();
// A public command's call in the console's syntax and what it does (any
// case of its name); empty for other names.
QString helpLine(const QString& name);
// Sets the table's functions as globals of the state.
void registerAll(lua_State* state);

} // namespace ConsoleCommands
