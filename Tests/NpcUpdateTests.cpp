// The NPC's per-frame update, called as the engine calls an actor's tick on NPCs
// spawned in a level: the gate, vanishing, the blend, the decays, the timers and
// the three script events.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PawnScript.h"
#include "ScriptBuilder.h"

namespace
{
// Each test starts with its own level and one NPC, sets the fields that a step reads, runs one or
// more updates and checks the fields and the recorded events. Many tests reuse the NPC for a whole
// table, so each case must set again every field that the update may have changed.
class NpcUpdateTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// The list of recorded events is shared by all tests, so entries of an earlier one have to
		// go first.
		NpcEvents().clear();
		Level = MakeTestLevel();
		Npc = Spawn(TestNpcClass());
	}

	// The cast is unchecked: Class must be AHalvrinNpcPawn's class or one derived from it.
	AHalvrinNpcPawn* Spawn(UClass* Class) { return (AHalvrinNpcPawn*)Level->SpawnActor(Class); }

	// The update as the engine calls it, through the actor's virtual tick.
	UBOOL Tick(FLOAT DeltaTime, ELevelTick TickType = LEVELTICK_All)
	{
		return ((AActor*)Npc)->Tick(DeltaTime, TickType);
	}

	// A float field of the NPC by its script name.
	FLOAT& Float(const TCHAR* Name) { return *(FLOAT*)((BYTE*)Npc + PawnProperty(Name)->Offset); }

	// Reduces the events to their names in the order they were raised, for the tests that check
	// order and not arguments.
	std::vector<std::u16string> EventNames() const
	{
		std::vector<std::u16string> Names;
		for (const NpcEvent& Event : NpcEvents())
			Names.push_back(Event.Name);
		return Names;
	}

	ULevel* Level = nullptr;
	AHalvrinNpcPawn* Npc = nullptr;
};

// Lets an expected list be written as Names{...}. The uses are in parentheses because the commas
// would otherwise split the macro's arguments.
typedef std::vector<std::u16string> Names;
} // namespace

// The NPC's own part is skipped for a viewports-only tick, for a RemoteRole of 3 and for a Role of
// 1. The values on either side are tested as well, so a gate written as a plain less-than on
// RemoteRole would fail at 4.
TEST_F(NpcUpdateTest, TheGateLetsOnlyTheEnginesTickRun)
{
	struct Case
	{
		const char* Name;
		BYTE RemoteRole; // gate byte A
		BYTE Role;       // gate byte B
		ELevelTick TickType;
		bool bOwnUpdate;
	};
	const Case Cases[] = {
	        {"open", ROLE_DumbProxy, ROLE_Authority, LEVELTICK_All, true},
	        {"time only", ROLE_DumbProxy, ROLE_Authority, LEVELTICK_TimeOnly, true},
	        {"viewports only", ROLE_DumbProxy, ROLE_Authority, LEVELTICK_ViewportsOnly, false},
	        {"gate byte A 3", ROLE_AutonomousProxy, ROLE_Authority, LEVELTICK_All, false},
	        {"gate byte A 4", ROLE_Authority, ROLE_Authority, LEVELTICK_All, true},
	        {"gate byte B 2", ROLE_DumbProxy, ROLE_SimulatedProxy, LEVELTICK_All, true},
	        {"gate byte B 1", ROLE_DumbProxy, ROLE_DumbProxy, LEVELTICK_All, false},
	};
	for (const Case& Case : Cases)
	{
		Npc->RemoteRole = Case.RemoteRole;
		Npc->Role = Case.Role;
		// Two timers that move by different rules and the cloak event, which comes on every
		// update, show together whether the NPC's own part ran. 0.25 and 0.75 are exact as floats,
		// so they can be compared for equality.
		Npc->Countdown1 = 1.f;
		Npc->Countdown4 = 1.f;
		Npc->bHasCloak = 1;
		Npc->LifeSpan = 10.f;
		NpcEvents().clear();
		EXPECT_TRUE(Tick(0.25f, Case.TickType)) << Case.Name;
		EXPECT_EQ(Npc->Countdown1, Case.bOwnUpdate ? 0.75f : 1.f) << Case.Name;
		EXPECT_EQ(Npc->Countdown4, Case.bOwnUpdate ? 0.75f : 1.f) << Case.Name;
		EXPECT_EQ(NpcEvents().size(), Case.bOwnUpdate ? 1u : 0u) << Case.Name;
		EXPECT_EQ(Npc->LifeSpan, 9.75f) << Case.Name << ": the engine's tick runs either way";
	}
}

