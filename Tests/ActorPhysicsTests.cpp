// What the actor natives rely on from the engine's actors and levels: chains of
// bases, the overlap of collision cylinders, the physics switch that sets the base
// and the floor normal, and an actor's index in its level.
#include <gtest/gtest.h>

#include "Engine.h"
#include "TestWorldFixture.h"

namespace
{
// An empty subclass groups these tests under a name of their own. Level and Spawn come from the
// base fixture.
class ActorPhysicsTest : public TestLevelTest
{
};
} // namespace

TEST_F(ActorPhysicsTest, AnActorIsBasedOnEveryActorUpItsChainOfBases)
{
	AActor* Top = Spawn();
	AActor* Middle = Spawn();
	AActor* Ground = Spawn();
	AActor* Apart = Spawn();
	// The chain runs from Top over Middle to Ground, and Apart is never linked. The relation goes
	// one way, from the actor to what it stands on.
	Top->SetBase(Middle);
	Middle->SetBase(Ground);
	struct Case
	{
		const char* Name;
		AActor* Actor;
		AActor* Other;
		bool bBasedOn;
	};
	const Case Cases[] = {
	        {"its base", Top, Middle, true},
	        {"its base's base", Top, Ground, true},
	        {"the base is not based on what stands on it", Middle, Top, false},
	        {"the ground stands on nothing", Ground, Middle, false},
	        {"an actor outside the chain", Top, Apart, false},
	        {"an actor is not its own base", Top, Top, false},
	        {"nothing is not a base", Top, nullptr, false},
	};
	// The result is compared with 0 first, so any value other than 0 counts as yes.
	for (const Case& Case : Cases)
		EXPECT_EQ(Case.Actor->IsBasedOn(Case.Other) != 0, Case.bBasedOn) << Case.Name;
}

TEST_F(ActorPhysicsTest, SetBaseRefusesABaseThatWouldCloseALoop)
{
	AActor* Top = Spawn();
	AActor* Middle = Spawn();
	AActor* Ground = Spawn();
	Top->SetBase(Middle);
	Middle->SetBase(Ground);
	// Ground on Top would make the ring Ground, Top, Middle, Ground, and a walk up the bases would
	// never reach an end. The call is refused and Ground keeps no base.
	Ground->SetBase(Top);
	EXPECT_EQ(Ground->Base, nullptr) << "the ground would stand on what stands on it";
	// The shortest loop is an actor on itself. Refusing it leaves the base that was there, whereas
	// nullptr below is a valid request that clears it.
	Top->SetBase(Top);
	EXPECT_EQ(Top->Base, Middle) << "an actor on itself";
	Top->SetBase(nullptr);
	EXPECT_EQ(Top->Base, nullptr);
	EXPECT_FALSE(Top->IsBasedOn(Middle));
}

TEST_F(ActorPhysicsTest, CylindersOverlapWhenTheyIntersectAcrossAndUpright)
{
	struct Case
	{
		const char* Name;
		FVector Other;        // location of the second actor; the first stands at the origin
		FLOAT Radius, Height; // of the second actor; the first has 10 and 20
		bool bOverlapping;
	};
	// Two conditions must both hold, and touching is not enough. Across, (12, 16) is a distance of
	// 20, equal to the radii 10 + 10, so a radius of 10.1 is needed. Upright, the heights count
	// from the centre: 20 + 20 = 40 just touches, and 24 lies within 20 + 5.
	const Case Cases[] = {
	        {"same place", FVector(0.f, 0.f, 0.f), 10.f, 20.f, true},
	        {"across, just inside", FVector(12.f, 16.f, 0.f), 10.1f, 20.f, true},
	        {"across, touching", FVector(12.f, 16.f, 0.f), 10.f, 20.f, false},
	        {"across, apart", FVector(30.f, 0.f, 0.f), 10.f, 20.f, false},
	        {"above, just inside", FVector(0.f, 0.f, 39.f), 1.f, 20.f, true},
	        {"above, touching", FVector(0.f, 0.f, 40.f), 1.f, 20.f, false},
	        {"below, just inside", FVector(0.f, 0.f, -24.f), 1.f, 5.f, true},
	        {"near across but far below", FVector(5.f, 0.f, -100.f), 10.f, 20.f, false},
	        {"a point inside", FVector(3.f, 3.f, 3.f), 0.f, 0.f, true},
	};
	AActor* First = Spawn();
	First->Location = FVector(0.f, 0.f, 0.f);
	First->CollisionRadius = 10.f;
	First->CollisionHeight = 20.f;
	AActor* Second = Spawn();
	for (const Case& Case : Cases)
	{
		// The fields are written directly, with no move or collision check in between, so one
		// actor serves all cases.
		Second->Location = Case.Other;
		Second->CollisionRadius = Case.Radius;
		Second->CollisionHeight = Case.Height;
		EXPECT_EQ(First->IsOverlapping(Second) != 0, Case.bOverlapping) << Case.Name;
		// The answer must not depend on which of the two actors is asked.
		EXPECT_EQ(Second->IsOverlapping(First) != 0, Case.bOverlapping) << Case.Name << ", the other way round";
	}
	EXPECT_FALSE(First->IsOverlapping(First)) << "an actor with itself";
}

