// The NPC: its alliance queries, its carcass memory and its per-frame update.
#include "AHalvrinNpcPawn.h"

#include "NativeCalls.h"

FInitialAllianceInfo::FInitialAllianceInfo() : Alliance(E_NoInit) {}

FInitialAllianceInfo& FInitialAllianceInfo::operator=(const FInitialAllianceInfo& Other)
{
	Alliance = Other.Alliance;
	Value2 = Other.Value2;
	Value3 = Other.Value3;
	return *this;
}

FAllianceInfoEx::FAllianceInfoEx() : Alliance(E_NoInit) {}

FAllianceInfoEx& FAllianceInfoEx::operator=(const FAllianceInfoEx& Other)
{
	Alliance = Other.Alliance;
	Standing = Other.Standing;
	Agitation = Other.Agitation;
	bNoDecay = Other.bNoDecay;
	return *this;
}

// Alliances and carcasses.

EAllianceType AHalvrinNpcPawn::GetAllianceType(FName AllianceName)
{
	EAllianceType Verdict = ALLIANCE_Neutral;
	// An entry named None is never matched, since None is never looked up.
	if (AllianceName != NAME_None)
		for (const FAllianceInfoEx& Entry : Alliances)
		{
			if (Entry.Alliance != AllianceName)
				continue;
			if (Entry.Standing < 0.f || Entry.Agitation >= 1.f)
				Verdict = ALLIANCE_Hostile;
			else if (Entry.Standing > 0.f)
				Verdict = ALLIANCE_Friendly;
			break;
		}
	if (bNeutralIsFriendly && Verdict == ALLIANCE_Neutral)
		Verdict = ALLIANCE_Friendly;
	if (bInvertAlliances)
		Verdict = Verdict == ALLIANCE_Friendly ? ALLIANCE_Hostile : ALLIANCE_Friendly;
	return Verdict;
}

EAllianceType AHalvrinNpcPawn::GetPawnAllianceType(AHalvrinPawn* QueryPawn)
{
	if (!QueryPawn)
		return ALLIANCE_Neutral;
	// An NPC hostile to its own alliance takes every NPC for an enemy.
	if (QueryPawn->IsA(AHalvrinNpcPawn::StaticClass()) && GetAllianceType(Alliance) == ALLIANCE_Hostile)
		return ALLIANCE_Hostile;
	return GetAllianceType(QueryPawn->Alliance);
}

UBOOL AHalvrinNpcPawn::IsValidEnemy(AHalvrinPawn* TestEnemy, INT bCheckAlliance)
{
	if (!TestEnemy || TestEnemy == this || TestEnemy->bIgnoredAsEnemy || !TestEnemy->bTargetable ||
	        TestEnemy->Health <= 0)
		return 0;
	if (!bCheckAlliance)
		return 1;
	return GetPawnAllianceType(TestEnemy) == ALLIANCE_Hostile;
}

UBOOL AHalvrinNpcPawn::HaveSeenCarcass(FName CarcassName)
{
	// Script may write any count: only the four entries are ever read.
	const INT Count = CarcassCount < CarcassSlots ? CarcassCount : INT(CarcassSlots);
	for (INT Index = 0; Index < Count; Index++)
		if (Carcasses[Index] == CarcassName)
			return 1;
	return 0;
}

void AHalvrinNpcPawn::AddCarcass(FName CarcassName)
{
	if (CarcassCount >= CarcassSlots || HaveSeenCarcass(CarcassName))
		return;
	// A negative count holds nothing, as HaveSeenCarcass reads it: the memory starts over.
	if (CarcassCount < 0)
		CarcassCount = 0;
	Carcasses[CarcassCount++] = CarcassName;
}

// The per-frame update.

// A countdown stops at 0; one already at 0 or below is left alone.
static void CountDown(FLOAT& Value, FLOAT DeltaTime)
{
	if (Value > 0.f)
	{
		Value -= DeltaTime;
		if (Value < 0.f)
			Value = 0.f;
	}
}

// Value rounded to single precision, as a store to a FLOAT rounds it, also where
// the compiler keeps intermediate results wider (the x87 unit).
static FLOAT StoreFloat(DOUBLE Value)
{
	volatile FLOAT Stored = FLOAT(Value);
	return Stored;
}

// Low below Low, High from High on, else the value itself.
static FLOAT ClampTo(FLOAT Value, FLOAT Low, FLOAT High)
{
	if (Value < Low)
		return Low;
	if (Value >= High)
		return High;
	return Value;
}

