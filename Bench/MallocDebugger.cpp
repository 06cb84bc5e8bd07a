// The allocation debugger's cost: batches of 16-byte allocate-and-release pairs through
// the wrapper with logging off beside the same pairs on the allocator it wraps; then the
// same pairs with logging on beside plain writes of the same two lines to a file of the
// same kind in the same folder. Both sides of each are timed in every iteration, and the
// counters give the median of the ratios and their spread.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "MallocDebugger.h"
#include "PairedRatios.h"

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

// Each run starts on a new, empty file, so that both logged sides write to files that
// grow alike.
FString NewFile(const char* Name)
{
	static ScratchFolder Folder;
	const std::filesystem::path Path = Folder.Path / Name;
	std::filesystem::remove(Path);
	return appFromUtf8(Path.c_str());
}

// Pairs per timed batch: enough that the clock's own cost does not show.
const int PairsPerBatch = 1000;
const int LoggedPairsPerBatch = 100;

// Allocates and releases 16 bytes Count times. The allocator is reached through a pointer
// the compiler cannot see through, as every caller reaches GMalloc.
void Pairs(FMalloc* Allocator, int Count)
{
	benchmark::DoNotOptimize(Allocator);
	for (int Pair = 0; Pair < Count; Pair++)
	{
		void* Block = Allocator->Malloc(16, TEXT("new"));
		benchmark::DoNotOptimize(Block);
		Allocator->Free(Block);
	}
}

// With logging off the wrapper adds its check and one call to each operation.
void LoggingOff(benchmark::State& State)
{
	MallocWrapper Wrapper(GInner);
	PairedRatios Batches({"wrapper", "inner"});
	for (auto _ : State)
		State.SetIterationTime(
		        Batches.Time([&] { Pairs(&Wrapper, PairsPerBatch); }, [&] { Pairs(&GInner, PairsPerBatch); }));
	Batches.Report(State, {{"wrapper", "inner"}});
	State.SetItemsProcessed(State.iterations() * PairsPerBatch);
}

// With logging on, each pair beside plain writes of the two lines it logs, made once, each
// with one WriteFile to a file opened as the log is.
void LoggingOn(benchmark::State& State)
{
	MallocWrapper Wrapper(GInner);
	Wrapper.SetEnabled(true);
	if (!Wrapper.OpenLog(*NewFile("wrapper.memlog")))
		std::abort();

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
	auto PlainWrites = [&]
	{
		for (int Pair = 0; Pair < LoggedPairsPerBatch; Pair++)
		{
			DWORD Written = 0;
			WriteFile(File, Allocated, DWORD(AllocatedLength), &Written, nullptr);
			WriteFile(File, Released, DWORD(ReleasedLength), &Written, nullptr);
		}
	};

	PairedRatios Batches({"wrapper", "plain"});
	for (auto _ : State)
		State.SetIterationTime(Batches.Time([&] { Pairs(&Wrapper, LoggedPairsPerBatch); }, PlainWrites));
	Batches.Report(State, {{"wrapper", "plain"}});
	State.SetItemsProcessed(State.iterations() * LoggedPairsPerBatch);
	CloseHandle(Wrapper.GetLogFile());
	CloseHandle(File);
}
} // namespace

BENCHMARK(LoggingOff)->UseManualTime();
BENCHMARK(LoggingOn)->UseManualTime();

BENCHMARK_MAIN();
