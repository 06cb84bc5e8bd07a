// The pawn natives, and the flying step that every pawn of the package runs.
//
// The flying step is the engine's own APawn::physFlying, which this module defines
// and exports under the engine's name. The pawn classes do not override it: their
// virtual tables, which the module builds, name APawn::physFlying, and the loader
// binds a module's references to what the module itself defines. So the package's
// pawns fly by this body and the engine's own pawns by the engine's. On Linux the
// module is linked with -Bsymbolic-functions to bind the same way
// (Source/CMakeLists.txt), and the engine library too (Platform/Engine).
#include "AHalvrinPawn.h"

#include <cmath>

#include "NativeCalls.h"

namespace
{
// The trace flags of TraceActorsExt when script gives none: pawns, movers, other
// actors and the level's geometry.
const INT DefaultTraceFlags = 147;

// A zone velocity carries a pawn that no human controls only when it is faster
// than 300 units a second: its squared length above this.
const FLOAT ZoneVelocitySquaredThreshold = 90000.f;

// A blocked flying move steps up onto a wall that is this close to vertical (the
// normal's Z below this in size) ...
const FLOAT StepUpMaxNormalZ = 0.2f;
// ... while the pawn flies this close to level: the velocity's direction along
// gravity strictly between these.
const FLOAT StepUpMaxDown = 0.5f;
const FLOAT StepUpMinDown = -0.2f;

bool IsFinite(const FVector& V)
{
	return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z);
}
} // namespace

void APawn::physFlying(FLOAT DeltaTime, INT Iterations)
{
	if (bCollideWorld && Region.ZoneNumber == 0 && !bIgnoreOutOfWorld)
	{
		if (Controller && Controller->bGodMode)
			return;
		GLog->Logf(TEXT("%s flew out of the world!"), GetName());
		GetLevel()->DestroyActor(this, 0);
		return;
	}

	const FVector AccelDir = Acceleration.IsZero() ? FVector(0.f, 0.f, 0.f) : Acceleration.SafeNormal();
	if (bUpdateVelocity)
		calcVelocity(AccelDir, DeltaTime, AirSpeed, PhysicsVolume->FluidFriction * 0.5f, 1, 0, 0);

	FVector OldLocation = Location;
	bJustTeleported = 0;
	const FVector& ZoneVelocity = PhysicsVolume->ZoneVelocity;
	const FVector ZoneVel = IsHumanControlled() || ZoneVelocity.SizeSquared() > ZoneVelocitySquaredThreshold
	                                ? ZoneVelocity
	                                : FVector(0.f, 0.f, 0.f);
	const FVector Adjusted = (Velocity + ZoneVel) * DeltaTime;

	FCheckResult Hit(1.f);
	GetLevel()->MoveActor(this, Adjusted, Rotation, Hit, 0, 0, 0, 0);
	if (Hit.Time < 1.f)
	{
		Floor = Hit.Normal;
		const FVector GravDir = PhysicsVolume->Gravity.Z > 0.f ? FVector(0.f, 0.f, 1.f) : FVector(0.f, 0.f, -1.f);
		const FVector DesiredDir = Adjusted.SafeNormal();
		const FVector VelDir = Velocity.SafeNormal();
		const FLOAT UpDown = GravDir | VelDir;
		if (std::fabs(Hit.Normal.Z) < StepUpMaxNormalZ && UpDown < StepUpMaxDown && UpDown > StepUpMinDown)
		{
			// The climb is the step's, not the flight's: it stays out of the velocity.
			const FLOAT StepZ = Location.Z;
			stepUp(GravDir, DesiredDir, Adjusted * (1.f - Hit.Time), Hit);
			OldLocation.Z += Location.Z - StepZ;
		}
		else
		{
			processHitWall(Hit.Normal, Hit.Actor);
			const FVector OldHitNormal = Hit.Normal;
			FVector Delta = (Adjusted - Hit.Normal * (Adjusted | Hit.Normal)) * (1.f - Hit.Time);
			if ((Delta | Adjusted) >= 0.f)
			{
				GetLevel()->MoveActor(this, Delta, Rotation, Hit, 0, 0, 0, 0);
				if (Hit.Time < 1.f)
				{
					processHitWall(Hit.Normal, Hit.Actor);
					TwoWallAdjust(DesiredDir, Delta, Hit.Normal, OldHitNormal, Hit.Time);
					GetLevel()->MoveActor(this, Delta, Rotation, Hit, 0, 0, 0, 0);
				}
			}
		}
	}
	else
		Floor = FVector(0.f, 0.f, 1.f);

	if (!bJustTeleported && !bHoldVelocity)
	{
		// A step of no time (or one too short to divide by) keeps the velocity it had.
		const FVector Moved = (Location - OldLocation) / DeltaTime;
		if (IsFinite(Moved))
			Velocity = Moved;
	}
	bHoldVelocity = 0;
}

