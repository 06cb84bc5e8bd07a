// Structures the kernel's calls fill in: calendar times, file times and directory-search entries.
#pragma once

#include "windef.h"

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
