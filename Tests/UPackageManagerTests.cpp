// The package-manager natives seen from script: LoadUnrealPackage gives what the
// engine's package load gives, with the flags as script passes them, and
// UnloadUnrealPackage detaches a package from its file, or every package for None.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "LogCapture.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UPackageManager.h"

class PackageManagerTest : public ScratchFolderTest
{
protected:
	void TearDown() override
	{
		// Detaches every package from its file before the base class tears down the scratch folder
		// in which those files lie.
		UObject::ResetLoaders(nullptr, 0, 1);
		ScratchFolderTest::TearDown();
	}

	// Saves an object named Thing in a package of its own to Name.pkg; the path.
	std::string SaveThing(const std::string& Name)
	{
		// The source package is named differently from the file, so a load cannot simply find it
		// in memory. SaveThing("Loaded") builds Thing in SourceLoaded and saves it to Loaded.pkg,
		// which then loads as the package Loaded.
		UPackage* Source = UObject::CreatePackage(nullptr, *appFromUtf8(("Source" + Name).c_str()));
		UObject* Thing =
		        UObject::StaticConstructObject(UObject::StaticClass(), Source, FName(TEXT("Thing"), FNAME_Add));
		const std::string Path = PathOf(Name + ".pkg");
		// EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
		// returns a value.
		EXPECT_TRUE(UObject::SavePackage(Source, Thing, 0, *appFromUtf8(Path.c_str()), GLog));
		return Path;
	}

	// LoadUnrealPackage(Path, Flags) through script.
	static UObject* Load(const std::string& Path, INT Flags = 0)
	{
		UClass* Class = UPackageManager::StaticClass();
		ScriptBuilder Script(Class);
		UProperty* Package = Script.Local(TEXT("Package"), CPT_Object);
		const FString WidePath = appFromUtf8(Path.c_str());
		Script.Let(Script.Var(Package), Script.Call(FindOrDeclareNative(Class, TEXT("LoadUnrealPackage")),
		                                        {Script.Str(*WidePath), Script.Int(Flags)}));
		ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
		Run.Execute();
		return Run.Get<UObject*>(Package);
	}

	// UnloadUnrealPackage(Package) through script.
	static void Unload(UObject* Package)
	{
		UClass* Class = UPackageManager::StaticClass();
		ScriptBuilder Script(Class);
		Script.Do(Script.Call(FindOrDeclareNative(Class, TEXT("UnloadUnrealPackage")), {Script.Object(Package)}));
		ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
		Run.Execute();
	}

	static UObject* ThingOf(UObject* Package)
	{
		// Searches by name inside Package only, so the Thing of the source package is not mistaken
		// for the loaded one.
		return UObject::StaticFindObject(UObject::StaticClass(), Package, TEXT("Thing"));
	}
};

TEST_F(PackageManagerTest, LoadUnrealPackageGivesThePackageOfTheFile)
{
	const std::string Path = SaveThing("Loaded");
	UObject* Package = Load(Path);
	ASSERT_NE(Package, nullptr);
	EXPECT_TRUE(Package->IsA(UPackage::StaticClass()));
	EXPECT_EQ(std::u16string(Package->GetName()), u"Loaded");
	EXPECT_EQ(Package->GetOuter(), nullptr);
	ASSERT_NE(ThingOf(Package), nullptr);
	// A linker on the object shows that it came from the file and is still attached to it.
	EXPECT_NE(ThingOf(Package)->Linker, nullptr);
	EXPECT_EQ(Load(Path), Package) << "a loaded package is given back as it is";
}

TEST_F(PackageManagerTest, WhatDoesNotLoadGivesNoneAndTheFlagsReachTheEngine)
{
	const std::string Foreign = PathOf("Foreign.pkg");
	// The temporary stream is closed at the end of the statement, so the text is on disk before
	// the load.
	std::ofstream(Foreign) << "not a package";
	struct Case
	{
		const char* Name;
		std::string Path;
		INT Flags;
		// How many log lines the load must write; this is how the tests see that the flags
		// arrived.
		size_t Lines;
	};
	// Each failure is tried with and without LOAD_NoWarn: the result is None both times, but the
	// one log line disappears. The extra bits in the last case must not bring it back.
	const Case Cases[] = {
	        {"a missing file", PathOf("Missing.pkg"), LOAD_None, 1},
	        {"a missing file without warnings", PathOf("Missing.pkg"), LOAD_NoWarn, 0},
	        {"a foreign file", Foreign, LOAD_None, 1},
	        {"a foreign file without warnings, and other flags", Foreign, LOAD_NoWarn | 0x7FF00000, 0},
	};
	for (const Case& Case : Cases)
	{
		// A new capture for each case, so the count starts at zero.
		LogCapture Log;
		EXPECT_EQ(Load(Case.Path, Case.Flags), nullptr) << Case.Name;
		EXPECT_EQ(Log.Lines.size(), Case.Lines) << Case.Name;
	}
}

TEST_F(PackageManagerTest, UnloadUnrealPackageDetachesOnePackageOrEveryOneForNone)
{
	UObject* First = Load(SaveThing("UnloadFirst"));
	UObject* Second = Load(SaveThing("UnloadSecond"));
	ASSERT_TRUE(First && Second);
	Unload(First);
	// Unloading leaves the package and its object in memory and only clears their linkers, so both
	// can still be read.
	EXPECT_EQ(First->Linker, nullptr);
	EXPECT_EQ(ThingOf(First)->Linker, nullptr);
	// The other package must stay attached, or the unload of everything below would prove nothing.
	EXPECT_NE(ThingOf(Second)->Linker, nullptr);
	Unload(nullptr);
	EXPECT_EQ(ThingOf(Second)->Linker, nullptr) << "None reaches the engine, which resets every loader";
}
