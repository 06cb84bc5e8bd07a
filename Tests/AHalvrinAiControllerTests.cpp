// The AI controller: its alternate-destination flag behind its own virtual
// question, the script event AlterDest, the class pattern, and CycleActors, the
// walk over the actors of its level, as script runs it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "AHalvrinAiController.h"
#include "ControllerScript.h"
#include "PawnScript.h"
#include "ScriptNatives.h"
#include "TestWorldFixture.h"

namespace
{
// "TestAiController", a script subclass whose event AlterDest records each call.
class ATestAiController : public AHalvrinAiController
{
	DECLARE_CLASS(ATestAiController, AHalvrinAiController)

public:
	ATestAiController() {}
};

IMPLEMENT_CLASS(ATestAiController, CLASS_Config, "HalvrinTests")

// The controllers whose AlterDest ran, in call order.
std::vector<UObject*>& AlterDestCalls()
{
	// One list serves the whole test process, so the fixture empties it before and after each
	// test; a call left over from one test would otherwise break the next one's expected order.
	static std::vector<UObject*> Calls;
	return Calls;
}

// Tests take the class from here rather than from StaticClass(), so that AlterDest is declared
// before a controller of the class can be asked to run it.
UClass* TestAiControllerClass()
{
	// The event is declared on first use, once the object system is up.
	static const bool bDeclared = []
	{
		ScriptBuilder Event(ATestAiController::StaticClass(), TEXT("AlterDest"));
		Event.Hook([](UObject* Object, FFrame&) { AlterDestCalls().push_back(Object); });
		Event.Finish();
		return true;
	}();
	(void)bDeclared;
	return ATestAiController::StaticClass();
}

// A script subclass of this file's own, whose defaults no other test sees.
class ADefaultsAiController : public AHalvrinAiController
{
	DECLARE_CLASS(ADefaultsAiController, AHalvrinAiController)

public:
	ADefaultsAiController() {}
};

IMPLEMENT_CLASS(ADefaultsAiController, CLASS_Config, "HalvrinTests")

UProperty* AlterDestProperty()
{
	// Declared once and kept, so the tests that write the flag by script and by class default work
	// on the same property.
	static UProperty* Property = DeclareFlagProperty<AHalvrinAiController>(
	        TEXT("bUseAlterDest"), [](AHalvrinAiController& Controller) { Controller.bUseAlterDest = 1; });
	return Property;
}

// What one pass of the loop body saw.
struct Pass
{
	AActor* Actor;
	INT Index;
	bool operator==(const Pass& Other) const { return Actor == Other.Actor && Index == Other.Index; }
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, so the
// message lists actor names and indexes instead of raw bytes.
void PrintTo(const Pass& Seen, std::ostream* Out)
{
	*Out << "{" << (Seen.Actor ? appToUtf8(Seen.Actor->GetName()) : std::string("None")) << ", " << Seen.Index << "}";
}

// Passes is filled by the hook inside the loop while the script runs; the other fields are read
// from the script's locals once it has finished.
struct CycleResult
{
	std::vector<Pass> Passes;
	AActor* ActorAfter = nullptr; // OutActor once script is past the loop
	INT IndexAfter = 0;           // OutIndex once script is past the loop
	bool bAfterLoop = false;      // the statement after the loop ran
};

class AiControllerTest : public TestLevelTest
{
protected:
	void SetUp() override
	{
		TestLevelTest::SetUp();
		// A new test level already holds two actors, the level info and a volume. The controller
		// therefore takes index 2, and the first actor a test spawns takes 3; the expected indexes
		// below rest on this.
		Controller = (AHalvrinAiController*)Level->SpawnActor(TestAiControllerClass());
		AlterDestCalls().clear();
	}
	void TearDown() override { AlterDestCalls().clear(); }

