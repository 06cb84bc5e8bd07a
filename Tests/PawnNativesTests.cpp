// The pawn natives through script code: TraceActorsExt's loop over the hits of a
// trace with its class filter, defaults and break, the three reachability tests
// passed through unchanged, and SetDefaultCollisionSize.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MallocCounter.h"
#include "ScriptNatives.h"
#include "PawnScript.h"
#include "TestWorldFixture.h"

namespace
{
// A pawn class of this file's own, whose class defaults no other test sees.
class ASizedPawn : public AHalvrinPawn
{
	DECLARE_CLASS(ASizedPawn, AHalvrinPawn)

public:
	ASizedPawn() {}
};

IMPLEMENT_CLASS(ASizedPawn, CLASS_Config, "HalvrinTests")

// One pass of a TraceActorsExt loop as the body saw its variables.
struct Pass
{
	// The actor in OutActor when the body ran, which is not always the hit of that pass: a
	// rejected hit still runs the body with the previous values.
	AActor* Actor;
	// Compared exactly, without a tolerance, so expected values must be ones that floats hold
	// exactly, such as 200 - 22 = 178.
	FLOAT X; // of the hit location; every hit of these traces faces back along X
	bool operator==(const Pass& Other) const { return Actor == Other.Actor && X == Other.X; }
};

// Lets gtest print a Pass when a comparison fails. Actor may be null, so it is tested before its
// name is read.
std::ostream& operator<<(std::ostream& Out, const Pass& P)
{
	return Out << "{" << (P.Actor ? appToUtf8(P.Actor->GetName()) : "None") << ", " << P.X << "}";
}

class PawnNativesTest : public TestWorldTest
{
protected:
	void SetUp() override
	{
		TestWorldTest::SetUp();
		// Starts on the line Y = 0, Z = 100 that the default End also lies on, so a trace with
		// neither point changed runs straight along X.
		Tracer = Spawn(AHalvrinPawn::StaticClass(), FVector(0.f, 0.f, 100.f));
	}

	AHalvrinPawn* Spawn(UClass* Class, const FVector& Location)
	{
		return SpawnCollider<AHalvrinPawn>(Level, Class, Location);
	}

	// What a trace's loop is given and does.
	struct TraceCall
	{
		// Null is passed to the script as an explicit None, not as an omitted argument, and then
		// every class is accepted.
		UClass* BaseClass = nullptr;
		FVector End{500.f, 0.f, 100.f};
		const FVector* Start = nullptr; // omitted when null
		const FVector* Extent = nullptr;
		const INT* TraceFlags = nullptr;
		// Pass numbers start at 0, so -1 matches none of them and the loop runs to its end.
		INT BreakAfter = -1;                    // the pass after which the body breaks
		std::function<void(INT Pass)> OnPass{}; // run in the body, after its values are recorded
	};

