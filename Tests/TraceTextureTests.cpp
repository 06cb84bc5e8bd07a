// The actor manager's surface trace through script code: the hits of a trace with
// their class filter, and for a hit on the level's geometry the material, group and
// polygon flags of the surface there, found along the chain of coplanar nodes.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "MallocCounter.h"
#include "ScriptNatives.h"
#include "PawnScript.h"
#include "TestWorldFixture.h"
#include "UActorManager.h"

namespace
{
// One pass of a TraceTexture loop as the body saw its outputs.
struct Pass
{
	// The hit normal is left out: RunTrace checks it inside the loop body.
	AActor* Actor;
	FName TexName, TexGroup;
	INT TexFlags;
	FLOAT X; // of the hit location
	// Compares X exactly, so the distances that the tests expect must come out without rounding
	// error.
	bool operator==(const Pass& Other) const
	{
		return Actor == Other.Actor && TexName == Other.TexName && TexGroup == Other.TexGroup &&
		       TexFlags == Other.TexFlags && X == Other.X;
	}
};

// Lives in the same namespace as Pass, where gtest finds it by argument-dependent lookup when it
// prints a failed comparison.
std::ostream& operator<<(std::ostream& Out, const Pass& P)
{
	return Out << "{" << (P.Actor ? appToUtf8(P.Actor->GetName()) : "None") << ", " << appToUtf8(*P.TexName) << ", "
	           << appToUtf8(*P.TexGroup) << ", " << P.TexFlags << ", " << P.X << "}";
}

// Adds the name if it does not exist yet, so a test can name something before anything else has
// used it.
FName Name(const TCHAR* Text)
{
	return FName(Text, FNAME_Add);
}

class TraceTextureTest : public TestWorldTest
{
protected:
	void SetUp() override
	{
		// Must come first: it creates the Level and Model that the rest builds on.
		TestWorldTest::SetUp();
		UPackage* Textures = UObject::CreatePackage(nullptr, TEXT("TraceTextureTestTextures"));
		// The package directly around a material is its group: Brick is in Walls and Poster in
		// Signs, while Loose has no package given and so no group.
		UMaterial* Brick = new (UObject::CreatePackage(Textures, TEXT("Walls")), Name(TEXT("Brick"))) UMaterial();
		UMaterial* Poster = new (UObject::CreatePackage(Textures, TEXT("Signs")), Name(TEXT("Poster"))) UMaterial();
		UMaterial* Loose = new (nullptr, Name(TEXT("Loose"))) UMaterial();
		// A wall across X whose face toward the trace carries four more polygons in
		// its plane, each later in the plane's chain.
		Wall = Model->AddBox(FBox(FVector(100.f, -200.f, 0.f), FVector(116.f, 200.f, 512.f)), Brick, 0x11);
		// Later polygons win over earlier ones where they overlap, so the order of these calls
		// matters. Poster covers Y -50 to 50 and Z 100 to 200.
		AddOnWall(-50.f, 50.f, 100.f, 200.f, Poster, 0x22);
		AddOnWall(100.f, 150.f, 100.f, 200.f, Loose, 0x44);
		AddOnWall(100.f, 150.f, 300.f, 400.f, nullptr, 0x88);
		// The node keeps its corners and its place in the chain but names no surface, so there is
		// no material or flags to take from it.
		Model->Nodes(AddOnWall(-150.f, -100.f, 300.f, 400.f, Poster, 0x22)).iSurf = INDEX_NONE;
		// The reverse: the node has a surface but no polygon that could hold a point.
		Model->Nodes(AddOnWall(-150.f, -100.f, 100.f, 200.f, Poster, 0x22)).NumVertices = 0;
	}

	// A rectangle in the plane of the wall's face toward -X.
	INT AddOnWall(FLOAT Y0, FLOAT Y1, FLOAT Z0, FLOAT Z1, UMaterial* Material, DWORD PolyFlags)
	{
		// The corners go up at Y0, across at Z1 and down at Y1. The cross product of the first two
		// edges points to -X, as the wall's face does; the other way round the polygon would face
		// away from the trace.
		return Model->AddPolygon(
		        {{100.f, Y0, Z0}, {100.f, Y0, Z1}, {100.f, Y1, Z1}, {100.f, Y1, Z0}}, Material, PolyFlags);
	}

