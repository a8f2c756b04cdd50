#pragma once
// One Lua 5.3 state with the standard libraries and an empty "qt" table,
// evaluated on the calling thread. A chunk is loaded with its own text as
// chunk name and run in protected mode; a failure's message goes to the
// global print, whatever that is at the time. Evaluations may nest (a
// native function may evaluate another chunk on the same state).
//
// Native functions registered here run inside Lua's C frames: they must
// neither throw nor raise Lua errors while C++ objects with destructors
// are alive on their stack.
#include <QString>

struct lua_State;

class LuaEngine {
public:
    LuaEngine();
    ~LuaEngine();
    LuaEngine(const LuaEngine&) = delete;
    LuaEngine& operator=(const LuaEngine&) = delete;

    lua_State* state() const { return mState; }

    // Loads and runs the text (as UTF-8) as one chunk;
    // false when it did not load or raised an error (reported through
    // print). Results of the chunk are dropped.
    bool eval(const QString& text);

    // Whether the text loads as a chunk (nothing runs); why not otherwise.
    bool compiles(const QString& text, QString* message = nullptr) const;

    // Calls the global print with the text as its only argument, in
    // protected mode; an error raised there is dropped.
    void print(const QString& text);

    // The interpreter's release, for the welcome text ("Lua 5.3.6").
    static QString release();

private:
    lua_State* mState;
};
