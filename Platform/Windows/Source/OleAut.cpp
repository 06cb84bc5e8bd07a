#include "Windows.h"
#include "Calendar.h"

#include <cmath>

constexpr double FirstDate = -657434.0; // 100-01-01, the first day OLE Automation accepts
constexpr double LastDate = 2958465.0;  // 9999-12-31, the last
constexpr int64_t DaysFrom1899To1970 = 25569;

INT VariantTimeToSystemTime(DOUBLE VariantTime, SYSTEMTIME* SystemTime)
{
	// Every fraction of the first and last day converts; NaN fails both comparisons.
	if (!SystemTime || !(VariantTime > FirstDate - 1.0 && VariantTime < LastDate + 1.0))
		return FALSE;
	const double Whole = std::trunc(VariantTime);
	int64_t Day = int64_t(Whole);
	// The fraction is the time of day on either side of day 0, and rounds to the nearest second.
	int64_t Seconds = std::llround(std::fabs(VariantTime - Whole) * 86400.0);
	if (Seconds == 86400)
	{
		Seconds = 0;
		Day++;
	}
	if (Day > int64_t(LastDate))
		return FALSE;
	FillSystemTime(Day - DaysFrom1899To1970, uint32_t(Seconds), 0, SystemTime);
	return TRUE;
}
