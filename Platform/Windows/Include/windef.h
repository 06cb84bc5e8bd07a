// Base types of the Windows stand-in: the integer types with their Windows widths on both the 32-bit
// and the 64-bit build, 16-bit WCHAR code units, and handle types declared as the SDK declares them.
#pragma once

#include <cstdint>

// As in the SDK, handles are distinct types unless a unit asks for NO_STRICT.
#ifndef NO_STRICT
#ifndef STRICT
#define STRICT 1
#endif
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t BOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef double DOUBLE;
typedef char16_t WCHAR;
typedef char CHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef const CHAR* LPCSTR;
typedef CHAR* LPSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef ULONG_PTR DWORD_PTR;

typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// 64-bit values that the SDK also lets callers take in two 32-bit halves.
union LARGE_INTEGER
{
	struct
	{
		DWORD LowPart;
		LONG HighPart;
	} u;
	LONGLONG QuadPart;
};
union ULARGE_INTEGER
{
	struct
	{
		DWORD LowPart;
		DWORD HighPart;
	} u;
	ULONGLONG QuadPart;
};

typedef void* HANDLE;
#ifdef STRICT
#define DECLARE_HANDLE(Name)                                                                                           \
	struct Name##__                                                                                                    \
	{                                                                                                                  \
		int unused;                                                                                                    \
	};                                                                                                                 \
	typedef struct Name##__* Name
#else
#define DECLARE_HANDLE(Name) typedef HANDLE Name
#endif
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;

#define WINAPI
#define WINAPIV
#define CALLBACK
#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// An exported function as GetProcAddress hands it back; callers cast it to its real type.
typedef INT_PTR(WINAPI* FARPROC)();

struct RECT
{
	LONG left;   // x of the left edge
	LONG top;    // y of the top edge
	LONG right;  // x just past the right edge
	LONG bottom; // y just past the bottom edge
};
