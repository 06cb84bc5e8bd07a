// Attaches the module's units, linked into a test, fuzz or benchmark program,
// once before they are used, as the engine's loader would.
#pragma once

#include <dlfcn.h>

#include <cstdlib>

#include "Core.h"
#include "Windows.h"

extern "C" BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved);

// True when the module's start-up succeeded.
inline bool AttachLinkedModule()
{
	appInit();
	return DllMain((HINSTANCE)dlopen(nullptr, RTLD_NOW), DLL_PROCESS_ATTACH, nullptr) != FALSE;
}
