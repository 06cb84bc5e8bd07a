// Starting and shutting down GDI+ through one session object.
#include "GdiplusSession.h"

GdiplusSession::GdiplusSession() : token(0), started(false) {}

GdiplusSession::~GdiplusSession()
{
	Shutdown();
}

bool GdiplusSession::Startup()
{
	if (started)
		return true;
	// Version 1, no debug callback, GDI+'s own background thread and the external codecs.
	const Gdiplus::GdiplusStartupInput Input(nullptr, FALSE, FALSE);
	if (Gdiplus::GdiplusStartup(&token, &Input, nullptr) != Gdiplus::Ok)
		return false;
	started = true;
	return true;
}

void GdiplusSession::Shutdown()
{
	if (!started)
		return;
	Gdiplus::GdiplusShutdown(token);
	started = false;
}