// The amount a decay at Rate takes off in DeltaTime once its hold-off Timer has run
// out; Timer runs down first, and only the part of DeltaTime after it counts.
static FLOAT HeldDecay(FLOAT& Timer, FLOAT DeltaTime, FLOAT Rate)
{
	if (Timer <= 0.f)
		return DeltaTime * Rate;
	if (DeltaTime <= Timer)
	{
		Timer -= DeltaTime;
		return 0.f;
	}
	const FLOAT Decay = (1.f - Timer / DeltaTime) * (DeltaTime * Rate);
	Timer = 0.f;
	return Decay;
}

UBOOL AHalvrinNpcPawn::InStasis()
{
	return 0;
}

void AHalvrinNpcPawn::UpdateAgitation(FLOAT DeltaTime)
{
	CountDown(AgitationCheckTimer, DeltaTime);
	const FLOAT Decay = HeldDecay(AgitationTimer, DeltaTime, AgitationDecayRate);
	if (Decay <= 0.f)
		return;
	for (INT Index = AllianceCount - 1; Index >= 0; Index--)
	{
		FAllianceInfoEx& Entry = Alliances[Index];
		if (Entry.Alliance == NAME_None || Entry.bNoDecay || Entry.Agitation <= 0.f)
			continue;
		Entry.Agitation -= Decay;
		if (Entry.Agitation < 0.f)
			Entry.Agitation = 0.f;
	}
}

void AHalvrinNpcPawn::UpdateFear(FLOAT DeltaTime)
{
	const FLOAT Decay = HeldDecay(FearTimer, DeltaTime, FearDecayRate);
	if (Decay <= 0.f || FearLevel <= 0.f)
		return;
	FearLevel -= Decay;
	if (FearLevel < 0.f)
		FearLevel = 0.f;
}

inline void AHalvrinNpcPawn::RaiseEvent(const TCHAR* EventName, void* Parms)
{
	ProcessEvent(FindFunctionChecked(FName(EventName, FNAME_Add)), Parms);
}

UBOOL AHalvrinNpcPawn::Tick(FLOAT DeltaTime, ELevelTick TickType)
{
	// The NPC's own state moves where this copy decides about it and its other copy
	// is no player's, and not while only the viewports update.
	if (RemoteRole != ROLE_AutonomousProxy && Role >= ROLE_SimulatedProxy && TickType != LEVELTICK_ViewportsOnly &&
	        !UpdateOwnState(DeltaTime))
		return 1;
	return AActor::Tick(DeltaTime, TickType);
}

bool AHalvrinNpcPawn::UpdateOwnState(FLOAT DeltaTime)
{
	const DOUBLE Unseen = GetLevel()->TimeSeconds - LastRenderTime;
	const FLOAT UnseenTime = StoreFloat(Unseen > 0.0 ? Unseen : 0.0);
	if (bVanishWhenUnseen && (InStasis() || UnseenTime > 5.f))
	{
		GetLevel()->DestroyActor(this);
		return false;
	}

	if (BlendTimeLeft > 0.f)
	{
		if (BlendTimeLeft > DeltaTime)
		{
			PrePivot = PrePivot + (BlendTarget - PrePivot) * DeltaTime / BlendTimeLeft;
			BlendTimeLeft -= DeltaTime;
		}
		else
		{
			PrePivot = BlendTarget;
			BlendTimeLeft = 0.f;
		}
	}

	UpdateAgitation(DeltaTime);
	UpdateFear(DeltaTime);
	UpdateTimers(DeltaTime);

	if (bHasCloak)
	{
		UBOOL bEnable = Health <= CloakThreshold;
		RaiseEvent(TEXT("EnableCloak"), &bEnable);
	}

	if (bMotionState && (Acceleration == FVector(0.f, 0.f, 0.f) || Physics != PHYS_Walking || MotionStateKind == 0))
	{
		bMotionState = 0;
		if (MotionStateKind != 0 && Controller)
			Controller->MoveTimer -= 4.f;
		MotionStateData = 0;
		MotionStateSubKind = 0;
		MotionStateKind = 0;
		bMotionStateEnded = 1;
		MotionStateTimer = 0.f;
	}

	if (bOnFire)
	{
		BurnTimer += DeltaTime;
		if (BurnTimer >= BurnDuration)
			RaiseEvent(TEXT("ExtinguishFire"), nullptr);
	}

	UpdateBleeding(DeltaTime);
	return true;
}

