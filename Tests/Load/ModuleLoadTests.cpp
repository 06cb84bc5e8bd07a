// The module as the engine loads it: the shared library, its exported package
// interface, its registration data and its start-up. Each test loads it in a
// process of its own, so each sees the module's load for the first time.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Core.h"
#include "FreshProcess.h"
#include "LoadedModule.h"
#include "MallocFront.h"

namespace
{
// One expected class. The test finds a row by RegistrationName and compares the other columns with
// the loaded UClass, so a class added to the package needs a row here, at its place in the
// registration order.
struct ClassRow
{
	// The name without its prefix letter, as GetName returns it. It is the key of the row search,
	// so it must be unique in the table.
	const char* RegistrationName;
	// The name with its prefix, as GetNameCPP returns it. It also forms the exported symbol, for
	// example "autoclassUTimes".
	const char* CppName;
	const char* BaseCppName;
	// The properties size in a build with 4-byte pointers. Other builds do not compare it.
	INT Size;
	// Compared for equality, not as a mask, so one flag more or less on the class fails.
	DWORD ClassFlags;
};

// Every class of the package, in registration order.
const ClassRow ClassTable[] = {
        {"HalvrinAiController", "AHalvrinAiController", "AAIController", 1300, 0x4},
        {"HalvrinPawn", "AHalvrinPawn", "APawn", 2304, 0x4},
        {"HalvrinNpcPawn", "AHalvrinNpcPawn", "AHalvrinPawn", 3228, 0x4},
        {"HalvrinPlayerPawn", "AHalvrinPlayerPawn", "AHalvrinPawn", 2304, 0x4},
        {"HalvrinPlayerControllerExt", "AHalvrinPlayerControllerExt", "APlayerController", 3456, 0x4},
        {"ActorManager", "UActorManager", "UObject", 44, 0x8},
        {"HalvrinGameEngine", "UHalvrinGameEngine", "UGameEngine", 464, 0xC},
        {"ConversationManager", "UConversationManager", "UObject", 44, 0x8},
        {"FileManager", "UFileManager", "UObject", 44, 0x8},
        {"GameFlags", "UGameFlags", "UObject", 44, 0x8},
        {"GameManager", "UGameManager", "UObject", 48, 0x8},
        {"GraphicsManager", "UGraphicsManager", "UObject", 44, 0x8},
        {"ObjectManager", "UObjectManager", "UObject", 44, 0x8},
        {"PackageManager", "UPackageManager", "UObject", 44, 0x8},
        {"SoundManager", "USoundManager", "UObject", 44, 0x8},
        {"Times", "UTimes", "UObject", 44, 0x8},
        {"ConBase", "UConBase", "UObject", 44, 0x8},
        {"ConChoice", "UConChoice", "UConBase", 116, 0x8},
        {"ConDialogue", "UConDialogue", "UConBase", 180, 0x8},
        {"ConEvent", "UConEvent", "UConBase", 88, 0x8},
        {"ConEventAddCredits", "UConEventAddCredits", "UConEvent", 92, 0x8},
        {"ConEventAddGoal", "UConEventAddGoal", "UConEvent", 116, 0x8},
        {"ConEventAddNote", "UConEventAddNote", "UConEvent", 104, 0x8},
        {"ConEventAddSkillPoints", "UConEventAddSkillPoints", "UConEvent", 104, 0x8},
        {"ConEventAnimation", "UConEventAnimation", "UConEvent", 136, 0x8},
        {"ConEventCheckFlag", "UConEventCheckFlag", "UConEvent", 112, 0x8},
        {"ConEventCheckObject", "UConEventCheckObject", "UConEvent", 116, 0x8},
        {"ConEventCheckPersona", "UConEventCheckPersona", "UConEvent", 108, 0x8},
        {"ConEventChoice", "UConEventChoice", "UConEvent", 104, 0x8},
        {"ConEventComment", "UConEventComment", "UConEvent", 100, 0x8},
        {"ConEventEnd", "UConEventEnd", "UConEvent", 88, 0x8},
        {"ConEventJump", "UConEventJump", "UConEvent", 108, 0x8},
        {"ConEventMoveCamera", "UConEventMoveCamera", "UConEvent", 144, 0x8},
        {"ConEventRandom", "UConEventRandom", "UConEvent", 112, 0x8},
        {"ConEventSetFlag", "UConEventSetFlag", "UConEvent", 100, 0x8},
        {"ConEventSpeech", "UConEventSpeech", "UConEvent", 156, 0x8},
        {"ConEventTrade", "UConEventTrade", "UConEvent", 104, 0x8},
        {"ConEventTransferObject", "UConEventTransferObject", "UConEvent", 152, 0x8},
        {"ConEventTrigger", "UConEventTrigger", "UConEvent", 100, 0x8},
        {"ConFileHeader", "UConFileHeader", "UConBase", 124, 0x8},
        {"ConFlagRef", "UConFlagRef", "UConBase", 64, 0x8},
};

// One expected native. The two names are joined into the symbol that the module exports for it:
// "UTimes" and "FileTimeToSystemTime" give "intUTimesexecFileTimeToSystemTime".
struct NativeRow
{
	const char* CppClass;
	const char* Name;
};

// Every native of the package, in registration order.
const NativeRow NativeTable[] = {
        {"UActorManager", "TraceTexture"},
        {"UActorManager", "SetPhysicsEx"},
        {"UActorManager", "GetActorIndex"},
        {"UActorManager", "IsOverlapping"},
        {"UActorManager", "IsBasedOn"},
        {"UConversationManager", "GetConversations"},
        {"UConversationManager", "RegisterConFile"},
        {"AHalvrinAiController", "CycleActors"},
        {"UHalvrinGameEngine", "GetEngine"},
        {"AHalvrinNpcPawn", "AddCarcass"},
        {"AHalvrinNpcPawn", "HaveSeenCarcass"},
        {"AHalvrinNpcPawn", "GetPawnAllianceType"},
        {"AHalvrinNpcPawn", "GetAllianceType"},
        {"AHalvrinNpcPawn", "IsValidEnemy"},
        {"AHalvrinPawn", "SwimReachable"},
        {"AHalvrinPawn", "FlyReachable"},
        {"AHalvrinPawn", "WalkReachable"},
        {"AHalvrinPawn", "TraceActorsExt"},
        {"AHalvrinPawn", "SetDefaultCollisionSize"},
        {"UFileManager", "FileClose"},
        {"UFileManager", "FileWrite"},
        {"UFileManager", "FileRead"},
        {"UFileManager", "FileSeek"},
        {"UFileManager", "FileOpen"},
        {"UFileManager", "FileTime"},
        {"UFileManager", "FileSize"},
        {"UFileManager", "FindFiles"},
        {"UFileManager", "DeleteFile"},
        {"UFileManager", "MoveFile"},
        {"UFileManager", "CopyFile"},
        {"UFileManager", "DeleteDirectory"},
        {"UFileManager", "MakeDirectory"},
        {"UFileManager", "GetSystemDirectory"},
        {"UGameFlags", "ImportFlagsFromArray"},
        {"UGameFlags", "ExportFlagsToArray"},
        {"UGameFlags", "GetAllFlagIds"},
        {"UGameFlags", "DeleteExpiredFlags"},
        {"UGameFlags", "DeleteAllFlags"},
        {"UGameFlags", "DeleteFlag"},
        {"UGameFlags", "GetFlag"},
        {"UGameFlags", "SetFlag"},
        {"UGameManager", "SaveLevel"},
        {"UGameManager", "GetGameManager"},
        {"UGraphicsManager", "LoadTexture"},
        {"UGraphicsManager", "SaveTexture"},
        {"UGraphicsManager", "FlipTexture"},
        {"UGraphicsManager", "ScaleTexture"},
        {"UGraphicsManager", "TakeScreenShot"},
        {"UGraphicsManager", "GetResolutionList"},
        {"UObjectManager", "CollectGarbage"},
        {"UObjectManager", "Destroy"},
        {"UObjectManager", "SetObjectFlags"},
        {"UObjectManager", "GetObjectFlags"},
        {"UObjectManager", "GetMeshTexture"},
        {"UObjectManager", "StringToName"},
        {"UPackageManager", "UnloadUnrealPackage"},
        {"UPackageManager", "LoadUnrealPackage"},
        {"USoundManager", "StopSound"},
        {"USoundManager", "LoadSound"},
        {"UTimes", "OleTimeToSystemTime"},
        {"UTimes", "FileTimeToSystemTime"},
        {"UTimes", "LocalFileTimeToFileTime"},
        {"UTimes", "FileTimeToLocalFileTime"},
};

// Gives engine text as UTF-8, so that it compares with the tables' char strings and reads well in
// failure messages.
std::string Narrow(const TCHAR* Text)
{
	return appToUtf8(Text);
}

// The entry point's signature. dlsym returns a bare pointer and the cast checks nothing, so this
// must agree with the module's DllMain.
typedef INT (*FDllMain)(void* Instance, DWORD Reason, void* Reserved);
} // namespace

