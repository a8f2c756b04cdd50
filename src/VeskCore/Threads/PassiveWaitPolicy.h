#pragma once
// The programs' OpenMP threads sleep when they wait for work instead of
// spinning, so that a run does not slow what runs beside it. The OpenMP
// runtime reads its wait policy once, when it is loaded, before main():
// a program that finds no OMP_WAIT_POLICY (and no GOMP_SPINCOUNT, the
// runtime's own spin count) in its environment starts itself again, the
// same executable with the same arguments and environment, with
// OMP_WAIT_POLICY=PASSIVE added. A value the user set is kept as it is.
//
//   int main(int argc, char** argv) { VeskCore::startWithPassiveWaitPolicy(argv); ... }
//
// Call it first in main(), before any thread starts. It returns only when
// the program need not (or cannot) start again; the process keeps its id.

namespace VeskCore {

void startWithPassiveWaitPolicy(char** argv);

} // namespace VeskCore
