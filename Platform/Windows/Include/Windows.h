// The Windows stand-in: the slice of the Win32 API that the module calls, built on Linux.
// Files, directory searches, the module path, the environment, local time, file-time and OLE date
// conversions, ANSI and UTF-16 strings and wsprintf behave as Windows documents them for these
// calls; anything the module does not call is absent.
// A WCHAR is a 16-bit UTF-16 code unit here as on Windows, and the integer types have the
// Windows widths on both the 32-bit and the 64-bit build.
#pragma once

#include <cstdarg>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef int32_t BOOL;
typedef double DOUBLE;
typedef char16_t WCHAR;
typedef char CHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef const CHAR* LPCSTR;
typedef CHAR* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef void* HMODULE;

struct SECURITY_ATTRIBUTES; // never looked at: handles carry no security descriptor here
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

struct SYSTEMTIME
{
	WORD wYear;         // four digits
	WORD wMonth;        // 1 = January
	WORD wDayOfWeek;    // 0 = Sunday
	WORD wDay;          // 1-31
	WORD wHour;         // 0-23
	WORD wMinute;       // 0-59
	WORD wSecond;       // 0-59
	WORD wMilliseconds; // 0-999
};

struct FILETIME
{
	DWORD dwLowDateTime;  // low half of 100 ns intervals since 1601-01-01 UTC
	DWORD dwHighDateTime; // high half
};

struct WIN32_FIND_DATAW
{
	DWORD dwFileAttributes;    // FILE_ATTRIBUTE_* bits
	FILETIME ftCreationTime;   // UTC
	FILETIME ftLastAccessTime; // UTC
	FILETIME ftLastWriteTime;  // UTC
	DWORD nFileSizeHigh;       // 0 for a directory
	DWORD nFileSizeLow;
	DWORD dwReserved0; // reparse tag; none here
	DWORD dwReserved1;
	WCHAR cFileName[260];         // the entry's name, without its folder
	WCHAR cAlternateFileName[14]; // 8.3 name; empty, as on volumes that keep none
};

#define WINAPI

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

#define CP_ACP 0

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

#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_PROTECT 19
#define ERROR_NO_MORE_FILES 18
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_DISK_FULL 39
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_ALREADY_EXISTS 183
#define ERROR_ENVVAR_NOT_FOUND 203
#define ERROR_FILENAME_EXCED_RANGE 206

// Last error, kept per thread.
DWORD GetLastError();
void SetLastError(DWORD ErrorCode);

// Files. Paths are UTF-16 and may separate with '\\' or '/'. Share modes hold across handles
// and across processes. A handle is a small positive value that fits in a signed 32-bit integer.
HANDLE CreateFileW(LPCWSTR Path, DWORD Access, DWORD ShareMode, LPSECURITY_ATTRIBUTES Security, DWORD Disposition,
        DWORD Flags, HANDLE Template);
DWORD GetFileSize(HANDLE File, DWORD* FileSizeHigh);
BOOL ReadFile(HANDLE File, LPVOID Buffer, DWORD BytesToRead, DWORD* BytesRead, void* Overlapped);
BOOL WriteFile(HANDLE File, const void* Buffer, DWORD BytesToWrite, DWORD* BytesWritten, void* Overlapped);
DWORD SetFilePointer(HANDLE File, LONG DistanceToMove, LONG* DistanceToMoveHigh, DWORD MoveMethod);
BOOL CloseHandle(HANDLE Object);

// Attributes of a file or directory: FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_READONLY for a file
// its owner may not write, else FILE_ATTRIBUTE_NORMAL. Symbolic links are followed.
DWORD GetFileAttributesW(LPCWSTR Path);

// Directory searches. The last part of Pattern may hold the wildcards '*' and '?' (a mask ending
// in ".*" also matches names without a dot); the folders before it may not. Names compare as
// exactly as the file system keeps them, and the entries come in order of their UTF-16 names.
// A search handle is closed with FindClose, never with CloseHandle.
HANDLE FindFirstFileW(LPCWSTR Pattern, WIN32_FIND_DATAW* FindData);
BOOL FindNextFileW(HANDLE Search, WIN32_FIND_DATAW* FindData);
BOOL FindClose(HANDLE Search);

// File times. Local file times take the time zone of the C library (TZ, else the system's) with
// the offset in effect now, as Windows applies its current bias to every date. Values from
// 0x8000000000000000 on are refused, as is a conversion whose result would leave that range.
BOOL FileTimeToLocalFileTime(const FILETIME* FileTime, FILETIME* LocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* LocalFileTime, FILETIME* FileTime);
BOOL FileTimeToSystemTime(const FILETIME* FileTime, SYSTEMTIME* SystemTime);

// OLE Automation. An OLE date counts days from 1899-12-30 00:00 in its whole part; its fraction
// is the time of day whatever the sign (-1.25 is 1899-12-29 06:00). Dates from 100-01-01 to
// 9999-12-31 convert, rounded to the nearest second (wMilliseconds is 0); others return FALSE.
INT VariantTimeToSystemTime(DOUBLE VariantTime, SYSTEMTIME* SystemTime);

// Module is null for the executable, or a handle returned by dlopen.
DWORD GetModuleFileNameW(HMODULE Module, LPWSTR FileName, DWORD Size);
// Null names the executable; otherwise the full path or the file name of a loaded library or of
// the executable. The handle is the one dlopen gives for it; the reference count is unchanged.
HMODULE GetModuleHandleW(LPCWSTR ModuleName);

DWORD GetEnvironmentVariableW(LPCWSTR Name, LPWSTR Buffer, DWORD Size);
void GetLocalTime(SYSTEMTIME* Time);
DWORD GetCurrentProcessId();

// Strings. The ANSI code page is Windows-1252.
int MultiByteToWideChar(UINT CodePage, DWORD Flags, LPCSTR Source, int SourceBytes, LPWSTR Dest, int DestChars);
int lstrcmpW(LPCWSTR First, LPCWSTR Second);
int lstrcmpiW(LPCWSTR First, LPCWSTR Second);
int lstrlenA(LPCSTR String);
int lstrlenW(LPCWSTR String);
DWORD CharLowerBuffW(LPWSTR Buffer, DWORD Length);
LPWSTR CharLowerW(LPWSTR StringOrCharacter);

// wsprintf stores at most 1,023 characters and a terminator, and never allocates.
int wsprintfA(LPSTR Buffer, LPCSTR Format, ...);
int wvsprintfA(LPSTR Buffer, LPCSTR Format, va_list Arguments);
