// The benchmarks' entry: Google Benchmark's, started as the programs start
// (VeskCore::startWithPassiveWaitPolicy), so that ours runs with the OpenMP
// wait policy users run it with.
#include "VeskCore/Threads/PassiveWaitPolicy.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    VeskCore::startWithPassiveWaitPolicy(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
