// The graphics services' start-up: GDI+ is started while the module loads, and a load in which it
// does not start fails.
#include <new>

#include "GdiplusSession.h"
#include "StartupRegistry.h"

GdiplusSession* GGdiplusSession = nullptr;

static bool StartGdiplusSession(HINSTANCE Instance);
static StartupRegistrar GraphicsManagerRegistrar("Source\\UGraphicsManager", &StartGdiplusSession);

static bool StartGdiplusSession(HINSTANCE Instance)
{
	GGdiplusSession = new (std::nothrow) GdiplusSession();
	return GGdiplusSession != nullptr && GGdiplusSession->Startup();
}
