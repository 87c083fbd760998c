#pragma once

// The main of a Google Benchmark program whose code needs a Qt application (timers, threads,
// the event loop).

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace trawl::bench {

inline int runWithQt(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace trawl::bench
