// The shared module as the engine loads a package's, for the tests that load it
// in a fresh process of their own:
//
//     InFreshProcess([&] { void* Module = LoadPackageModule(); ASSERT_NE(Module, nullptr); ... });
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core.h"

// Starts the engine's core and loads the module at MODULE_PATH; null, with a failed
// check that gives the loader's error, when it does not load.
inline void* LoadPackageModule()
{
	appInit();
	FString Error;
	void* Module = appLoadPackageModule(MODULE_PATH, Error);
	EXPECT_NE(Module, nullptr) << appToUtf8(*Error);
	return Module;
}

// The classes of the HalvrinNative package, in the order they were registered.
inline std::vector<UClass*> PackageClasses()
{
	std::vector<UClass*> Classes;
	for (UObject* Object : UObject::GObjObjects)
		if (Object && Object->GetClass() == UClass::StaticClass() &&
		        std::u16string(((UClass*)Object)->GetPackageName()) == u"HalvrinNative")
			Classes.push_back((UClass*)Object);
	return Classes;
}
