// Calendar arithmetic shared by the file-time and OLE date conversions: the proleptic Gregorian
// calendar, counted in days from 1970-01-01.
#pragma once

#include "TextConversion.h"

#include <cstdint>

// Fills every field of Out from a day number (days since 1970-01-01, negative before) and a time
// within that day. The year must fit in a WORD, which every caller's range ensures.
WINDOWS_INTERNAL void FillSystemTime(int64_t DaysSince1970, uint32_t SecondOfDay, WORD Milliseconds, SYSTEMTIME* Out);