TEST_F(NpcUpdateTest, AnNpcUnseenForMoreThanFiveSecondsVanishes)
{
	struct Case
	{
		const char* Name;
		bool bVanishWhenUnseen;
		// The NPC goes when the level time less this is above 5: 10 - 5 = 5 keeps it, 10 - 4.99 =
		// 5.01 removes it, and 20 gives -10, which counts as seen.
		FLOAT LastRenderTime; // the level time is 10
		bool bVanishes;
	};
	const Case Cases[] = {
	        {"unseen for exactly 5 seconds", true, 5.f, false},
	        {"unseen for 5.01 seconds", true, 4.99f, true},
	        {"drawn after the level time counts as seen", true, 20.f, false},
	        {"unseen for long, but it does not vanish", false, -100.f, false},
	};
	for (const Case& Case : Cases)
	{
		// A fresh NPC for each case, since one that has vanished is pending kill and out of the
		// level's list.
		Npc = Spawn(TestNpcClass());
		Level->TimeSeconds = 10.0;
		Npc->bVanishWhenUnseen = Case.bVanishWhenUnseen;
		Npc->LastRenderTime = Case.LastRenderTime;
		Npc->LifeSpan = 10.f;
		Npc->Countdown1 = 1.f;
		EXPECT_TRUE(Tick(0.5f)) << Case.Name;
		// The removed NPC can still be read here: it is marked and taken off the actor list, but
		// its fields remain for the checks.
		EXPECT_EQ(Npc->IsPendingKill() != 0, Case.bVanishes) << Case.Name;
		EXPECT_EQ(Level->Actors.FindItemIndex(Npc) == INDEX_NONE, Case.bVanishes) << Case.Name;
		// A vanished NPC does nothing more in that frame, the engine's tick included.
		EXPECT_EQ(Npc->Countdown1, Case.bVanishes ? 1.f : 0.5f) << Case.Name;
		EXPECT_EQ(Npc->LifeSpan, Case.bVanishes ? 10.f : 9.5f) << Case.Name;
	}
}

// Each update covers DeltaTime over TimeLeft of the remaining way. 0.5 of 2 seconds moves a
// quarter, 2.5 of 10; the next 0.5 of 1.5 would move a third of the remaining 7.5, again 2.5, so
// the speed is constant.
TEST_F(NpcUpdateTest, TheBlendMovesThePivotLinearlyAndSnapsAtTheEnd)
{
	struct Case
	{
		const char* Name;
		FLOAT TimeLeft;
		FLOAT DeltaTime;
		FVector Pivot;
		FLOAT TimeLeftAfter;
	};
	// Once the time left is no longer than the frame, the pivot is set to the target itself,
	// without overshoot or rounding. With no time left the step is skipped, which also avoids a
	// division by 0.
	const Case Cases[] = {
	        {"a quarter of the way", 2.f, 0.5f, FVector(2.5f, 5.f, -10.f), 1.5f},
	        {"time left equal to the frame snaps", 0.5f, 0.5f, FVector(10.f, 20.f, -40.f), 0.f},
	        {"time left below the frame snaps", 0.25f, 0.5f, FVector(10.f, 20.f, -40.f), 0.f},
	        {"no time left, no blend", 0.f, 0.5f, FVector(0.f, 0.f, 0.f), 0.f},
	        {"a frame of no time", 2.f, 0.f, FVector(0.f, 0.f, 0.f), 2.f},
	};
	for (const Case& Case : Cases)
	{
		Npc->PrePivot = FVector(0.f, 0.f, 0.f);
		Npc->BlendTarget = FVector(10.f, 20.f, -40.f);
		Npc->BlendTimeLeft = Case.TimeLeft;
		Tick(Case.DeltaTime);
		EXPECT_EQ(Npc->PrePivot, Case.Pivot) << Case.Name;
		EXPECT_EQ(Npc->BlendTimeLeft, Case.TimeLeftAfter) << Case.Name;
	}
}