// Walks the registered classes, not the table: a class without a row fails, while a row whose
// class is not registered is passed over. The order is checked through the row numbers.
TEST(ModuleLoad, RegisteredClassesMatchThePackageTable)
{
	InFreshProcess(
	        [&]
	        {
		        void* Module = LoadPackageModule();
		        ASSERT_NE(Module, nullptr);
		        // GPackage is a character array, so the symbol's address is already the text and
		        // is not dereferenced.
		        EXPECT_EQ(std::u16string((const TCHAR*)dlsym(Module, "GPackage")), u"HalvrinNative");
		        const std::vector<UClass*> Classes = PackageClasses();
		        EXPECT_FALSE(Classes.empty());
		        // One before the first row, so that a class found at row 0 passes the order check.
		        INT LastRow = -1;
		        for (UClass* Class : Classes)
		        {
			        std::string Name = Narrow(Class->GetName());
			        INT Row = 0;
			        // A linear search that stops at the table's size when no name matches. The
			        // assertion below then leaves the lambda before the row is used as an index.
			        while (Row < INT(std::size(ClassTable)) && Name != ClassTable[Row].RegistrationName)
				        Row++;
			        ASSERT_LT(Row, INT(std::size(ClassTable))) << Name << " is not a class of the package";
			        const ClassRow& Expected = ClassTable[Row];
			        // Strictly greater, so a class registered twice fails as well as a swapped
			        // pair, while gaps are fine. After ActorManager at row 5, HalvrinPawn at row 1
			        // would fail and ConversationManager at row 7 would pass.
			        EXPECT_GT(Row, LastRow) << Name << " is registered out of order";
			        LastRow = Row;
			        EXPECT_EQ(Narrow(*Class->GetNameCPP()), Expected.CppName);
			        EXPECT_EQ(Narrow(*Class->GetSuperClass()->GetNameCPP()), Expected.BaseCppName) << Name;
			        EXPECT_EQ(Class->ClassFlags, Expected.ClassFlags) << Name;
			        EXPECT_EQ(Class->GetFlags(), 0x04084004u) << Name;
			        EXPECT_EQ(Class->ClassWithin, UObject::StaticClass()) << Name;
			        EXPECT_EQ(std::u16string(*Class->ConfigName), u"System") << Name;
			        // The four parts are ORed together, which gives 0 only when each of them is 0.
			        EXPECT_EQ(Class->ClassGuid.A | Class->ClassGuid.B | Class->ClassGuid.C | Class->ClassGuid.D, 0u)
			                << Name;
			        EXPECT_NE(Class->ClassConstructor, nullptr) << Name;
			        // Sizes depend on the width of the pointers inside the objects, and the table
			        // holds those for 4-byte pointers, so a 64-bit build skips the comparison.
			        if (sizeof(void*) == 4)
			        {
				        EXPECT_EQ(Class->GetPropertiesSize(), Expected.Size) << Name;
			        }
			        // The export is a pointer variable, so dlsym yields the address of a UClass*,
			        // and one dereference gives the class. The null check has to come before that.
			        UClass** AutoClass = (UClass**)dlsym(Module, ("autoclass" + std::string(Expected.CppName)).c_str());
			        ASSERT_NE(AutoClass, nullptr) << Name;
			        EXPECT_EQ(*AutoClass, Class) << Name;
		        }
	        });
}

