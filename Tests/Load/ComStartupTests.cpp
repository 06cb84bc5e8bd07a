// COM's start at load: the sound unit's start-up callback runs last, initialises COM on
// the loading thread, and fails the load when COM does not start. The Windows stand-in's
// CoInitialize fault makes it fail.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "Core.h"
#include "StandInFaults.h"
#include "objbase.h"

namespace
{
typedef INT (*FDllMain)(void* Instance, DWORD Reason, void* Reserved);

bool IsComInitialised()
{
	APTTYPE Type;
	APTTYPEQUALIFIER Qualifier;
	return SUCCEEDED(CoGetApartmentType(&Type, &Qualifier));
}
} // namespace

TEST(ComStartup, LoadInitialisesComOnTheLoadingThread)
{
	EXPECT_EXIT(
	        {
		        appInit();
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        FDllMain DllMain = Module ? (FDllMain)dlsym(Module, "DllMain") : nullptr;
		        if (!DllMain || IsComInitialised())
			        std::exit(2);
		        std::exit(DllMain(Module, DLL_PROCESS_ATTACH, nullptr) == 1 && IsComInitialised() ? 0 : 1);
	        },
	        testing::ExitedWithCode(0), "");
}

TEST(ComStartup, LoadFailsWhenComDoesNotStart)
{
	EXPECT_EXIT(
	        {
		        appInit();
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        FDllMain DllMain = Module ? (FDllMain)dlsym(Module, "DllMain") : nullptr;
		        const FName* AlterDest = Module ? (const FName*)dlsym(Module, "HALVRINNATIVE_AlterDest") : nullptr;
		        if (!DllMain || !AlterDest)
			        std::exit(2);
		        StandInArmFault(FAULT_CoInitialize, 0);
		        const INT Loaded = DllMain(Module, DLL_PROCESS_ATTACH, nullptr);
		        // The callbacks before the sound unit's ran: the name constant has its name.
		        std::exit(Loaded == 0 && !IsComInitialised() && !AlterDest->IsNone() ? 0 : 1);
	        },
	        testing::ExitedWithCode(0), "");
}