// Natives.

// One of the engine pawn's reachability tests: by swimming, flying or walking.
typedef INT (APawn::*ReachableTest)(FVector Dest, INT ReachFlags, AActor* GoalActor);

// int SwimReachable(vector Dest, int ReachFlags, Actor GoalActor), and the same for flying and walking.
static void ExecReachable(APawn* Pawn, FFrame& Stack, void* const Result, ReachableTest Test)
{
	FVector Dest(0.f, 0.f, 0.f);
	INT ReachFlags = 0;
	AActor* GoalActor = nullptr;
	ReadParams(Stack, InParam(Dest), InParam(ReachFlags), InParam(GoalActor));
	GuardCall(Result, INT(0), [&] { return (Pawn->*Test)(Dest, ReachFlags, GoalActor); });
}

void AHalvrinPawn::execSwimReachable(FFrame& Stack, void* const Result)
{
	ExecReachable(this, Stack, Result, &APawn::swimReachable);
}

void AHalvrinPawn::execFlyReachable(FFrame& Stack, void* const Result)
{
	ExecReachable(this, Stack, Result, &APawn::flyReachable);
}

void AHalvrinPawn::execWalkReachable(FFrame& Stack, void* const Result)
{
	ExecReachable(this, Stack, Result, &APawn::walkReachable);
}

// iterator TraceActorsExt(class<Actor> BaseClass, out Actor OutActor, out vector HitLocation,
//         out vector HitNormal, vector End, optional vector Start, optional vector TraceExtent,
//         optional int TraceFlags)
void AHalvrinPawn::execTraceActorsExt(FFrame& Stack, void* const Result)
{
	UClass* BaseClass = nullptr;
	TOutParam<AActor*> OutActor;
	TOutParam<FVector> HitLocation;
	TOutParam<FVector> HitNormal;
	FVector End(0.f, 0.f, 0.f);
	FVector Start;
	FVector TraceExtent;
	INT TraceFlags = 0;
	ReadParams(Stack, InParam(BaseClass), OutParam(OutActor), OutParam(HitLocation), OutParam(HitNormal), InParam(End),
	        OptionalParam(Start, [&] { return Location; }), OptionalParam(TraceExtent, FVector(0.f, 0.f, 0.f)),
	        OptionalParam(TraceFlags, DefaultTraceFlags));
	if (!BaseClass)
		BaseClass = AActor::StaticClass();
	// The hits live on the scratch stack until the loop ends, however it ends.
	FMemMark Mark(GMem);
	FCheckResult* Hit = nullptr;
	GuardCall(
	        [&]
	        {
		        if (ULevel* TraceLevel = GetLevel())
			        Hit = TraceLevel->MultiLineCheck(GMem, End, Start, TraceExtent, Level, DWORD(TraceFlags), this);
	        });
	RunIteratorLoop(Stack,
	        [&]
	        {
		        if (!Hit)
		        {
			        *OutActor = nullptr;
			        return false;
		        }
		        // A hit that is not taken runs the body with the values it had.
		        AActor* HitActor = Hit->Actor;
		        if (HitActor && !HitActor->IsPendingKill() && HitActor->IsA(BaseClass) && !HitActor->bIgnoredByTraces)
		        {
			        *OutActor = HitActor;
			        *HitLocation = Hit->Location;
			        *HitNormal = Hit->Normal;
		        }
		        Hit = Hit->Next;
		        return true;
	        });
	Mark.Pop();
}

// SetDefaultCollisionSize(float NewRadius, float NewHeight)
void AHalvrinPawn::execSetDefaultCollisionSize(FFrame& Stack, void* const Result)
{
	FLOAT NewRadius = 0.f;
	FLOAT NewHeight = 0.f;
	ReadParams(Stack, InParam(NewRadius), InParam(NewHeight));
	GuardCall(
	        [&]
	        {
		        SetCollisionSize(NewRadius, NewHeight);
		        // The defaults are written as they are: pawns that exist keep their size.
		        AActor* Default = GetClass()->GetDefaultActor();
		        Default->CollisionHeight = NewHeight;
		        Default->CollisionRadius = NewRadius;
	        });
}