	// What a trace's loop is given and does.
	struct TraceCall
	{
		AActor* Actor = nullptr;
		UClass* BaseClass = nullptr;
		// Lies behind the wall, which stands from X 100 to 116.
		FVector End{200.f, 0.f, 0.f};
		// Left out, the trace starts at the actor's location.
		const FVector* Start = nullptr; // omitted when null
		const FVector* Extent = nullptr;
		// Index of the pass whose body breaks out of the loop. Passes count from 0, so -1 never
		// breaks.
		INT BreakAfter = -1;
		// Called in the loop body after the pass has been recorded, so what it changes can affect
		// later passes but not the current one.
		std::function<void(INT Pass)> OnPass{};
	};

	// Runs foreach TraceTexture(...) on the actor manager with the outputs set to
	// Before; returns each pass's outputs and leaves the outputs after the loop in After.
	std::vector<Pass> RunTrace(const TraceCall& Call, Pass& After, const Pass& Before = Pass{})
	{
		UFunction* TraceTexture = FindOrDeclareNative(UActorManager::StaticClass(), TEXT("TraceTexture"));
		ScriptBuilder Script(UActorManager::StaticClass());
		UProperty* HitActor = Script.Local(TEXT("HitActor"), CPT_Object);
		UProperty* TexName = Script.Local(TEXT("TexName"), CPT_Name);
		UProperty* TexGroup = Script.Local(TEXT("TexGroup"), CPT_Name);
		UProperty* TexFlags = Script.Local(TEXT("TexFlags"), CPT_Int);
		UProperty* HitLoc = Script.LocalStruct(TEXT("HitLoc"), VectorStruct());
		UProperty* HitNorm = Script.LocalStruct(TEXT("HitNorm"), VectorStruct());
		// Carries the hook's decision to the script, since the break has to be a statement of the
		// script itself.
		UProperty* Stop = Script.Local(TEXT("Stop"), CPT_Bool);
		// A null pointer becomes an omitted argument, which is different from passing a zero
		// vector.
		auto Vector = [&](const FVector* V)
		{
			return V ? Script.Vector(V->X, V->Y, V->Z) : Script.Omitted();
		};
		std::vector<Pass> Passes;
		// Finds each output through its property's offset in the frame's locals, so it works on
		// whatever frame the hook is given.
		auto Read = [=](BYTE* Locals)
		{
			return Pass{*(AActor**)(Locals + HitActor->Offset), *(FName*)(Locals + TexName->Offset),
			        *(FName*)(Locals + TexGroup->Offset), *(INT*)(Locals + TexFlags->Offset),
			        ((FVector*)(Locals + HitLoc->Offset))->X};
		};
		// Arguments go in the native's order: actor, class, the six outputs, end, start, extent.
		// The body is the hook followed by the conditional break.
		Script.ForEach(
		        Script.Call(TraceTexture,
		                {Script.Object(Call.Actor), Call.BaseClass ? Script.Object(Call.BaseClass) : Script.None(),
		                        Script.Var(HitActor), Script.Var(TexName), Script.Var(TexGroup), Script.Var(TexFlags),
		                        Script.Var(HitLoc), Script.Var(HitNorm),
		                        Script.Vector(Call.End.X, Call.End.Y, Call.End.Z), Vector(Call.Start),
		                        Vector(Call.Extent)}),
		        [&]
		        {
			        // Refers to Passes, Before and Call by reference, which holds because the
			        // script runs before RunTrace returns.
			        Script.Hook(
			                [&, Read, HitNorm, Stop](UObject*, FFrame& Stack)
			                {
				                // Taken before the push, so the first pass is 0.
				                const INT Index = INT(Passes.size());
				                Passes.push_back(Read(Stack.Locals));
				                // While the actor is still the one from before, no hit has been
				                // taken and HitNorm was never written. Otherwise the tests' traces
				                // run along +X and meet cylinders head-on and the wall squarely,
				                // so the normal is exactly -X.
				                if (Passes.back().Actor != Before.Actor)
				                {
					                EXPECT_EQ(*(FVector*)(Stack.Locals + HitNorm->Offset), FVector(-1.f, 0.f, 0.f));
				                }
				                *(UBOOL*)(Stack.Locals + Stop->Offset) = Index == Call.BreakAfter;
				                if (Call.OnPass)
					                Call.OnPass(Index);
			                });
			        Script.If(Script.Var(Stop), [&] { Script.Break(); });
		        });
		ScriptRun Run(UActorManager::StaticClass()->GetDefaultObject(), Script.Finish());
		// The outputs are seeded after the script is built and before it runs; what a pass does
		// not write then shows up as these values.
		Run.Get<AActor*>(HitActor) = Before.Actor;
		Run.Get<FName>(TexName) = Before.TexName;
		Run.Get<FName>(TexGroup) = Before.TexGroup;
		Run.Get<INT>(TexFlags) = Before.TexFlags;
		Run.Get<FVector>(HitLoc) = FVector(Before.X, 0.f, 0.f);
		Run.Execute();
		// Reads the same locals once the loop has ended, which shows what the loop's end itself
		// changed.
		After = Pass{Run.Get<AActor*>(HitActor), Run.Get<FName>(TexName), Run.Get<FName>(TexGroup),
		        Run.Get<INT>(TexFlags), Run.Get<FVector>(HitLoc).X};
		return Passes;
	}