	// Runs foreach TraceActorsExt(...) on the tracer, with the out variables set to
	// Before first; returns each pass's values and leaves the variable OutActor in After.
	std::vector<Pass> RunTrace(const TraceCall& Call, AActor*& After, AActor* Before = nullptr)
	{
		UFunction* TraceActorsExt = FindOrDeclareNative(AHalvrinPawn::StaticClass(), TEXT("TraceActorsExt"));
		ScriptBuilder Script(AHalvrinPawn::StaticClass());
		UProperty* OutActor = Script.Local(TEXT("OutActor"), CPT_Object);
		UProperty* HitLocation = Script.LocalStruct(TEXT("HitLocation"), VectorStruct());
		UProperty* HitNormal = Script.LocalStruct(TEXT("HitNormal"), VectorStruct());
		UProperty* Stop = Script.Local(TEXT("Stop"), CPT_Bool);
		auto Vector = [&](const FVector* V)
		{
			return V ? Script.Vector(V->X, V->Y, V->Z) : Script.Omitted();
		};
		std::vector<Pass> Passes;
		// The loop's body has two parts: a C++ hook that records the variables, then a script test
		// of Stop. The hook only sets a flag, and the break itself is done by script code, so it
		// takes the same path as a break in a real script.
		Script.ForEach(Script.Call(TraceActorsExt,
		                       {Call.BaseClass ? Script.Object(Call.BaseClass) : Script.None(), Script.Var(OutActor),
		                               Script.Var(HitLocation), Script.Var(HitNormal),
		                               Script.Vector(Call.End.X, Call.End.Y, Call.End.Z), Vector(Call.Start),
		                               Vector(Call.Extent),
		                               Call.TraceFlags ? Script.Int(*Call.TraceFlags) : Script.Omitted()}),
		        [&]
		        {
			        // The hook runs inside Run.Execute, not here, so what it captures by reference
			        // (Passes, Call, Before) has to stay alive in RunTrace until then. The
			        // properties are captured by value because they are only pointers used for
			        // their offsets.
			        Script.Hook(
			                [&, OutActor, HitLocation, HitNormal, Stop](UObject*, FFrame& Stack)
			                {
				                const INT Index = INT(Passes.size());
				                const FVector& Location = *(FVector*)(Stack.Locals + HitLocation->Offset);
				                const FVector& Normal = *(FVector*)(Stack.Locals + HitNormal->Offset);
				                AActor* Actor = *(AActor**)(Stack.Locals + OutActor->Offset);
				                Passes.push_back(Pass{Actor, Location.X});
				                // Until a hit is accepted OutActor still holds Before and
				                // HitNormal was never written, so there is no normal to check in
				                // such a pass.
				                if (Actor != Before)
				                {
					                EXPECT_EQ(Normal, FVector(-1.f, 0.f, 0.f)) << "pass " << Index;
				                }
				                *(UBOOL*)(Stack.Locals + Stop->Offset) = Index == Call.BreakAfter;
				                // Called after the Pass is stored, so a callback that destroys
				                // actors cannot change what this pass recorded.
				                if (Call.OnPass)
					                Call.OnPass(Index);
			                });
			        Script.If(Script.Var(Stop), [&] { Script.Break(); });
		        });
		ScriptRun Run(Tracer, Script.Finish());
		// These starting values must be set before Execute. They are what the body sees while no
		// hit has been accepted, for example {Sentinel, -1} when the first hit is a wall and only
		// pawns are wanted.
		Run.Get<AActor*>(OutActor) = Before;
		Run.Get<FVector>(HitLocation) = FVector(-1.f, -1.f, -1.f);
		Run.Execute();
		After = Run.Get<AActor*>(OutActor);
		return Passes;
	}

	AHalvrinPawn* Tracer = nullptr;
};
} // namespace

