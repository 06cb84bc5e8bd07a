// The allocation debugger: a wrapper that sits in front of the engine allocator
// from start-up on, forwards every call unchanged and, when logging is switched on,
// writes one line per allocation, reallocation and release to a log file. The
// logging path allocates nothing and buffers nothing, and each line reaches the
// file with a single write, so lines of different threads never interleave.
#pragma once

#include "Core.h"
#include "ModuleLimits.h"
#include "Windows.h"

class MallocWrapper final : public FMalloc
{
public:
	explicit MallocWrapper(FMalloc& InInner);

	void* Malloc(DWORD Count, const TCHAR* Tag) override;
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override;
	void Free(void* Original) override;
	void DumpAllocs() override { Inner.DumpAllocs(); }
	void HeapCheck() override { Inner.HeapCheck(); }
	void Init() override { Inner.Init(); }
	void Exit() override { Inner.Exit(); }

	// Opens or creates the log for writing, shared for reading only, and writes the
	// separator (when the file is not empty) and the header. True when it is open.
	bool OpenLog(const TCHAR* Path);
	// Writes Text and one line feed with one write while logging is on and the log
	// is open. A negative Length takes Text up to its terminating zero; text past
	// MaxLogLineLength is cut, as wsprintfA cuts its own output.
	void WriteLine(const char* Text, INT Length);
	void SetEnabled(bool bInEnabled) { Enabled = bInEnabled; }

	FMalloc& GetInner() const { return Inner; }
	HANDLE GetLogFile() const { return LogFile; }

private:
	bool IsLogging() const { return Enabled && LogFile; }
	// Writes the Length bytes that wsprintfA left in Line, with the line feed in
	// place of its terminator; the caller has checked that logging is on.
	void WriteFormatted(char* Line, INT Length);

	FMalloc& Inner; // the allocator GMalloc held at installation; every call goes to it
	HANDLE LogFile; // the open log, or null when there is none
	bool Enabled;   // lines are written only while this is set and the log is open
};

// The installed wrapper; null before start-up, or when its allocation failed.
extern MallocWrapper* GMallocWrapper;

// Undoes the start-up callback when a later callback fails the load: puts the
// wrapper's inner allocator back into GMalloc, closes the log and frees the
// wrapper, so that GMalloc never points into a module that is unloaded.
void RemoveMallocDebugger();
