// Attaches the module's units, linked into a fuzz target, once before the first
// input, as the engine's loader would.
#pragma once

#include <dlfcn.h>

#include "Core.h"
#include "Windows.h"

extern "C" BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved);

inline void AttachModuleForFuzzing()
{
	appInit();
	if (!DllMain(dlopen(nullptr, RTLD_NOW), DLL_PROCESS_ATTACH, nullptr))
		std::abort();
}