void AHalvrinNpcPawn::UpdateTimers(FLOAT DeltaTime)
{
	Countdown4 -= DeltaTime;
	if (Countdown4 < 0.f)
		Countdown4 = 0.f;

	if (Anchor)
		LinkedTime += DeltaTime;
	else
		LinkedTime = 0.f;

	CountDown(Countdown5, DeltaTime);
	CountDown(Countdown6, DeltaTime);

	// May end below 0: only the next update sets it to 0.
	if (LinkedCountdown > 0.f && Anchor)
		LinkedCountdown -= DeltaTime;
	else
		LinkedCountdown = 0.f;

	CountDown(Countdown7, DeltaTime);
	CountDown(Countdown8, DeltaTime);
	CountDown(MotionStateTimer, DeltaTime);
	CountDown(Countdown11, DeltaTime);
	CountDown(Countdown9, DeltaTime);
	CountDown(Countdown1, DeltaTime);

	if (TimedNameTimer > 0.f)
	{
		TimedNameTimer -= DeltaTime;
		if (TimedNameTimer <= 0.f)
		{
			TimedNameTimer = 0.f;
			TimedName = NAME_None;
		}
	}

	CountDown(Countdown2, DeltaTime);
	CountDown(Countdown10, DeltaTime);
	CountDown(Countdown3, DeltaTime);

	if (Stopwatch >= 0.f)
	{
		Stopwatch += DeltaTime;
		if (Stopwatch > StopwatchLimit)
			Stopwatch = -1.f;
	}
}

void AHalvrinNpcPawn::UpdateBleeding(FLOAT DeltaTime)
{
	if (BleedIntensity > 0.f && bBleeds)
	{
		const FLOAT Intensity = ClampTo(BleedIntensity, 0.f, 1.f);
		const FLOAT Speed = ClampTo(StoreFloat(Velocity.Size() / 512.0), 0.05f, 1.f);
		// From 0.1 seconds at full intensity and speed to 22 at an intensity near 0, standing.
		const FLOAT Period = StoreFloat(StoreFloat(0.1 + (1.f - Intensity)) / Speed);
		BleedTimer += DeltaTime;
		while (BleedTimer >= Period)
		{
			RaiseEvent(TEXT("SpurtBlood"), nullptr);
			// A timer so large that the period no longer changes it (infinity among
			// them) would spurt for ever: it gets this one spurt per update.
			const FLOAT Left = BleedTimer - Period;
			if (!(Left < BleedTimer))
				break;
			BleedTimer = Left;
		}
		// A decay time of 0 ends the bleeding at once, where the division would not.
		if (BleedDecayTime == 0.f)
			BleedIntensity = 0.f;
		else
			BleedIntensity -= DeltaTime / BleedDecayTime;
	}
	if (BleedIntensity <= 0.f)
	{
		BleedTimer = 0.f;
		BleedIntensity = 0.f;
	}
}

// Natives.

void AHalvrinNpcPawn::execAddCarcass(FFrame& Stack, void* const Result)
{
	FName CarcassName(NAME_None);
	ReadParams(Stack, InParam(CarcassName));
	GuardCall([&] { AddCarcass(CarcassName); });
}

void AHalvrinNpcPawn::execHaveSeenCarcass(FFrame& Stack, void* const Result)
{
	FName CarcassName(NAME_None);
	ReadParams(Stack, InParam(CarcassName));
	GuardCall(Result, UBOOL(0), [&] { return HaveSeenCarcass(CarcassName); });
}

void AHalvrinNpcPawn::execGetPawnAllianceType(FFrame& Stack, void* const Result)
{
	UObject* QueryPawn = nullptr;
	ReadParams(Stack, InParam(QueryPawn));
	GuardCall(Result, BYTE(ALLIANCE_Neutral), [&] { return BYTE(GetPawnAllianceType(Cast<AHalvrinPawn>(QueryPawn))); });
}

void AHalvrinNpcPawn::execGetAllianceType(FFrame& Stack, void* const Result)
{
	FName AllianceName(NAME_None);
	ReadParams(Stack, InParam(AllianceName));
	GuardCall(Result, BYTE(ALLIANCE_Neutral), [&] { return BYTE(GetAllianceType(AllianceName)); });
}

void AHalvrinNpcPawn::execIsValidEnemy(FFrame& Stack, void* const Result)
{
	UObject* TestEnemy = nullptr;
	UBOOL bCheckAlliance = 0;
	ReadParams(Stack, InParam(TestEnemy), OptionalParam(bCheckAlliance, UBOOL(1)));
	GuardCall(Result, UBOOL(0), [&] { return IsValidEnemy(Cast<AHalvrinPawn>(TestEnemy), bCheckAlliance); });
}
