// Memory exhaustion at the module's boundary: every native and exported entry point
// is called with GMalloc refusing the Nth block the module asks for, for every N
// up to the blocks the call needs. Each refused call answers its failure value,
// leaves the stores as a later call can use them, and throws nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AHalvrinAiController.h"
#include "AHalvrinPawn.h"
#include "ConFileRegistry.h"
#include "ConFixture.h"
#include "Engine.h"
#include "FlagScript.h"
#include "GarbageFixture.h"
#include "LogCapture.h"
#include "MallocFront.h"
#include "PawnScript.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "SoundFixtures.h"
#include "StandInFaults.h"
#include "TestTextures.h"
#include "UActorManager.h"
#include "UConversationManager.h"
#include "UFileManager.h"
#include "UGameFlags.h"
#include "UGameManager.h"
#include "UGraphicsManager.h"
#include "UHalvrinGameEngine.h"
#include "UObjectManager.h"
#include "UPackageManager.h"
#include "USoundManager.h"
#include "UTimes.h"
#include "WholeFile.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// In front of GMalloc while armed: refuses the Nth module block and passes everything
// else on.
class RefuseNthModuleBlock : public MallocFront
{
public:
	// InRefused counts from 1, because Seen is raised before it is compared. A value of 0
	// therefore refuses nothing, and a test can use it to run a native with ordinary memory.
	explicit RefuseNthModuleBlock(INT InRefused) : Refused(InRefused) {}

	// Read by the test while the object still lives. False after the call means that the call
	// asked for fewer than Refused module blocks, which is what ends a sweep.
	bool bRefusedOne = false;
	bool bPaused = false; // while the test's own code runs inside the call

private:
	bool Admits(DWORD, const TCHAR* Tag) override
	{
		// The order of the conditions matters: Seen moves only for module blocks asked for while
		// not paused, so blocks of the engine or of the test's own code do not shift the
		// numbering. With Refused = 2, the first module block makes Seen 1 and passes, the second
		// makes it 2 and is refused, and the third makes it 3 and passes. One object thus refuses
		// at most one block.
		if (bPaused || !IsModuleBlock(Tag) || ++Seen != Refused)
			return true;
		bRefusedOne = true;
		return false;
	}

	// The number of the module block to refuse; it stays the same for the object's life, and a
	// sweep makes a new object for each N.
	INT Refused;
	INT Seen = 0;
};

// Runs Call(N) for N = 1, 2, ... until a call completes without a refusal; Call
// refuses the Nth module block and returns whether it did. The result is the
// number of module blocks a whole call takes.
INT Sweep(const std::function<bool(INT Refused)>& Call)
{
	// A call that takes two blocks has one refused at N = 1 and at N = 2 and none at N = 3, so the
	// result is 3 - 1 = 2. A call that takes no block ends the sweep at N = 1 with 0. The bound
	// stops a Call that reports a refusal every time.
	for (INT Refused = 1; Refused < 10000; Refused++)
		if (!Call(Refused))
			return Refused - 1;
	ADD_FAILURE() << "the call never finished";
	// The value -1 fails both kinds of check made on the result, the one for more than 0 and the
	// one for exactly 0.
	return -1;
}

// One call of a native as the interpreter makes it, on its class's default object,
// with GMalloc refusing a block only while the native runs. Prepare sets the
// locals that the arguments read; Inspect looks at them after the call.
template <class TResult>
struct NativeRun
{
	// Prepare and Inspect get the ScriptRun because the locals have their values there; the
	// UProperty that declared a local in the script is the key to reading or writing it.
	typedef std::function<void(ScriptRun&)> FLocals;

	// The script is built for InClass, the class whose default object later runs it. Arguments
	// that name locals must be declared through this object's own Script before Call finishes it.
	NativeRun(UClass* InClass, const TCHAR* Name)
	    : Class(InClass), Function(FindOrDeclareNative(InClass, Name)), Script(InClass)
	{
	}

	// Meant to be called once for each NativeRun, since it finishes the script; the sweeps make a
	// new NativeRun at every step. bRefused is an output and is set before Inspect runs, and
	// Refused = 0 gives a run with no refusal.
	TResult Call(const ScriptCode& Args, INT Refused, bool& bRefused, const FLocals& Prepare = {},
	        const FLocals& Inspect = {})
	{
		// The argument code, the script frame and the prepared locals are all made before the
		// allocator is armed, so their blocks are neither counted nor refused.
		Script.Do(Args);
		ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
		if (Prepare)
			Prepare(Run);
		// Value-initialised, so a native that returns without writing its result reads as 0, null
		// or empty and not as garbage.
		TResult Result{};
		{
			// The inner scope holds the refusals to the native alone. The flag has to be copied
			// out before the scope ends and the allocator goes, and Inspect runs after it with
			// memory back to normal.
			RefuseNthModuleBlock Allocator(Refused);
			Run.CallNative(Function, &Result);
			bRefused = Allocator.bRefusedOne;
		}
		if (Inspect)
			Inspect(Run);
		return Result;
	}

	UClass* Class;
	UFunction* Function;
	ScriptBuilder Script;
};

// Sweeps a native over Args: every call that had a block refused answers a result
// that IsFailure accepts; the sweep ends at the first call that needed no refusal.
template <class TResult>
void SweepToFailure(UClass* Class, const TCHAR* Name, const std::function<ScriptCode(ScriptBuilder&)>& Args,
        const std::function<bool(const TResult&)>& IsFailure)
{
	// The sweep's result is dropped on purpose, so a native that takes no module block passes too.
	// Only its one unrefused call is then made.
	Sweep(
	        [&](INT Refused)
	        {
		        // Run has to exist before Args is called, because the arguments may declare locals
		        // in Run.Script.
		        NativeRun<TResult> Run(Class, Name);
		        bool bRefused = false;
		        const TResult Result = Run.Call(Args(Run.Script), Refused, bRefused);
		        // The result of the unrefused call is not looked at. That lets the callers pass
		        // arguments with which the native may fail anyway, such as the path of a file that
		        // does not exist.
		        EXPECT_TRUE(!bRefused || IsFailure(Result)) << appToUtf8(Name) << " " << Refused;
		        return bRefused;
	        });
}

