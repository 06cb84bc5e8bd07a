// What the pawn code relies on from the engine's levels and actors: the actor list
// with its level info, spawning, destroying and compacting, the frame that ticks
// the actors, the engine's own actor tick, the object references that the engine
// classes declare, and the controllers' virtual questions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine.h"
#include "LogCapture.h"
#include "TestWorldFixture.h"

namespace
{
class LevelTest : public TestLevelTest
{
};
} // namespace

TEST_F(LevelTest, ANewLevelBeginsWithItsLevelInfoAndDefaultPhysicsVolume)
{
	// The order is fixed: level info at 0, default physics volume at 1. The other tests rely on it
	// when they expect the first spawned actor at index 2.
	ASSERT_EQ(Level->Actors.Num(), 2);
	ALevelInfo* Info = Level->GetLevelInfo();
	// The type is asserted before the casts and member reads below, which would be undefined on an
	// object of another class.
	ASSERT_TRUE(Info && Info->IsA(ALevelInfo::StaticClass()));
	ASSERT_TRUE(Level->Actors(1)->IsA(APhysicsVolume::StaticClass()));
	APhysicsVolume* Volume = (APhysicsVolume*)Level->Actors(1);
	// The level info is an actor too, so its own Level refers to itself, as does the volume's
	// PhysicsVolume.
	EXPECT_EQ(Info->Level, Info);
	EXPECT_EQ(Info->XLevel, Level);
	EXPECT_EQ(Info->DefaultPhysicsVolume, Volume);
	EXPECT_EQ(Volume->PhysicsVolume, Volume);
	EXPECT_EQ(Volume->Gravity, FVector(0.f, 0.f, -950.f));
	EXPECT_TRUE(Level->GetOuter()->IsA(UPackage::StaticClass()));
	EXPECT_TRUE(Level->Engine && Level->Engine->IsA(UGameEngine::StaticClass()));
	EXPECT_EQ(Level->TimeSeconds, 0.0);
	EXPECT_EQ(Level->Model, nullptr);
}

TEST_F(LevelTest, SpawnedActorsJoinTheEndOfTheList)
{
	AActor* First = Level->SpawnActor(APawn::StaticClass(), NAME_None, FVector(1.f, 2.f, 3.f), FRotator(4, 5, 6));
	AActor* Second = Level->SpawnActor(AAIController::StaticClass(), FName(TEXT("Thinker"), FNAME_Add));
	ASSERT_TRUE(First && Second);
	EXPECT_EQ(Level->Actors.FindItemIndex(First), 2);
	EXPECT_EQ(Level->Actors.FindItemIndex(Second), 3);
	EXPECT_EQ(std::u16string(Second->GetName()), u"Thinker");
	EXPECT_EQ(First->GetLevel(), Level);
	EXPECT_EQ(First->Level, Level->GetLevelInfo());
	// The actor's outer is the package that holds the level, not the level; the level is reached
	// through GetLevel.
	EXPECT_EQ(First->GetOuter(), Level->GetOuter());
	EXPECT_EQ(First->Location, FVector(1.f, 2.f, 3.f));
	EXPECT_EQ(First->Rotation, FRotator(4, 5, 6));
	EXPECT_EQ(First->PhysicsVolume, Level->Actors(1));
	// A level without geometry has no zone but its own, outside the world.
	EXPECT_EQ(First->Region.Zone, Level->GetLevelInfo());
	EXPECT_EQ(First->Region.ZoneNumber, 0);
	EXPECT_EQ(First->Role, ROLE_Authority);
	EXPECT_EQ(First->RemoteRole, ROLE_DumbProxy);
	EXPECT_EQ(((APawn*)First)->Health, 100);
}

TEST_F(LevelTest, SpawnRefusesWhatIsNoActorClass)
{
	// The cast on nullptr gives the list a single element type; without it the loop would not
	// compile. The three entries are no class at all and two real classes that do not derive from
	// AActor.
	for (UClass* Class : {(UClass*)nullptr, UPackage::StaticClass(), ULevel::StaticClass()})
	{
		// A new capture for each class, so the count of one line belongs to this spawn alone.
		LogCapture Log;
		EXPECT_EQ(Level->SpawnActor(Class), nullptr);
		ASSERT_EQ(Log.Lines.size(), 1u);
		EXPECT_NE(Log.Lines[0].find(u"SpawnActor failed"), std::u16string::npos);
	}
	EXPECT_EQ(Level->Actors.Num(), 2);
}

