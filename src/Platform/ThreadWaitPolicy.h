#pragma once
// How OpenMP's idle threads wait for the next parallel region. By default
// the runtime keeps them spinning for a while before they sleep; on a
// machine that other work keeps busy, those spinning threads take the CPUs
// from the threads doing the work, and a computation made of many short
// parallel regions (the bundle adjustments of an orientation, some
// thousands per run) runs several times slower than with sleeping threads.
// The runtime reads its policy from the environment once, when the program
// is loaded, so a program sets it by starting itself again.

namespace Platform {

class ThreadWaitPolicy {
public:
    // Unless the environment already chooses (OMP_WAIT_POLICY or
    // GOMP_SPINCOUNT set): sets OMP_WAIT_POLICY=passive and runs this
    // program again in this process with the same arguments. Call it first
    // in main, before any thread starts. Returns when nothing is to be done
    // or the program could not be started again (it then runs on as it is).
    static void restartPassive(char** argv);
};

} // namespace Platform