TEST_F(NpcUpdateTest, TimersMoveByTheirOwnRules)
{
	struct Case
	{
		// The script name, which Float turns into an offset, so the test also covers the link
		// between a property and its native field.
		const TCHAR* Field;
		FLOAT Start;
		FLOAT DeltaTime;
		FLOAT Expected;
	};
	std::vector<Case> Cases;
	// These thirteen share one rule: a value above 0 falls by the frame time and stops at 0, while
	// 0 and values below it stay. So 0.01 less 0.05 gives 0, and -0.5 remains -0.5.
	for (const TCHAR* Plain : {TEXT("Countdown1"), TEXT("Countdown2"), TEXT("Countdown3"), TEXT("Countdown5"),
	             TEXT("Countdown6"), TEXT("Countdown7"), TEXT("Countdown8"), TEXT("Countdown9"), TEXT("Countdown10"),
	             TEXT("Countdown11"), TEXT("MotionStateTimer"), TEXT("AgitationCheckTimer"), TEXT("TimedNameTimer")})
	{
		Cases.push_back({Plain, 1.f, 0.25f, 0.75f});
		Cases.push_back({Plain, 0.01f, 0.05f, 0.f});
		Cases.push_back({Plain, -0.5f, 0.25f, -0.5f});
		Cases.push_back({Plain, 0.f, 0.25f, 0.f});
	}
	// Countdown4 differs from the plain ones by raising a value below 0 to 0. The stopwatch counts
	// up: 0.5 + 0.5 = 1 equals the limit and runs on, 0.75 + 0.5 = 1.25 passes it and becomes -1,
	// and below 0 it no longer moves.
	Cases.insert(Cases.end(), {
	                                  {TEXT("Countdown4"), 1.f, 0.25f, 0.75f},
	                                  {TEXT("Countdown4"), 0.01f, 0.05f, 0.f},
	                                  {TEXT("Countdown4"), -2.f, 0.25f, 0.f},
	                                  {TEXT("Stopwatch"), 0.f, 0.25f, 0.25f},
	                                  {TEXT("Stopwatch"), 0.5f, 0.5f, 1.f},   // equal to the limit: runs on
	                                  {TEXT("Stopwatch"), 0.75f, 0.5f, -1.f}, // above it: stopped
	                                  {TEXT("Stopwatch"), -0.5f, 0.25f, -0.5f},
	                          });
	for (const Case& Case : Cases)
	{
		Npc->StopwatchLimit = 1.f;
		Float(Case.Field) = Case.Start;
		Tick(Case.DeltaTime);
		EXPECT_EQ(Float(Case.Field), Case.Expected)
		        << appToUtf8(Case.Field) << " from " << Case.Start << " by " << Case.DeltaTime;
		// The same NPC serves every case, so the field is put back to 0 before another one is
		// tested.
		Float(Case.Field) = 0.f;
	}
}

// The name is cleared only in the update that takes the timer from above 0 to 0 or past it. A
// timer already at 0 or below leaves the name alone, so a name set without a timer stays.
TEST_F(NpcUpdateTest, TheTimedNameIsClearedWhenItsTimerRunsOut)
{
	const FName Timed(TEXT("Timed"), FNAME_Add);
	struct Case
	{
		const char* Name;
		FLOAT Timer;
		bool bCleared;
	};
	const Case Cases[] = {
	        {"reaches exactly 0", 0.25f, true},
	        {"runs past 0", 0.1f, true},
	        {"still running", 1.f, false},
	        {"already 0", 0.f, false},
	        {"below 0", -1.f, false},
	};
	for (const Case& Case : Cases)
	{
		Npc->TimedName = Timed;
		Npc->TimedNameTimer = Case.Timer;
		Tick(0.25f);
		EXPECT_EQ(Npc->TimedName == NAME_None, Case.bCleared) << Case.Name;
	}
}

// With an anchor LinkedTime counts up and LinkedCountdown down; without one both are set to 0.
TEST_F(NpcUpdateTest, LinkedTimersFollowTheAnchor)
{
	AActor* Anchor = Level->SpawnActor(AActor::StaticClass());
	struct Case
	{
		const char* Name;
		bool bAnchored;
		FLOAT LinkedTime;
		FLOAT LinkedCountdown;
		FLOAT LinkedTimeAfter;
		FLOAT LinkedCountdownAfter;
	};
	// The countdown is not clamped when it crosses 0: 0.01 - 0.25 gives about -0.24, and only the
	// next update, finding it below 0, makes it 0. The second and third cases are these two
	// updates in turn.
	const Case Cases[] = {
	        {"anchored", true, 1.f, 1.f, 1.25f, 0.75f},
	        {"anchored, the countdown ends below 0", true, 0.f, 0.01f, 0.25f, 0.01f - 0.25f},
	        {"anchored, a countdown below 0 becomes 0", true, 0.f, -0.24f, 0.25f, 0.f},
	        {"not anchored", false, 3.f, 1.f, 0.f, 0.f},
	};
	for (const Case& Case : Cases)
	{
		// Any actor will do as the anchor; the test only needs the pointer to be set or null.
		Npc->Anchor = Case.bAnchored ? Anchor : nullptr;
		Npc->LinkedTime = Case.LinkedTime;
		Npc->LinkedCountdown = Case.LinkedCountdown;
		Tick(0.25f);
		EXPECT_EQ(Npc->LinkedTime, Case.LinkedTimeAfter) << Case.Name;
		EXPECT_EQ(Npc->LinkedCountdown, Case.LinkedCountdownAfter) << Case.Name;
	}
}

