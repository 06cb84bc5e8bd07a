// The body of main for a benchmark program linked with the module's units: attaches
// them, as the engine's loader would, before any benchmark runs, then runs the
// benchmarks the arguments select.
//
//     int main(int ArgCount, char** Args)
//     {
//         return RunLinkedBenchmarks(ArgCount, Args);
//     }
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "LinkedModule.h"

inline int RunLinkedBenchmarks(int ArgCount, char** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	benchmark::Initialize(&ArgCount, Args);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
