// SaveLevel seen from script: the level's package goes to a file from which
// LoadUnrealPackage gives back the level's actors, with their script values and
// their references, less the actors that were destroyed; a None level writes
// nothing, and a failed save is the engine's to report in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LogCapture.h"
#include "PawnScript.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UGameManager.h"
#include "UPackageManager.h"

// Runs SaveLevel and LoadUnrealPackage from script and judges them by the file, the log and the
// objects that come back. SetUp makes a fresh level for each test; the two static helpers build a
// short piece of script and run it on the default object of the class that holds the native. The
// round trip compares the loaded level with the one still in memory, index by index, so the order
// in which actors are spawned matters to the checks.
class SaveLevelTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		ScratchFolderTest::SetUp();
		DeclarePawnScriptClasses();
		Level = MakeTestLevel();
	}
	void TearDown() override
	{
		// A null package stands for all of them. The loaders let go of the files they read before
		// the base class has its turn with the folder.
		UObject::ResetLoaders(nullptr, 0, 1);
		ScratchFolderTest::TearDown();
	}

	// SaveLevel(Level, Path) through script.
	static void SaveLevel(ULevel* Level, const std::string& Path)
	{
		UClass* Class = UGameManager::StaticClass();
		ScriptBuilder Script(Class);
		const FString WidePath = appFromUtf8(Path.c_str());
		Script.Do(Script.Call(
		        FindOrDeclareNative(Class, TEXT("SaveLevel")), {Script.Object(Level), Script.Str(*WidePath)}));
		ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
		Run.Execute();
	}

	// LoadUnrealPackage(Path, 0) through script.
	static UObject* LoadUnrealPackage(const std::string& Path)
	{
		UClass* Class = UPackageManager::StaticClass();
		ScriptBuilder Script(Class);
		// The call's result goes into a script local because Run can read a local back once the
		// code has ended.
		UProperty* Package = Script.Local(TEXT("Package"), CPT_Object);
		const FString WidePath = appFromUtf8(Path.c_str());
		Script.Let(Script.Var(Package), Script.Call(FindOrDeclareNative(Class, TEXT("LoadUnrealPackage")),
		                                        {Script.Str(*WidePath), Script.Int(0)}));
		ScriptRun Run(Class->GetDefaultObject(), Script.Finish());
		Run.Execute();
		return Run.Get<UObject*>(Package);
	}

	// A file of this test's own, so that its package is too.
	std::string LevelFile() const
	{
		return PathOf(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".unr");
	}

	ULevel* Level = nullptr;
};

