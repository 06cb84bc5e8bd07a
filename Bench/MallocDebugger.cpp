// The allocation debugger's cost, in one run: 16-byte allocate-and-release pairs
// through the wrapper with logging off beside the same pairs on the allocator it
// wraps; then the same pairs with logging on beside plain writes of the same two
// lines to a file of the same kind in the same folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MallocDebugger.h"

namespace
{
FMallocAnsi GInner;

// A folder of its own for the two log files, removed at exit.
struct ScratchFolder
{
	std::filesystem::path Path;

	ScratchFolder()
	{
		std::string Template = (std::filesystem::temp_directory_path() / "MallocDebuggerBench-XXXXXX").string();
		if (!mkdtemp(Template.data()))
			std::abort();
		Path = Template;
	}
	~ScratchFolder() { std::filesystem::remove_all(Path); }
};

// Each run starts on a new, empty file, so that both logged benchmarks write to
// files that grow alike.
FString NewFile(const char* Name)
{
	static ScratchFolder Folder;
	const std::filesystem::path Path = Folder.Path / Name;
	std::filesystem::remove(Path);
	return appFromUtf8(Path.c_str());
}

// The allocator is reached through a pointer the compiler cannot see through, as
// every caller reaches GMalloc.
void RunPairs(benchmark::State& State, FMalloc* Allocator)
{
	benchmark::DoNotOptimize(Allocator);
	for (auto _ : State)
	{
		void* Block = Allocator->Malloc(16, TEXT("new"));
		benchmark::DoNotOptimize(Block);
		Allocator->Free(Block);
	}
}

void InnerPairs(benchmark::State& State)
{
	RunPairs(State, &GInner);
}

void WrapperPairsLoggingOff(benchmark::State& State)
{
	MallocWrapper Wrapper(GInner);
	RunPairs(State, &Wrapper);
}

void WrapperPairsLoggingOn(benchmark::State& State)
{
	MallocWrapper Wrapper(GInner);
	Wrapper.SetEnabled(true);
	if (!Wrapper.OpenLog(*NewFile("wrapper.memlog")))
		std::abort();
	RunPairs(State, &Wrapper);
	CloseHandle(Wrapper.GetLogFile());
}

// The two lines a pair logs, made once, each written with one WriteFile to a file
// opened as the log is.
void PlainWritesOfThePairsLines(benchmark::State& State)
{
	const HANDLE File = CreateFileW(*NewFile("plain.memlog"), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
	        FILE_ATTRIBUTE_NORMAL, nullptr);
	if (File == INVALID_HANDLE_VALUE)
		std::abort();
	void* Block = GInner.Malloc(16, TEXT("new"));
	char Allocated[MaxLogLineLength + 1];
	char Released[MaxLogLineLength + 1];
	const INT AllocatedLength = wsprintfA(Allocated, "Malloc($%x, '%S') -> $%p\n", 16, TEXT("new"), Block);
	const INT ReleasedLength = wsprintfA(Released, "Free($%p)\n", Block);
	GInner.Free(Block);
	for (auto _ : State)
	{
		DWORD Written = 0;
		WriteFile(File, Allocated, DWORD(AllocatedLength), &Written, nullptr);
		WriteFile(File, Released, DWORD(ReleasedLength), &Written, nullptr);
	}
	CloseHandle(File);
}
} // namespace

BENCHMARK(InnerPairs);
BENCHMARK(WrapperPairsLoggingOff);
BENCHMARK(PlainWritesOfThePairsLines);
BENCHMARK(WrapperPairsLoggingOn);

BENCHMARK_MAIN();