	// On Runner: foreach CycleActors(BaseClass, Found, Index) { OnPass; break when
	// it says so; } Done = true; with Index at IndexBefore to begin with. OnPass
	// gets the number of the pass, from 0.
	CycleResult Cycle(UClass* BaseClass, const std::function<bool(INT Number)>& OnPass = {}, INT IndexBefore = 0,
	        AHalvrinAiController* Runner = nullptr)
	{
		// Each call builds a fresh script function, because BaseClass is compiled into it as a
		// constant and the hook refers to this call's Result and OnPass.
		ScriptBuilder Script(AHalvrinAiController::StaticClass());
		UProperty* Found = Script.Local(TEXT("Found"), CPT_Object);
		UProperty* Index = Script.Local(TEXT("Index"), CPT_Int);
		UProperty* Stop = Script.Local(TEXT("Stop"), CPT_Bool);
		UProperty* Done = Script.Local(TEXT("Done"), CPT_Bool);
		CycleResult Result;
		UFunction* CycleActors = FindOrDeclareNative(AHalvrinAiController::StaticClass(), TEXT("CycleActors"));
		Script.ForEach(Script.Call(CycleActors, {BaseClass ? Script.Object(BaseClass) : Script.None(),
		                                                Script.Var(Found), Script.Var(Index)}),
		        [&]
		        {
			        // The hook is the first statement of the loop body, so it sees Found and Index
			        // just as the native left them for this pass. It passes OnPass's answer back
			        // through the local Stop, which the script's own If then tests; an empty
			        // OnPass never stops the loop.
			        Script.Hook(
			                [&Result, &OnPass, Found, Index, Stop](UObject*, FFrame& Stack)
			                {
				                // Taken before the push, so the first pass is number 0.
				                const INT Number = INT(Result.Passes.size());
				                Result.Passes.push_back({*(AActor**)(Stack.Locals + Found->Offset),
				                        *(INT*)(Stack.Locals + Index->Offset)});
				                *(UBOOL*)(Stack.Locals + Stop->Offset) = OnPass && OnPass(Number);
			                });
			        Script.If(Script.Var(Stop), [&] { Script.Break(); });
		        });
		Script.Let(Script.Var(Done), Script.Bool(true));
		ScriptRun Run(Runner ? Runner : Controller, Script.Finish());
		// Set after the run's locals exist and before the code starts. A value that is no actor's
		// index, such as 77, then shows whether the native wrote the index at all.
		Run.Get<INT>(Index) = IndexBefore;
		Run.Execute();
		Result.ActorAfter = Run.Get<AActor*>(Found);
		Result.IndexAfter = Run.Get<INT>(Index);
		Result.bAfterLoop = Run.Get<UBOOL>(Done) != 0;
		return Result;
	}

	// Every live actor of the level in list order, with its index.
	std::vector<Pass> LiveActors() const
	{
		std::vector<Pass> Passes;
		// Empty slots and actors pending kill are passed over but still count as places, so the
		// indexes can have gaps.
		for (INT Index = 0; Index < Level->Actors.Num(); Index++)
			if (AActor* Actor = Level->Actors(Index); Actor && !Actor->IsPendingKill())
				Passes.push_back({Actor, Index});
		return Passes;
	}