// Walks the table and looks each native up twice: as an export of the module and by address in the
// engine's list of registered natives. The positions must rise, which proves the order and also
// that no entry is counted twice, so the final count can stand for the whole list.
TEST(ModuleLoad, RegisteredNativesMatchThePackageTable)
{
	InFreshProcess(
	        [&]
	        {
		        void* Module = LoadPackageModule();
		        ASSERT_NE(Module, nullptr);
		        const TArray<const Native*>& Natives = GetRegisteredNatives();
		        INT LastPosition = -1;
		        INT Found = 0;
		        for (const NativeRow& Row : NativeTable)
		        {
			        std::string Symbol = std::string("int") + Row.CppClass + "exec" + Row.Name;
			        const Native* Exported = (const Native*)dlsym(Module, Symbol.c_str());
			        // A row the module does not export is skipped and not counted. If such a
			        // native were registered all the same, the count at the end would differ.
			        if (!Exported)
				        continue;
			        Found++;
			        // The list holds pointers, so the exported object itself must be registered; a
			        // copy with the same contents would not be found.
			        INT Position = Natives.FindItemIndex(Exported);
			        ASSERT_NE(Position, INDEX_NONE) << Symbol << " is exported but not registered";
			        EXPECT_GT(Position, LastPosition) << Symbol << " is registered out of order";
			        LastPosition = Position;
		        }
		        // The module registers nothing that is not in the table.
		        EXPECT_EQ(Natives.Num(), Found);
		        // Without this, a module that neither exports nor registers a native would pass
		        // with 0 equal to 0.
		        EXPECT_GT(Found, 0);
	        });
}

