// The NPC's per-frame update in one run beside its baselines, both sides in every
// iteration, each iteration a pair whose ratio is kept; the report gives the median
// ratio with the 10th and 90th percentiles as its spread (PairedRatios.h):
// - one frame of 10,000 NPCs in a level, with timers, decays and the blend running
//   and no event raised, beside a plain loop that does the same arithmetic to the
//   same fields of the same NPCs;
// - the cost of one raised EnableCloak beside a bare ProcessEvent of the same
//   function, each measured within the NPC's update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "AHalvrinNpcPawn.h"
#include "BenchMain.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"

namespace
{
const int NpcCount = 10000;
const FLOAT DeltaTime = 1.f / 60.f;

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point Start)
{
	return std::chrono::duration<double>(Clock::now() - Start).count();
}

ULevel* MakeLevel()
{
	return new (UObject::CreatePackage(nullptr, TEXT("NpcBench"))) ULevel(nullptr);
}

// An NPC whose timers, decays and blend all run, with nothing that raises an event.
void SetRunning(AHalvrinNpcPawn* Npc, AActor* Anchor, INT Index)
{
	const FLOAT Start = 5000.f + FLOAT(Index % 97);
	for (FLOAT* Timer :
	        {&Npc->Countdown1, &Npc->Countdown2, &Npc->Countdown3, &Npc->Countdown4, &Npc->Countdown5, &Npc->Countdown6,
	                &Npc->Countdown7, &Npc->Countdown8, &Npc->Countdown9, &Npc->Countdown10, &Npc->Countdown11,
	                &Npc->MotionStateTimer, &Npc->AgitationCheckTimer, &Npc->TimedNameTimer, &Npc->LinkedCountdown})
		*Timer = Start;
	Npc->Anchor = Anchor;
	Npc->TimedName = FName(TEXT("Timed"), FNAME_Add);
	Npc->Stopwatch = 0.f;
	Npc->StopwatchLimit = 1.e9f;
	Npc->BlendTarget = FVector(100.f, -50.f, 25.f);
	Npc->BlendTimeLeft = 1.e6f;
	Npc->AgitationDecayRate = 1.e-4f;
	Npc->FearDecayRate = 1.e-4f;
	Npc->FearLevel = 1.e4f;
	for (FAllianceInfoEx& Entry : Npc->Alliances)
	{
		Entry.Alliance = FName(TEXT("Guards"), FNAME_Add);
		Entry.Agitation = 1.e4f;
	}
}

void CountDown(FLOAT& Value, FLOAT Delta)
{
	if (Value > 0.f)
	{
		Value -= Delta;
		if (Value < 0.f)
			Value = 0.f;
	}
}

// The arithmetic of the update for NPCs in the state SetRunning leaves, written
// out for one NPC with nothing around it.
void PlainUpdate(AHalvrinNpcPawn& Npc, FLOAT Delta)
{
	if (Npc.BlendTimeLeft > Delta)
	{
		Npc.PrePivot = Npc.PrePivot + (Npc.BlendTarget - Npc.PrePivot) * Delta / Npc.BlendTimeLeft;
		Npc.BlendTimeLeft -= Delta;
	}
	CountDown(Npc.AgitationCheckTimer, Delta);
	const FLOAT Agitation = Delta * Npc.AgitationDecayRate;
	for (INT Index = AHalvrinNpcPawn::AllianceCount - 1; Index >= 0; Index--)
	{
		FAllianceInfoEx& Entry = Npc.Alliances[Index];
		if (Entry.Alliance != NAME_None && !Entry.bNoDecay && Entry.Agitation > 0.f)
		{
			Entry.Agitation -= Agitation;
			if (Entry.Agitation < 0.f)
				Entry.Agitation = 0.f;
		}
	}
	Npc.FearLevel -= Delta * Npc.FearDecayRate;
	if (Npc.FearLevel < 0.f)
		Npc.FearLevel = 0.f;
	Npc.Countdown4 -= Delta;
	if (Npc.Countdown4 < 0.f)
		Npc.Countdown4 = 0.f;
	Npc.LinkedTime += Delta;
	CountDown(Npc.Countdown5, Delta);
	CountDown(Npc.Countdown6, Delta);
	Npc.LinkedCountdown -= Delta;
	for (FLOAT* Timer : {&Npc.Countdown7, &Npc.Countdown8, &Npc.MotionStateTimer, &Npc.Countdown11, &Npc.Countdown9,
	             &Npc.Countdown1})
		CountDown(*Timer, Delta);
	CountDown(Npc.TimedNameTimer, Delta);
	for (FLOAT* Timer : {&Npc.Countdown2, &Npc.Countdown10, &Npc.Countdown3})
		CountDown(*Timer, Delta);
	Npc.Stopwatch += Delta;
}