TEST_F(SaveLevelTest, TheLoadedLevelHasTheActorsWithTheirValuesAndReferences)
{
	// The level starts with its info at index 0 and the default physics volume at 1, so these four
	// actors take indices 2 to 5 in the order of their spawning.
	AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(AHalvrinNpcPawn::StaticClass());
	AAIController* Controller = (AAIController*)Level->SpawnActor(AAIController::StaticClass());
	APawn* Gone = (APawn*)Level->SpawnActor(APawn::StaticClass());
	AActor* Anchor = Level->SpawnActor(AActor::StaticClass());
	Npc->Controller = Controller;
	Controller->Pawn = Npc;
	// The actor to be destroyed is on both ends of a reference: a survivor points to it, and it
	// points to a survivor.
	Npc->Anchor = Gone;
	Gone->Anchor = Anchor;
	Npc->Values1.AddItem(4);
	Npc->Values1.AddItem(5);
	Npc->Text2 = TEXT("Sentry");
	Npc->Rotator15 = FRotator(1, 2, 3);
	Npc->bOnFire = 1;
	Npc->Byte13 = 7;
	Npc->FearLevel = 3.5f;
	// Writes element 1 and leaves element 0 alone, so that a value loaded into the wrong element
	// shows. Alliances below does the same with element 2.
	Npc->Carcasses[1] = FName(TEXT("Body"), FNAME_Add);
	Npc->CarcassCount = 1;
	Npc->Alliances[2].Alliance = FName(TEXT("Thieves"), FNAME_Add);
	Npc->Alliances[2].Standing = -0.5f;
	Npc->Alliances[2].bNoDecay = 1;
	// Destroying comes after all references are set, so the save meets a level from which an actor
	// has just gone.
	Level->DestroyActor(Gone);
	SaveLevel(Level, LevelFile());
	EXPECT_EQ(Level->Actors.FindItemIndex(nullptr), INDEX_NONE) << "the level's clean-up ran, forced";
	// Two actors from the start and four spawned, less the destroyed one, make five. Anchor moves
	// from index 5 to 4, while the pawn and its controller keep 2 and 3.
	ASSERT_EQ(Level->Actors.Num(), 5);

	UObject* Package = LoadUnrealPackage(LevelFile());
	ASSERT_NE(Package, nullptr);
	// The search is confined to the loaded package, since the level in memory has the same name.
	ULevel* Loaded = (ULevel*)UObject::StaticFindObject(ULevel::StaticClass(), Package, Level->GetName());
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(Loaded->Actors.Num(), Level->Actors.Num());
	for (INT Index = 0; Index < Loaded->Actors.Num(); Index++)
	{
		AActor* Actor = Loaded->Actors(Index);
		ASSERT_NE(Actor, nullptr) << Index;
		// Loaded actors are other objects than the saved ones, so class and name are compared, not
		// pointers.
		EXPECT_EQ(Actor->GetClass(), Level->Actors(Index)->GetClass()) << Index;
		EXPECT_EQ(Actor->GetFName(), Level->Actors(Index)->GetFName()) << Index;
		EXPECT_EQ(Actor->GetOuter(), Package) << Index;
		EXPECT_EQ(Actor->XLevel, Loaded) << Index;
		EXPECT_EQ(Actor->Level, Loaded->GetLevelInfo()) << Index;
		EXPECT_EQ(Actor->Region.Zone, Loaded->GetLevelInfo()) << Index;
		EXPECT_EQ(Actor->Region.iLeaf, INDEX_NONE) << Index;
		EXPECT_EQ(Actor->PhysicsVolume, Loaded->Actors(1)) << Index;
	}
	EXPECT_EQ(Loaded->GetLevelInfo()->DefaultPhysicsVolume, Loaded->Actors(1));
	EXPECT_EQ(Loaded->Engine, nullptr) << "the engine lives in the transient package, which no file holds";
	// A null class matches an object of any class, so nothing by that name may be in the package.
	EXPECT_EQ(UObject::StaticFindObject(nullptr, Package, Gone->GetName()), nullptr) << "a destroyed actor";

	// These casts check nothing at run time; they rest on the loop's comparison of classes at the
	// same indices.
	AHalvrinNpcPawn* LoadedNpc = (AHalvrinNpcPawn*)Loaded->Actors(2);
	AAIController* LoadedController = (AAIController*)Loaded->Actors(3);
	EXPECT_EQ(LoadedNpc->Controller, LoadedController);
	EXPECT_EQ(LoadedController->Pawn, LoadedNpc);
	EXPECT_EQ(LoadedNpc->Anchor, nullptr) << "a reference to a destroyed actor";
	ASSERT_EQ(LoadedNpc->Values1.Num(), 2);
	EXPECT_EQ(LoadedNpc->Values1(0), 4);
	EXPECT_EQ(LoadedNpc->Values1(1), 5);
	EXPECT_EQ(std::u16string(*LoadedNpc->Text2), u"Sentry");
	EXPECT_EQ(LoadedNpc->Rotator15, FRotator(1, 2, 3));
	EXPECT_TRUE(LoadedNpc->bOnFire);
	EXPECT_EQ(LoadedNpc->Byte13, 7);
	// Exact comparison is right here: 3.5, like -0.5 below, has an exact binary form.
	EXPECT_EQ(LoadedNpc->FearLevel, 3.5f);
	EXPECT_TRUE(LoadedNpc->Carcasses[0].IsNone());
	EXPECT_EQ(std::u16string(*LoadedNpc->Carcasses[1]), u"Body");
	EXPECT_EQ(LoadedNpc->CarcassCount, 1);
	EXPECT_EQ(std::u16string(*LoadedNpc->Alliances[2].Alliance), u"Thieves");
	EXPECT_EQ(LoadedNpc->Alliances[2].Standing, -0.5f);
	EXPECT_TRUE(LoadedNpc->Alliances[2].bNoDecay);
	EXPECT_TRUE(LoadedNpc->Alliances[1].Alliance.IsNone());
}

TEST_F(SaveLevelTest, ANoneLevelWritesNoFile)
{
	LogCapture Log;
	SaveLevel(nullptr, LevelFile());
	EXPECT_FALSE(std::filesystem::exists(LevelFile()));
	EXPECT_TRUE(Log.Lines.empty());
}

TEST_F(SaveLevelTest, AFailedSaveIsReportedInTheLogAlone)
{
	AActor* Gone = Level->SpawnActor(AActor::StaticClass());
	Level->DestroyActor(Gone);
	// Nothing creates the folder Missing, so the file cannot be opened for writing.
	const std::string Path = PathOf("Missing/Level.unr");
	LogCapture Log;
	SaveLevel(Level, Path);
	ASSERT_EQ(Log.Lines.size(), 1u);
	// Searching backwards from position 0 can match only at the start, so this tests a prefix. The
	// reason after the colon is left open.
	EXPECT_EQ(Log.Lines[0].rfind(u"Can't save " + Wide(Path) + u": ", 0), 0u) << appToUtf8(Log.Lines[0].c_str());
	// The level's own two actors remain: the destroyed one's slot is gone although no file was
	// written.
	EXPECT_EQ(Level->Actors.Num(), 2) << "the clean-up came first";
	// The save does not make the folder it lacks.
	EXPECT_FALSE(std::filesystem::exists(PathOf("Missing")));
}
