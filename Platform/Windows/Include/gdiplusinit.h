// Starting and stopping GDI+: a process starts it before its first GDI+ call and keeps the token
// to stop it again.
#pragma once

#include "gdiplustypes.h"

namespace Gdiplus
{
enum DebugEventLevel
{
	DebugEventLevelFatal,
	DebugEventLevelWarning,
};

typedef void(WINAPI* DebugEventProc)(DebugEventLevel Level, CHAR* Message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* Token);
typedef void(WINAPI* NotificationUnhookProc)(ULONG_PTR Token);

struct GdiplusStartupInput
{
	UINT GdiplusVersion;               // 1
	DebugEventProc DebugEventCallback; // null: no debug messages
	BOOL SuppressBackgroundThread;     // TRUE: the caller runs the hooks of GdiplusStartupOutput itself
	BOOL SuppressExternalCodecs;       // TRUE: only the built-in codecs

	GdiplusStartupInput(DebugEventProc Callback = nullptr, BOOL bSuppressBackgroundThread = FALSE,
	        BOOL bSuppressExternalCodecs = FALSE)
	    : GdiplusVersion(1), DebugEventCallback(Callback), SuppressBackgroundThread(bSuppressBackgroundThread),
	      SuppressExternalCodecs(bSuppressExternalCodecs)
	{
	}
};

// Filled in when the caller suppresses the background thread.
struct GdiplusStartupOutput
{
	NotificationHookProc NotificationHook;
	NotificationUnhookProc NotificationUnhook;
};

extern "C"
{
	// Starts GDI+ for the caller and gives a token that is not 0. Every start needs its own
	// GdiplusShutdown. Version 1 is the only version; a null token or input is InvalidParameter, and
	// suppressing the background thread needs an output block.
	Status WINAPI GdiplusStartup(ULONG_PTR* Token, const GdiplusStartupInput* Input, GdiplusStartupOutput* Output);
	// Ends the start that gave Token; a token that is not open is ignored.
	void WINAPI GdiplusShutdown(ULONG_PTR Token);
}
} // namespace Gdiplus