TEST_F(NpcUpdateTest, AgitationDecaysAfterItsHoldOffInEveryEntryThatDecays)
{
	const FName Named(TEXT("Guards"), FNAME_Add);
	struct Entry
	{
		const char* Name;
		FName Alliance;
		FLOAT Agitation;
		bool bNoDecay;
		bool bDecays;
	};
	// An entry decays only if it has a name, may decay and is above 0. The 0.5 entry is used up
	// exactly by a loss of 0.5 and would go below 0 with a loss of 1.
	const Entry Entries[] = {
	        {"named", Named, 3.f, false, true},
	        {"runs out at 0", Named, 0.5f, false, true},
	        {"no decay", Named, 3.f, true, false},
	        {"no name", NAME_None, 3.f, false, false},
	        {"at 0", Named, 0.f, false, false},
	        {"below 0", Named, -1.f, false, false},
	};
	struct Case
	{
		const char* Name;
		FLOAT Timer;
		FLOAT Rate;
		FLOAT DeltaTime;
		FLOAT Loss;
		FLOAT TimerAfter;
	};
	// The loss is the rate times the part of the frame after the hold-off. With 0.5 seconds held
	// off in a frame of 1 second and a rate of 2, that is 0.5 * 2 = 1. A hold-off as long as the
	// frame leaves nothing to decay yet ends at 0.
	const Case Cases[] = {
	        {"no hold-off", 0.f, 2.f, 0.25f, 0.5f, 0.f},
	        {"the hold-off runs out half way", 0.5f, 2.f, 1.f, 1.f, 0.f},
	        {"the hold-off outlasts the frame", 2.f, 2.f, 1.f, 0.f, 1.f},
	        {"the hold-off equal to the frame", 1.f, 2.f, 1.f, 0.f, 0.f},
	        {"a frame of no time", 0.5f, 2.f, 0.f, 0.f, 0.5f},
	        {"no rate", 0.f, 0.f, 1.f, 0.f, 0.f},
	};
	for (const Case& Case : Cases)
	{
		for (INT Index = 0; Index < AHalvrinNpcPawn::AllianceCount; Index++)
		{
			// The six kinds of entry repeat over the whole array, so that every slot is filled and
			// a loop that stopped short would show.
			const Entry& From = Entries[Index % std::size(Entries)];
			FAllianceInfoEx& To = Npc->Alliances[Index];
			To.Alliance = From.Alliance;
			To.Agitation = From.Agitation;
			To.bNoDecay = From.bNoDecay;
		}
		Npc->AgitationTimer = Case.Timer;
		Npc->AgitationDecayRate = Case.Rate;
		Tick(Case.DeltaTime);
		EXPECT_EQ(Npc->AgitationTimer, Case.TimerAfter) << Case.Name;
		for (INT Index = 0; Index < AHalvrinNpcPawn::AllianceCount; Index++)
		{
			const Entry& From = Entries[Index % std::size(Entries)];
			FLOAT Expected = From.bDecays ? From.Agitation - Case.Loss : From.Agitation;
			// Only entries that decay are held at 0. The one that starts at -1 must stay there.
			EXPECT_EQ(Npc->Alliances[Index].Agitation, Expected < 0.f && From.bDecays ? 0.f : Expected)
			        << Case.Name << ", " << From.Name << " entry " << Index;
		}
	}
}

TEST_F(NpcUpdateTest, FearDecaysAfterItsHoldOffAndNeverBelowZero)
{
	struct Case
	{
		const char* Name;
		FLOAT Timer;
		FLOAT Level;
		FLOAT DeltaTime;
		FLOAT TimerAfter;
		FLOAT LevelAfter;
	};
	// The expected values repeat the order of the arithmetic, since they are compared exactly and
	// another order could round differently. In the second case half the frame is held off, so the
	// loss is 0.5 * (0.1 * 2) = 0.1 and the level ends at 0.9.
	const Case Cases[] = {
	        {"the hold-off outlasts the frame", 3.f, 1.f, 0.1f, 3.f - 0.1f, 1.f},
	        {"the hold-off runs out in the frame", 0.05f, 1.f, 0.1f, 0.f, 1.f - (1.f - 0.05f / 0.1f) * (0.1f * 2.f)},
	        {"no hold-off", 0.f, 1.f, 0.25f, 0.f, 0.5f},
	        {"runs out at 0", 0.f, 0.25f, 0.25f, 0.f, 0.f},
	        {"no fear", 0.f, 0.f, 0.25f, 0.f, 0.f},
	        {"fear below 0 stays", 0.f, -1.f, 0.25f, 0.f, -1.f},
	};
	for (const Case& Case : Cases)
	{
		// The rate is the same in all cases, so a frame of 0.25 seconds without a hold-off takes
		// off 0.5.
		Npc->FearDecayRate = 2.f;
		Npc->FearTimer = Case.Timer;
		Npc->FearLevel = Case.Level;
		Tick(Case.DeltaTime);
		EXPECT_EQ(Npc->FearTimer, Case.TimerAfter) << Case.Name;
		EXPECT_EQ(Npc->FearLevel, Case.LevelAfter) << Case.Name;
	}
}

