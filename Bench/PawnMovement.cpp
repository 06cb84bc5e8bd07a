// The pawn's trace and flying step in one run beside the engine operations they
// are made of, called directly, both sides in every iteration, each iteration a
// pair whose ratio is kept; the report gives the median ratio with the 10th and
// 90th percentiles as its spread (PairedRatios.h):
// - TraceActorsExt over a segment with 100 hits, run by script code with an empty
//   loop body, beside a mark, the multi-line check, the same filter over the hits
//   and the pop;
// - 10,000 flying steps of a pawn pushed along the walls of a corridor, beside the
//   same engine calls (velocity update, moves, wall hits, the turn at a second
//   wall) made by a plain loop.
#include <benchmark/benchmark.h>

#include "AHalvrinPawn.h"
#include "BenchMain.h"
#include "PairedRatios.h"
#include "PawnScript.h"
#include "ScriptNatives.h"
#include "TestWorld.h"

namespace
{
ULevel* MakeLevel()
{
	static UPackage* Package = UObject::CreatePackage(nullptr, TEXT("PawnMovementBench"));
	return new (Package) ULevel(nullptr);
}

// Runs the module's side and then the engine calls it is made of, each Repeats times,
// in every iteration; the iteration's time is the module's.
template <class FModule, class FEngine>
void Beside(benchmark::State& State, INT Repeats, FModule&& Module, FEngine&& Engine)
{
	const auto ModuleSide = [&]
	{
		for (INT Repeat = 0; Repeat < Repeats; Repeat++)
			Module();
		benchmark::ClobberMemory();
	};
	const auto EngineSide = [&]
	{
		for (INT Repeat = 0; Repeat < Repeats; Repeat++)
			Engine();
		benchmark::ClobberMemory();
	};
	PairedRatios Pairs({"module", "engine"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(ModuleSide, EngineSide));
	State.SetItemsProcessed(State.iterations() * Repeats);
	Pairs.Report(State, {{"module", "engine"}});
}

void TraceBeside(benchmark::State& State)
{
	// A row of 99 pawns, then the room's wall: 100 hits.
	ULevel* Level = MakeLevel();
	AddTestRoom(Level);
	AHalvrinPawn* Tracer =
	        SpawnCollider<AHalvrinPawn>(Level, AHalvrinPawn::StaticClass(), FVector(-1000.f, 0.f, 100.f));
	for (INT Index = 0; Index < 99; Index++)
		SpawnCollider<AActor>(Level, AHalvrinPawn::StaticClass(), FVector(-900.f + 19.f * Index, 0.f, 100.f));
	const FVector End(2000.f, 0.f, 100.f);

	UFunction* TraceActorsExt = FindOrDeclareNative(AHalvrinPawn::StaticClass(), TEXT("TraceActorsExt"));
	ScriptBuilder Script(AHalvrinPawn::StaticClass());
	UProperty* OutActor = Script.Local(TEXT("OutActor"), CPT_Object);
	UProperty* HitLocation = Script.LocalStruct(TEXT("HitLocation"), VectorStruct());
	UProperty* HitNormal = Script.LocalStruct(TEXT("HitNormal"), VectorStruct());
	Script.ForEach(Script.Call(TraceActorsExt, {Script.None(), Script.Var(OutActor), Script.Var(HitLocation),
	                                                   Script.Var(HitNormal), Script.Vector(End.X, End.Y, End.Z),
	                                                   Script.Omitted(), Script.Omitted(), Script.Omitted()}),
	        [] {});
	ScriptRun Run(Tracer, Script.Finish());

	AActor* Seen = nullptr;
	FVector SeenLocation, SeenNormal;
	INT Hits = 0;
	auto Direct = [&]
	{
		FMemMark Mark(GMem);
		UClass* BaseClass = AActor::StaticClass();
		Hits = 0;
		for (FCheckResult* Hit = Level->MultiLineCheck(
		             GMem, End, Tracer->Location, FVector(0.f, 0.f, 0.f), Tracer->Level, 147, Tracer);
		        Hit; Hit = Hit->Next)
		{
			AActor* Actor = Hit->Actor;
			if (Actor && !Actor->IsPendingKill() && Actor->IsA(BaseClass) && !Actor->bIgnoredByTraces)
			{
				Seen = Actor;
				SeenLocation = Hit->Location;
				SeenNormal = Hit->Normal;
			}
			Hits++;
		}
		Mark.Pop();
		benchmark::DoNotOptimize(Seen);
	};
	Direct();
	if (Hits != 100)
		State.SkipWithError("the segment does not have 100 hits");
	Beside(
	        State, 20, [&] { Run.Execute(); }, Direct);
}

// The pawn of the flying benchmark and its corridor.
struct Corridor
{
	Corridor()
	{
		Level = MakeLevel();
		AddLeaningCorridor(AddTestRoom(Level));
		Pawn = SpawnCollider<AHalvrinPawn>(Level, AHalvrinPawn::StaticClass(), FVector(-900.f, 0.f, 200.f));
		Pawn->Physics = PHYS_Flying;
		Pawn->bUpdateVelocity = 1;
	}

	// The state of step Step: back at the start every 100 steps, and pushed
	// sideways into a wall.
	void Prepare(INT Step)
	{
		if (Step % 100 == 0)
		{
			Pawn->Location = FVector(-900.f, 0.f, 200.f);
			Pawn->Velocity = FVector(300.f, 0.f, 0.f);
		}
		Pawn->Acceleration = FVector(0.f, 2500.f, 0.f);
	}

	ULevel* Level;
	AHalvrinPawn* Pawn;
};

const INT FlyingSteps = 10000;
const FLOAT StepTime = 1.f / 30.f;

// The engine calls of a flying step that the corridor's pawn takes (it stays in
// the world, is not human-controlled, meets no zone velocity and meets only walls
// that lean too far to step up), in a plain loop.
void PlainStep(APawn* Pawn, FLOAT DeltaTime)
{
	const FVector AccelDir = Pawn->Acceleration.SafeNormal();
	Pawn->calcVelocity(AccelDir, DeltaTime, Pawn->AirSpeed, Pawn->PhysicsVolume->FluidFriction * 0.5f, 1, 0, 0);
	const FVector OldLocation = Pawn->Location;
	Pawn->bJustTeleported = 0;
	const FVector Adjusted = Pawn->Velocity * DeltaTime;
	FCheckResult Hit(1.f);
	ULevel* Level = Pawn->GetLevel();
	Level->MoveActor(Pawn, Adjusted, Pawn->Rotation, Hit, 0, 0, 0, 0);
	if (Hit.Time < 1.f)
	{
		Pawn->Floor = Hit.Normal;
		const FVector DesiredDir = Adjusted.SafeNormal();
		Pawn->processHitWall(Hit.Normal, Hit.Actor);
		const FVector OldHitNormal = Hit.Normal;
		FVector Delta = (Adjusted - Hit.Normal * (Adjusted | Hit.Normal)) * (1.f - Hit.Time);
		if ((Delta | Adjusted) >= 0.f)
		{
			Level->MoveActor(Pawn, Delta, Pawn->Rotation, Hit, 0, 0, 0, 0);
			if (Hit.Time < 1.f)
			{
				Pawn->processHitWall(Hit.Normal, Hit.Actor);
				Pawn->TwoWallAdjust(DesiredDir, Delta, Hit.Normal, OldHitNormal, Hit.Time);
				Level->MoveActor(Pawn, Delta, Pawn->Rotation, Hit, 0, 0, 0, 0);
			}
		}
	}
	else
		Pawn->Floor = FVector(0.f, 0.f, 1.f);
	Pawn->Velocity = (Pawn->Location - OldLocation) / DeltaTime;
	Pawn->bHoldVelocity = 0;
}

void FlyBeside(benchmark::State& State)
{
	Corridor World;
	APawn* Pawn = World.Pawn;
	auto Module = [&]
	{
		for (INT Step = 0; Step < FlyingSteps; Step++)
		{
			World.Prepare(Step);
			Pawn->physFlying(StepTime, 0);
		}
	};
	auto Plain = [&]
	{
		for (INT Step = 0; Step < FlyingSteps; Step++)
		{
			World.Prepare(Step);
			PlainStep(Pawn, StepTime);
		}
	};
	// The two loops are the same work only while the pawn never steps up.
	Module();
	const FVector ByModule = Pawn->Location;
	const INT WallsByModule = Pawn->HitWallCount;
	Plain();
	if (!(ByModule == Pawn->Location) || Pawn->HitWallCount - WallsByModule != WallsByModule)
		State.SkipWithError("the plain loop does not take the module's steps");
	Beside(State, 1, Module, Plain);
}
} // namespace

BENCHMARK(TraceBeside)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FlyBeside)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int ArgCount, char** Args)
{
	return RunLinkedBenchmarks(ArgCount, Args);
}
