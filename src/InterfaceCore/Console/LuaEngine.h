#pragma once
// One Lua 5.3 state with the standard libraries and an empty "qt" table,
// evaluated on the calling thread. A chunk is loaded with its own text as
// chunk name and run in protected mode; a failure's message goes to the
// global print, whatever that is at the time. Evaluations may nest (a
// native function may evaluate another chunk on the same state).
//
// While a chunk runs, a hook every few thousand instructions calls the
// keep-alive function (so that the caller's window keeps answering) and,
// once interrupt() was called, stops the chunk with an error. The request
// holds until the outermost evaluation returns, so nested evaluations and
// a pcall inside the script stop as well. The hook runs only between Lua
// instructions, never inside a native function: a command either ran to
// its end or did not start.
//
// Native functions registered here run inside Lua's C frames: they must
// neither throw nor raise Lua errors while C++ objects with destructors
// are alive on their stack.
#include <functional>

#include <QElapsedTimer>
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

    // Called from the hook while a chunk runs, at most every few tens of
    // milliseconds; it may process events but must not evaluate on this
    // engine.
    void setKeepAlive(std::function<void()> keepAlive) { mKeepAlive = std::move(keepAlive); }
    // Stops the running chunk (and every evaluation nested in it) at its
    // next instruction; nothing when no chunk runs.
    void interrupt();
    bool isRunning() const { return mDepth > 0; }
    bool interruptRequested() const { return mInterruptRequested; }
    // Whether the last outermost evaluation was stopped by interrupt().
    bool wasInterrupted() const { return mWasInterrupted; }
    // The error text an interrupted chunk reports.
    static QString interruptedText();

    // Whether the text loads as a chunk (nothing runs); why not otherwise.
    bool compiles(const QString& text, QString* message = nullptr) const;

    // Calls the global print with the text as its only argument, in
    // protected mode; an error raised there is dropped.
    void print(const QString& text);

    // The interpreter's release, for the welcome text ("Lua 5.3.6").
    static QString release();

private:
    static void hook(lua_State* state, struct lua_Debug* debug);

    lua_State* mState;
    std::function<void()> mKeepAlive;
    QElapsedTimer mSinceKeepAlive;
    int mDepth = 0;
    bool mInterruptRequested = false;
    bool mWasInterrupted = false;
};
