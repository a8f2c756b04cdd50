#pragma once
// The console's developer tools on the open project's reconstruction:
// purgemaskedtriangles, pointstoobjectdistance, mob and
// baplanarassumption. Each reads its arguments from the Lua stack, checks
// them and the project, and prints an error line when a check fails.
struct lua_State;
class ConsoleSession;

class ConsoleExperimentalTools {
public:
    explicit ConsoleExperimentalTools(ConsoleSession& session)
        : mSession(session)
    {
    }

    void purgeMaskedTriangles(lua_State* state);
    void pointsToObjectDistance(lua_State* state);
    void mob(lua_State* state);
    void baPlanarAssumption(lua_State* state);

private:
    ConsoleSession& mSession;
};
