// FileRead beside plain reads of the same file in one run: 64 MB in pieces of 1 MB, through
// script into one byte array, and through ReadFile and read(2) into one reused buffer. The
// file is written first, so every run reads it from the page cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "LinkedModule.h"
#include "ScriptBuilder.h"
#include "UFileManager.h"

namespace
{
const INT FileBytes = 64 << 20;
const INT PieceBytes = 1 << 20;
const INT PieceCount = FileBytes / PieceBytes;

std::string& BenchFilePath()
{
	static std::string Path = "/tmp/HalvrinFileRead-" + std::to_string(getpid()) + ".bin";
	return Path;
}

void WriteBenchFile()
{
	std::vector<BYTE> Piece(PieceBytes);
	for (INT Index = 0; Index < PieceBytes; Index++)
		Piece[Index] = BYTE(Index * 31 + 7);
	FILE* File = std::fopen(BenchFilePath().c_str(), "wb");
	for (INT Count = 0; Count < PieceCount; Count++)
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

void BM_FileRead(benchmark::State& State)
{
	UObject* Target = UFileManager::StaticClass()->GetDefaultObject();
	const FString Path = appFromUtf8(BenchFilePath().c_str());

	ScriptBuilder OpenScript(UFileManager::StaticClass());
	UProperty* Opened = OpenScript.Local(TEXT("Opened"), CPT_Int);
	OpenScript.Let(
	        OpenScript.Var(Opened), OpenScript.Call(FileNative(TEXT("FileOpen")),
	                                        {OpenScript.Str(*Path), OpenScript.Bool(true), OpenScript.Bool(false)}));
	ScriptRun OpenRun(Target, OpenScript.Finish());
	OpenRun.Execute();
	const INT Handle = OpenRun.Get<INT>(Opened);

	// FileSeek(Handle, 0, 0), then Count = FileRead(Handle, Data, 0, PieceBytes) for every piece.
	ScriptBuilder Script(UFileManager::StaticClass());
	UProperty* HandleVariable = Script.Local(TEXT("Handle"), CPT_Int);
	UProperty* Data = Script.LocalArray(TEXT("Data"), CPT_Byte);
	UProperty* Count = Script.Local(TEXT("Count"), CPT_Int);
	UProperty* Total = Script.Local(TEXT("Total"), CPT_Int);
	Script.Let(Script.Var(Total),
	        Script.Call(FileNative(TEXT("FileSeek")), {Script.Var(HandleVariable), Script.Int(0), Script.Int(0)}));
	for (INT Piece = 0; Piece < PieceCount; Piece++)
		Script.Let(Script.Var(Count),
		        Script.Call(FileNative(TEXT("FileRead")),
		                {Script.Var(HandleVariable), Script.Var(Data), Script.Int(0), Script.Int(PieceBytes)}));
	ScriptRun Run(Target, Script.Finish());
	Run.Get<INT>(HandleVariable) = Handle;
	for (auto _ : State)
	{
		Run.Execute();
		benchmark::DoNotOptimize(Run.Get<TArray<BYTE>>(Data).GetTypedData());
	}
	if (Run.Get<INT>(Count) != PieceBytes || Run.Get<TArray<BYTE>>(Data).Num() != PieceBytes)
		State.SkipWithError("FileRead returned short pieces");
	State.SetBytesProcessed(int64_t(State.iterations()) * FileBytes);

	ScriptBuilder CloseScript(UFileManager::StaticClass());
	CloseScript.Do(CloseScript.Call(FileNative(TEXT("FileClose")), {CloseScript.Int(Handle)}));
	ScriptRun CloseRun(Target, CloseScript.Finish());
	CloseRun.Execute();
}

void BM_ReadFile(benchmark::State& State)
{
	const FString Path = appFromUtf8(BenchFilePath().c_str());
	const HANDLE File = CreateFileW(*Path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
	std::vector<BYTE> Buffer(PieceBytes);
	DWORD Count = 0;
	for (auto _ : State)
	{
		SetFilePointer(File, 0, nullptr, FILE_BEGIN);
		for (INT Piece = 0; Piece < PieceCount; Piece++)
			ReadFile(File, Buffer.data(), PieceBytes, &Count, nullptr);
		benchmark::DoNotOptimize(Buffer.data());
	}
	if (Count != DWORD(PieceBytes))
		State.SkipWithError("ReadFile returned short pieces");
	State.SetBytesProcessed(int64_t(State.iterations()) * FileBytes);
	CloseHandle(File);
}

void BM_PosixRead(benchmark::State& State)
{
	const int File = open(BenchFilePath().c_str(), O_RDONLY | O_CLOEXEC);
	std::vector<BYTE> Buffer(PieceBytes);
	ssize_t Count = 0;
	for (auto _ : State)
	{
		lseek(File, 0, SEEK_SET);
		for (INT Piece = 0; Piece < PieceCount; Piece++)
			Count = read(File, Buffer.data(), PieceBytes);
		benchmark::DoNotOptimize(Buffer.data());
	}
	if (Count != PieceBytes)
		State.SkipWithError("read returned short pieces");
	State.SetBytesProcessed(int64_t(State.iterations()) * FileBytes);
	close(File);
}
} // namespace

BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosixRead)->Unit(benchmark::kMillisecond);

int main(int ArgCount, char** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	WriteBenchFile();
	benchmark::Initialize(&ArgCount, Args);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::remove(BenchFilePath().c_str());
	return 0;
}
