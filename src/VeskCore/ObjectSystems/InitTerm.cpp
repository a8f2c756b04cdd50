/*
 * Keeps two fixed tables of plain functions, filled through append and run in the order they were
 * added. Running a table does not empty it, so a second execute call would run its functions
 * again.
 */
#include "VeskCore/ObjectSystems/InitTerm.h"

#include "VeskCore/Assert.h"

namespace VeskCore {

namespace {
// Zero-initialised static storage: usable from the first static initialiser.
InitTerm::Initializer gInitializers[InitTerm::MAX_ELEMENTS];
InitTerm::Terminator gTerminators[InitTerm::MAX_ELEMENTS];
int gInitCount;
int gTermCount;

template <class F>
void append(F* list, int& count, F f)
{
    VESK_CHECK(count < InitTerm::MAX_ELEMENTS, , "Increase MAX_ELEMENTS and recompile.\n");
    list[count++] = f;
}
} // namespace

void InitTerm::addInitializer(Initializer f) { append(gInitializers, gInitCount, f); }
void InitTerm::addTerminator(Terminator f) { append(gTerminators, gTermCount, f); }

void InitTerm::executeInitializers()
{
    // The count is read on each pass, so an initializer added by a running one still gets its
    // turn.
    for (int i = 0; i < gInitCount; ++i)
        if (gInitializers[i])
            gInitializers[i]();
}

void InitTerm::executeTerminators()
{
    for (int i = 0; i < gTermCount; ++i)
        if (gTerminators[i])
            gTerminators[i]();
}

int InitTerm::initializerCount() { return gInitCount; }
int InitTerm::terminatorCount() { return gTermCount; }

} // namespace VeskCore