template <class TResult>
std::function<bool(const TResult&)> Equals(TResult Failure)
{
	// Failure is captured by value, since the returned function is used after this call and its
	// parameter are gone.
	return [Failure](const TResult& Result)
	{
		return Result == Failure;
	};
}

template <class TResult>
bool IsEmpty(const TResult& Result)
{
	return Result.Num() == 0;
}

// The values come in the order in which the flag map walks its entries, and the tests compare
// whole lists, so they depend on that order as well as on the contents.
std::vector<INT> StoredValues()
{
	std::vector<INT> Values;
	for (const auto& Entry : GetGameFlagMap().GetFlags())
		Values.push_back(Entry.second.Value);
	return Values;
}

FFlag MakeFlag(const TCHAR* Id, INT Value)
{
	FFlag Flag;
	Flag.Id = Id;
	Flag.Value = Value;
	return Flag;
}

// Collects log lines with the refusals paused: the lines are the test's blocks.
class PausedLog : public FOutputDevice
{
public:
	explicit PausedLog(RefuseNthModuleBlock& InAllocator) : Allocator(InAllocator) {}
	// Lines arrive from inside the call under test while the allocator is armed. Without the
	// pause, storing a line could use up the refusal and hide the module's own block of that
	// number.
	void Serialize(const TCHAR* Text, EName Event) override
	{
		Allocator.bPaused = true;
		Log.Serialize(Text, Event);
		Allocator.bPaused = false;
	}

	RefuseNthModuleBlock& Allocator;
	LogCapture Log;
};

void AppendBytes(TArray<BYTE>& Array, const Bytes& Data)
{
	for (uint8_t Byte : Data)
		Array.AddItem(Byte);
}
} // namespace

// The file registry and the flag map outlive a single test, so both are emptied before and after
// each one. A sweep that stops halfway then leaves nothing for the next test to find.
class OutOfMemoryTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		// The scratch folder is set up before the stores are reset, and TearDown goes the other
		// way round, so the folder still exists whenever the stores are emptied.
		ScratchFolderTest::SetUp();
		ResetStores();
	}
	void TearDown() override
	{
		ResetStores();
		ScratchFolderTest::TearDown();
	}
	static void ResetStores()
	{
		*GetConFileRegistry() = ConFileRegistry();
		GetGameFlagMap().DeleteAll();
	}
	// Sweeps a call that takes at least one module block.
	static void SweepNative(const std::function<bool(INT Refused)>& Call) { EXPECT_GT(Sweep(Call), 0); }
};

