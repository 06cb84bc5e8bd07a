// Conversions between the module's UTF-16 and Windows-1252 strings and the UTF-8 that Linux
// takes, shared by the units of the Windows stand-in. Only the code page helpers are safe to
// call where nothing may allocate.
#pragma once

#include "Windows.h"

#include <string>

// Shared between the units only: the library exports the Windows API and nothing else.
#define WINDOWS_INTERNAL __attribute__((visibility("hidden")))

// False when Text holds an unpaired surrogate, which no UTF-8 name can carry.
WINDOWS_INTERNAL bool Utf16ToUtf8(LPCWSTR Text, std::string& Out);

// Bytes that are not UTF-8 (a Linux name may hold any) become U+FFFD.
WINDOWS_INTERNAL std::u16string Utf8ToUtf16(const std::string& Text);

// Windows-1252, the ANSI code page. Every byte maps to a character; characters outside the
// code page become '?'.
WINDOWS_INTERNAL WCHAR AnsiToWide(BYTE Byte);
WINDOWS_INTERNAL CHAR WideToAnsi(uint32_t CodePoint);
