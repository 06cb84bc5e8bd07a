// Controls of the GDI+ stand-in for tests; GDI+ itself has none of these.
#pragma once

#include "gdiplustypes.h"

extern "C"
{
	// Makes every later GdiplusStartup fail with Result, starting nothing, until this is called
	// again with Ok. A test uses it to see what a process does when GDI+ does not start.
	void GdiplusStandInSetStartupFailure(Gdiplus::Status Result);
	// The starts of GDI+ in this process that have not been shut down.
	UINT GdiplusStandInOpenSessions();
}