TEST_F(PawnNativesTest, TraceActorsExtRunsTheBodyForEveryHitWithTheLastAcceptedValues)
{
	// Along X from the tracer: a wall, an NPC, a plain actor and a pawn that traces ignore.
	Model->AddBox(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	AActor* Npc = Spawn(AHalvrinNpcPawn::StaticClass(), FVector(200.f, 0.f, 100.f));
	AActor* Plain = SpawnCollider<AActor>(Level, AActor::StaticClass(), FVector(300.f, 0.f, 100.f));
	AActor* Ignored = Spawn(AHalvrinPawn::StaticClass(), FVector(400.f, 0.f, 100.f));
	Ignored->bIgnoredByTraces = 1;
	AActor* Sentinel = Level->SpawnActor(AActor::StaticClass());
	// A level hit reports Info as its actor, at the wall's near face. Collider hits lie one radius
	// of 22 before the centre: 200 - 22 = 178 and 300 - 22 = 278.
	const Pass Wall{Info, 100.f}, AtNpc{Npc, 178.f}, AtPlain{Plain, 278.f}, Before{Sentinel, -1.f};
	const INT LevelOnly = TRACE_LevelGeometry;
	const INT Nothing = 0;
	// Y = 300 is clear of the wall, which ends at Y = 200, and of the colliders on Y = 0.
	const FVector Aside(0.f, 300.f, 100.f);
	const FVector Box(10.f, 10.f, 10.f);
	struct Case
	{
		const char* Name;
		TraceCall Call;
		std::vector<Pass> Passes;
		AActor* After;
	};
	// The values of each TraceCall follow the order of its fields, so a new field in the middle
	// would shift them. In the pawn class row the four hits are wall, NPC, plain actor and ignored
	// pawn. Only the NPC is accepted, giving Before once and then AtNpc three times.
	Case Cases[] = {
	        {"every class: the ignored pawn repeats the plain actor", {}, {Wall, AtNpc, AtPlain, AtPlain}, nullptr},
	        {"the pawn class: the values from before the loop until the first pawn", {AHalvrinPawn::StaticClass()},
	                {Before, AtNpc, AtNpc, AtNpc}, nullptr},
	        {"a break keeps the last accepted actor", {nullptr, {500.f, 0.f, 100.f}, nullptr, nullptr, nullptr, 1},
	                {Wall, AtNpc}, Npc},
	        {"flags given: the level alone", {nullptr, {500.f, 0.f, 100.f}, nullptr, nullptr, &LevelOnly}, {Wall},
	                nullptr},
	        {"flags that choose nothing: no pass", {nullptr, {500.f, 0.f, 100.f}, nullptr, nullptr, &Nothing}, {},
	                nullptr},
	        {"a start given, beside everything", {nullptr, {500.f, 300.f, 100.f}, &Aside}, {}, nullptr},
	        {"an extent: the box meets the wall sooner", {nullptr, {500.f, 0.f, 100.f}, nullptr, &Box, &LevelOnly},
	                {{Info, 90.f}}, nullptr},
	};
	for (Case& Case : Cases)
	{
		AActor* After = Sentinel;
		// The variable starts as Sentinel, so a null After shows that the loop cleared it at its
		// end, even when there was no pass at all. Only the break leaves an actor in it.
		EXPECT_EQ(RunTrace(Case.Call, After, Sentinel), Case.Passes) << Case.Name;
		EXPECT_EQ(After, Case.After) << Case.Name;
	}
}

TEST_F(PawnNativesTest, TraceActorsExtSkipsAHitThatTheBodyDestroyed)
{
	AActor* First = Spawn(AHalvrinPawn::StaticClass(), FVector(200.f, 0.f, 100.f));
	AActor* Second = Spawn(AHalvrinPawn::StaticClass(), FVector(300.f, 0.f, 100.f));
	TraceCall Trace;
	Trace.OnPass = [&](INT Pass)
	{
		if (Pass == 0)
			Level->DestroyActor(Second);
	};
	AActor* After = nullptr;
	// Destroying Second does not remove its pass. The body runs again with First's values, just as
	// for a hit that the class filter rejects.
	const std::vector<Pass> Expected = {{First, 178.f}, {First, 178.f}};
	EXPECT_EQ(RunTrace(Trace, After), Expected) << "the second hit is pending kill when its pass comes";
	EXPECT_EQ(After, nullptr);
}

TEST_F(PawnNativesTest, TraceActorsExtStartsAtThePawnWhereItIsWhenCalled)
{
	AActor* Target = Spawn(AHalvrinPawn::StaticClass(), FVector(200.f, 300.f, 100.f));
	// Moved after spawning and with Start omitted. A trace from the old place at Y = 0 to this End
	// would pass Target at about 154 units, far outside its radius, and give no pass.
	Tracer->Location = FVector(0.f, 300.f, 100.f);
	TraceCall Trace;
	Trace.End = FVector(500.f, 300.f, 100.f);
	AActor* After = nullptr;
	const std::vector<Pass> Expected = {{Target, 178.f}};
	EXPECT_EQ(RunTrace(Trace, After), Expected);
}

TEST_F(PawnNativesTest, TraceActorsExtPopsItsHitsWhenTheLoopEndsOrBreaks)
{
	Spawn(AHalvrinPawn::StaticClass(), FVector(200.f, 0.f, 100.f));
	Spawn(AHalvrinPawn::StaticClass(), FVector(300.f, 0.f, 100.f));
	BYTE* Before = TopOfGMem();
	// -1 runs through both hits, and 0 leaves in the first pass with a hit still waiting. Both
	// ways out must bring the scratch stack back to the same top.
	for (const INT BreakAfter : {-1, 0})
	{
		TraceCall Trace;
		Trace.BreakAfter = BreakAfter;
		AActor* After = nullptr;
		RunTrace(Trace, After);
		EXPECT_EQ(TopOfGMem(), Before) << "break after " << BreakAfter;
	}
}

TEST_F(PawnNativesTest, TraceActorsExtTakesNothingFromTheHeapPerHit)
{
	// A hundred pawns in a row, and the room's wall beyond them.
	for (INT Index = 0; Index < 99; Index++)
		Spawn(AHalvrinPawn::StaticClass(), FVector(100.f + 9.f * Index, 0.f, 100.f))->bBlockActors = 0;
	TraceCall Trace;
	Trace.End = FVector(2000.f, 0.f, 100.f);
	Trace.BaseClass = APawn::StaticClass();
	AActor* After = nullptr;
	// 99 pawns and the wall make 100 passes. The wall is no APawn, but its pass still comes,
	// repeating the last pawn's values.
	EXPECT_EQ(RunTrace(Trace, After).size(), 100u);
	// The loop is built again here instead of through RunTrace, whose hook grows a vector. This
	// hook only counts in a script local, so the body adds no allocations of its own.
	UFunction* TraceActorsExt = FindOrDeclareNative(AHalvrinPawn::StaticClass(), TEXT("TraceActorsExt"));
	ScriptBuilder Script(AHalvrinPawn::StaticClass());
	UProperty* OutActor = Script.Local(TEXT("OutActor"), CPT_Object);
	UProperty* HitLocation = Script.LocalStruct(TEXT("HitLocation"), VectorStruct());
	UProperty* HitNormal = Script.LocalStruct(TEXT("HitNormal"), VectorStruct());
	UProperty* Passes = Script.Local(TEXT("Passes"), CPT_Int);
	Script.ForEach(Script.Call(TraceActorsExt,
	                       {Script.Object(APawn::StaticClass()), Script.Var(OutActor), Script.Var(HitLocation),
	                               Script.Var(HitNormal), Script.Vector(2000.f, 0.f, 100.f), Script.Omitted(),
	                               Script.Omitted(), Script.Omitted()}),
	        [&] { Script.Hook([Passes](UObject*, FFrame& Stack) { ++*(INT*)(Stack.Locals + Passes->Offset); }); });
	ScriptRun Run(Tracer, Script.Finish());
	Run.Execute(); // the scratch stack's chunks come from GMalloc the first time
	// Created between the two runs, so that neither building the script nor the first run is
	// counted.
	MallocCounter Counter;
	Run.Execute();
	EXPECT_EQ(Counter.Calls, 0);
	// The local keeps its value between runs of the same ScriptRun: 100 + 100. This also proves
	// that the counted run did visit every hit.
	EXPECT_EQ(Run.Get<INT>(Passes), 200);
}

TEST_F(PawnNativesTest, TheReachabilityNativesPassTheEnginesAnswerThrough)
{
	Model->AddBox(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)));
	AActor* Goal = Spawn(AHalvrinPawn::StaticClass(), FVector(0.f, -300.f, 100.f));
	// The same height as Ground below, so the walk to a Dest at Ground is level.
	Tracer->Location = FVector(0.f, 0.f, 22.f + MoveSkin);
	struct Case
	{
		const TCHAR* Native;
		FVector Dest;
		INT ReachFlags;
		AActor* GoalActor;
		INT Expected;
	};
	const FLOAT Ground = 22.f + MoveSkin;
	// A reachable Dest returns the given flags with the mode's own bit added, as in 0x40 | R_FLY,
	// and an unreachable one returns plain 0 without them. The wall at X = 100 stops the flight to
	// X = 300. The two rows to Y = -500 differ only in GoalActor: Goal stands in the way at Y =
	// -300, and naming it makes the answer positive.
	const Case Cases[] = {
	        {TEXT("FlyReachable"), {0.f, 300.f, 200.f}, 0x40, nullptr, 0x40 | R_FLY},
	        {TEXT("FlyReachable"), {300.f, 0.f, 100.f}, 0x40, nullptr, 0},
	        {TEXT("FlyReachable"), {0.f, -500.f, 100.f}, 0, Goal, R_FLY},
	        {TEXT("FlyReachable"), {0.f, -500.f, 100.f}, 0, nullptr, 0},
	        {TEXT("WalkReachable"), {0.f, 300.f, Ground}, 0x100, nullptr, 0x100 | R_WALK},
	        {TEXT("WalkReachable"), {0.f, 300.f, 200.f}, 0x100, nullptr, 0},
	        {TEXT("SwimReachable"), {0.f, 300.f, 200.f}, 0x100, nullptr, 0},
	};
	for (const Case& Case : Cases)
	{
		UFunction* Native = FindOrDeclareNative(AHalvrinPawn::StaticClass(), Case.Native, CPT_Int);
		ScriptBuilder Script(AHalvrinPawn::StaticClass());
		UProperty* Result = Script.Local(TEXT("Result"), CPT_Int);
		Script.Let(Script.Var(Result),
		        Script.Call(Native, {Script.Vector(Case.Dest.X, Case.Dest.Y, Case.Dest.Z), Script.Int(Case.ReachFlags),
		                                    Case.GoalActor ? Script.Object(Case.GoalActor) : Script.None()}));
		ScriptRun Run(Tracer, Script.Finish());
		Run.Execute();
		const std::string Name = appToUtf8(Case.Native);
		EXPECT_EQ(Run.Get<INT>(Result), Case.Expected) << Name << " " << Case.Dest.X << " " << Case.Dest.Y;
		// Asks the engine directly with the same arguments, on the same Tracer, which is not put
		// back between cases. A name other than the first two falls through to swimReachable, so
		// another native in Cases needs its own branch here.
		const INT Engine = Name == "FlyReachable" ? Tracer->flyReachable(Case.Dest, Case.ReachFlags, Case.GoalActor)
		                   : Name == "WalkReachable"
		                           ? Tracer->walkReachable(Case.Dest, Case.ReachFlags, Case.GoalActor)
		                           : Tracer->swimReachable(Case.Dest, Case.ReachFlags, Case.GoalActor);
		EXPECT_EQ(Run.Get<INT>(Result), Engine) << Name;
	}
}

