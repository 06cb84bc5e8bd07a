#include "Windows.h"
#include "TextConversion.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

DWORD GetEnvironmentVariableW(LPCWSTR Name, LPWSTR Buffer, DWORD Size)
{
	std::string NarrowName;
	// getenv would match a name holding '=' against the start of another variable's value.
	if (!Name || !Utf16ToUtf8(Name, NarrowName) || NarrowName.empty() || NarrowName.find('=') != std::string::npos)
	{
		SetLastError(ERROR_ENVVAR_NOT_FOUND);
		return 0;
	}
	const char* Value = getenv(NarrowName.c_str());
	if (!Value)
	{
		SetLastError(ERROR_ENVVAR_NOT_FOUND);
		return 0;
	}
	const std::u16string WideValue = Utf8ToUtf16(Value);
	// Too short: the answer is the size needed, terminator included, and nothing is stored.
	if (WideValue.size() >= Size || !Buffer)
		return DWORD(WideValue.size() + 1);
	WideValue.copy(Buffer, WideValue.size());
	Buffer[WideValue.size()] = u'\0';
	// An empty value answers 0 like a failure; last error tells them apart.
	if (WideValue.empty())
		SetLastError(ERROR_SUCCESS);
	return DWORD(WideValue.size());
}

void GetLocalTime(SYSTEMTIME* Time)
{
	timespec Now;
	clock_gettime(CLOCK_REALTIME, &Now);
	// localtime_r reads the zone only once unless asked, and Windows follows a changed zone.
	tzset();
	const time_t Seconds = Now.tv_sec;
	tm Local;
	localtime_r(&Seconds, &Local);
	Time->wYear = WORD(Local.tm_year + 1900);
	Time->wMonth = WORD(Local.tm_mon + 1);
	Time->wDayOfWeek = WORD(Local.tm_wday);
	Time->wDay = WORD(Local.tm_mday);
	Time->wHour = WORD(Local.tm_hour);
	Time->wMinute = WORD(Local.tm_min);
	Time->wSecond = WORD(Local.tm_sec < 60 ? Local.tm_sec : 59); // Windows has no leap second
	Time->wMilliseconds = WORD(Now.tv_nsec / 1000000);
}

DWORD GetCurrentProcessId()
{
	return DWORD(getpid());
}
