// The allocation debugger and its start-up callback.
#include "MallocDebugger.h"

#include <cstring>
#include <new>
#include <string>

#include "ModuleAllocator.h"
#include "StartupRegistry.h"

typedef TModuleString<TCHAR> WideText;

MallocWrapper* GMallocWrapper = nullptr;

MallocWrapper::MallocWrapper(FMalloc& InInner) : FMalloc(), Inner(InInner), LogFile(nullptr), Enabled(false) {}

// With logging off each call leaves as a plain jump to the inner allocator. With
// it on, the line is formatted in a buffer on the stack: an allocation here would
// come back into the wrapper.
void* MallocWrapper::Malloc(DWORD Count, const TCHAR* Tag)
{
	if (!IsLogging())
		return Inner.Malloc(Count, Tag);
	void* Block = Inner.Malloc(Count, Tag);
	char Line[MaxLogLineLength + 1];
	WriteFormatted(Line, wsprintfA(Line, "Malloc($%x, '%S') -> $%p", Count, Tag, Block));
	return Block;
}

void* MallocWrapper::Realloc(void* Original, DWORD Count, const TCHAR* Tag)
{
	if (!IsLogging())
		return Inner.Realloc(Original, Count, Tag);
	void* Block = Inner.Realloc(Original, Count, Tag);
	char Line[MaxLogLineLength + 1];
	WriteFormatted(Line, wsprintfA(Line, "Realloc($%p, $%x, '%S') -> $%p", Original, Count, Tag, Block));
	return Block;
}

// The line goes out first: once the block is released another thread may be
// handed the same address, and its line must not come before this one.
void MallocWrapper::Free(void* Original)
{
	if (!IsLogging())
	{
		Inner.Free(Original);
		return;
	}
	char Line[MaxLogLineLength + 1];
	WriteFormatted(Line, wsprintfA(Line, "Free($%p)", Original));
	Inner.Free(Original);
}

bool MallocWrapper::OpenLog(const TCHAR* Path)
{
	// Readers may look at the log while the process runs; a second writer would
	// mix its lines into ours, so it gets no log at all.
	const HANDLE File =
	        CreateFileW(Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (File == INVALID_HANDLE_VALUE)
	{
		LogFile = nullptr;
		return false;
	}
	LogFile = File;
	if (GetFileSize(File, nullptr) != 0)
	{
		SetFilePointer(File, 0, nullptr, FILE_END);
		WriteLine("\n\n", -1);
	}
	SYSTEMTIME Time;
	GetLocalTime(&Time);
	char Header[MaxLogLineLength + 1];
	const INT Length =
	        wsprintfA(Header, "%04d-%02d-%02d %02d:%02d:%02d\nProcessId: %d\n", INT(Time.wYear), INT(Time.wMonth),
	                INT(Time.wDay), INT(Time.wHour), INT(Time.wMinute), INT(Time.wSecond), INT(GetCurrentProcessId()));
	WriteLine(Header, Length);
	return true;
}

void MallocWrapper::WriteLine(const char* Text, INT Length)
{
	if (!IsLogging())
		return;
	if (Length < 0)
		Length = lstrlenA(Text);
	if (Length > MaxLogLineLength)
		Length = MaxLogLineLength;
	char Line[MaxLogLineLength + 1];
	std::memcpy(Line, Text, size_t(Length));
	WriteFormatted(Line, Length);
}

void MallocWrapper::WriteFormatted(char* Line, INT Length)
{
	// Text and line feed leave in one write, so that lines of threads writing at
	// the same time land one after the other.
	Line[Length] = '\n';
	DWORD Written = 0;
	WriteFile(LogFile, Line, DWORD(Length + 1), &Written, nullptr); // a lost line never fails the call it records
}

// An absent variable reads as empty, which every caller treats alike.
static WideText ReadEnvironment(const TCHAR* Name)
{
	WideText Value;
	DWORD Size = GetEnvironmentVariableW(Name, nullptr, 0);
	while (Size != 0)
	{
		Value.resize(Size);
		const DWORD Length = GetEnvironmentVariableW(Name, Value.data(), Size);
		if (Length < Size)
		{
			Value.resize(Length);
			return Value;
		}
		Size = Length; // the value grew between the two calls
	}
	return WideText();
}

// Empty when the module's path cannot be found.
static WideText ReadModulePath(HINSTANCE Instance)
{
	WideText Path(MAX_PATH, u'\0');
	for (;;)
	{
		const DWORD Length = GetModuleFileNameW(Instance, Path.data(), DWORD(Path.size()));
		if (Length == 0)
			return WideText();
		if (Length < Path.size())
		{
			Path.resize(Length);
			return Path;
		}
		Path.resize(Path.size() * 2); // cut short: the answer is the buffer's size
	}
}

// Decides the switch before the log opens, so that the separator and header reach
// the file exactly when logging is on.
static void ConfigureMallocWrapper(MallocWrapper& Wrapper, HINSTANCE Instance)
{
	WideText LogPath = ReadEnvironment(TEXT("HLV_MALLOC_DEBUGGER_LOG_PATH"));
	if (LogPath.empty())
	{
		LogPath = ReadModulePath(Instance);
		if (!LogPath.empty())
			LogPath += TEXT(".memlog");
	}
	const WideText Enable = ReadEnvironment(TEXT("HLV_MALLOC_DEBUGGER_ENABLE"));
	Wrapper.SetEnabled(!Enable.empty() && Enable[0] == u'1');
	if (!LogPath.empty())
		Wrapper.OpenLog(LogPath.c_str());
}

static bool InstallMallocDebugger(HINSTANCE Instance)
{
	FMalloc& Previous = *GMalloc;
	MallocWrapper* Wrapper = new (std::nothrow) MallocWrapper(Previous);
	if (!Wrapper)
		return true;
	try
	{
		ConfigureMallocWrapper(*Wrapper, Instance);
	}
	catch (const std::bad_alloc&)
	{
		// The configuration could not be read: the wrapper forwards without a log.
	}
	// The wrapper is complete before any thread can reach it, and the blocks of the
	// configuration above went back to the previous allocator unlogged.
	GMallocWrapper = Wrapper;
	GMalloc = Wrapper;
	return true;
}

static StartupRegistrar MallocDebuggerRegistrar("Source\\MallocDebugger", &InstallMallocDebugger);

void RemoveMallocDebugger()
{
	MallocWrapper* Wrapper = GMallocWrapper;
	if (!Wrapper)
		return;
	GMalloc = &Wrapper->GetInner();
	GMallocWrapper = nullptr;
	if (Wrapper->GetLogFile())
		CloseHandle(Wrapper->GetLogFile());
	delete Wrapper; // it came from the allocator that GMalloc holds again
}
