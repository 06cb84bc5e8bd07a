#include "Calendar.h"

void FillSystemTime(int64_t DaysSince1970, uint32_t SecondOfDay, WORD Milliseconds, SYSTEMTIME* Out)
{
	// Days are counted in 400-year eras of 146097 days starting on 0000-03-01, so that the leap
	// day ends each year of the count.
	const int64_t Shifted = DaysSince1970 + 719468;
	const int64_t Era = (Shifted >= 0 ? Shifted : Shifted - 146096) / 146097;
	const int64_t DayOfEra = Shifted - Era * 146097;
	const int64_t YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
	const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
	const int64_t MonthFromMarch = (5 * DayOfYear + 2) / 153;
	const int64_t Day = DayOfYear - (153 * MonthFromMarch + 2) / 5 + 1;
	const int64_t Month = MonthFromMarch < 10 ? MonthFromMarch + 3 : MonthFromMarch - 9;
	const int64_t Year = YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0);
	// 1970-01-01 was a Thursday.
	const int64_t DayOfWeek = ((DaysSince1970 % 7) + 7 + 4) % 7;

	Out->wYear = WORD(Year);
	Out->wMonth = WORD(Month);
	Out->wDayOfWeek = WORD(DayOfWeek);
	Out->wDay = WORD(Day);
	Out->wHour = WORD(SecondOfDay / 3600);
	Out->wMinute = WORD(SecondOfDay / 60 % 60);
	Out->wSecond = WORD(SecondOfDay % 60);
	Out->wMilliseconds = Milliseconds;
}