TEST_F(LevelTest, ADestroyedActorLeavesNoneInTheListAndIsPendingKill)
{
	AActor* Kept = Level->SpawnActor(AActor::StaticClass());
	AActor* Gone = Level->SpawnActor(APawn::StaticClass());
	AActor* Last = Level->SpawnActor(AActor::StaticClass());
	// Destroying empties the actor's slot but does not close the gap. Kept, Gone and Last were at
	// 2, 3 and 4, so the list still counts 5 and Last keeps its index. Code that walks the list
	// must therefore expect null entries.
	EXPECT_TRUE(Level->DestroyActor(Gone));
	EXPECT_EQ(Level->Actors.Num(), 5);
	EXPECT_EQ(Level->Actors(3), nullptr);
	EXPECT_EQ(Level->Actors(2), Kept);
	EXPECT_EQ(Level->Actors(4), Last);
	// The object can still be read after DestroyActor, which marks it and does not free it at
	// once.
	EXPECT_TRUE(Gone->IsPendingKill());
	EXPECT_TRUE(Gone->GetFlags() & RF_Destroyed);
	EXPECT_FALSE(Kept->IsPendingKill());
	// Destroying twice counts as success, while null is refused.
	EXPECT_TRUE(Level->DestroyActor(Gone)) << "destroyed before";
	EXPECT_FALSE(Level->DestroyActor(nullptr));
}

TEST_F(LevelTest, CleanupDropsDestroyedEntriesInOrder)
{
	std::vector<AActor*> Spawned;
	for (INT Index = 0; Index < 6; Index++)
		Spawned.push_back(Level->SpawnActor(AActor::StaticClass()));
	// The list has 2 + 6 = 8 entries. One empty slot is an eighth and stays; the second makes a
	// quarter, and both are dropped.
	Level->DestroyActor(Spawned[1]);
	Level->CleanupDestroyed(0);
	EXPECT_EQ(Level->Actors.Num(), 8) << "one entry in eight waits for more";
	Level->DestroyActor(Spawned[4]);
	Level->CleanupDestroyed(0);
	ASSERT_EQ(Level->Actors.Num(), 6) << "two in eight are a quarter";
	EXPECT_EQ(Level->Actors(2), Spawned[0]);
	EXPECT_EQ(Level->Actors(3), Spawned[2]);
	EXPECT_EQ(Level->Actors(4), Spawned[3]);
	EXPECT_EQ(Level->Actors(5), Spawned[5]);
	Level->DestroyActor(Spawned[0]);
	// One empty slot in six is again less than a quarter, so only the argument of 1 makes this
	// call compact the list.
	Level->CleanupDestroyed(1);
	ASSERT_EQ(Level->Actors.Num(), 5) << "forced";
	EXPECT_EQ(Level->Actors(2), Spawned[2]);
}

TEST_F(LevelTest, TheFrameAdvancesTimeAndTicksLiveActorsUntilTheirLifeSpanEnds)
{
	AActor* Brief = Level->SpawnActor(AActor::StaticClass());
	AActor* Lasting = Level->SpawnActor(AActor::StaticClass());
	AActor* Gone = Level->SpawnActor(AActor::StaticClass());
	// These values and the step of 0.5 are exact in binary, so equality is safe: 0.75 falls to
	// 0.25 in the first frame, and the second would take it below zero, which ends the actor with
	// its span stored as 0.
	Brief->LifeSpan = 0.75f;
	Lasting->LifeSpan = 0.f;
	Gone->LifeSpan = 5.f;
	// Destroyed before any frame, so its span of 5 must stay as it is through both ticks.
	Level->DestroyActor(Gone);
	Level->Tick(LEVELTICK_All, 0.5f);
	EXPECT_EQ(Brief->LifeSpan, 0.25f);
	EXPECT_FALSE(Brief->IsPendingKill());
	Level->Tick(LEVELTICK_All, 0.5f);
	EXPECT_EQ(Level->TimeSeconds, 1.0);
	EXPECT_TRUE(Brief->IsPendingKill());
	EXPECT_EQ(Brief->LifeSpan, 0.f);
	EXPECT_EQ(Level->Actors.FindItemIndex(Brief), INDEX_NONE);
	EXPECT_FALSE(Lasting->IsPendingKill()) << "a life span of 0 lasts for ever";
	EXPECT_EQ(Gone->LifeSpan, 5.f) << "a destroyed actor is not ticked";
	// Called directly, not through the level, to show that the actor's own tick also refuses once
	// it is destroyed.
	EXPECT_FALSE(Gone->Tick(0.5f, LEVELTICK_All));
	EXPECT_EQ(Gone->LifeSpan, 5.f);
}