	// A tracer at (0, Y, Z) tracing along +X.
	AActor* Tracer(FLOAT Y, FLOAT Z)
	{
		// The tracer collides like other pawns, yet no test expects it among its own hits.
		return SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(0.f, Y, Z));
	}

	INT Wall = INDEX_NONE;
};
} // namespace

TEST_F(TraceTextureTest, AHitOnTheLevelNamesTheLastSurfaceOfItsPlaneThatHoldsIt)
{
	const FName Brick = Name(TEXT("Brick")), Walls = Name(TEXT("Walls")), Poster = Name(TEXT("Poster")),
	            Signs = Name(TEXT("Signs")), Loose = Name(TEXT("Loose"));
	struct Case
	{
		const char* Name;
		FLOAT Y, Z;
		Pass Expected;
	};
	// Each polygon in the chain that holds the hit overwrites what earlier ones wrote. At Y 125, Z
	// 150 the wall writes Brick, Walls and 0x11, then the polygon of Loose replaces the name and
	// the flags; having no group, it leaves Walls. Edges belong to a polygon: Y 50 is still on the
	// poster, 50.01 no longer.
	const Case Cases[] = {
	        {"the wall alone", -120.f, 50.f, {Info, Brick, Walls, 0x11, 100.f}},
	        {"a poster in a group of its own", 0.f, 150.f, {Info, Poster, Signs, 0x22, 100.f}},
	        {"on the poster's edge", 50.f, 150.f, {Info, Poster, Signs, 0x22, 100.f}},
	        {"at the poster's corner", -50.f, 100.f, {Info, Poster, Signs, 0x22, 100.f}},
	        {"just past the poster's edge", 50.01f, 150.f, {Info, Brick, Walls, 0x11, 100.f}},
	        {"a material without a group keeps the wall's group", 125.f, 150.f, {Info, Loose, Walls, 0x44, 100.f}},
	        {"no material keeps the wall's names", 125.f, 350.f, {Info, Brick, Walls, 0x88, 100.f}},
	        {"a node without a surface writes nothing", -125.f, 350.f, {Info, Brick, Walls, 0x11, 100.f}},
	        {"a node without corners writes nothing", -125.f, 150.f, {Info, Brick, Walls, 0x11, 100.f}},
	};
	for (const Case& Case : Cases)
	{
		TraceCall Call;
		Call.Actor = Tracer(Case.Y, Case.Z);
		// Start is omitted and End has the tracer's Y and Z, so the line meets the wall at exactly
		// the point of the case.
		Call.End = FVector(200.f, Case.Y, Case.Z);
		Pass After;
		EXPECT_EQ(RunTrace(Call, After), std::vector<Pass>{Case.Expected}) << Case.Name;
		Pass Ended = Case.Expected;
		Ended.Actor = nullptr;
		EXPECT_EQ(After, Ended) << Case.Name << ": at the end the actor alone is None";
		// The tracer at Y 50 would otherwise stand in the way of the later one at Y 50.01.
		Level->DestroyActor(Call.Actor);
	}
}

