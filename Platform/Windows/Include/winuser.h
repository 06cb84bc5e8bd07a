// The user library's calls in the Windows stand-in: lower-casing of wide text and wsprintf.
#pragma once

#include <cstdarg>

#include "windef.h"

extern "C"
{
	// One UTF-16 unit in, one out, by the simple lowercase mapping; the length is kept.
	DWORD WINAPI CharLowerBuffW(LPWSTR Buffer, DWORD Length);
	LPWSTR WINAPI CharLowerW(LPWSTR StringOrCharacter);

	// wsprintf stores at most 1,023 characters and a terminator, and never allocates.
	int WINAPIV wsprintfA(LPSTR Buffer, LPCSTR Format, ...);
	int WINAPI wvsprintfA(LPSTR Buffer, LPCSTR Format, va_list Arguments);
}