TEST_F(LevelTest, TheEngineClassesDeclareTheirObjectReferences)
{
	// The static constructors declare them when the classes' defaults are made.
	for (UClass* Class : {APawn::StaticClass(), AController::StaticClass()})
		Class->GetDefaults();
	struct Case
	{
		UClass* Class;
		const TCHAR* Name;
		EPropertyKind Kind;
		INT Offset;
	};
	// The expected offsets come from offsetof, so a changed class layout needs no edit here, but
	// the declared property has to follow the real member.
	const Case Cases[] = {
	        {AActor::StaticClass(), TEXT("Level"), CPT_Object, INT(offsetof(AActor, Level))},
	        {AActor::StaticClass(), TEXT("XLevel"), CPT_Object, INT(offsetof(AActor, XLevel))},
	        {AActor::StaticClass(), TEXT("Region"), CPT_Struct, INT(offsetof(AActor, Region))},
	        {AActor::StaticClass(), TEXT("PhysicsVolume"), CPT_Object, INT(offsetof(AActor, PhysicsVolume))},
	        {AActor::StaticClass(), TEXT("Base"), CPT_Object, INT(offsetof(AActor, Base))},
	        {APawn::StaticClass(), TEXT("Controller"), CPT_Object, INT(offsetof(APawn, Controller))},
	        {APawn::StaticClass(), TEXT("Anchor"), CPT_Object, INT(offsetof(APawn, Anchor))},
	        {AController::StaticClass(), TEXT("Pawn"), CPT_Object, INT(offsetof(AController, Pawn))},
	        {ALevelInfo::StaticClass(), TEXT("DefaultPhysicsVolume"), CPT_Object,
	                INT(offsetof(ALevelInfo, DefaultPhysicsVolume))},
	        {ULevel::StaticClass(), TEXT("Actors"), CPT_Array, INT(offsetof(ULevel, Actors))},
	        {ULevel::StaticClass(), TEXT("Engine"), CPT_Object, INT(offsetof(ULevel, Engine))},
	        {ULevel::StaticClass(), TEXT("Model"), CPT_Object, INT(offsetof(ULevel, Model))},
	};
	for (const Case& Case : Cases)
	{
		UProperty* Property = nullptr;
		// Searches only the class's own list, not those of its parents, so each row also pins
		// which class declares the property.
		for (UProperty* Own : Case.Class->Properties)
			if (Own->Name == FName(Case.Name, FNAME_Find))
				Property = Own;
		ASSERT_NE(Property, nullptr) << appToUtf8(Case.Name);
		EXPECT_EQ(Property->Kind, Case.Kind) << appToUtf8(Case.Name);
		EXPECT_EQ(Property->Offset, Case.Offset) << appToUtf8(Case.Name);
	}
	// An array property describes its elements through Inner, and a struct property its members
	// through Struct. Zone's offset therefore counts from the start of FPointRegion, not from the
	// start of the actor.
	UProperty* Actors = ULevel::StaticClass()->FindProperty(FName(TEXT("Actors"), FNAME_Find));
	EXPECT_EQ(Actors->Inner->Kind, CPT_Object);
	UProperty* Region = AActor::StaticClass()->FindProperty(FName(TEXT("Region"), FNAME_Find));
	UProperty* Zone = Region->Struct->FindProperty(FName(TEXT("Zone"), FNAME_Find));
	ASSERT_NE(Zone, nullptr);
	EXPECT_EQ(Zone->Kind, CPT_Object);
	EXPECT_EQ(Zone->Offset, INT(offsetof(FPointRegion, Zone)));
	// Declared once, not again for a subclass whose defaults come later.
	AHalvrinNpcPawn::StaticClass()->GetDefaults();
	INT Controllers = 0;
	// Walks from the pawn subclass up through its parents and adds 1 for each property of that
	// name. APawn's own declaration gives 1; a second one made by the subclass would give 2.
	for (UStruct* Struct = AHalvrinNpcPawn::StaticClass(); Struct; Struct = Struct->GetSuperStruct())
		for (UProperty* Property : Struct->Properties)
			Controllers += Property->Name == FName(TEXT("Controller"), FNAME_Find);
	EXPECT_EQ(Controllers, 1);
}

TEST_F(LevelTest, ControllersAnswerTheLedgeQuestionAndSteerTheirPawnInTheAir)
{
	AController* Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
	EXPECT_FALSE(Controller->WantsLedgeCheck()) << "no pawn";
	// With no pawn there is no air speed to use, so the steering must be zero and Pawn must not be
	// dereferenced.
	EXPECT_EQ(Controller->AirSteering(FVector(1.f, 0.f, 0.f), 1.f), FVector(0.f, 0.f, 0.f));
	APawn* Pawn = (APawn*)Level->SpawnActor(APawn::StaticClass());
	Controller->Pawn = Pawn;
	struct Case
	{
		BYTE Physics;
		UBOOL bLedgeCheck;
	};
	// Only walking asks for the ledge check; falling and flying stand for the modes that do not.
	for (const Case& Case : {Case{PHYS_Walking, 1}, Case{PHYS_Falling, 0}, Case{PHYS_Flying, 0}})
	{
		Pawn->Physics = Case.Physics;
		EXPECT_EQ(Controller->WantsLedgeCheck(), Case.bLedgeCheck) << int(Case.Physics);
	}
	Pawn->AirSpeed = 600.f;
	// The height is dropped before the direction is normalised: (30, 40) has length 50 and gives
	// (0.6, 0.8). Times the air speed of 600 and the factor 0.5 that is (180, 240). If the 500
	// were included in the length, both would come out far smaller.
	const FVector Steer = Controller->AirSteering(FVector(30.f, 40.f, 500.f), 0.5f);
	EXPECT_FLOAT_EQ(Steer.X, 180.f);
	EXPECT_FLOAT_EQ(Steer.Y, 240.f);
	EXPECT_EQ(Steer.Z, 0.f);
}
