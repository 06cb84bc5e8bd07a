// File-manager natives: folder, directory and file operations through the engine's file
// manager, and script file handles on the Windows kernel.
#include "UFileManager.h"

#include <climits>
#include <set>

#include "ModuleAllocator.h"
#include "NativeCalls.h"
#include "UTimes.h"
#include "Windows.h"

typedef TModuleSet<INT> OpenHandleSet;

// Every handle value that FileOpen returned and FileClose has not closed. It is built on
// first use and touched only on the game thread.
static OpenHandleSet& GetOpenHandles()
{
	static OpenHandleSet Handles;
	return Handles;
}

static bool IsOpen(INT Handle)
{
	return GetOpenHandles().count(Handle) != 0;
}

static HANDLE ToHandle(INT Handle)
{
	return (HANDLE)(intptr_t)Handle;
}

// The limits on Offset and Size, for FileRead and FileWrite on an array of Num bytes. Each
// returns false when the call is refused, else the byte count to move in Size; Offset plus
// that count then lies within INT, and for a write within the array.
static bool ResolveReadRange(INT Num, INT Offset, INT& Size)
{
	if (Offset < 0 || (Size < 0 && Offset > Num))
		return false;
	if (Size < 0)
	{
		Size = Num - Offset;
		return true;
	}
	// Offset is not negative here, so the difference cannot overflow.
	return Size <= INT_MAX - Offset;
}

// A read brings no more than the file holds past the handle's position, so Size
// bytes are asked of the array only up to there: a large Size on a small file
// costs no memory. Where the position or the size cannot be told, Size stands.
static INT LimitToFile(HANDLE File, INT Size)
{
	LONG PositionHigh = 0;
	const DWORD PositionLow = SetFilePointer(File, 0, &PositionHigh, FILE_CURRENT);
	DWORD SizeHigh = 0;
	const DWORD SizeLow = GetFileSize(File, &SizeHigh);
	// Both answer their failure value in the low half, which a real value may equal.
	if (PositionLow == INVALID_SET_FILE_POINTER || SizeLow == INVALID_FILE_SIZE)
		return Size;
	const SQWORD Position = (SQWORD(PositionHigh) << 32) | PositionLow;
	const SQWORD Left = ((SQWORD(SizeHigh) << 32) | SizeLow) - Position;
	return Left < Size ? INT(Left > 0 ? Left : 0) : Size;
}

static bool ResolveWriteRange(INT Num, INT Offset, INT& Size)
{
	if (Offset < 0 || Offset > Num)
		return false;
	if (Size < 0 || Size > Num - Offset)
		Size = Num - Offset;
	return true;
}

void UFileManager::execGetSystemDirectory(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	GuardCall(Result, FString(),
	        [&]
	        {
		        TCHAR Path[MAX_PATH];
		        const DWORD Length = GetModuleFileNameW(GetModuleHandleW(nullptr), Path, MAX_PATH);
		        // A path that does not fit comes back cut; the folder of a cut path is not the
		        // executable's, so the answer is then empty like any other failure.
		        INT Last = Length < MAX_PATH ? INT(Length) : 0;
		        while (Last > 0 && Path[Last] != TEXT('\\'))
			        Last--;
		        Path[Last] = 0;
		        return FString(Path);
	        });
}

void UFileManager::execMakeDirectory(FFrame& Stack, void* const Result)
{
	FString Path;
	UBOOL bMakeTree = 0;
	ReadParams(Stack, InParam(Path), InParam(bMakeTree));
	GuardCall(Result, UBOOL(0), [&] { return GFileManager->MakeDirectory(*Path, bMakeTree); });
}

void UFileManager::execDeleteDirectory(FFrame& Stack, void* const Result)
{
	FString Path;
	UBOOL bFailIfNotExist = 0;
	UBOOL bRemoveTree = 0;
	ReadParams(Stack, InParam(Path), InParam(bFailIfNotExist), InParam(bRemoveTree));
	GuardCall(Result, UBOOL(0), [&] { return GFileManager->DeleteDirectory(*Path, bFailIfNotExist, bRemoveTree); });
}