TEST_F(NpcUpdateTest, ACloakedNpcRaisesEnableCloakOnEveryUpdate)
{
	struct Case
	{
		const char* Name;
		INT Health;
		INT Threshold;
		// The flag handed to script is Health <= CloakThreshold, compared as signed numbers: -1
		// against 0 gives 1, where an unsigned comparison would give 0.
		UBOOL bExpected;
	};
	const Case Cases[] = {
	        {"health at the threshold", 50, 50, 1},
	        {"health below it", 10, 50, 1},
	        {"health above it", 51, 50, 0},
	        {"a signed comparison", -1, 0, 1},
	        {"a negative threshold", 0, -1, 0},
	};
	for (const Case& Case : Cases)
	{
		NpcEvents().clear();
		Npc->bHasCloak = 1;
		Npc->Health = Case.Health;
		Npc->CloakThreshold = Case.Threshold;
		// Two updates with nothing changed between them must raise two events. The event is not
		// limited to a change of the flag, and it also comes when the flag is 0.
		Tick(0.1f);
		Tick(0.1f);
		ASSERT_EQ(EventNames(), (Names{u"EnableCloak", u"EnableCloak"})) << Case.Name;
		for (const NpcEvent& Event : NpcEvents())
		{
			EXPECT_EQ(Event.Npc, Npc) << Case.Name;
			EXPECT_EQ(Event.bEnable, Case.bExpected) << Case.Name;
		}
	}
	NpcEvents().clear();
	Npc->bHasCloak = 0;
	Tick(0.1f);
	EXPECT_TRUE(NpcEvents().empty()) << "no cloak, no event";
}

// The state lasts only while its kind is not 0 and the NPC walks with a forward acceleration.
// Ending it sets the end mark and returns kind, sub-kind, data and timer to 0.
TEST_F(NpcUpdateTest, AMotionStateEndsWhenTheNpcStopsWalkingForward)
{
	AController* Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
	struct Case
	{
		const char* Name;
		BYTE Kind;
		BYTE Physics;
		FVector Acceleration;
		bool bControlled;
		bool bEnds;
		// Goes from 10 to 6 only when the walking itself has stopped and there is a controller. A
		// state that ends for its kind of 0 leaves the controller's timer alone.
		FLOAT MoveTimerAfter; // from 10
	};
	const FVector Forward(100.f, 0.f, 0.f);
	const FVector Still(0.f, 0.f, 0.f);
	const Case Cases[] = {
	        {"walking forward", 2, PHYS_Walking, Forward, true, false, 10.f},
	        {"kind 0 ends even while walking forward", 0, PHYS_Walking, Forward, true, true, 10.f},
	        {"no acceleration", 2, PHYS_Walking, Still, true, true, 6.f},
	        {"falling", 2, PHYS_Falling, Forward, true, true, 6.f},
	        {"without a controller", 2, PHYS_Falling, Forward, false, true, 10.f},
	};
	for (const Case& Case : Cases)
	{
		// Everything that the end of a state clears is set again for each case, to values other
		// than 0 so that the clearing can be seen.
		Npc->bMotionState = 1;
		Npc->bMotionStateEnded = 0;
		Npc->MotionStateKind = Case.Kind;
		Npc->MotionStateSubKind = 3;
		Npc->MotionStateData = 7;
		Npc->MotionStateTimer = 5.f;
		Npc->Physics = Case.Physics;
		Npc->Acceleration = Case.Acceleration;
		Npc->Controller = Case.bControlled ? Controller : nullptr;
		Controller->MoveTimer = 10.f;
		Tick(0.25f);
		EXPECT_EQ(Npc->bMotionState == 0, Case.bEnds) << Case.Name;
		EXPECT_EQ(Npc->bMotionStateEnded != 0, Case.bEnds) << Case.Name;
		EXPECT_EQ(Npc->MotionStateKind, Case.bEnds ? 0 : Case.Kind) << Case.Name;
		EXPECT_EQ(Npc->MotionStateSubKind, Case.bEnds ? 0 : 3) << Case.Name;
		EXPECT_EQ(Npc->MotionStateData, Case.bEnds ? 0 : 7) << Case.Name;
		// A state that goes on still has its timer counted down by the frame: 5 - 0.25 = 4.75.
		EXPECT_EQ(Npc->MotionStateTimer, Case.bEnds ? 0.f : 4.75f) << Case.Name;
		EXPECT_EQ(Controller->MoveTimer, Case.MoveTimerAfter) << Case.Name;
	}
	// Without a motion state nothing of it changes, the end mark included.
	Npc->bMotionState = 0;
	Npc->bMotionStateEnded = 1;
	Npc->MotionStateKind = 2;
	Tick(0.25f);
	EXPECT_TRUE(Npc->bMotionStateEnded);
	EXPECT_EQ(Npc->MotionStateKind, 2);
}

