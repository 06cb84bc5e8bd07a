// The actor-manager natives as script calls them: the relation tests, an actor's
// index in its level and the physics switch, each with None where script may pass it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PawnScript.h"
#include "ScriptNatives.h"
#include "TestWorldFixture.h"
#include "UActorManager.h"

namespace
{
// Writes one argument's code into the script it is given. The helpers below create their
// ScriptBuilder themselves, so a test hands over a function instead of finished code.
typedef std::function<ScriptCode(ScriptBuilder& Script)> FArgument;

class ActorManagerTest : public TestLevelTest
{
protected:
	// Looks the native up by name in the class, declaring it there if it is not found.
	static UFunction* Native(const TCHAR* Name) { return FindOrDeclareNative(UActorManager::StaticClass(), Name); }
	// The natives never read their own object: the class default object serves.
	static UObject* Manager() { return UActorManager::StaticClass()->GetDefaultObject(); }

	// Name(A, B) with the actors in locals.
	static UBOOL Relation(const TCHAR* Name, AActor* A, AActor* B)
	{
		// Builds a script with a single assignment, puts the actors into its locals and runs it.
		// As the actors go in through variables, None takes the same path as an actor.
		ScriptBuilder Script(UActorManager::StaticClass());
		UProperty* ActorA = Script.Local(TEXT("ActorA"), CPT_Object);
		UProperty* ActorB = Script.Local(TEXT("ActorB"), CPT_Object);
		// An int takes the whole word that the native writes.
		UProperty* Answer = Script.Local(TEXT("Answer"), CPT_Int);
		Script.Let(Script.Var(Answer), Script.Call(Native(Name), {Script.Var(ActorA), Script.Var(ActorB)}));
		ScriptRun Run(Manager(), Script.Finish());
		Run.Get<AActor*>(ActorA) = A;
		Run.Get<AActor*>(ActorB) = B;
		// Neither 0 nor 1: a native that writes no answer, or just part of the word, fails.
		Run.Get<INT>(Answer) = 77;
		Run.Execute();
		return Run.Get<INT>(Answer);
	}

	// One call of a relation native and its answer.
	struct RelationCase
	{
		const char* Name;
		AActor* A;
		AActor* B;
		UBOOL Expected;
	};
	static void ExpectRelation(const TCHAR* Name, const std::vector<RelationCase>& Cases)
	{
		for (const RelationCase& Case : Cases)
			EXPECT_EQ(Relation(Name, Case.A, Case.B), Case.Expected) << appToUtf8(Name) << ": " << Case.Name;
	}

	// GetActorIndex(First, Actor), with the actor in a local.
	static INT ActorIndex(const FArgument& First, AActor* Actor)
	{
		ScriptBuilder Script(UActorManager::StaticClass());
		UProperty* Target = Script.Local(TEXT("Target"), CPT_Object);
		UProperty* Index = Script.Local(TEXT("Index"), CPT_Int);
		// First adds its code to this same script, so the first argument can be of any type,
		// whatever the native declares.
		Script.Let(Script.Var(Index), Script.Call(Native(TEXT("GetActorIndex")), {First(Script), Script.Var(Target)}));
		ScriptRun Run(Manager(), Script.Finish());
		Run.Get<AActor*>(Target) = Actor;
		// No test expects index 77, so a result that was never written stands out.
		Run.Get<INT>(Index) = 77;
		Run.Execute();
		return Run.Get<INT>(Index);
	}

	// SetPhysicsEx(Actor, NewPhysics, Floor, FloorVector), the actors in locals.
	static void SetPhysicsEx(AActor* Actor, BYTE NewPhysics, AActor* Floor, const FArgument& FloorVector)
	{
		ScriptBuilder Script(UActorManager::StaticClass());
		UProperty* Target = Script.Local(TEXT("Target"), CPT_Object);
		UProperty* NewFloor = Script.Local(TEXT("NewFloor"), CPT_Object);
		// The call has no result to store, so it is a statement of its own; the tests look at the
		// actor afterwards.
		Script.Do(Script.Call(Native(TEXT("SetPhysicsEx")),
		        {Script.Var(Target), Script.Byte(NewPhysics), Script.Var(NewFloor), FloorVector(Script)}));
		ScriptRun Run(Manager(), Script.Finish());
		Run.Get<AActor*>(Target) = Actor;
		Run.Get<AActor*>(NewFloor) = Floor;
		Run.Execute();
	}
};
} // namespace

TEST_F(ActorManagerTest, IsBasedOnFollowsTheChainOfBases)
{
	AActor* Top = Spawn();
	AActor* Middle = Spawn();
	AActor* Ground = Spawn();
	// Builds a chain of two links, Top on Middle on Ground, so that a test of the direct base
	// alone would miss Ground.
	Top->SetBase(Middle);
	Middle->SetBase(Ground);
	// The relation has a direction: swapping the actors turns 1 into 0. None on both sides is 0
	// too, although the two are equal.
	const std::vector<RelationCase> Cases = {
	        {"on its base", Top, Middle, 1},
	        {"on its base's base", Top, Ground, 1},
	        {"the base not on what stands on it", Ground, Top, 0},
	        {"None first", nullptr, Ground, 0},
	        {"None second", Top, nullptr, 0},
	        {"None on both sides", nullptr, nullptr, 0},
	};
	ExpectRelation(TEXT("IsBasedOn"), Cases);
}

