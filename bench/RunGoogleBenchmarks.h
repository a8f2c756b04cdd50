#pragma once
// Google Benchmark's run of the registered benchmarks, for the entries that
// start the process first (bench/BenchmarkMain.cpp, bench_sba).
#include <benchmark/benchmark.h>

inline int runGoogleBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