TEST_F(NpcUpdateTest, ABurningNpcRaisesExtinguishFireOnceItsTimeIsUp)
{
	struct Case
	{
		const char* Name;
		FLOAT Duration;
		FLOAT TimerBefore;
		size_t Events; // in three updates of 0.25 seconds
	};
	// The timer grows before it is compared. From 0.5 with a duration of 1 it reads 0.75, 1.0 and
	// 1.25, so the second and third updates raise the event. It keeps growing afterwards, because
	// the event does not reset it.
	const Case Cases[] = {
	        {"reaches the duration in the second update", 1.f, 0.5f, 2},
	        {"a duration of 0: every update", 0.f, 0.f, 3},
	        {"not yet", 10.f, 0.f, 0},
	};
	for (const Case& Case : Cases)
	{
		NpcEvents().clear();
		Npc->bOnFire = 1;
		Npc->BurnDuration = Case.Duration;
		Npc->BurnTimer = Case.TimerBefore;
		for (INT Update = 0; Update < 3; Update++)
			Tick(0.25f);
		EXPECT_EQ(NpcEvents().size(), Case.Events) << Case.Name;
		EXPECT_EQ(Npc->BurnTimer, Case.TimerBefore + 0.75f) << Case.Name;
		EXPECT_TRUE(Npc->bOnFire) << Case.Name << ": only script puts the fire out";
	}
	NpcEvents().clear();
	// An NPC that does not burn keeps its old timer, here well beyond any duration used above,
	// without raising the event.
	Npc->bOnFire = 0;
	Npc->BurnTimer = 5.f;
	Tick(0.25f);
	EXPECT_TRUE(NpcEvents().empty());
	EXPECT_EQ(Npc->BurnTimer, 5.f);
}

TEST_F(NpcUpdateTest, BleedingSpurtsOncePerPeriodAndDecays)
{
	struct Case
	{
		const char* Name;
		bool bBleeds;
		FLOAT Intensity;
		FLOAT Speed;
		FLOAT TimerBefore;
		FLOAT DecayTime;
		FLOAT DeltaTime;
		size_t Spurts;
		FLOAT TimerAfter;
		FLOAT IntensityAfter;
	};
	// The periods fit 1.1 less the intensity, capped at 1, over a divisor that is 0.05 at rest and
	// 1 at a speed of 1024. In the first case 4.5 seconds hold two periods of 2 and leave 0.5.
	// Spurts are counted before the decay, so a decay time of 0 still lets 1 + 1.5 = 2.5 seconds
	// spurt once before intensity and timer go to 0.
	const Case Cases[] = {
	        // Period 0.1 / 0.05 = 2 seconds.
	        {"full intensity, standing", true, 1.f, 0.f, 0.f, 10.f, 4.5f, 2, 0.5f, 1.f - 4.5f / 10.f},
	        // Period 0.6 / 1.0.
	        {"half intensity at speed 1024", true, 0.5f, 1024.f, 0.f, 10.f, 0.5f, 0, 0.5f, 0.5f - 0.5f / 10.f},
	        {"half intensity at speed 1024, a period passes", true, 0.5f, 1024.f, 0.5f, 10.f, 0.25f, 1, 0.75f - 0.6f,
	                0.5f - 0.25f / 10.f},
	        // Period 22 seconds at the slowest.
	        {"an intensity above 1 counts as 1", true, 3.f, 0.f, 1.5f, 10.f, 0.5f, 1, 0.f, 3.f - 0.5f / 10.f},
	        {"runs out", true, 0.1f, 0.f, 1.f, 1.f, 0.5f, 0, 0.f, 0.f},
	        {"not a bleeder: no spurt and no decay", false, 0.5f, 0.f, 30.f, 1.f, 0.5f, 0, 30.f, 0.5f},
	        {"not a bleeder, an intensity below 0 ends", false, -1.f, 0.f, 3.f, 1.f, 0.5f, 0, 0.f, 0.f},
	        {"a decay time of 0 ends the bleeding in that update", true, 1.f, 0.f, 1.f, 0.f, 1.5f, 1, 0.f, 0.f},
	        {"a decay time of 0 in a frame of no time", true, 1.f, 0.f, 1.f, 0.f, 0.f, 0, 0.f, 0.f},
	};
	for (const Case& Case : Cases)
	{
		NpcEvents().clear();
		Npc->bBleeds = Case.bBleeds;
		Npc->BleedIntensity = Case.Intensity;
		// The motion is along Y alone, so the test depends on the size of the velocity and not on
		// a single chosen axis such as X.
		Npc->Velocity = FVector(0.f, Case.Speed, 0.f);
		Npc->BleedTimer = Case.TimerBefore;
		Npc->BleedDecayTime = Case.DecayTime;
		Tick(Case.DeltaTime);
		EXPECT_EQ(NpcEvents().size(), Case.Spurts) << Case.Name;
		// The remainder after whole periods and the decay both round, so these are compared within
		// a few units in the last place and not exactly.
		EXPECT_FLOAT_EQ(Npc->BleedTimer, Case.TimerAfter) << Case.Name;
		EXPECT_FLOAT_EQ(Npc->BleedIntensity, Case.IntensityAfter) << Case.Name;
	}
}

