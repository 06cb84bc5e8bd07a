// GDI+ as the module's start-up starts it when the engine loads the module: once, for good, after
// the callbacks whose keys sort before "Source\UGraphicsManager", and a load in which it does not
// start fails. The GDI+ stand-in's GdiplusStandInSetStartupFailure makes it refuse to start. Each
// load runs in a child process, which sees the module's start-up for the first time.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core.h"
#include "GdiplusStandIn.h"

namespace
{
typedef INT (*FDllMain)(void* Instance, DWORD Reason, void* Reserved);

// In the child: a check that fails ends it with a line saying which.
#define CHILD_CHECK(Condition)                                                                                         \
	do                                                                                                                 \
	{                                                                                                                  \
		if (!(Condition))                                                                                              \
		{                                                                                                              \
			std::fprintf(stderr, "failed: %s\n", #Condition);                                                          \
			std::exit(1);                                                                                              \
		}                                                                                                              \
	} while (0)

struct OpenedModule
{
	void* Handle;
	FDllMain DllMain;
	const FName* AlterDest;
};

OpenedModule OpenModule()
{
	appInit();
	void* Handle = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
	CHILD_CHECK(Handle != nullptr);
	OpenedModule Module = {
	        Handle, (FDllMain)dlsym(Handle, "DllMain"), (const FName*)dlsym(Handle, "HALVRINNATIVE_AlterDest")};
	CHILD_CHECK(Module.DllMain && Module.AlterDest);
	return Module;
}
} // namespace

TEST(GdiplusStartup, TheLoadStartsGdiplusOnceAndDetachLeavesItStarted)
{
	EXPECT_EXIT(
	        {
		        appInit();
		        CHILD_CHECK(GdiplusStandInOpenSessions() == 0);
		        FString Error;
		        void* Module = appLoadPackageModule(MODULE_PATH, Error);
		        CHILD_CHECK(Module != nullptr);
		        CHILD_CHECK(GdiplusStandInOpenSessions() == 1);
		        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
		        CHILD_CHECK(DllMain(Module, 0, nullptr) == 1);
		        CHILD_CHECK(GdiplusStandInOpenSessions() == 1);
		        std::exit(0);
	        },
	        testing::ExitedWithCode(0), "");
}

TEST(GdiplusStartup, TheLoadFailsWhenGdiplusDoesNotStart)
{
	EXPECT_EXIT(
	        {
		        GdiplusStandInSetStartupFailure(Gdiplus::GenericError);
		        const OpenedModule Module = OpenModule();
		        FMalloc* Before = GMalloc;
		        CHILD_CHECK(Module.DllMain(Module.Handle, 1, nullptr) == 0);
		        CHILD_CHECK(GdiplusStandInOpenSessions() == 0);
		        // The callbacks that ran first stay done, but the allocator no longer points into
		        // a module that is about to go.
		        CHILD_CHECK(std::u16string(**Module.AlterDest) == u"AlterDest");
		        CHILD_CHECK(GMalloc == Before);
		        std::exit(0);
	        },
	        testing::ExitedWithCode(0), "");
	EXPECT_EXIT(
	        {
		        GdiplusStandInSetStartupFailure(Gdiplus::GenericError);
		        appInit();
		        FString Error;
		        CHILD_CHECK(appLoadPackageModule(MODULE_PATH, Error) == nullptr);
		        CHILD_CHECK(appToUtf8(*Error).find("DllMain failed at process attach") != std::string::npos);
		        std::exit(0);
	        },
	        testing::ExitedWithCode(0), "");
}

TEST(GdiplusStartup, AFailureBeforeItLeavesGdiplusUnstarted)
{
	// "Source\TestNames" sorts before "Source\UGraphicsManager": a broken name table stops the
	// run before GDI+ is started.
	EXPECT_EXIT(
	        {
		        const OpenedModule Module = OpenModule();
		        FName::Names.Empty();
		        CHILD_CHECK(Module.DllMain(Module.Handle, 1, nullptr) == 0);
		        CHILD_CHECK(GdiplusStandInOpenSessions() == 0);
		        std::exit(0);
	        },
	        testing::ExitedWithCode(0), "");
}
