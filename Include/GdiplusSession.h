// GDI+ started once for the process. The graphics services' start-up callback makes the one
// session and starts it while the module loads; it is never freed, so GDI+ stays started until
// the process ends.
#pragma once

#include "gdiplus.h"

class GdiplusSession
{
public:
	GdiplusSession();
	// Shuts GDI+ down when this session started it.
	~GdiplusSession();

	// Starts GDI+ unless this session already has; true once it is started.
	bool Startup();
	// Shuts down the start this session made, if any.
	void Shutdown();

	ULONG_PTR token; // from GdiplusStartup
	bool started;    // GdiplusStartup succeeded and no Shutdown followed
};

// The process's session, made at start-up.
extern GdiplusSession* GGdiplusSession;