TEST_F(OutOfMemoryTest, RegisterConFileRegistersNothing)
{
	const Bytes Image = DialoguesFile({1}, {1, 2});
	SweepNative(
	        [&](INT Refused)
	        {
		        *GetConFileRegistry() = ConFileRegistry();
		        NativeRun<INT> Run(UConversationManager::StaticClass(), TEXT("RegisterConFile"));
		        UProperty* Data = Run.Script.LocalArray(TEXT("Data"), CPT_Byte);
		        bool bRefused = false;
		        // The byte array reaches the native through a local variable. Prepare fills it
		        // with the file's bytes before the refusals begin, so copying the image does not
		        // count as one of the native's blocks.
		        const INT Status = Run.Call(Run.Script.Arguments({Run.Script.Str(TEXT("a.con")), Run.Script.Var(Data)}),
		                Refused, bRefused,
		                [&](ScriptRun& Script) { AppendBytes(Script.Get<TArray<BYTE>>(Data), Image); });
		        ConFileList Files;
		        GetConFileRegistry()->FilesForMission(Files, 1);
		        // The status and the registry must agree at each step: a refusal gives the reader
		        // error and no file, a whole call gives success and one file. The registry is
		        // replaced at the start of the step, so a file seen here can only come from this
		        // call.
		        EXPECT_EQ(Status, bRefused ? ConStatusReaderError : ConStatusOk) << Refused;
		        EXPECT_EQ(Files.size(), bRefused ? 0u : 1u) << Refused;
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, GetConversationsAppendsNothingAndCachesNothing)
{
	const Bytes Image = DialoguesFile({4}, {1, 2, 3});
	SweepNative(
	        [&](INT Refused)
	        {
		        *GetConFileRegistry() = ConFileRegistry();
		        // The file is registered directly and before the allocator exists, so this sweep
		        // refuses only the blocks of fetching the conversations.
		        EXPECT_EQ(GetConFileRegistry()->RegisterFile(ToConPath(u"a"), Image.data(), INT(Image.size())), 0);
		        NativeRun<INT> Run(UConversationManager::StaticClass(), TEXT("GetConversations"));
		        UProperty* Dialogs = Run.Script.LocalArray(TEXT("Dialogs"), CPT_Object);
		        // Starts at -1, a count no array can have, so that an Inspect which did not run
		        // cannot pass for an empty array.
		        INT Appended = -1;
		        bool bRefused = false;
		        const INT Status = Run.Call(Run.Script.Arguments({Run.Script.Var(Dialogs), Run.Script.Int(4),
		                                            Run.Script.Omitted(), Run.Script.Omitted()}),
		                Refused, bRefused, {},
		                [&](ScriptRun& Script) { Appended = Script.Get<TArray<UObject*>>(Dialogs).Num(); });
		        ConDialogueList Later;
		        // Asks the same registry again with memory available. If the refused call had kept
		        // an empty or partial list for 4, this would give fewer than the three
		        // conversations in the image.
		        GetConFileRegistry()->GetConversations(Later, 4, nullptr, nullptr);
		        // The status is 0 with and without a refusal, so a script cannot tell the two
		        // apart by it; the difference is in the array, which gets 0 or all 3 entries and
		        // no number between.
		        EXPECT_EQ(Status, 0) << Refused;
		        EXPECT_EQ(Appended, bRefused ? 0 : 3) << Refused;
		        EXPECT_EQ(Later.size(), 3u) << Refused << ": a refused load is not cached";
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, SetFlagGetFlagAndDeleteFlagLeaveTheStoreWhole)
{
	SweepNative(
	        [&](INT Refused)
	        {
		        GetGameFlagMap().DeleteAll();
		        // A flag that was there before the call, to show that a refused SetFlag neither
		        // loses nor changes what the store already held.
		        GetGameFlagMap().Set(MakeFlag(TEXT("Kept"), 1));
		        NativeRun<INT> Run(UGameFlags::StaticClass(), TEXT("SetFlag"));
		        UProperty* Flag = Run.Script.LocalStruct(TEXT("Flag"), FlagStruct());
		        bool bRefused = false;
		        Run.Call(Run.Script.Arguments({Run.Script.Var(Flag)}), Refused, bRefused,
		                [&](ScriptRun& Script)
		                { Script.Get<FFlag>(Flag) = MakeFlag(TEXT("NewFlagWithALongName"), 2); });
		        // The new flag is either there with its value or not there at all: {1} after a
		        // refusal and {1, 2} after a whole call. A flag stored with its value left out
		        // would show as another number.
		        const std::vector<INT> Expected = bRefused ? std::vector<INT>{1} : std::vector<INT>{1, 2};
		        EXPECT_EQ(StoredValues(), Expected) << Refused;
		        return bRefused;
	        });
	// Names longer than any looked up before make the lookup key grow; neither is stored.
	SweepNative(
	        [&](INT Refused)
	        {
		        // The length grows with the step, 401, 402 and so on, so no step looks up a name
		        // that an earlier step has already made room for.
		        const FString Name(std::u16string(400 + Refused, u'F').c_str());
		        GetGameFlagMap().DeleteAll();
		        GetGameFlagMap().Set(MakeFlag(TEXT("Kept"), 5));
		        NativeRun<UBOOL> Run(UGameFlags::StaticClass(), TEXT("GetFlag"));
		        UProperty* Flag = Run.Script.LocalStruct(TEXT("Flag"), FlagStruct());
		        INT Seen = 0;
		        bool bRefused = false;
		        const UBOOL bFound = Run.Call(
		                Run.Script.Arguments({Run.Script.Str(*Name), Run.Script.Var(Flag)}), Refused, bRefused,
		                [&](ScriptRun& Script) { Script.Get<FFlag>(Flag).Value = -1; },
		                [&](ScriptRun& Script) { Seen = Script.Get<FFlag>(Flag).Value; });
		        EXPECT_EQ(bFound, 0u) << Refused;
		        EXPECT_EQ(Seen, -1) << Refused << ": the variable is left alone";
		        return bRefused;
	        });
	SweepNative(
	        [&](INT Refused)
	        {
		        // Starts at 801 characters, well above the 401 and up of the GetFlag sweep, so the
		        // room that sweep gained does not serve here.
		        const FString Name(std::u16string(800 + Refused, u'D').c_str());
		        GetGameFlagMap().DeleteAll();
		        GetGameFlagMap().Set(MakeFlag(TEXT("Kept"), 7));
		        NativeRun<INT> Run(UGameFlags::StaticClass(), TEXT("DeleteFlag"));
		        bool bRefused = false;
		        Run.Call(Run.Script.Arguments({Run.Script.Str(*Name)}), Refused, bRefused);
		        // The name is not stored, so the right outcome is the same with and without a
		        // refusal: the one kept flag with its value of 7.
		        EXPECT_EQ(StoredValues(), std::vector<INT>{7}) << Refused;
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, ImportFlagsFromArrayKeepsTheRecordsBeforeTheRefusal)
{
	// Records a=1, b=2, c=3, each with an expiry byte of 0.
	const Bytes Packed = {'a', 0, 1, 0, 'b', 0, 2, 0, 'c', 0, 3, 0};
	SweepNative(
	        [&](INT Refused)
	        {
		        GetGameFlagMap().DeleteAll();
		        // A flag from before the import. The expected lists do not contain its 9, so the
		        // import has to clear the store, also when a block is refused.
		        GetGameFlagMap().Set(MakeFlag(TEXT("Old"), 9));
		        NativeRun<INT> Run(UGameFlags::StaticClass(), TEXT("ImportFlagsFromArray"));
		        UProperty* Raw = Run.Script.LocalArray(TEXT("RawFlags"), CPT_Byte);
		        bool bRefused = false;
		        Run.Call(Run.Script.Arguments({Run.Script.Var(Raw)}), Refused, bRefused,
		                [&](ScriptRun& Script) { AppendBytes(Script.Get<TArray<BYTE>>(Raw), Packed); });
		        const std::vector<INT> Values = StoredValues();
		        const std::vector<INT> Whole = {1, 2, 3};
		        // After a refusal the store must hold a true prefix of the records: {}, {1} or {1,
		        // 2}. A list such as {2} or {9} fails at its first value. The size is compared
		        // first, which keeps std::equal from reading past the end of Whole.
		        if (bRefused)
			        EXPECT_TRUE(Values.size() < Whole.size() && std::equal(Values.begin(), Values.end(), Whole.begin()))
			                << Refused;
		        else
			        EXPECT_EQ(Values, Whole);
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, FileOpenKeepsNoHandleItCannotRecord)
{
	const FString Path = appFromUtf8((Folder + "/data").c_str());
	ASSERT_EQ(WriteWholeFile(*Path, (const BYTE*)"x", 1, true), 0);
	SweepNative(
	        [&](INT Refused)
	        {
		        NativeRun<INT> Run(UFileManager::StaticClass(), TEXT("FileOpen"));
		        bool bRefused = false;
		        const INT Handle = Run.Call(
		                Run.Script.Arguments({Run.Script.Str(*Path), Run.Script.Bool(true), Run.Script.Bool(false)}),
		                Refused, bRefused);
		        // Handle 0 is the failure value, and it must come exactly when a block was
		        // refused.
		        EXPECT_EQ(Handle == 0, bRefused) << Refused;
		        // A handle left open would keep every writer out.
		        const HANDLE Writer =
		                CreateFileW(*Path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
		        // This checks both ways. After a refusal the writer must get in, so no handle was
		        // left behind; after a whole call it must be kept out, which shows that the probe
		        // does notice an open handle.
		        EXPECT_EQ(Writer != INVALID_HANDLE_VALUE, bRefused) << Refused;
		        // The probe has to be closed within its step, because a writer still open would
		        // make the next step's FileOpen fail for a reason other than memory.
		        if (Writer != INVALID_HANDLE_VALUE)
			        CloseHandle(Writer);
		        // Closed through the native that belongs to it, so that the handle also leaves the
		        // module's records. The 0 for Refused lets the close have all the memory it asks
		        // for.
		        if (Handle)
		        {
			        NativeRun<INT> Close(UFileManager::StaticClass(), TEXT("FileClose"));
			        bool bIgnored = false;
			        Close.Call(Close.Script.Arguments({Close.Script.Int(Handle)}), 0, bIgnored);
		        }
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, EntryPointsLogWhatTheyCouldDo)
{
	const Bytes Image = DialoguesFile({6}, {1, 2});
	const FString Path = appFromUtf8((Folder + "/entry.con").c_str());
	ASSERT_EQ(WriteWholeFile(*Path, Image.data(), DWORD(Image.size()), true), 0);
	const TCHAR* const Paths[] = {*Path};
	// Runs Call with the Nth module block refused and the log lines collected.
	const auto Logged = [](INT Refused, bool& bRefused, const std::function<void()>& Call)
	{
		RefuseNthModuleBlock Allocator(Refused);
		std::vector<std::u16string> Lines;
		{
			// GLog has to point at the outer PausedLog and not at the LogCapture inside it, or
			// lines would be stored without the pause. It is put back before Log goes out of
			// scope, since it would otherwise point at a dead object.
			PausedLog Log(Allocator);
			GLog = &Log;
			Call();
			GLog = Log.Log.Previous();
			// The copy of the lines is the test's own work and is kept out of the count. It must
			// be made here, while Log still exists.
			Allocator.bPaused = true;
			Lines = Log.Log.Lines;
		}
		bRefused = Allocator.bRefusedOne;
		return Lines;
	};
	SweepNative(
	        [&](INT Refused)
	        {
		        *GetConFileRegistry() = ConFileRegistry();
		        bool bRefused = false;
		        const auto Lines = Logged(Refused, bRefused, [&] { TestRegisterConversations(Paths, 1); });
		        // A line that memory cannot hold is dropped; the lines that are logged tell
		        // what the registry holds.
		        ConFileList Files;
		        GetConFileRegistry()->FilesForMission(Files, 6);
		        const std::u16string Count = Files.empty() ? u"Registered 0 file(s)." : u"Registered 1 file(s).";
		        EXPECT_LE(Lines.size(), 2u) << Refused;
		        // With both lines logged, one of them must give the count that the registry really
		        // holds. With fewer than two, the count line may be the one that was dropped, so
		        // nothing is asked of it.
		        EXPECT_TRUE(std::find(Lines.begin(), Lines.end(), Count) != Lines.end() || Lines.size() < 2) << Refused;
		        // After a refusal the size is compared with itself, which passes: the block
		        // refused may have belonged to the registration or only to a log line. Only the
		        // whole call has to register the file.
		        EXPECT_EQ(Files.size(), bRefused ? Files.size() : 1u) << Refused;
		        return bRefused;
	        });
	// The registry is not reset here. The last call of the sweep above was a whole one and left
	// the file for 6 registered, and this sweep asks for its conversations.
	SweepNative(
	        [&](INT Refused)
	        {
		        bool bRefused = false;
		        const auto Lines = Logged(Refused, bRefused, [] { TestGetConversations(6, nullptr, nullptr); });
		        EXPECT_LE(Lines.size(), 2u) << Refused;
		        EXPECT_EQ(Lines.size(), bRefused ? Lines.size() : 2u) << Refused;
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, LoadSoundMakesNoSoundItCannotFill)
{
	const Bytes Mp3 = EncodeToneMp3(ToneSpec{});
	const FString Path = appFromUtf8((Folder + "/tone.mp3").c_str());
	ASSERT_EQ(WriteWholeFile(*Path, Mp3.data(), DWORD(Mp3.size()), true), 0);
	// Released objects leave null entries in the object table, so each entry is tested before use.
	// The class is compared exactly, and objects of derived classes are not counted.
	const auto CountSounds = []
	{
		INT Count = 0;
		for (UObject* Object : UObject::GObjObjects)
			Count += Object && Object->GetClass() == USound::StaticClass();
		return Count;
	};
	SweepNative(
	        [&](INT Refused)
	        {
		        NativeRun<UBOOL> Run(USoundManager::StaticClass(), TEXT("LoadSound"));
		        UProperty* Sound = Run.Script.Local(TEXT("Sound"), CPT_Object);
		        UObject* Made = nullptr;
		        const INT Before = CountSounds();
		        bool bRefused = false;
		        const UBOOL bLoaded = Run.Call(
		                Run.Script.Arguments({Run.Script.Str(*Path), Run.Script.Var(Sound), Run.Script.None()}),
		                Refused, bRefused, {}, [&](ScriptRun& Script) { Made = Script.Get<UObject*>(Sound); });
		        EXPECT_EQ(bLoaded != 0, !bRefused) << Refused;
		        EXPECT_EQ(Made != nullptr, !bRefused) << Refused;
		        // Counting the objects catches a sound that was made and then given up: the
		        // script's variable would be null and the answer false, yet the object would still
		        // be in the table.
		        EXPECT_EQ(CountSounds(), Before + (bRefused ? 0 : 1)) << Refused;
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, LoadUnrealPackageMakesNothingItCannotFinish)
{
	UPackage* Source = UObject::CreatePackage(nullptr, TEXT("OutOfMemorySource"));
	UObject* Thing = UObject::StaticConstructObject(UObject::StaticClass(), Source, FName(TEXT("Thing"), FNAME_Add));
	const FString Path = appFromUtf8(PathOf("OutOfMemoryLoaded.pkg").c_str());
	ASSERT_TRUE(UObject::SavePackage(Source, Thing, 0, *Path, GLog));
	SweepNative(
	        [&](INT Refused)
	        {
		        NativeRun<UObject*> Run(UPackageManager::StaticClass(), TEXT("LoadUnrealPackage"));
		        bool bRefused = false;
		        UObject* Package =
		                Run.Call(Run.Script.Arguments({Run.Script.Str(*Path), Run.Script.Int(0)}), Refused, bRefused);
		        // Three things have to agree on a refusal: no package is returned, none can be
		        // found under the file's name, and no loader is left on the list. A package left
		        // behind would also be found by the next step and spoil its result.
		        EXPECT_EQ(Package != nullptr, !bRefused) << Refused;
		        EXPECT_EQ(UObject::StaticFindObject(UPackage::StaticClass(), nullptr, TEXT("OutOfMemoryLoaded")) !=
		                          nullptr,
		                !bRefused)
		                << Refused;
		        EXPECT_EQ(GetObjLoaders().Num(), bRefused ? 0 : 1) << Refused;
		        return bRefused;
	        });
	// The last call of the sweep succeeds and leaves one loader, which is dropped here so that
	// later tests start with an empty list.
	UObject::ResetLoaders(nullptr, 0, 1);
}

TEST_F(OutOfMemoryTest, SaveLevelLeavesTheOldFileOrTheNewOne)
{
	ULevel* Level = new (UObject::CreatePackage(nullptr, TEXT("OutOfMemoryLevel"))) ULevel(nullptr);
	const std::string Path = PathOf("Level.unr");
	const FString WidePath = appFromUtf8(Path.c_str());
	const auto Contents = [&]
	{
		std::ifstream File(Path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
	};
	// Saved once without refusals to get the bytes a whole save produces. The comparison below
	// relies on saving the same level twice giving the same bytes.
	ASSERT_TRUE(UObject::SavePackage(Level->GetOuter(), Level, 0, *WidePath, GLog));
	const std::string Whole = Contents();
	SweepNative(
	        [&](INT Refused)
	        {
		        // The stream is a temporary that closes at the end of the statement, so the old
		        // contents are fully on disk before the native runs. They are written anew at each
		        // step.
		        std::ofstream(Path, std::ios::binary) << "old";
		        NativeRun<INT> Run(UGameManager::StaticClass(), TEXT("SaveLevel"));
		        bool bRefused = false;
		        Run.Call(
		                Run.Script.Arguments({Run.Script.Object(Level), Run.Script.Str(*WidePath)}), Refused, bRefused);
		        const std::string After = Contents();
		        EXPECT_TRUE(After == "old" || After == Whole) << Refused;
		        // The new contents must appear exactly when nothing was refused. A save that went
		        // through in spite of a refusal fails here, although the check above would let it
		        // pass.
		        EXPECT_EQ(After == Whole, !bRefused) << Refused;
		        INT Files = 0;
		        for (const auto& Entry : std::filesystem::directory_iterator(Folder))
			        Files += Entry.is_regular_file();
		        EXPECT_EQ(Files, 1) << Refused << ": no temporary file is left";
		        return bRefused;
	        });
}

TEST_F(OutOfMemoryTest, LoadTextureMakesNoTextureItCannotFill)
{
	ASSERT_TRUE(WritePngFile(Folder + "/picture.png", MakeGradient(6, 4), true));
	const FString Path = appFromUtf8((Folder + "/picture.png").c_str());
	const auto CountTextures = []
	{
		INT Count = 0;
		for (UObject* Object : UObject::GObjObjects)
			Count += Object && Object->GetClass() == UTexture::StaticClass();
		return Count;
	};
	TestObjects Objects;
	// The texture class's defaults are made once, outside the refusals, as the engine makes
	// them when it loads the package: the sweep is of the native alone.
	Objects.Make<UTexture>();
	SweepNative(
	        [&](INT Refused)
	        {
		        NativeRun<UBOOL> Run(UGraphicsManager::StaticClass(), TEXT("LoadTexture"));
		        UProperty* Texture = Run.Script.Local(TEXT("Texture"), CPT_Object);
		        UObject* Made = nullptr;
		        const INT Before = CountTextures();
		        bool bRefused = false;
		        const UBOOL bLoaded = Run.Call(
		                Run.Script.Arguments({Run.Script.Str(*Path), Run.Script.Var(Texture), Run.Script.None()}),
		                Refused, bRefused, {}, [&](ScriptRun& Script) { Made = Script.Get<UObject*>(Texture); });
		        // The texture made by the last call is handed to Objects, which is declared
		        // outside the sweep. Before is taken anew at each step, so what Objects already
		        // holds does not disturb the count.
		        Objects.Keep(Made);
		        EXPECT_EQ(bLoaded != 0, !bRefused) << Refused;
		        EXPECT_EQ(Made != nullptr, !bRefused) << Refused;
		        EXPECT_EQ(CountTextures(), Before + (bRefused ? 0 : 1)) << Refused;
		        return bRefused;
	        });
}

// The texture natives leave a texture they could not finish as it was, and a screenshot that
// cannot be made makes no texture.
TEST_F(OutOfMemoryTest, GraphicsNativesAnswerFalse)
{
	TestObjects Objects;
	// One texture serves all the sweeps of this test. A refused step must leave its pixels alone,
	// so in each sweep only the last, whole call may change them.
	UTexture* Texture = Objects.MakeRgbaTexture(MakeGradient(8, 8));
	const FString Saved = appFromUtf8(PathOf("saved.jpg").c_str());
	// A fixed list with one display mode gives GetResolutionList the same work on every machine;
	// StandInClearFaults at the end of the test takes it away again.
	const StandInDisplayMode Mode = {800, 600, 32};
	StandInOverrideDisplayModes(&Mode, 1);
	UClass* Graphics = UGraphicsManager::StaticClass();
	SweepToFailure<UBOOL>(
	        Graphics, TEXT("SaveTexture"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Saved), S.Object(Texture), S.Omitted()});
	        },
	        Equals<UBOOL>(0));
	for (const TCHAR* Name : {TEXT("FlipTexture"), TEXT("ScaleTexture")})
		Sweep(
		        [&](INT Refused)
		        {
			        const std::vector<uint32_t> Before = PictureOfTexture(Texture).Pixels;
			        NativeRun<UBOOL> Run(Graphics, Name);
			        bool bRefused = false;
			        // The two natives share a sweep but not a parameter list, and the first letter
			        // of the name picks the arguments. ScaleTexture is asked for 8 by 8, the size
			        // the texture already has.
			        const ScriptCode Args =
			                Name[0] == 'F' ? Run.Script.Arguments({Run.Script.Object(Texture)})
			                               : Run.Script.Arguments({Run.Script.Object(Texture), Run.Script.Int(8),
			                                         Run.Script.Int(8), Run.Script.Int(0), Run.Script.Int(0)});
			        const UBOOL bDone = Run.Call(Args, Refused, bRefused);
			        EXPECT_EQ(bDone != 0, !bRefused) << appToUtf8(Name) << " " << Refused;
			        if (bRefused)
			        {
				        EXPECT_EQ(PictureOfTexture(Texture).Pixels, Before) << appToUtf8(Name) << " " << Refused;
			        }
			        return bRefused;
		        });
	// TakeScreenShot is given only a level, so the level is linked to an engine that has a client
	// with one 4 by 4 viewport and a render device.
	UGameEngine* Engine = Objects.Make<UGameEngine>();
	Engine->Client = Objects.Make<UClient>();
	UViewport* Viewport = Objects.Make<UViewport>();
	Viewport->SetSize(4, 4);
	Engine->Client->Viewports.AddItem(Viewport);
	Engine->GRenDev = Objects.Make<URenderDevice>();
	ULevel* Level = Objects.Make<ULevel>();
	Level->Engine = Engine;
	Sweep(
	        [&](INT Refused)
	        {
		        NativeRun<UBOOL> Run(Graphics, TEXT("TakeScreenShot"));
		        UProperty* Shot = Run.Script.Local(TEXT("Shot"), CPT_Object);
		        UObject* Made = nullptr;
		        bool bRefused = false;
		        const UBOOL bTaken = Run.Call(
		                Run.Script.Arguments({Run.Script.Object(Level), Run.Script.Var(Shot), Run.Script.None()}),
		                Refused, bRefused, {}, [&](ScriptRun& Script) { Made = Script.Get<UObject*>(Shot); });
		        Objects.Keep(Made);
		        EXPECT_EQ(bTaken != 0, !bRefused) << Refused;
		        EXPECT_EQ(Made != nullptr, !bRefused) << Refused;
		        return bRefused;
	        });
	SweepToFailure<UBOOL>(
	        Graphics, TEXT("GetResolutionList"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Var(S.LocalArray(TEXT("List"), CPT_Int)), S.Int(32)});
	        },
	        Equals<UBOOL>(0));
	StandInClearFaults();
}

// The remaining natives answer their failure value whatever block runs out,
// in the module or in what it calls.
TEST_F(OutOfMemoryTest, EveryOtherNativeAnswersItsFailureValue)
{
	// Gives the natives that export the flags or list their names something to put into their
	// arrays.
	GetGameFlagMap().Set(MakeFlag(TEXT("a"), 1));
	const FString Missing = appFromUtf8(PathOf("missing").c_str());
	const FString Pattern = appFromUtf8(PathOf("*").c_str());
	const auto None = [](ScriptBuilder& S)
	{
		return S.Arguments({});
	};
	UClass* Flags = UGameFlags::StaticClass();
	UClass* Files = UFileManager::StaticClass();
	UClass* Times = UTimes::StaticClass();
	// A struct with a size and no properties is enough here, since the time natives only need a
	// local variable with room for the value. The same struct serves all four of them.
	UStruct* Time = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
	Time->PropertiesSize = sizeof(FFileTime); // as wide as an OleTime too
	// The expected value is the global engine pointer itself, so a refused call has to give the
	// same answer as a whole one.
	SweepToFailure<UObject*>(
	        UHalvrinGameEngine::StaticClass(), TEXT("GetEngine"), None, Equals<UObject*>(GEngineInstance));
	SweepToFailure<UObject*>(UGameManager::StaticClass(), TEXT("GetGameManager"), None, Equals<UObject*>(nullptr));
	UClass* Objects = UObjectManager::StaticClass();
	UObject* Target = ConstructObject<UObject>(UObject::StaticClass());
	// For natives whose number says nothing about failure. Their sweeps still require that each
	// call returns to the test and that the sweep comes to an end.
	const auto AnyResult = [](const INT&)
	{
		return true;
	};
	SweepToFailure<INT>(
	        Objects, TEXT("SetObjectFlags"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Object(Target), S.Int(1)});
	        },
	        AnyResult);
	SweepToFailure<INT>(
	        Objects, TEXT("GetObjectFlags"), [&](ScriptBuilder& S) { return S.Arguments({S.Object(Target)}); },
	        Equals<INT>(0));
	// The engine has its default material from start-up on; the stand-in makes it on
	// first use, which must not fall among the refusals.
	UMaterial::StaticClass()->GetDefaultObject();
	SweepToFailure<UObject*>(
	        Objects, TEXT("GetMeshTexture"),
	        [](ScriptBuilder& S) {
		        return S.Arguments({S.None(), S.Int(0)});
	        },
	        Equals<UObject*>(nullptr));
	SweepToFailure<FName>(
	        Objects, TEXT("StringToName"), [](ScriptBuilder& S) { return S.Arguments({S.Str(TEXT("OutOfNames"))}); },
	        Equals<FName>(FName(NAME_None)));
	// Swept after SetObjectFlags and GetObjectFlags, which need Target as a live object.
	SweepToFailure<INT>(
	        Objects, TEXT("Destroy"), [&](ScriptBuilder& S) { return S.Arguments({S.Object(Target)}); }, AnyResult);
	// The collection frees only what this test made.
	KeepEveryObject();
	SweepToFailure<INT>(
	        Objects, TEXT("CollectGarbage"), [](ScriptBuilder& S) { return S.Arguments({S.Int(0)}); }, AnyResult);
	ReleaseKeptObjects();
	SweepToFailure<UObject*>(
	        UPackageManager::StaticClass(), TEXT("LoadUnrealPackage"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Missing), S.Int(LOAD_NoWarn)});
	        },
	        Equals<UObject*>(nullptr));
	SweepToFailure<INT>(
	        UPackageManager::StaticClass(), TEXT("UnloadUnrealPackage"),
	        [](ScriptBuilder& S) { return S.Arguments({S.None()}); }, Equals<INT>(0));
	SweepToFailure<INT>(
	        UGameManager::StaticClass(), TEXT("SaveLevel"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.None(), S.Str(*Missing)});
	        },
	        Equals<INT>(0));
	SweepToFailure<INT>(
	        Flags, TEXT("DeleteExpiredFlags"), [](ScriptBuilder& S) { return S.Arguments({S.Int(3)}); },
	        Equals<INT>(0));
	SweepToFailure<TArray<BYTE>>(Flags, TEXT("ExportFlagsToArray"), None, &IsEmpty<TArray<BYTE>>);
	SweepToFailure<TArray<FString>>(
	        Flags, TEXT("GetAllFlagIds"), [](ScriptBuilder& S) { return S.Arguments({S.Bool(false)}); },
	        &IsEmpty<TArray<FString>>);
	// Swept after ExportFlagsToArray and GetAllFlagIds, because the call that goes through leaves
	// the store without the flag those two read.
	SweepToFailure<INT>(Flags, TEXT("DeleteAllFlags"), None, Equals<INT>(0));
	SweepToFailure<FString>(Files, TEXT("GetSystemDirectory"), None, [](const FString& Text) { return !Text.Len(); });
	SweepToFailure<UBOOL>(
	        Files, TEXT("MakeDirectory"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Missing), S.Bool(false)});
	        },
	        Equals<UBOOL>(0));
	SweepToFailure<UBOOL>(
	        Files, TEXT("DeleteDirectory"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Missing), S.Bool(true), S.Bool(true)});
	        },
	        Equals<UBOOL>(0));
	for (const TCHAR* Name : {TEXT("CopyFile"), TEXT("MoveFile")})
		SweepToFailure<UBOOL>(
		        Files, Name,
		        [&](ScriptBuilder& S) {
			        return S.Arguments({S.Str(*Missing), S.Str(*Missing), S.Bool(false), S.Bool(false)});
		        },
		        Equals<UBOOL>(0));
	SweepToFailure<UBOOL>(
	        Files, TEXT("DeleteFile"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Missing), S.Bool(true), S.Bool(false)});
	        },
	        Equals<UBOOL>(0));
	SweepToFailure<TArray<FString>>(
	        Files, TEXT("FindFiles"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Pattern), S.Bool(true), S.Bool(true)});
	        },
	        &IsEmpty<TArray<FString>>);
	// The failure value is -1 because 0 is the proper size of an empty file; FileSeek below does
	// the same, since 0 is a valid position.
	SweepToFailure<INT>(
	        Files, TEXT("FileSize"), [&](ScriptBuilder& S) { return S.Arguments({S.Str(*Missing)}); }, Equals<INT>(-1));
	SweepToFailure<UBOOL>(
	        Files, TEXT("FileTime"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Str(*Missing), S.Int(0)});
	        },
	        Equals<UBOOL>(0));
	// This test has opened no file, so 4 is not a handle it owns; the file natives from here to
	// FileClose are swept over it.
	SweepToFailure<INT>(
	        Files, TEXT("FileSeek"),
	        [](ScriptBuilder& S) {
		        return S.Arguments({S.Int(4), S.Int(0), S.Int(0)});
	        },
	        Equals<INT>(-1));
	for (const TCHAR* Name : {TEXT("FileRead"), TEXT("FileWrite")})
		SweepToFailure<INT>(
		        Files, Name,
		        [](ScriptBuilder& S) {
			        return S.Arguments({S.Int(4), S.Int(0), S.Int(0), S.Int(-1)});
		        },
		        Equals<INT>(0));
	SweepToFailure<INT>(
	        Files, TEXT("FileClose"), [](ScriptBuilder& S) { return S.Arguments({S.Int(4)}); }, Equals<INT>(0));
	SweepToFailure<UBOOL>(
	        USoundManager::StaticClass(), TEXT("StopSound"),
	        [](ScriptBuilder& S) {
		        return S.Arguments({S.None(), S.None()});
	        },
	        Equals<UBOOL>(0));
	// The pawn natives on the class default object, which lies in no level; the
	// collision size given is the one the defaults hold, so they stay as they are.
	UClass* Pawns = AHalvrinPawn::StaticClass();
	for (const TCHAR* Name : {TEXT("SwimReachable"), TEXT("FlyReachable"), TEXT("WalkReachable")})
		SweepToFailure<INT>(
		        Pawns, Name,
		        [](ScriptBuilder& S) {
			        return S.Arguments({S.Vector(10.f, 0.f, 0.f), S.Int(1), S.None()});
		        },
		        Equals<INT>(0));
	// The size is read from the defaults and passed back unchanged, so even a call that succeeds
	// leaves the class defaults, which other tests share, with the same values.
	const AActor* PawnDefaults = Pawns->GetDefaultActor();
	SweepToFailure<INT>(
	        Pawns, TEXT("SetDefaultCollisionSize"),
	        [&](ScriptBuilder& S) {
		        return S.Arguments({S.Float(PawnDefaults->CollisionRadius), S.Float(PawnDefaults->CollisionHeight)});
	        },
	        Equals<INT>(0));
	for (const TCHAR* Name : {TEXT("FileTimeToLocalFileTime"), TEXT("LocalFileTimeToFileTime"),
	             TEXT("FileTimeToSystemTime"), TEXT("OleTimeToSystemTime")})
		SweepToFailure<UBOOL>(
		        Times, Name,
		        [&](ScriptBuilder& S) {
			        return S.Arguments({S.Var(S.LocalStruct(TEXT("In"), Time)), S.Int(0)});
		        },
		        Equals<UBOOL>(0));
}