void TickBeside(benchmark::State& State)
{
	ULevel* Level = MakeLevel();
	AActor* Anchor = Level->SpawnActor(AActor::StaticClass());
	std::vector<AHalvrinNpcPawn*> Npcs;
	for (INT Index = 0; Index < NpcCount; Index++)
	{
		AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(AHalvrinNpcPawn::StaticClass());
		SetRunning(Npc, Anchor, Index);
		Npcs.push_back(Npc);
	}
	const auto Module = [&]
	{
		// As the level's frame ticks its actors, through the actor's virtual tick.
		for (AHalvrinNpcPawn* Npc : Npcs)
			((AActor*)Npc)->Tick(DeltaTime, LEVELTICK_All);
		benchmark::ClobberMemory();
	};
	const auto Plain = [&]
	{
		for (AHalvrinNpcPawn* Npc : Npcs)
			PlainUpdate(*Npc, DeltaTime);
		benchmark::ClobberMemory();
	};
	PairedRatios Pairs({"module", "plain"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(Module, Plain));
	State.SetItemsProcessed(State.iterations() * NpcCount);
	Pairs.Report(State, {{"module", "plain"}});
}

// An NPC script class whose EnableCloak does nothing, so that a raise costs what
// finding and calling the function costs.
class AQuietNpcPawn : public AHalvrinNpcPawn
{
	DECLARE_CLASS(AQuietNpcPawn, AHalvrinNpcPawn)

public:
	AQuietNpcPawn() {}
};

IMPLEMENT_CLASS(AQuietNpcPawn, CLASS_Config, "NpcBench")

UClass* QuietNpcClass()
{
	static const bool bDeclared = []
	{
		ScriptBuilder Cloak(AQuietNpcPawn::StaticClass(), TEXT("EnableCloak"));
		Cloak.Param(TEXT("bEnable"), CPT_Bool);
		Cloak.Finish();
		return true;
	}();
	(void)bDeclared;
	return AQuietNpcPawn::StaticClass();
}

// Loops of updates of the same NPC: uncloaked (U), cloaked, which raises EnableCloak
// (A), and uncloaked, each followed by a bare ProcessEvent of the function found once
// (B). The raise costs A - U, the bare call B - U, each with the same work around it:
// each side times its own U just before its loop and answers the difference.
void RaiseBeside(benchmark::State& State)
{
	const int Calls = 10000;
	ULevel* Level = MakeLevel();
	AHalvrinNpcPawn* Npc = (AHalvrinNpcPawn*)Level->SpawnActor(QuietNpcClass());
	UFunction* EnableCloak = Npc->FindFunctionChecked(FName(TEXT("EnableCloak"), FNAME_Find));
	struct
	{
		UBOOL bEnable;
	} Parms = {0};
	const auto Updates = [&](bool bCloaked, bool bBareCall)
	{
		Npc->bHasCloak = bCloaked;
		const Clock::time_point Start = Clock::now();
		for (int Call = 0; Call < Calls; Call++)
		{
			((AActor*)Npc)->Tick(DeltaTime, LEVELTICK_All);
			if (bBareCall)
				Npc->ProcessEvent(EnableCloak, &Parms);
		}
		return Seconds(Start);
	};
	const auto Raised = [&]
	{
		const double Uncloaked = Updates(false, false);
		return Updates(true, false) - Uncloaked;
	};
	const auto Bare = [&]
	{
		const double Uncloaked = Updates(false, false);
		return Updates(false, true) - Uncloaked;
	};
	PairedRatios Pairs({"raised", "bare"});
	for (auto _ : State)
		State.SetIterationTime(std::max(Pairs.Time(Raised, Bare), 0.0));
	State.SetItemsProcessed(State.iterations() * Calls);
	Pairs.Report(State, {{"raised", "bare"}});
}
} // namespace

BENCHMARK(TickBeside)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RaiseBeside)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int ArgCount, char** Args)
{
	return RunLinkedBenchmarks(ArgCount, Args);
}
