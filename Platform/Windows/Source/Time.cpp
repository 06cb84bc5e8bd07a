#include "Windows.h"
#include "Calendar.h"

#include <ctime>

constexpr uint64_t TicksPerSecond = 10000000; // a file time counts 100 ns intervals
constexpr uint64_t TicksPerDay = TicksPerSecond * 86400;
constexpr uint64_t FirstRefused = 0x8000000000000000ULL;
constexpr int64_t DaysFrom1601To1970 = 134774;

static uint64_t TicksOf(const FILETIME& Time)
{
	return (uint64_t(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
}

static void StoreTicks(uint64_t Ticks, FILETIME* Out)
{
	Out->dwLowDateTime = DWORD(Ticks);
	Out->dwHighDateTime = DWORD(Ticks >> 32);
}

// Seconds east of UTC in effect now. The zone is read again on every call, as Windows follows a
// changed zone at once.
static int64_t CurrentBiasSeconds()
{
	tzset();
	const time_t Now = time(nullptr);
	tm Local;
	if (!localtime_r(&Now, &Local))
		return 0;
	return Local.tm_gmtoff;
}

static BOOL ShiftFileTime(const FILETIME* In, FILETIME* Out, int64_t Seconds)
{
	if (!In || !Out || TicksOf(*In) >= FirstRefused)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	// A zone's offset is at most a day, so only the sum can leave the signed range.
	int64_t Shifted = 0;
	if (__builtin_add_overflow(int64_t(TicksOf(*In)), Seconds * int64_t(TicksPerSecond), &Shifted) || Shifted < 0)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	StoreTicks(uint64_t(Shifted), Out);
	return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* FileTime, FILETIME* LocalFileTime)
{
	return ShiftFileTime(FileTime, LocalFileTime, CurrentBiasSeconds());
}

BOOL LocalFileTimeToFileTime(const FILETIME* LocalFileTime, FILETIME* FileTime)
{
	return ShiftFileTime(LocalFileTime, FileTime, -CurrentBiasSeconds());
}

BOOL FileTimeToSystemTime(const FILETIME* FileTime, SYSTEMTIME* SystemTime)
{
	if (!FileTime || !SystemTime || TicksOf(*FileTime) >= FirstRefused)
	{
		SetLastError(ERROR_INVALID_PARAMETER);
		return FALSE;
	}
	const uint64_t Ticks = TicksOf(*FileTime);
	const uint64_t TicksOfDay = Ticks % TicksPerDay;
	FillSystemTime(int64_t(Ticks / TicksPerDay) - DaysFrom1601To1970, uint32_t(TicksOfDay / TicksPerSecond),
	        WORD(TicksOfDay % TicksPerSecond / 10000), SystemTime);
	return TRUE;
}