// The actor natives and the walk over a level's actors make no allocation of their
// own: the sweep ends at its first call, and that call does its work.
TEST_F(OutOfMemoryTest, ActorNativesTakeNoModuleBlock)
{
	ULevel* Level = MakeTestLevel();
	AActor* Floor = Level->SpawnActor(AActor::StaticClass());
	// Spawned at the floor's own location so that IsOverlapping has to answer 1; setting the floor
	// as its base does the same for IsBasedOn.
	APawn* Pawn = (APawn*)Level->SpawnActor(APawn::StaticClass(), NAME_None, Floor->Location);
	Pawn->SetBase(Floor);
	UClass* Manager = UActorManager::StaticClass();
	const auto Pair = [&](ScriptBuilder& S)
	{
		return S.Arguments({S.Object(Pawn), S.Object(Floor)});
	};
	for (const TCHAR* Name : {TEXT("IsBasedOn"), TEXT("IsOverlapping")})
		EXPECT_EQ(Sweep(
		                  [&](INT Refused)
		                  {
			                  NativeRun<UBOOL> Run(Manager, Name);
			                  bool bRefused = false;
			                  EXPECT_EQ(Run.Call(Pair(Run.Script), Refused, bRefused), 1) << appToUtf8(Name);
			                  return bRefused;
		                  }),
		        0)
		        << appToUtf8(Name);
	EXPECT_EQ(Sweep(
	                  [&](INT Refused)
	                  {
		                  NativeRun<INT> Run(Manager, TEXT("GetActorIndex"));
		                  bool bRefused = false;
		                  EXPECT_EQ(Run.Call(Run.Script.Arguments({Run.Script.None(), Run.Script.Object(Pawn)}),
		                                    Refused, bRefused),
		                          3);
		                  return bRefused;
	                  }),
	        0);
	EXPECT_EQ(Sweep(
	                  [&](INT Refused)
	                  {
		                  NativeRun<INT> Run(Manager, TEXT("SetPhysicsEx"));
		                  bool bRefused = false;
		                  Run.Call(Run.Script.Arguments({Run.Script.Object(Pawn), Run.Script.Byte(PHYS_Walking),
		                                   Run.Script.Object(Floor), Run.Script.Omitted()}),
		                          Refused, bRefused);
		                  EXPECT_EQ(Pawn->Physics, PHYS_Walking);
		                  // Put back so that every step has to set the physics itself and cannot
		                  // pass on the value left by the one before.
		                  Pawn->Physics = PHYS_None;
		                  return bRefused;
	                  }),
	        0);

	AHalvrinAiController* Controller = (AHalvrinAiController*)Level->SpawnActor(AHalvrinAiController::StaticClass());
	INT Passes = 0;
	// CycleActors is an iterator and needs a foreach around it, so NativeRun does not fit. The
	// script is built once, with a hook in the loop body that counts the passes, and is then run
	// at each step.
	ScriptBuilder Script(AHalvrinAiController::StaticClass());
	UProperty* Found = Script.Local(TEXT("Found"), CPT_Object);
	UProperty* Index = Script.Local(TEXT("Index"), CPT_Int);
	Script.ForEach(Script.Call(FindOrDeclareNative(AHalvrinAiController::StaticClass(), TEXT("CycleActors")),
	                       {Script.None(), Script.Var(Found), Script.Var(Index)}),
	        [&] { Script.Hook([&Passes](UObject*, FFrame&) { Passes++; }); });
	UFunction* Cycle = Script.Finish();
	EXPECT_EQ(Sweep(
	                  [&](INT Refused)
	                  {
		                  ScriptRun Run(Controller, Cycle);
		                  // Passes lives outside the sweep because the hook holds a reference to
		                  // it, so it is set back to 0 before every run.
		                  Passes = 0;
		                  // Armed around the whole loop and not a single call, because the
		                  // iterator goes on working between passes; a block asked for at any
		                  // actor would be counted.
		                  RefuseNthModuleBlock Allocator(Refused);
		                  Run.Execute();
		                  // No class is given to the iterator, so it must make one pass for each
		                  // entry in the level's actor list, the controller that runs the script
		                  // included.
		                  EXPECT_EQ(Passes, Level->Actors.Num());
		                  return Allocator.bRefusedOne;
	                  }),
	        0);
}
