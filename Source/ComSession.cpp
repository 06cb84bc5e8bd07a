// COM's start for the sound decoder.
#include "ComSession.h"

#include "objbase.h"

ComSession* GComSession = nullptr;

bool ComSession::Initialize()
{
	if (initialised)
		return true;
	// S_FALSE, COM already initialised on this thread, is a success too.
	if (FAILED(CoInitialize(nullptr)))
		return false;
	initialised = true;
	return true;
}

void ComSession::Uninitialize()
{
	if (!initialised)
		return;
	CoUninitialize();
	initialised = false;
}