// Taking off one period at a time would never end here: infinity less 2 is infinity, and near 1e20
// neighbouring floats lie trillions apart, so subtracting 2 changes nothing. Each update must
// therefore settle for one spurt and return.
TEST_F(NpcUpdateTest, ABleedTimerBeyondThePeriodsReachSpurtsOncePerUpdate)
{
	Npc->bBleeds = 1;
	Npc->BleedIntensity = 1.f;
	Npc->BleedDecayTime = 100.f;
	Npc->BleedTimer = INFINITY;
	Tick(0.25f);
	Npc->BleedTimer = 1.e20f;
	Tick(0.25f);
	EXPECT_EQ(NpcEvents().size(), 2u);
}

TEST_F(NpcUpdateTest, EventsComeInTheOrderOfTheSteps)
{
	Npc->bHasCloak = 1;
	Npc->bOnFire = 1;
	Npc->bBleeds = 1;
	Npc->BleedIntensity = 1.f;
	Npc->BleedDecayTime = 100.f;
	// 3 + 1 = 4 seconds are two periods of 2 at full intensity, hence the two spurts at the end of
	// the list.
	Npc->BleedTimer = 3.f;
	Tick(1.f);
	EXPECT_EQ(EventNames(), (Names{u"EnableCloak", u"ExtinguishFire", u"SpurtBlood", u"SpurtBlood"}));
}

TEST_F(NpcUpdateTest, AFrameOfNoTimeLeavesEveryFieldUsable)
{
	// Fills every single float that script can see through its offset, so fields added to the list
	// later are covered without a change here.
	for (const ScriptField& Field : NpcScriptFields())
		if (Field.Kind == CPT_Float && Field.ArrayDim == 1)
			*(FLOAT*)((BYTE*)Npc + Field.Offset) = 0.5f;
	// These zeros make the critical quotients 0 over 0 when the frame time is 0 too. Unguarded,
	// that gives a NaN, which would spread into the fields and stay there.
	Npc->BleedDecayTime = 0.f;
	Npc->AgitationTimer = 0.f;
	Npc->FearTimer = 0.f;
	Npc->bBleeds = 1;
	Npc->bOnFire = 1;
	Npc->bHasCloak = 1;
	for (FAllianceInfoEx& Entry : Npc->Alliances)
	{
		Entry.Alliance = FName(TEXT("Guards"), FNAME_Add);
		Entry.Agitation = 0.5f;
	}
	Tick(0.f);
	for (const ScriptField& Field : NpcScriptFields())
	{
		if (Field.Kind != CPT_Float)
			continue;
		for (INT Element = 0; Element < Field.ArrayDim; Element++)
			EXPECT_TRUE(std::isfinite(((FLOAT*)((BYTE*)Npc + Field.Offset))[Element])) << appToUtf8(Field.Name);
	}
	// With no time passed there is nothing to lose, even though the hold-off is already over.
	for (const FAllianceInfoEx& Entry : Npc->Alliances)
		EXPECT_EQ(Entry.Agitation, 0.5f);
	for (FLOAT Component : {Npc->PrePivot.X, Npc->PrePivot.Y, Npc->PrePivot.Z})
		EXPECT_TRUE(std::isfinite(Component)) << "the blended pivot";
}

