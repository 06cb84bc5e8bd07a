// FileRead beside plain reads of the same file, all three timed in every iteration: the first
// pieces of a 64 MB file, of 1 KiB, 4 KiB or 1 MB, through script into one byte array, and
// through ReadFile and read(2) into one reused buffer. The counters give the median of the
// ratios of the three and their spread. The file is written first, so that every run reads
// it from the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"
#include "UFileManager.h"

namespace
{
const INT FileBytes = 64 << 20;

std::string& BenchFilePath()
{
	static std::string Path = "/tmp/HalvrinFileRead-" + std::to_string(getpid()) + ".bin";
	return Path;
}

void WriteBenchFile()
{
	const INT PieceBytes = 1 << 20;
	std::vector<BYTE> Piece(PieceBytes);
	for (INT Index = 0; Index < PieceBytes; Index++)
		Piece[Index] = BYTE(Index * 31 + 7);
	FILE* File = std::fopen(BenchFilePath().c_str(), "wb");
	for (INT Count = 0; Count < FileBytes / PieceBytes; Count++)
		std::fwrite(Piece.data(), 1, Piece.size(), File);
	std::fclose(File);
}

UFunction* FileNative(const TCHAR* Name)
{
	UClass* Class = UFileManager::StaticClass();
	if (UFunction* Found = Class->FindFunction(FName(Name, FNAME_Find)))
		return Found;
	return Class->DeclareFunction(Name, FUNC_Native | FUNC_Final);
}

// Reads the file's first Count pieces of Bytes each, into one byte array through script:
// FileSeek(Handle, 0, 0), then Read = FileRead(Handle, Data, 0, Bytes) for every piece.
class ScriptReads
{
public:
	ScriptReads(INT Bytes, INT Count)
	    : Target(UFileManager::StaticClass()->GetDefaultObject()), Bytes(Bytes), Handle(Open())
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		UProperty* HandleVariable = Script.Local(TEXT("Handle"), CPT_Int);
		Data = Script.LocalArray(TEXT("Data"), CPT_Byte);
		Read = Script.Local(TEXT("Read"), CPT_Int);
		UProperty* Sought = Script.Local(TEXT("Sought"), CPT_Int);
		Script.Let(Script.Var(Sought),
		        Script.Call(FileNative(TEXT("FileSeek")), {Script.Var(HandleVariable), Script.Int(0), Script.Int(0)}));
		for (INT Piece = 0; Piece < Count; Piece++)
			Script.Let(Script.Var(Read),
			        Script.Call(FileNative(TEXT("FileRead")),
			                {Script.Var(HandleVariable), Script.Var(Data), Script.Int(0), Script.Int(Bytes)}));
		Run = std::make_unique<ScriptRun>(Target, Script.Finish());
		Run->Get<INT>(HandleVariable) = Handle;
	}

	~ScriptReads()
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		Script.Do(Script.Call(FileNative(TEXT("FileClose")), {Script.Int(Handle)}));
		ScriptRun(Target, Script.Finish()).Execute();
	}

	void operator()()
	{
		Run->Execute();
		benchmark::DoNotOptimize(Run->Get<TArray<BYTE>>(Data).GetTypedData());
	}

	bool ReadWhole() { return Run->Get<INT>(Read) == Bytes && Run->Get<TArray<BYTE>>(Data).Num() == Bytes; }

private:
	INT Open()
	{
		ScriptBuilder Script(UFileManager::StaticClass());
		UProperty* Opened = Script.Local(TEXT("Opened"), CPT_Int);
		Script.Let(Script.Var(Opened),
		        Script.Call(FileNative(TEXT("FileOpen")),
		                {Script.Str(*appFromUtf8(BenchFilePath().c_str())), Script.Bool(true), Script.Bool(false)}));
		ScriptRun OpenRun(Target, Script.Finish());
		OpenRun.Execute();
		return OpenRun.Get<INT>(Opened);
	}

	UObject* Target;
	INT Bytes;
	INT Handle;
	UProperty* Data = nullptr;
	UProperty* Read = nullptr;
	std::unique_ptr<ScriptRun> Run;
};

// State.range(1) pieces of State.range(0) bytes in every pass.
void BM_FileRead(benchmark::State& State)
{
	const INT Bytes = INT(State.range(0));
	const INT Count = INT(State.range(1));
	ScriptReads FileRead(Bytes, Count);

	const HANDLE File = CreateFileW(
	        *appFromUtf8(BenchFilePath().c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
	std::vector<BYTE> FileBuffer(Bytes);
	DWORD FileCount = 0;
	auto ReadFiles = [&]
	{
		SetFilePointer(File, 0, nullptr, FILE_BEGIN);
		for (INT Piece = 0; Piece < Count; Piece++)
			ReadFile(File, FileBuffer.data(), DWORD(Bytes), &FileCount, nullptr);
		benchmark::DoNotOptimize(FileBuffer.data());
	};

	const int Posix = open(BenchFilePath().c_str(), O_RDONLY | O_CLOEXEC);
	std::vector<BYTE> PosixBuffer(Bytes);
	ssize_t PosixCount = 0;
	auto Reads = [&]
	{
		lseek(Posix, 0, SEEK_SET);
		for (INT Piece = 0; Piece < Count; Piece++)
			PosixCount = read(Posix, PosixBuffer.data(), size_t(Bytes));
		benchmark::DoNotOptimize(PosixBuffer.data());
	};

	PairedRatios Pairs({"FileRead", "ReadFile", "read"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(FileRead, ReadFiles, Reads));
	if (!FileRead.ReadWhole() || FileCount != DWORD(Bytes) || PosixCount != Bytes)
		State.SkipWithError("a read returned a short piece");
	Pairs.Report(State, {{"FileRead", "ReadFile"}, {"FileRead", "read"}, {"ReadFile", "read"}});
	State.counters["calls"] = Count;
	State.SetBytesProcessed(int64_t(State.iterations()) * Bytes * Count);
	CloseHandle(File);
	close(Posix);
}
} // namespace

// At 1 and 4 KiB the cost of a call shows, at 1 MB the cost of the copy.
BENCHMARK(BM_FileRead)
        ->ArgNames({"bytes", "pieces"})
        ->Args({1 << 10, 1024})
        ->Args({4 << 10, 1024})
        ->Args({1 << 20, 64})
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();

int main(int ArgCount, char** Args)
{
	WriteBenchFile();
	const int Result = RunLinkedBenchmarks(ArgCount, Args);
	std::remove(BenchFilePath().c_str());
	return Result;
}