void UFileManager::execCopyFile(FFrame& Stack, void* const Result)
{
	FString Path;
	FString DestPath;
	UBOOL bReplace = 0;
	UBOOL bReplaceReadOnly = 0;
	ReadParams(Stack, InParam(Path), InParam(DestPath), InParam(bReplace), InParam(bReplaceReadOnly));
	// The file manager takes the destination first and reports success as 0.
	GuardCall(Result, UBOOL(0),
	        [&] { return UBOOL(GFileManager->Copy(*DestPath, *Path, bReplace, bReplaceReadOnly, 0, 0, 0) == 0); });
}

void UFileManager::execMoveFile(FFrame& Stack, void* const Result)
{
	FString Path;
	FString DestPath;
	UBOOL bReplace = 0;
	UBOOL bReplaceReadOnly = 0;
	ReadParams(Stack, InParam(Path), InParam(DestPath), InParam(bReplace), InParam(bReplaceReadOnly));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        if (GetFileAttributesW(*Path) == INVALID_FILE_ATTRIBUTES)
			        return UBOOL(0);
		        // The destination first; success is non-zero.
		        return UBOOL(GFileManager->Move(*DestPath, *Path, bReplace, bReplaceReadOnly, 0) != 0);
	        });
}

void UFileManager::execDeleteFile(FFrame& Stack, void* const Result)
{
	FString Path;
	UBOOL bFailIfNotExist = 0;
	UBOOL bDeleteReadOnly = 0;
	ReadParams(Stack, InParam(Path), InParam(bFailIfNotExist), InParam(bDeleteReadOnly));
	GuardCall(Result, UBOOL(0), [&] { return GFileManager->Delete(*Path, bFailIfNotExist, bDeleteReadOnly); });
}

void UFileManager::execFindFiles(FFrame& Stack, void* const Result)
{
	FString Path;
	UBOOL bListFiles = 0;
	UBOOL bListDirs = 0;
	ReadParams(Stack, InParam(Path), InParam(bListFiles), InParam(bListDirs));
	TArray<FString>& Names = *(TArray<FString>*)Result;
	GuardCall([&] { Names = GFileManager->FindFiles(*Path, bListFiles, bListDirs); }, [&] { Names.Empty(); });
}

void UFileManager::execFileSize(FFrame& Stack, void* const Result)
{
	FString Path;
	ReadParams(Stack, InParam(Path));
	GuardCall(Result, INT(-1), [&] { return GFileManager->FileSize(*Path); });
}

void UFileManager::execFileTime(FFrame& Stack, void* const Result)
{
	FString Path;
	TOutParam<FFileTime> UtcFileTime;
	ReadParams(Stack, InParam(Path), OutParam(UtcFileTime));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        WIN32_FIND_DATAW FindData;
		        const HANDLE Search = FindFirstFileW(*Path, &FindData);
		        const bool bFound = Search != INVALID_HANDLE_VALUE;
		        // No entry, no time: script gets 0 in both halves.
		        if (bFound)
			        FindClose(Search);
		        *UtcFileTime = bFound ? FFileTime(FindData.ftLastWriteTime) : FFileTime();
		        return UBOOL(bFound);
	        });
}

// Adds Handle to the open-handle set; false when memory cannot hold it.
static bool KeepOpen(INT Handle)
{
	bool bKept = false;
	GuardCall(
	        [&]
	        {
		        GetOpenHandles().insert(Handle);
		        bKept = true;
	        });
	return bKept;
}

