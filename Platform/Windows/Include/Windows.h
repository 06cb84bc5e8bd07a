// The Windows stand-in: the slice of the Win32 API that the module calls, built on Linux.
// Files, the module path, the environment, local time, ANSI and UTF-16 strings and wsprintf
// behave as Windows documents them for these calls; anything the module does not call is absent.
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
#define FILE_ATTRIBUTE_NORMAL 0x80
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

// Module is null for the executable, or a handle returned by dlopen.
DWORD GetModuleFileNameW(HMODULE Module, LPWSTR FileName, DWORD Size);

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