	AHalvrinAiController* Controller = nullptr;
};
} // namespace

TEST_F(AiControllerTest, UseAlterDestAnswersTheFlagBit)
{
	struct Case
	{
		INT Value;
		UBOOL Expected;
	};
	// Only bit 0 of the value decides. 3 is binary 11 and sets the flag, 2 is binary 10 and clears
	// it; -1 has every bit set, while 0x80000000 has only the top one.
	for (const Case& Case : {Case{1, 1}, Case{0, 0}, Case{3, 1}, Case{2, 0}, Case{-1, 1}, Case{INT(0x80000000), 0}})
	{
		Controller->SetUseAlterDest(Case.Value);
		EXPECT_EQ(Controller->UseAlterDest(), Case.Expected) << Case.Value;
	}
}

TEST_F(AiControllerTest, TheFlagIsBitZeroOfTheWordAfterTheEnginePart)
{
	UProperty* Flag = AlterDestProperty();
	EXPECT_EQ(Flag->BitMask, 1u);
	// The offset is compared with the constant only where pointers take 4 bytes; the mask check
	// above and the script write below run for either pointer size.
	if (sizeof(void*) == 4)
	{
		EXPECT_EQ(Flag->Offset, AAIController::AIControllerSize);
	}
	// Script writes the flag through the property and the virtual function reads it back, which
	// shows that both reach the same bit.
	ScriptBuilder Script(AHalvrinAiController::StaticClass());
	Script.Let(Script.Member(Flag), Script.Bool(true));
	ScriptRun Run(Controller, Script.Finish());
	Run.Execute();
	EXPECT_EQ(Controller->UseAlterDest(), 1);
}

TEST_F(AiControllerTest, ASpawnedControllerKeepsItsClassDefaults)
{
	const UBOOL True = 1;
	// This must come before the spawn, since an actor takes its class defaults when it is made.
	// The changed default stays on the class afterwards, but no other test here spawns that class.
	ADefaultsAiController::StaticClass()->SetDefaultValue(AlterDestProperty(), &True);
	auto* Spawned = (AHalvrinAiController*)Spawn(ADefaultsAiController::StaticClass());
	ASSERT_NE(Spawned, nullptr);
	EXPECT_EQ(Spawned->UseAlterDest(), 1);
	EXPECT_EQ(Spawned->Role, ROLE_Authority) << "the engine's defaults reach it as well";
	EXPECT_EQ(Controller->UseAlterDest(), 0) << "the package's class default is clear";
}

TEST_F(AiControllerTest, CopiesCopyTheFlagWithTheEnginePart)
{
	Controller->SetUseAlterDest(1);
	Controller->MoveTimer = 2.5f;
	Controller->Location = FVector(1.f, 2.f, 3.f);
	alignas(AHalvrinAiController) static BYTE Memory[sizeof(AHalvrinAiController)];
	// The EInternal pointer selects the in-place operator new, so the copy constructor runs in
	// Memory and the object system allocates nothing. That is why the destructor is called by hand
	// at the end.
	auto* Copy = new ((EInternal*)Memory) AHalvrinAiController(*Controller);
	EXPECT_EQ(Copy->UseAlterDest(), 1);
	EXPECT_EQ(Copy->MoveTimer, 2.5f);
	EXPECT_EQ(Copy->Location, FVector(1.f, 2.f, 3.f));
	// Both values now differ from what the copy holds, so the checks after the assignment pass
	// only if it overwrites them.
	Controller->SetUseAlterDest(0);
	Controller->MoveTimer = 4.f;
	*Copy = *Controller;
	EXPECT_EQ(Copy->UseAlterDest(), 0);
	EXPECT_EQ(Copy->MoveTimer, 4.f);
	Copy->~AHalvrinAiController();
}

TEST_F(AiControllerTest, AlterDestRunsTheScriptEventOfTheControllersClass)
{
	EXPECT_EQ(std::u16string(*HALVRINNATIVE_AlterDest), u"AlterDest");
	// A second controller of the same class, called between two calls on the first, shows that the
	// event runs once for each call and on the object it was called for.
	auto* Other = (AHalvrinAiController*)Spawn(TestAiControllerClass());
	Controller->eventAlterDest();
	Other->eventAlterDest();
	Controller->eventAlterDest();
	EXPECT_EQ(AlterDestCalls(), (std::vector<UObject*>{Controller, Other, Controller}));
}

TEST_F(AiControllerTest, AlterDestWithoutTheEventEndsTheProcess)
{
	// The event was declared on the test subclass, so a controller of the base class has none to
	// find. EXPECT_DEATH runs the call in a child process and matches the text against its error
	// output.
	auto* Plain = (AHalvrinAiController*)Spawn(AHalvrinAiController::StaticClass());
	EXPECT_DEATH(Plain->eventAlterDest(), "Failed to find function AlterDest");
}

TEST_F(AiControllerTest, CycleActorsVisitsEveryLiveActorInListOrder)
{
	AActor* First = Spawn();
	AActor* Destroyed = Spawn();
	AActor* Dying = Spawn(APawn::StaticClass());
	AActor* Last = Spawn(APawn::StaticClass());
	// The destroyed actor leaves its slot empty instead of closing the gap: First is at 3, the
	// empty slot at 4, Dying at 5 and Last at 6. The expected indexes therefore jump from 3 to 6.
	Level->DestroyActor(Destroyed);
	Dying->bDeleteMe = 1; // pending kill, still in the list
	const std::vector<Pass> Expected = {
	        {Level->Actors(0), 0}, {Level->Actors(1), 1}, {Controller, 2}, {First, 3}, {Last, 6}};
	// Checks the level itself before the native runs, so a wrong layout is not mistaken for a
	// wrong walk.
	ASSERT_EQ(LiveActors(), Expected);
	const CycleResult Result = Cycle(nullptr, {}, 77);
	EXPECT_EQ(Result.Passes, Expected) << "BaseClass None stands for every actor";
	EXPECT_EQ(Result.ActorAfter, nullptr);
	EXPECT_EQ(Result.IndexAfter, 6) << "the index of the last actor stays";
	EXPECT_TRUE(Result.bAfterLoop);
}

TEST_F(AiControllerTest, CycleActorsPassesOnlyActorsOfTheClass)
{
	Spawn();
	AActor* Pawn = Spawn(APawn::StaticClass());
	AActor* Npc = Spawn(AHalvrinNpcPawn::StaticClass());
	Spawn();
	struct Case
	{
		const char* Name;
		UClass* BaseClass;
		std::vector<Pass> Expected;
	};
	const Case Cases[] = {
	        {"pawns, subclasses included", APawn::StaticClass(), {{Pawn, 4}, {Npc, 5}}},
	        {"NPCs", AHalvrinNpcPawn::StaticClass(), {{Npc, 5}}},
	        {"controllers", AController::StaticClass(), {{Controller, 2}}},
	        {"no player controller", APlayerController::StaticClass(), {}},
	        {"no actor is a level", ULevel::StaticClass(), {}},
	};
	for (const Case& Case : Cases)
	{
		const CycleResult Result = Cycle(Case.BaseClass, {}, 77);
		EXPECT_EQ(Result.Passes, Case.Expected) << Case.Name;
		EXPECT_EQ(Result.ActorAfter, nullptr) << Case.Name;
		// The index is written only for an actor that passes the class test. With no match the
		// starting 77 survives; with matches the last one's index stays, 5 for the pawns even
		// though a plain actor follows at 6.
		EXPECT_EQ(Result.IndexAfter, Case.Expected.empty() ? 77 : Case.Expected.back().Index) << Case.Name;
		EXPECT_TRUE(Result.bAfterLoop) << Case.Name;
	}
}

TEST_F(AiControllerTest, CycleActorsReachesActorsTheBodySpawnsAndSkipsThoseItDestroys)
{
	AActor* Visited = Spawn();
	AActor* Doomed = Spawn();
	AActor* Kept = Spawn();
	AActor* Spawned = nullptr;
	const CycleResult Result = Cycle(nullptr,
	        [&](INT Number)
	        {
		        if (Number == 3) // at Visited: it and the next go, a new one comes
		        {
			        Level->DestroyActor(Visited);
			        Level->DestroyActor(Doomed);
			        Spawned = Spawn();
		        }
		        return false;
	        });
	// Visited was recorded at 3 before it was destroyed. Doomed at 4 was gone before the walk got
	// there, and the actor spawned during the pass went to the end of the list at 6, so the walk
	// must follow the list as it grows.
	const std::vector<Pass> Expected = {
	        {Level->Actors(0), 0}, {Level->Actors(1), 1}, {Controller, 2}, {Visited, 3}, {Kept, 5}, {Spawned, 6}};
	EXPECT_EQ(Result.Passes, Expected);
	EXPECT_EQ(Result.ActorAfter, nullptr);
	EXPECT_EQ(Result.IndexAfter, 6);
}

TEST_F(AiControllerTest, ABreakLeavesTheLoopWithTheCurrentActor)
{
	AActor* First = Spawn(APawn::StaticClass());
	AActor* Second = Spawn(APawn::StaticClass());
	Spawn(APawn::StaticClass());
	// Stops on the second pass, so the third pawn at index 5 is not reported. Unlike a loop that
	// runs out, which leaves None in OutActor, a break keeps the current actor.
	const CycleResult Result = Cycle(APawn::StaticClass(), [](INT Number) { return Number == 1; });
	EXPECT_EQ(Result.Passes, (std::vector<Pass>{{First, 3}, {Second, 4}}));
	EXPECT_EQ(Result.ActorAfter, Second);
	EXPECT_EQ(Result.IndexAfter, 4);
	EXPECT_TRUE(Result.bAfterLoop);
}

TEST_F(AiControllerTest, TheIndexIsTheActorsPlaceInItsOwnLevelNotTheCounter)
{
	ULevel* Other = MakeTestLevel();
	// Takes index 2 of the other level, so that the pawn after it lands at 3, a different number
	// from its slot 5 in Level.
	Other->SpawnActor(AActor::StaticClass());
	AActor* Stranger = Other->SpawnActor(APawn::StaticClass()); // at index 3 of its own level
	Level->DestroyActor(Spawn());
	AActor* Twice = Spawn(APawn::StaticClass());
	AActor* Homeless = ConstructObject<APawn>(APawn::StaticClass()); // no level holds it
	Level->Actors.AddItem(Stranger);
	Level->Actors.AddItem(Twice);
	Level->Actors.AddItem(Homeless);
	// Level: info, volume, controller, None, Twice, Stranger, Twice, Homeless.
	const CycleResult Result = Cycle(APawn::StaticClass());
	// The index reported is the actor's first place in its own level. Twice gives 4 for both slot
	// 4 and slot 6, Stranger gives 3 from slot 5, and an actor that no level holds gives
	// INDEX_NONE.
	EXPECT_EQ(Result.Passes, (std::vector<Pass>{{Twice, 4}, {Stranger, 3}, {Twice, 4}, {Homeless, INDEX_NONE}}));
	EXPECT_EQ(Result.IndexAfter, INDEX_NONE);
}

TEST_F(AiControllerTest, AControllerWithoutALevelReportsNothing)
{
	// Constructed rather than spawned, so it belongs to no level and there is no list to walk; the
	// loop ends at once and leaves the index alone.
	auto* Homeless = ConstructObject<AHalvrinAiController>(TestAiControllerClass());
	ASSERT_EQ(Homeless->GetLevel(), nullptr);
	const CycleResult Result = Cycle(nullptr, {}, 77, Homeless);
	EXPECT_TRUE(Result.Passes.empty());
	EXPECT_EQ(Result.ActorAfter, nullptr);
	EXPECT_EQ(Result.IndexAfter, 77);
	EXPECT_TRUE(Result.bAfterLoop);
}