TEST_F(TraceTextureTest, EveryHitRunsTheBodyAndOnlyTakenHitsChangeTheOutputs)
{
	const FName Brick = Name(TEXT("Brick")), Walls = Name(TEXT("Walls"));
	// Two pawns before the wall, the first one that traces for actors ignore.
	AActor* First = SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(40.f, 0.f, 450.f));
	// This trace reports the pawn all the same: it is in the first pass of the unfiltered cases.
	First->bIgnoredByTraces = 1;
	AActor* Second = SpawnCollider<AActor>(Level, AHalvrinNpcPawn::StaticClass(), FVector(80.f, 0.f, 450.f));
	// An actor that the trace does not hit, so a pass that shows it has left the outputs alone.
	AActor* Sentinel = Level->SpawnActor(AActor::StaticClass());
	const Pass Before{Sentinel, Name(TEXT("Before")), Name(TEXT("Earlier")), 7, -1.f};
	// A hit on an actor clears names and flags rather than keeping old ones. X is the pawn's
	// centre less its radius: 40 - 22 = 18, and 80 - 22 = 58 for the second.
	const Pass AtFirst{First, NAME_None, NAME_None, 0, 18.f};
	const Pass AtSecond{Second, NAME_None, NAME_None, 0, 58.f};
	const Pass AtWall{Info, Brick, Walls, 0x11, 100.f};
	// At Z 450 the line passes above the polygons on the wall, so the wall's own surface answers.
	AActor* Actor = Tracer(0.f, 450.f);
	const FVector Start(0.f, 0.f, 450.f);
	const FVector Box(10.f, 10.f, 10.f);
	struct Case
	{
		const char* Name;
		UClass* BaseClass;
		const FVector* Start;
		const FVector* Extent;
		INT BreakAfter;
		std::vector<Pass> Passes;
		Pass After;
	};
	// The class filter decides which hits write the outputs, not how often the body runs: with the
	// NPC class there are still three passes, and the wall's repeats what the NPC wrote. Running
	// to the end sets the actor to None, a break does not. The box reaches 10 ahead of its centre,
	// so 18, 58 and 100 become 8, 48 and 90.
	const Case Cases[] = {
	        {"every class, trace exclusion or not", nullptr, nullptr, nullptr, -1, {AtFirst, AtSecond, AtWall},
	                {nullptr, Brick, Walls, 0x11, 100.f}},
	        {"the NPC class: the outputs from before until the NPC, then the NPC's", AHalvrinNpcPawn::StaticClass(),
	                nullptr, nullptr, -1, {Before, AtSecond, AtSecond}, {nullptr, NAME_None, NAME_None, 0, 58.f}},
	        {"a class that nothing matches", AAIController::StaticClass(), &Start, nullptr, -1,
	                {Before, Before, Before}, {nullptr, Before.TexName, Before.TexGroup, 7, -1.f}},
	        {"a break keeps every output", nullptr, nullptr, nullptr, 1, {AtFirst, AtSecond}, AtSecond},
	        {"a box: the hits come sooner", nullptr, nullptr, &Box, -1,
	                {{First, NAME_None, NAME_None, 0, 8.f}, {Second, NAME_None, NAME_None, 0, 48.f},
	                        {Info, Brick, Walls, 0x11, 90.f}},
	                {nullptr, Brick, Walls, 0x11, 90.f}},
	};
	for (const Case& Case : Cases)
	{
		TraceCall Call;
		Call.Actor = Actor;
		Call.BaseClass = Case.BaseClass;
		Call.End = FVector(200.f, 0.f, 450.f);
		Call.Start = Case.Start;
		Call.Extent = Case.Extent;
		Call.BreakAfter = Case.BreakAfter;
		Pass After;
		EXPECT_EQ(RunTrace(Call, After, Before), Case.Passes) << Case.Name;
		EXPECT_EQ(After, Case.After) << Case.Name;
	}
}

TEST_F(TraceTextureTest, AHitThatTheBodyDestroyedIsSkipped)
{
	AActor* First = SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(40.f, 0.f, 450.f));
	AActor* Second = SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(80.f, 0.f, 450.f));
	TraceCall Call;
	Call.Actor = Tracer(0.f, 450.f);
	Call.End = FVector(200.f, 0.f, 450.f);
	// The hits are already gathered when the first pass runs, so the second one's actor is gone by
	// the time its turn comes.
	Call.OnPass = [&](INT Pass)
	{
		if (Pass == 0)
			Level->DestroyActor(Second);
	};
	Pass After;
	const Pass AtFirst{First, NAME_None, NAME_None, 0, 18.f};
	// Skipped means that nothing is written: the body still runs for the lost hit and sees the
	// first pawn's outputs again, then the wall's.
	const std::vector<Pass> Expected = {
	        AtFirst, AtFirst, {Info, Name(TEXT("Brick")), Name(TEXT("Walls")), 0x11, 100.f}};
	EXPECT_EQ(RunTrace(Call, After), Expected);
}

