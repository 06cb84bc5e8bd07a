// Starting and stopping GDI+: a token for every start, and the stand-in's controls for tests.
#include <mutex>
#include <new>
#include <set>

#include "GdiplusStandIn.h"
#include "gdiplus.h"

using namespace Gdiplus;

namespace
{
// The state shared by the start, stop and test calls: Lock guards the other fields, and each token
// in Open is a start not yet shut down.
struct Sessions
{
	std::mutex Lock;
	std::set<ULONG_PTR> Open;
	ULONG_PTR NextToken = 1;
	Status Failure = Ok;
};

Sessions& GetSessions()
{
	// Built on first use, so a start made during another file's static initialisation finds it
	// ready.
	static Sessions Made;
	return Made;
}

// There is no background thread to hand over, so the hooks have nothing to do.
Status WINAPI NotificationHook(ULONG_PTR* Token)
{
	if (!Token)
		return InvalidParameter;
	*Token = 0;
	return Ok;
}

void WINAPI NotificationUnhook(ULONG_PTR Token) {}
} // namespace

Status WINAPI Gdiplus::GdiplusStartup(ULONG_PTR* Token, const GdiplusStartupInput* Input, GdiplusStartupOutput* Output)
{
	if (!Token || !Input || (Input->SuppressBackgroundThread && !Output))
		return InvalidParameter;
	if (Input->GdiplusVersion != 1)
		return UnsupportedGdiplusVersion;
	Sessions& All = GetSessions();
	std::lock_guard<std::mutex> Guard(All.Lock);
	// Tested after the arguments, so a bad call still gets its own error while a failure is set.
	if (All.Failure != Ok)
		return All.Failure;
	try
	{
		// Inserting comes first: if memory runs out, *Token and NextToken keep their values. Two
		// starts from fresh give 1, then 2.
		All.Open.insert(All.NextToken);
	}
	catch (const std::bad_alloc&)
	{
		return OutOfMemory;
	}
	*Token = All.NextToken++;
	if (Input->SuppressBackgroundThread)
	{
		Output->NotificationHook = &NotificationHook;
		Output->NotificationUnhook = &NotificationUnhook;
	}
	return Ok;
}

void WINAPI Gdiplus::GdiplusShutdown(ULONG_PTR Token)
{
	Sessions& All = GetSessions();
	std::lock_guard<std::mutex> Guard(All.Lock);
	All.Open.erase(Token);
}

void GdiplusStandInSetStartupFailure(Status Result)
{
	Sessions& All = GetSessions();
	std::lock_guard<std::mutex> Guard(All.Lock);
	// Sessions already open stay open and still count until their own shutdown.
	All.Failure = Result;
}

UINT GdiplusStandInOpenSessions()
{
	Sessions& All = GetSessions();
	std::lock_guard<std::mutex> Guard(All.Lock);
	return UINT(All.Open.size());
}
