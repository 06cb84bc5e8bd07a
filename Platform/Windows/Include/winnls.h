// Code-page conversion in the Windows stand-in. The ANSI code page is Windows-1252.
#pragma once

#include "windef.h"

#define CP_ACP 0

extern "C"
{
	int WINAPI MultiByteToWideChar(
	        UINT CodePage, DWORD Flags, LPCSTR Source, int SourceBytes, LPWSTR Dest, int DestChars);
}
