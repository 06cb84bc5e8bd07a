// OLE Automation's date conversion in the Windows stand-in.
#pragma once

#include "minwinbase.h"

extern "C"
{
	// An OLE date counts days from 1899-12-30 00:00 in its whole part; its fraction is the time of
	// day whatever the sign (-1.25 is 1899-12-29 06:00). Dates from 100-01-01 to 9999-12-31 convert,
	// rounded to the nearest second (wMilliseconds is 0); others return FALSE.
	INT WINAPI VariantTimeToSystemTime(DOUBLE VariantTime, SYSTEMTIME* SystemTime);
}