TEST_F(TraceTextureTest, WithoutAnActorInALevelThereAreNoHits)
{
	struct Case
	{
		const char* Name;
		AActor* Actor;
	};
	// A class default object is an actor, but belongs to no level that could be traced.
	const Case Cases[] = {
	        {"None", nullptr},
	        {"an actor of no level", AHalvrinPawn::StaticClass()->GetDefaultActor()},
	};
	// The actor is not None to begin with, so the check below shows that a loop without passes
	// still clears it.
	const Pass Before{Info, Name(TEXT("Before")), NAME_None, 3, 5.f};
	for (const Case& Case : Cases)
	{
		TraceCall Call;
		Call.Actor = Case.Actor;
		Pass After;
		EXPECT_TRUE(RunTrace(Call, After, Before).empty()) << Case.Name;
		Pass Ended = Before;
		Ended.Actor = nullptr;
		EXPECT_EQ(After, Ended) << Case.Name;
	}
}

TEST_F(TraceTextureTest, TheTraceStartsAtTheActorAndPopsItsHits)
{
	BYTE* Before = TopOfGMem();
	// Covers both ways out, the end of the list and a break in the first pass; each has to give
	// back the memory of the hits.
	for (const INT BreakAfter : {-1, 0})
	{
		TraceCall Call;
		Call.Actor = Tracer(0.f, 150.f); // in front of the poster; End is on the line Y 0, Z 0
		Call.End = FVector(200.f, 0.f, 150.f);
		Call.BreakAfter = BreakAfter;
		Pass After;
		const std::vector<Pass> Passes = RunTrace(Call, After);
		ASSERT_EQ(Passes.size(), 1u);
		// Shows where the trace began: from the origin, the line to (200, 0, 150) would cross the
		// wall at Z 75, below the poster, and give Brick.
		EXPECT_EQ(Passes[0].TexName, Name(TEXT("Poster")));
		EXPECT_EQ(TopOfGMem(), Before) << "break after " << BreakAfter;
		Level->DestroyActor(Call.Actor);
	}
}

TEST_F(TraceTextureTest, ATraceTakesNothingFromTheHeap)
{
	UFunction* TraceTexture = FindOrDeclareNative(UActorManager::StaticClass(), TEXT("TraceTexture"));
	ScriptBuilder Script(UActorManager::StaticClass());
	UProperty* Out[6] = {Script.Local(TEXT("HitActor"), CPT_Object), Script.Local(TEXT("TexName"), CPT_Name),
	        Script.Local(TEXT("TexGroup"), CPT_Name), Script.Local(TEXT("TexFlags"), CPT_Int),
	        Script.LocalStruct(TEXT("HitLoc"), VectorStruct()), Script.LocalStruct(TEXT("HitNorm"), VectorStruct())};
	// Passes are counted in a script local, so that the counting itself needs no heap memory.
	UProperty* Passes = Script.Local(TEXT("Passes"), CPT_Int);
	// The pawns stand from X -400 to -20, all between the tracer at -500 and the wall.
	for (INT Index = 0; Index < 20; Index++)
		SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(-400.f + 20.f * Index, 0.f, 150.f));
	Script.ForEach(
	        Script.Call(TraceTexture,
	                {Script.Object(Tracer(-500.f, 150.f)), Script.None(), Script.Var(Out[0]), Script.Var(Out[1]),
	                        Script.Var(Out[2]), Script.Var(Out[3]), Script.Var(Out[4]), Script.Var(Out[5]),
	                        Script.Vector(200.f, 0.f, 150.f), Script.Vector(-500.f, 0.f, 150.f), Script.Omitted()}),
	        [&] { Script.Hook([Passes](UObject*, FFrame& Stack) { ++*(INT*)(Stack.Locals + Passes->Offset); }); });
	ScriptRun Run(UActorManager::StaticClass()->GetDefaultObject(), Script.Finish());
	Run.Execute(); // the scratch stack's chunks come from GMalloc the first time
	// Created after the first run, so it counts the second run alone.
	MallocCounter Counter;
	Run.Execute();
	EXPECT_EQ(Counter.Calls, 0);
	// The locals live on between the two runs, so the count goes on from 21 to 42.
	EXPECT_EQ(Run.Get<INT>(Passes), 2 * 21) << "20 pawns and the wall, twice";
	// The wall is the last hit, at Z 150 and Y 0, inside the poster.
	EXPECT_EQ(Run.Get<FName>(Out[1]), FName(TEXT("Poster"), FNAME_Find));
}
