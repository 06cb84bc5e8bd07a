// The module's units are linked into this program: their static initialisation
// has run before main, and main attaches the module once, as the loader would.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "Core.h"
#include "Windows.h"

extern "C" BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved);

int main(int ArgCount, char** Args)
{
	testing::InitGoogleTest(&ArgCount, Args);
	appInit();
	if (!DllMain(dlopen(nullptr, RTLD_NOW), DLL_PROCESS_ATTACH, nullptr))
	{
		std::fprintf(stderr, "the module's start-up failed\n");
		return 1;
	}
	return RUN_ALL_TESTS();
}