// Opens the library with plain dlopen, which runs its static initialisers but not DllMain. The
// test can therefore call DllMain by hand and watch the name constant before and after.
TEST(ModuleLoad, NameConstantIsEmptyUntilProcessAttach)
{
	InFreshProcess(
	        [&]
	        {
		        appInit();
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        ASSERT_NE(Module, nullptr) << dlerror();
		        const FName* AlterDest = (const FName*)dlsym(Module, "HALVRINNATIVE_AlterDest");
		        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
		        ASSERT_NE(AlterDest, nullptr);
		        ASSERT_NE(DllMain, nullptr);
		        EXPECT_TRUE(AlterDest->IsNone());
		        // The reason codes that Windows passes to DllMain, spelled out as numbers.
		        const DWORD ThreadAttach = 2, ThreadDetach = 3, ProcessDetach = 0, ProcessAttach = 1;
		        // These reasons must succeed without running the start-up. They come before the
		        // process attach because that sets the name, after which an early start could no
		        // longer be seen.
		        for (DWORD Reason : {ThreadAttach, ThreadDetach, ProcessDetach})
		        {
			        EXPECT_EQ(DllMain(Module, Reason, nullptr), 1);
			        EXPECT_TRUE(AlterDest->IsNone());
		        }
		        EXPECT_EQ(DllMain(Module, ProcessAttach, nullptr), 1);
		        // The first star reaches the FName behind the pointer, the second gives its text.
		        EXPECT_EQ(std::u16string(**AlterDest), u"AlterDest");
	        });
}

