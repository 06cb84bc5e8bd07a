// The kernel's calls in the Windows stand-in: files with share modes, directory searches, file times,
// the environment, local time and the last error, behaving as Windows documents them; modules and
// their loading are in libloaderapi.h.
#pragma once

#include "libloaderapi.h"
#include "minwinbase.h"
#include "winerror.h"

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 1
#define FILE_SHARE_WRITE 2
#define FILE_SHARE_DELETE 4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)0xFFFFFFFF)

// Global memory: a fixed block's handle is its address; a moveable block's handle is
// no address, and GlobalLock gives the address while it counts the locks.
typedef HANDLE HGLOBAL;
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

extern "C"
{
	// Last error, kept per thread.
	DWORD WINAPI GetLastError();
	void WINAPI SetLastError(DWORD ErrorCode);

	// Files. Paths are UTF-16 and may separate with '\\' or '/'. Share modes hold across handles
	// and across processes. A handle is a small positive value that fits in a signed 32-bit integer.
	HANDLE WINAPI CreateFileW(LPCWSTR Path, DWORD Access, DWORD ShareMode, LPSECURITY_ATTRIBUTES Security,
	        DWORD Disposition, DWORD Flags, HANDLE Template);
	DWORD WINAPI GetFileSize(HANDLE File, DWORD* FileSizeHigh);
	BOOL WINAPI ReadFile(HANDLE File, LPVOID Buffer, DWORD BytesToRead, DWORD* BytesRead, void* Overlapped);
	BOOL WINAPI WriteFile(HANDLE File, const void* Buffer, DWORD BytesToWrite, DWORD* BytesWritten, void* Overlapped);
	DWORD WINAPI SetFilePointer(HANDLE File, LONG DistanceToMove, LONG* DistanceToMoveHigh, DWORD MoveMethod);
	BOOL WINAPI CloseHandle(HANDLE Object);

	// Attributes of a file or directory: FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY for a file
	// its owner may not write, else FILE_ATTRIBUTE_NORMAL. Symbolic links are followed.
	DWORD WINAPI GetFileAttributesW(LPCWSTR Path);

	// Directory searches. The last part of Pattern may hold the wildcards '*' and '?' (a mask ending
	// in ".*" also matches names without a dot); the folders before it may not. Names compare as
	// exactly as the file system keeps them, and the entries come in order of their UTF-16 names.
	// A search handle is closed with FindClose, never with CloseHandle.
	HANDLE WINAPI FindFirstFileW(LPCWSTR Pattern, WIN32_FIND_DATAW* FindData);
	BOOL WINAPI FindNextFileW(HANDLE Search, WIN32_FIND_DATAW* FindData);
	BOOL WINAPI FindClose(HANDLE Search);

	// File times. Local file times take the time zone of the C library (TZ, else the system's) with
	// the offset in effect now, as Windows applies its current bias to every date. Values from
	// 0x8000000000000000 on are refused, as is a conversion whose result would leave that range.
	BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* FileTime, FILETIME* LocalFileTime);
	BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* LocalFileTime, FILETIME* FileTime);
	BOOL WINAPI FileTimeToSystemTime(const FILETIME* FileTime, SYSTEMTIME* SystemTime);

	DWORD WINAPI GetEnvironmentVariableW(LPCWSTR Name, LPWSTR Buffer, DWORD Size);
	void WINAPI GetLocalTime(SYSTEMTIME* Time);
	DWORD WINAPI GetCurrentProcessId();

	// Global memory blocks, on the C library's heap. A block of 0 bytes is a valid block.
	// GlobalFree returns null on success and the handle when it is no block; GlobalUnlock
	// returns TRUE while the block stays locked, else FALSE (last error ERROR_NOT_LOCKED
	// when it was not locked). GlobalReAlloc moves a fixed block only with GMEM_MOVEABLE.
	HGLOBAL WINAPI GlobalAlloc(UINT Flags, SIZE_T Bytes);
	HGLOBAL WINAPI GlobalReAlloc(HGLOBAL Memory, SIZE_T Bytes, UINT Flags);
	SIZE_T WINAPI GlobalSize(HGLOBAL Memory);
	LPVOID WINAPI GlobalLock(HGLOBAL Memory);
	BOOL WINAPI GlobalUnlock(HGLOBAL Memory);
	HGLOBAL WINAPI GlobalFree(HGLOBAL Memory);

	int WINAPI lstrcmpW(LPCWSTR First, LPCWSTR Second);
	// Compares as the user's locale does, ignoring case.
	int WINAPI lstrcmpiW(LPCWSTR First, LPCWSTR Second);
	int WINAPI lstrlenA(LPCSTR String);
	int WINAPI lstrlenW(LPCWSTR String);
}