// The level's own loop runs the updates here. Other has gone unseen for more than 5 seconds and is
// removed in the middle of that loop, which must not keep the first NPC from its update.
TEST_F(NpcUpdateTest, TheLevelsFrameTicksItsNpcs)
{
	AHalvrinNpcPawn* Other = Spawn(TestNpcClass());
	Npc->Countdown1 = 1.f;
	Other->Countdown1 = 2.f;
	Other->bVanishWhenUnseen = 1;
	Other->LastRenderTime = -10.f;
	Level->Tick(LEVELTICK_All, 0.25f);
	EXPECT_EQ(Level->TimeSeconds, 0.25);
	EXPECT_EQ(Npc->Countdown1, 0.75f);
	EXPECT_TRUE(Other->IsPendingKill());
	EXPECT_EQ(Other->Countdown1, 2.f);
}

TEST_F(NpcUpdateTest, AMissingEventEndsTheProcess)
{
	// The module's own class has none of the script functions that the test classes add, so
	// raising an event on it finds no function to call.
	AHalvrinNpcPawn* Plain = Spawn(AHalvrinNpcPawn::StaticClass());
	Plain->bHasCloak = 1;
	// The statement runs in a child process, so this one survives and can go on to the next event
	// with the same NPC.
	EXPECT_DEATH(((AActor*)Plain)->Tick(0.1f, LEVELTICK_All), "Failed to find function EnableCloak");
	// Turned off so that the fire event is the first one looked up; otherwise the process would
	// end at EnableCloak again.
	Plain->bHasCloak = 0;
	Plain->bOnFire = 1;
	EXPECT_DEATH(((AActor*)Plain)->Tick(0.1f, LEVELTICK_All), "Failed to find function ExtinguishFire");
}

namespace
{
// An NPC script class whose events change the NPC as the game's script does:
// EnableCloak sets it on fire, ExtinguishFire stops its bleeding. Its super is the
// module's class, whose class object is built before this unit's and torn down after.
class AReactingNpcPawn : public AHalvrinNpcPawn
{
	DECLARE_CLASS(AReactingNpcPawn, AHalvrinNpcPawn)

public:
	AReactingNpcPawn() {}
};

IMPLEMENT_CLASS(AReactingNpcPawn, CLASS_Config, "HalvrinTests")

UClass* ReactingNpcClass()
{
	// The static's initialiser runs once per process, so each event function is built on the class
	// a single time however many tests ask for it.
	static const bool bDeclared = []
	{
		UClass* Class = AReactingNpcPawn::StaticClass();
		DeclarePawnScriptClasses();
		ScriptBuilder Cloak(Class, TEXT("EnableCloak"));
		// The recording comes first in each function, so the list shows the order in which events
		// were raised, before their changes take effect.
		RecordNpcEvent(Cloak, u"EnableCloak", Cloak.Param(TEXT("bEnable"), CPT_Bool));
		Cloak.Let(Cloak.Member(PawnProperty(TEXT("bOnFire"))), Cloak.Bool(true));
		Cloak.Finish();
		ScriptBuilder Fire(Class, TEXT("ExtinguishFire"));
		RecordNpcEvent(Fire, u"ExtinguishFire", nullptr);
		Fire.Let(Fire.Member(PawnProperty(TEXT("bBleeds"))), Fire.Bool(false));
		Fire.Finish();
		// Only records, so a spurt that should have been prevented would appear in the list.
		ScriptBuilder Blood(Class, TEXT("SpurtBlood"));
		RecordNpcEvent(Blood, u"SpurtBlood", nullptr);
		Blood.Finish();
		return true;
	}();
	(void)bDeclared;
	return AReactingNpcPawn::StaticClass();
}
} // namespace

TEST_F(NpcUpdateTest, ScriptChangesInAnEventReachTheLaterSteps)
{
	Npc = Spawn(ReactingNpcClass());
	Npc->bHasCloak = 1;
	Npc->bBleeds = 1;
	Npc->BleedIntensity = 1.f;
	Npc->BleedDecayTime = 100.f;
	// With a period of 2 seconds this timer is long overdue and would spurt in this very update if
	// the NPC still bled when that step came.
	Npc->BleedTimer = 10.f;
	Tick(0.5f);
	// The cloak lit the fire, whose end stopped the bleeding before it spurted.
	EXPECT_EQ(EventNames(), (Names{u"EnableCloak", u"ExtinguishFire"}));
	EXPECT_TRUE(Npc->bOnFire);
	EXPECT_FALSE(Npc->bBleeds);
	// Exactly one frame of burning: the fire lit by the cloak step was seen by the fire step of
	// the same update. The bleed timer is unchanged because the step finds the flag already
	// cleared.
	EXPECT_EQ(Npc->BurnTimer, 0.5f);
	EXPECT_EQ(Npc->BleedTimer, 10.f);
}