TEST_F(ActorPhysicsTest, SetPhysicsRestsOnTheFloorItIsGivenAndMovesOnNothing)
{
	APawn* Pawn = (APawn*)Spawn(APawn::StaticClass());
	AActor* Floor = Spawn();
	// Asking for the mode an actor already has changes nothing, so the first switch below proves
	// something only if the pawn starts in another mode.
	ASSERT_EQ(Pawn->Physics, PHYS_None);
	// The normal has length 1, as 0.36 + 0.64 = 1, and it is tilted, so it cannot be mistaken for
	// the default (0, 0, 1).
	Pawn->setPhysics(PHYS_Walking, Floor, FVector(0.f, 0.6f, 0.8f));
	EXPECT_EQ(Pawn->Physics, PHYS_Walking);
	EXPECT_EQ(Pawn->Base, Floor);
	EXPECT_EQ(Pawn->Floor, FVector(0.f, 0.6f, 0.8f));

	Pawn->setPhysics(PHYS_Walking, nullptr, FVector(1.f, 0.f, 0.f));
	EXPECT_EQ(Pawn->Base, Floor) << "the mode it has already changes nothing";
	EXPECT_EQ(Pawn->Floor, FVector(0.f, 0.6f, 0.8f));

	// A floor is passed on purpose. Falling has to ignore it, drop the old base and put the normal
	// back to straight up.
	Pawn->setPhysics(PHYS_Falling, Floor);
	EXPECT_EQ(Pawn->Physics, PHYS_Falling);
	EXPECT_EQ(Pawn->Base, nullptr) << "a falling pawn stands on nothing";
	EXPECT_EQ(Pawn->Floor, FVector(0.f, 0.f, 1.f)) << "the default normal";

	// PHYS_None takes the floor as its base, so that the next switch, which names no floor, has a
	// base to clear.
	Pawn->setPhysics(PHYS_None, Floor);
	EXPECT_EQ(Pawn->Base, Floor) << "resting without physics";
	Pawn->setPhysics(PHYS_Walking);
	EXPECT_EQ(Pawn->Base, nullptr) << "no floor named";

	AActor* Crate = Spawn();
	Crate->setPhysics(PHYS_Walking, Floor, FVector(0.f, 0.f, -1.f));
	EXPECT_EQ(Crate->Base, Floor) << "an actor that is no pawn keeps the floor actor alone";
}

TEST_F(ActorPhysicsTest, AnActorsIndexIsItsPlaceInTheLevelsList)
{
	AActor* First = Spawn();
	AActor* Gone = Spawn();
	AActor* Last = Spawn();
	// Destroying leaves the slot empty and does not move the later actors up. First, Gone and Last
	// had places 2, 3 and 4, and Last keeps 4.
	Level->DestroyActor(Gone);
	ULevel* Other = MakeTestLevel();
	// Stranger has place 2 in its own level, the same as First in this one. Looking at the number
	// alone would confuse them, so the lookup must tell which level the actor is in.
	AActor* Stranger = Other->SpawnActor(AActor::StaticClass());
	EXPECT_EQ(Level->GetActorIndex(Level->GetLevelInfo()), 0);
	EXPECT_EQ(Level->GetActorIndex(First), 2);
	EXPECT_EQ(Level->GetActorIndex(Last), 4) << "the hole before it counts";
	EXPECT_EQ(Level->GetActorIndex(Gone), INDEX_NONE) << "destroyed";
	EXPECT_EQ(Level->GetActorIndex(Stranger), INDEX_NONE) << "another level's";
	EXPECT_EQ(Level->GetActorIndex(nullptr), INDEX_NONE) << "None, though the list has a None entry";
	EXPECT_EQ(Other->GetActorIndex(Stranger), 2);
}