void UFileManager::execFileOpen(FFrame& Stack, void* const Result)
{
	FString Path;
	UBOOL bFailIfNotExist = 0;
	UBOOL bOpenForWriting = 0;
	ReadParams(Stack, InParam(Path), InParam(bFailIfNotExist), InParam(bOpenForWriting));
	GuardCall(Result, INT(0),
	        [&]
	        {
		        // Other openers may only read while the handle is open, and an existing file is
		        // never truncated: writes overwrite from the start and leave a longer tail in place.
		        const DWORD Access = bOpenForWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
		        const HANDLE File = CreateFileW(*Path, Access, FILE_SHARE_READ, nullptr,
		                bFailIfNotExist ? OPEN_EXISTING : OPEN_ALWAYS, 0, nullptr);
		        if (File == INVALID_HANDLE_VALUE)
			        return 0;
		        // Script keeps the handle in 32 bits, so one that does not fit is of no use to it.
		        const INT Handle = INT(intptr_t(File));
		        if (Handle == 0 || intptr_t(Handle) != intptr_t(File) || !KeepOpen(Handle))
		        {
			        CloseHandle(File);
			        return 0;
		        }
		        return Handle;
	        });
}

void UFileManager::execFileSeek(FFrame& Stack, void* const Result)
{
	INT Handle = 0;
	INT Position = 0;
	INT MoveMethod = 0;
	ReadParams(Stack, InParam(Handle), InParam(Position), InParam(MoveMethod));
	GuardCall(Result, INT(-1),
	        [&]
	        {
		        if (!IsOpen(Handle))
			        return -1;
		        const DWORD Method = MoveMethod == 0 ? FILE_BEGIN : MoveMethod == 2 ? FILE_END : FILE_CURRENT;
		        return INT(SetFilePointer(ToHandle(Handle), Position, nullptr, Method));
	        });
}

void UFileManager::execFileRead(FFrame& Stack, void* const Result)
{
	INT Handle = 0;
	TOutParam<TArray<BYTE>> Data;
	INT Offset = 0;
	INT Size = 0;
	ReadParams(Stack, InParam(Handle), OutParam(Data), InParam(Offset), InParam(Size));
	GuardCall(Result, INT(0),
	        [&]
	        {
		        const INT Num = Data->Num();
		        if (!IsOpen(Handle) || !ResolveReadRange(Num, Offset, Size))
			        return 0;
		        const HANDLE File = ToHandle(Handle);
		        // New elements are zero, those between the old end and Offset too, which
		        // the read does not fill. The file is asked how much it holds only when
		        // the array would grow: a read within the array needs no more calls.
		        if (Offset + Size > Num)
		        {
			        Size = LimitToFile(File, Size);
			        if (Offset + Size > Num)
				        Data->SetSize(Offset + Size);
		        }
		        DWORD Count = 0;
		        if (!ReadFile(File, Data->GetTypedData() + Offset, DWORD(Size), &Count, nullptr))
			        Count = 0;
		        Data->SetSize(Offset + INT(Count));
		        return INT(Count);
	        });
}

void UFileManager::execFileWrite(FFrame& Stack, void* const Result)
{
	INT Handle = 0;
	TOutParam<TArray<BYTE>> Data;
	INT Offset = 0;
	INT Size = 0;
	ReadParams(Stack, InParam(Handle), OutParam(Data), InParam(Offset), InParam(Size));
	GuardCall(Result, INT(0),
	        [&]
	        {
		        if (!IsOpen(Handle) || !ResolveWriteRange(Data->Num(), Offset, Size))
			        return 0;
		        DWORD Count = 0;
		        if (!WriteFile(ToHandle(Handle), Data->GetTypedData() + Offset, DWORD(Size), &Count, nullptr))
			        Count = 0;
		        return INT(Count);
	        });
}

void UFileManager::execFileClose(FFrame& Stack, void* const Result)
{
	INT Handle = 0;
	ReadParams(Stack, InParam(Handle));
	GuardCall(
	        [&]
	        {
		        if (GetOpenHandles().erase(Handle) != 0)
			        CloseHandle(ToHandle(Handle));
	        });
}
