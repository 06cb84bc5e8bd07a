// Basic types of the engine's Core module: fixed widths on every platform, and a
// 16-bit TCHAR so that text has the same code units as on the original target.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef int8_t SBYTE;
typedef int16_t SWORD;
typedef int32_t INT;
typedef int64_t SQWORD;
typedef uint32_t UBOOL;
typedef float FLOAT;
typedef double DOUBLE;
typedef char ANSICHAR;
typedef char16_t TCHAR;
typedef intptr_t PTRINT;

#define TEXT(s) u##s

#define CORE_API __attribute__((visibility("default")))
#define DLL_EXPORT __attribute__((visibility("default")))

enum
{
	INDEX_NONE = -1
};

enum ENoInit
{
	E_NoInit = 0
};

// Marks the placement form of operator new used for memory the engine provides.
enum EInternal
{
	EC_Internal = 0
};
