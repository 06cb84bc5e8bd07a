// File-time and OLE date conversions of the Windows stand-in.
#include "Windows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

// Checks the conversions between file times, local file times, OLE dates and calendar fields,
// mostly with tables of named cases run through one loop. A tick is 100 ns and a file time counts
// them from 1601 in two 32-bit halves, so the tests split a 64-bit count on the way in and join it
// again to compare results. The local-time tests pin the process's time zone before their first
// conversion, because the expected shift depends on it.
static FILETIME FileTimeOf(uint64_t Ticks)
{
	return FILETIME{DWORD(Ticks), DWORD(Ticks >> 32)};
}

// Widens the high half before shifting, since shifting a 32-bit value by 32 is undefined.
static uint64_t TicksOf(const FILETIME& Time)
{
	return (uint64_t(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
}

namespace
{
// Holds the fields in SYSTEMTIME's order, with the weekday before the day: {1970, 1, 4, 1, ...} is
// Thursday, 1 January. Sunday is 0.
struct Calendar
{
	WORD Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds;
};

// Uses EXPECT, not ASSERT, so one run reports each field that differs; Name tells which table row
// failed.
void ExpectCalendar(const SYSTEMTIME& Time, const Calendar& Expected, const char* Name)
{
	EXPECT_EQ(Time.wYear, Expected.Year) << Name;
	EXPECT_EQ(Time.wMonth, Expected.Month) << Name;
	EXPECT_EQ(Time.wDayOfWeek, Expected.DayOfWeek) << Name;
	EXPECT_EQ(Time.wDay, Expected.Day) << Name;
	EXPECT_EQ(Time.wHour, Expected.Hour) << Name;
	EXPECT_EQ(Time.wMinute, Expected.Minute) << Name;
	EXPECT_EQ(Time.wSecond, Expected.Second) << Name;
	EXPECT_EQ(Time.wMilliseconds, Expected.Milliseconds) << Name;
}

// Pins the C library's zone for one test; each test runs in a process of its own.
void PinZone(const char* Zone)
{
	// The 1 overwrites a TZ that the environment already sets; tzset then makes the C library read
	// the new value.
	setenv("TZ", Zone, 1);
	tzset();
}
} // namespace

TEST(WindowsTime, FileTimeToSystemTimeCountsFrom1601)
{
	struct Case
	{
		const char* Name;
		uint64_t Ticks;
		Calendar Expected;
	};
	// Adding 9999 ticks to the leap-day value stops one tick short of the next millisecond, so 789
	// shows that the remainder is cut off, not rounded.
	const Case Cases[] = {
	        {"the first instant", 0, {1601, 1, 1, 1, 0, 0, 0, 0}},
	        {"the Unix epoch", 116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
	        {"a leap day with milliseconds", 0x1BF82B162C9FC50ULL + 9999, {2000, 2, 2, 29, 12, 34, 56, 789}},
	        {"1900 has no leap day", 0x14F6661EEA918F0ULL, {1900, 3, 4, 1, 23, 59, 59, 999}},
	        {"the last value converted", 0x7FFFFFFFFFFFFFFFULL, {30828, 9, 4, 14, 2, 48, 5, 477}},
	};
	for (const Case& Case : Cases)
	{
		const FILETIME In = FileTimeOf(Case.Ticks);
		SYSTEMTIME Out = {};
		ASSERT_TRUE(FileTimeToSystemTime(&In, &Out)) << Case.Name;
		ExpectCalendar(Out, Case.Expected, Case.Name);
	}
	// One tick above the last value converted.
	const FILETIME TopBitSet = FileTimeOf(0x8000000000000000ULL);
	SYSTEMTIME Out = {};
	EXPECT_FALSE(FileTimeToSystemTime(&TopBitSet, &Out));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(WindowsTime, LocalFileTimeShiftsByTheZonesOffset)
{
	// POSIX zones give what is added to local time to reach UTC, so -5:30 lies east of Greenwich
	// and local time is ahead.
	PinZone("<+0530>-5:30");
	const uint64_t Epoch = 116444736000000000ULL;
	// 19800 seconds at 10,000,000 ticks each, 198,000,000,000 ticks; the ULL factor keeps the
	// product in 64 bits.
	const uint64_t Bias = (5 * 3600 + 30 * 60) * 10000000ULL;
	const FILETIME Utc = FileTimeOf(Epoch);
	FILETIME Local = {}, Back = {};
	ASSERT_TRUE(FileTimeToLocalFileTime(&Utc, &Local));
	EXPECT_EQ(TicksOf(Local), Epoch + Bias);
	ASSERT_TRUE(LocalFileTimeToFileTime(&Local, &Back));
	EXPECT_EQ(TicksOf(Back), Epoch);
}

TEST(WindowsTime, LocalFileTimeAppliesTodaysOffsetToEveryDate)
{
	// Berlin keeps summer time from March to October; Windows shifts a January and a July date
	// by the same offset, the one in effect now.
	PinZone("Europe/Berlin");
	const uint64_t January = 0x1D5CB36BACD8000ULL; // 2020-01-15
	const uint64_t July = 0x1D65A3AE1FC0000ULL;    // 2020-07-15
	FILETIME Out = {};
	const FILETIME InJanuary = FileTimeOf(January), InJuly = FileTimeOf(July);
	ASSERT_TRUE(FileTimeToLocalFileTime(&InJanuary, &Out));
	// The unsigned difference wraps if local time is behind UTC, and the cast makes it a negative
	// shift.
	const int64_t JanuaryShift = int64_t(TicksOf(Out) - January);
	ASSERT_TRUE(FileTimeToLocalFileTime(&InJuly, &Out));
	const int64_t JulyShift = int64_t(TicksOf(Out) - July);
	EXPECT_EQ(JanuaryShift, JulyShift);
	const int64_t Hour = 3600 * 10000000LL;
	// The offset depends on the day the test runs: one hour in winter, two in summer.
	EXPECT_TRUE(JanuaryShift == Hour || JanuaryShift == 2 * Hour) << JanuaryShift;
}

TEST(WindowsTime, LocalFileTimeRefusesResultsOutsideTheRange)
{
	PinZone("<+0530>-5:30");
	struct Case
	{
		const char* Name;
		bool bToLocal;
		uint64_t Ticks;
	};
	// At +5:30 the second case adds 198,000,000,000 ticks to the largest value, and the third
	// subtracts as many from zero.
	const Case Cases[] = {
	        {"the top bit is set", true, 0x8000000000000000ULL},
	        {"local time passes the last value", true, 0x7FFFFFFFFFFFFFFFULL},
	        {"UTC falls before 1601", false, 0},
	};
	for (const Case& Case : Cases)
	{
		const FILETIME In = FileTimeOf(Case.Ticks);
		// Low half 1 and high half 2 are a marker that the check below expects to find unchanged.
		FILETIME Out = {1, 2};
		const BOOL bConverted = Case.bToLocal ? FileTimeToLocalFileTime(&In, &Out) : LocalFileTimeToFileTime(&In, &Out);
		EXPECT_FALSE(bConverted) << Case.Name;
		EXPECT_EQ(TicksOf(Out), (2ULL << 32) | 1) << Case.Name << ": the output is left alone";
	}
}

// The whole part, cut towards zero, picks the day and the size of the fraction gives the time,
// whatever the sign. So -1.25 is day -1, 29 December, at 06:00, and -0.5 is the same noon as 0.5.
TEST(WindowsTime, VariantTimeCountsDaysFrom1899WithTheFractionAsTimeOfDay)
{
	struct Case
	{
		const char* Name;
		double Date;
		Calendar Expected;
	};
	// Times round to whole seconds. 0.99999999 of a day is 86399.999 seconds, which rounds to
	// 86400 and becomes midnight of the next day; -1.99999999 likewise moves from 29 to 30
	// December.
	const Case Cases[] = {
	        {"day zero", 0.0, {1899, 12, 6, 30, 0, 0, 0, 0}},
	        {"noon of 1900-01-01", 2.5, {1900, 1, 1, 1, 12, 0, 0, 0}},
	        {"before 1899 the fraction still counts forward", -1.25, {1899, 12, 5, 29, 6, 0, 0, 0}},
	        {"a negative fraction of day zero", -0.5, {1899, 12, 6, 30, 12, 0, 0, 0}},
	        {"long before 1899", -36522.75, {1800, 1, 3, 1, 18, 0, 0, 0}},
	        {"a third of a day is exactly eight hours", 1.0 / 3.0, {1899, 12, 6, 30, 8, 0, 0, 0}},
	        {"under half a second rounds down", 0.5 + 0.4 / 86400, {1899, 12, 6, 30, 12, 0, 0, 0}},
	        {"over half a second rounds up", 0.5 + 0.6 / 86400, {1899, 12, 6, 30, 12, 0, 1, 0}},
	        {"rounding carries into the next day", 0.99999999, {1899, 12, 0, 31, 0, 0, 0, 0}},
	        {"rounding carries forward before 1899 too", -1.99999999, {1899, 12, 6, 30, 0, 0, 0, 0}},
	        {"the first day", -657434.0, {100, 1, 5, 1, 0, 0, 0, 0}},
	        {"the end of the first day", -657434.999, {100, 1, 5, 1, 23, 58, 34, 0}},
	        {"the last second", 2958465.99998, {9999, 12, 5, 31, 23, 59, 58, 0}},
	};
	for (const Case& Case : Cases)
	{
		SYSTEMTIME Out = {};
		ASSERT_TRUE(VariantTimeToSystemTime(Case.Date, &Out)) << Case.Name;
		ExpectCalendar(Out, Case.Expected, Case.Name);
	}
}

TEST(WindowsTime, VariantTimeRefusesDatesOutsideTheYears100To9999)
{
	// 2958465.999999999 is still below the upper bound, but rounding would carry it into the year
	// 10000. NaN compares false with any bound, so it needs a check that does not rely on being
	// too small or too large.
	const double Refused[] = {-657435.0, 2958466.0, 2958465.999999999, NAN, INFINITY, -INFINITY};
	for (double Date : Refused)
	{
		SYSTEMTIME Out = {};
		EXPECT_FALSE(VariantTimeToSystemTime(Date, &Out)) << Date;
	}
}