// The start-up must refuse a name table it cannot rely on. Each case runs in its own child, so the
// damage does not reach the next one. The child exits with 0 only when DllMain returned 0; a crash
// ends it by a signal and fails the test too.
TEST(ModuleLoad, AttachFailsOnABrokenNameTable)
{
	struct Case
	{
		const char* Name;
		// True empties the table; false keeps its entries but nulls the first.
		bool bEmpty;
	};
	// Both cases are needed: a check of the entry count alone would miss the null entry, and a
	// check of entry 0 alone would read past the end of an empty table.
	for (const Case& Case : {Case{"entry 0 is null", false}, Case{"the table is empty", true}})
	{
		EXPECT_EXIT(
		        {
			        appInit();
			        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
			        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
			        if (Case.bEmpty)
				        FName::Names.Empty();
			        else
				        FName::Names(0) = nullptr;
			        std::exit(DllMain(Module, 1, nullptr) == 0 ? 0 : 1);
		        },
		        testing::ExitedWithCode(0), "")
		        << Case.Name;
	}
}

namespace
{
// Counts the blocks tagged "new" that reach GMalloc.
class TagCounter : public MallocFront
{
public:
	// Only grows, as releases are not subtracted, so tests compare it with an earlier reading.
	// Atomic, so that the count holds when several threads allocate.
	std::atomic<INT> NewBlocks{0};

private:
	// Sees the tag of each request and answers true whatever it is, so counting never turns an
	// allocation down.
	bool Admits(DWORD, const TCHAR* Tag) override
	{
		if (IsModuleBlock(Tag))
			NewBlocks++;
		return true;
	}
};
} // namespace

// Takes the count at three points: after the module's static initialisers, after an allocation by
// the test program, and after process attach. Only the module's own steps may raise it.
TEST(ModuleLoad, ModuleAllocationsReachGMallocTaggedNewAndTheHostsDoNot)
{
	InFreshProcess(
	        [&]
	        {
		        // Set up before the dlopen, so that allocations by the module's static
		        // initialisers are counted. Static, so that it outlives this lambda and GMalloc is
		        // not left pointing at a dead object.
		        static TagCounter Counter;
		        appInit();
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        ASSERT_NE(Module, nullptr);
		        INT AfterStaticInit = Counter.NewBlocks;
		        EXPECT_GT(AfterStaticInit, 0) << "the start-up registry allocates through GMalloc";
		        // Two allocations by the host, the vector object and its storage for 100 ints. If
		        // the module's operator new had replaced the host's, both would raise the count.
		        std::unique_ptr<std::vector<int>> HostBlock(new std::vector<int>(100));
		        EXPECT_EQ(Counter.NewBlocks, AfterStaticInit) << "the host's own new stays out of GMalloc";
		        FDllMain DllMain = (FDllMain)dlsym(Module, "DllMain");
		        EXPECT_EQ(DllMain(Module, 1, nullptr), 1);
		        // The earlier reading still serves as the baseline, since the host's block has
		        // just been shown to add nothing.
		        EXPECT_GT(Counter.NewBlocks, AfterStaticInit) << "the module's new at attach goes to GMalloc";
	        });
}

// Looks only at symbols, so the module is opened but DllMain is not called.
TEST(ModuleLoad, ExportsOnlyThePackageInterface)
{
	InFreshProcess(
	        [&]
	        {
		        // RTLD_LOCAL matters here: it keeps the module's symbols out of the default scope,
		        // which the loop below uses for comparison.
		        void* Module = dlopen(MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
		        ASSERT_NE(Module, nullptr);
		        // A lookup through the handle also searches the libraries the module depends on,
		        // so it can find the C++ runtime's operator new. Hence the test is for the same
		        // answer as the default scope, not for null. Names found in neither place compare
		        // as null with null, such as the operator new for the other width of size_t:
		        // "_Znwm" takes an unsigned long, "_Znwj" an unsigned int.
		        for (const char* Hidden : {"_Znwm", "_Znwj", "_ZdlPv", "_Z16GetStartupRegistryv"})
			        EXPECT_EQ(dlsym(Module, Hidden), dlsym(RTLD_DEFAULT, Hidden))
			                << Hidden << " must stay inside the module";
		        for (const char* Exported : {"DllMain", "GPackage", "HALVRINNATIVE_AlterDest"})
			        EXPECT_NE(dlsym(Module, Exported), nullptr) << Exported;
	        });
}