TEST_F(PawnNativesTest, SetDefaultCollisionSizeChangesThePawnAndItsClassDefaultsButNotOtherPawns)
{
	AActor* Default = ASizedPawn::StaticClass()->GetDefaultActor();
	// Class defaults outlive a single test, so the starting size is written here, before any pawn
	// of the class spawns and takes it over.
	Default->CollisionRadius = 22.f;
	Default->CollisionHeight = 22.f;
	AHalvrinPawn* Sized = Spawn(ASizedPawn::StaticClass(), FVector(0.f, 200.f, 100.f));
	AHalvrinPawn* Other = Spawn(ASizedPawn::StaticClass(), FVector(0.f, -200.f, 100.f));
	UFunction* SetDefaultCollisionSize =
	        FindOrDeclareNative(AHalvrinPawn::StaticClass(), TEXT("SetDefaultCollisionSize"));
	ScriptBuilder Script(AHalvrinPawn::StaticClass());
	Script.Do(Script.Call(SetDefaultCollisionSize, {Script.Float(30.f), Script.Float(60.f)}));
	// Runs on an ASizedPawn although the script is built for the parent class, so the test can
	// tell whose defaults change: those of the object's own class, not of the class that has the
	// native.
	ScriptRun Run(Sized, Script.Finish());
	Run.Execute();
	EXPECT_EQ(Sized->CollisionRadius, 30.f);
	EXPECT_EQ(Sized->CollisionHeight, 60.f);
	EXPECT_EQ(Default->CollisionRadius, 30.f);
	EXPECT_EQ(Default->CollisionHeight, 60.f);
	EXPECT_EQ(Other->CollisionRadius, 22.f) << "a pawn that exists keeps its size";
	EXPECT_EQ(Other->CollisionHeight, 22.f);
	// Has to spawn after Run.Execute, since a pawn takes its size from the defaults at the time it
	// spawns.
	AHalvrinPawn* Later = Spawn(ASizedPawn::StaticClass(), FVector(0.f, 400.f, 100.f));
	EXPECT_EQ(Later->CollisionRadius, 30.f) << "a new pawn starts from the new default";
	EXPECT_EQ(AHalvrinPawn::StaticClass()->GetDefaultActor()->CollisionRadius, 22.f) << "only its own class";
}