TEST_F(ActorManagerTest, IsOverlappingTestsTheCollisionCylinders)
{
	AActor* Here = Spawn();
	AActor* Near = Spawn();
	AActor* Far = Spawn();
	// The radii add up to 40: Near is 30 away across and 10 up, well inside the height, while Far
	// at 50 is out of reach. Locations are set directly, so no move or collision check can shift
	// them.
	Here->Location = FVector(0.f, 0.f, 0.f);
	Near->Location = FVector(30.f, 0.f, 10.f);
	Far->Location = FVector(50.f, 0.f, 0.f);
	for (AActor* Actor : {Here, Near, Far})
	{
		Actor->CollisionRadius = 20.f;
		Actor->CollisionHeight = 40.f;
	}
	const std::vector<RelationCase> Cases = {
	        {"intersecting", Here, Near, 1},
	        {"the other way round", Near, Here, 1},
	        {"apart", Here, Far, 0},
	        {"None first", nullptr, Here, 0},
	        {"None second", Here, nullptr, 0},
	        {"None on both sides", nullptr, nullptr, 0},
	};
	ExpectRelation(TEXT("IsOverlapping"), Cases);
}

TEST_F(ActorManagerTest, GetActorIndexIgnoresItsFirstParameter)
{
	// A destroyed actor leaves its slot empty. The level info is at 0 and the first actor spawned
	// gets 2, so the next one is at 3; counting the living actors alone would give 2.
	Level->DestroyActor(Spawn());
	AActor* Actor = Spawn();
	ULevel* Level2 = MakeTestLevel();
	// Numbers, None, the right level and a wrong one: the answer must not change with any of them.
	const FArgument Firsts[] = {
	        [](ScriptBuilder& S) { return S.Int(0); },
	        [](ScriptBuilder& S) { return S.Int(-9); },
	        [](ScriptBuilder& S) { return S.None(); },
	        [&](ScriptBuilder& S) { return S.Object(Level->GetLevelInfo()); },
	        [&](ScriptBuilder& S) { return S.Object(Level2->GetLevelInfo()); },
	};
	for (const FArgument& First : Firsts)
		EXPECT_EQ(ActorIndex(First, Actor), 3) << "the hole before it counts";
}

TEST_F(ActorManagerTest, GetActorIndexIsTheIndexInTheActorsOwnLevel)
{
	ULevel* Other = MakeTestLevel();
	// The first actor spawned into a new level, hence index 2.
	AActor* Stranger = Other->SpawnActor(AActor::StaticClass());
	// Constructed without being spawned, so it is in no level's list.
	AActor* Homeless = ConstructObject<AActor>(AActor::StaticClass());
	// Passes this test's level each time, even for the other level's actor, whose index must still
	// come from its own.
	const FArgument This = [&](ScriptBuilder& S)
	{
		return S.Object(Level->GetLevelInfo());
	};
	struct Case
	{
		const char* Name;
		AActor* Actor;
		INT Expected;
	};
	const Case Cases[] = {
	        {"the level info", Level->GetLevelInfo(), 0},
	        {"another level's actor, whatever level is passed", Stranger, 2},
	        {"None", nullptr, -1},
	        {"an actor that no level holds", Homeless, -1},
	};
	for (const Case& Case : Cases)
		EXPECT_EQ(ActorIndex(This, Case.Actor), Case.Expected) << Case.Name;
}

TEST_F(ActorManagerTest, SetPhysicsExSwitchesTheModeWithTheFloorAndItsNormal)
{
	AActor* Floor = Spawn();
	struct Case
	{
		const char* Name;
		AActor* Floor;
		FArgument FloorVector;
		FVector ExpectedNormal;
	};
	// An omitted normal and a zero one are different: the first becomes straight up, the second is
	// stored as it is. Without a floor the base is None, but the normal given still counts.
	const Case Cases[] = {
	        {"the normal omitted points up", Floor, [](ScriptBuilder& S) { return S.Omitted(); },
	                FVector(0.f, 0.f, 1.f)},
	        {"a normal given", Floor, [](ScriptBuilder& S) { return S.Vector(0.f, 0.6f, 0.8f); },
	                FVector(0.f, 0.6f, 0.8f)},
	        {"a zero normal given is passed", Floor, [](ScriptBuilder& S) { return S.Vector(0.f, 0.f, 0.f); },
	                FVector(0.f, 0.f, 0.f)},
	        {"no floor", nullptr, [](ScriptBuilder& S) { return S.Vector(1.f, 0.f, 0.f); }, FVector(1.f, 0.f, 0.f)},
	};
	for (const Case& Case : Cases)
	{
		// A new pawn for each case, so that no mode or base carries over from the one before.
		APawn* Pawn = (APawn*)Spawn(APawn::StaticClass());
		// Matches none of the expected normals, so a floor normal left unset fails.
		Pawn->Floor = FVector(9.f, 9.f, 9.f);
		SetPhysicsEx(Pawn, PHYS_Walking, Case.Floor, Case.FloorVector);
		EXPECT_EQ(Pawn->Physics, PHYS_Walking) << Case.Name;
		EXPECT_EQ(Pawn->Base, Case.Floor) << Case.Name;
		EXPECT_EQ(Pawn->Floor, Case.ExpectedNormal) << Case.Name;
	}
}

TEST_F(ActorManagerTest, SetPhysicsExOnNoneDoesNothing)
{
	AActor* Floor = Spawn();
	SetPhysicsEx(nullptr, PHYS_Walking, Floor, [](ScriptBuilder& S) { return S.Omitted(); });
	// With no actor to switch, the mode and base must not land on the floor passed along with it.
	EXPECT_EQ(Floor->Physics, PHYS_None);
	EXPECT_EQ(Floor->Base, nullptr);
}
