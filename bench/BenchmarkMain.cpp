// The benchmarks' entry: Google Benchmark's, started as the programs start
// (VeskCore::startWithPassiveWaitPolicy), so that ours runs with the OpenMP
// wait policy users run it with.
#include "RunGoogleBenchmarks.h"
#include "VeskCore/Threads/PassiveWaitPolicy.h"

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    return runGoogleBenchmarks(argc, argv);
}
