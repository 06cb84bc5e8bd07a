// What the engine's physics offers a pawn's own movement code: collision sizes,
// the turn at a second wall, velocity updates, stepping up, wall hits and the
// reachability tests.
#include "Engine.h"

void AActor::SetCollisionSize(FLOAT NewRadius, FLOAT NewHeight)
{
	CollisionRadius = NewRadius;
	CollisionHeight = NewHeight;
}

void AActor::TwoWallAdjust(
        const FVector& DesiredDir, FVector& Delta, const FVector& HitNormal, const FVector& OldHitNormal, FLOAT HitTime)
{
	if ((OldHitNormal | HitNormal) <= 0.f)
	{
		// A corner of a right angle or less: only the crease goes on along both walls.
		const FVector Crease = (HitNormal ^ OldHitNormal).SafeNormal();
		Delta = Crease * ((Delta | Crease) * (1.f - HitTime));
		if ((Delta | DesiredDir) < 0.f)
			Delta = -Delta;
	}
	else
	{
		Delta = (Delta - HitNormal * (Delta | HitNormal)) * (1.f - HitTime);
		if ((Delta | DesiredDir) <= 0.f)
			Delta = FVector(0.f, 0.f, 0.f);
	}
}

void APawn::calcVelocity(
        FVector AccelDir, FLOAT DeltaTime, FLOAT MaxSpeed, FLOAT Friction, INT bFluid, INT bBrake, INT bBuoyant)
{
	FLOAT Drag = Friction * DeltaTime;
	Drag = Drag < 0.f ? 0.f : (Drag > 1.f ? 1.f : Drag);
	const FVector Along = bFluid ? FVector(0.f, 0.f, 0.f) : AccelDir * (Velocity | AccelDir);
	Velocity = Along + (Velocity - Along) * (1.f - Drag) + Acceleration * DeltaTime;
	if (MaxSpeed >= 0.f && Velocity.SizeSquared() > MaxSpeed * MaxSpeed)
		Velocity = Velocity.SafeNormal() * MaxSpeed;
}

UBOOL APawn::IsHumanControlled()
{
	return Controller && Controller->IsA(APlayerController::StaticClass());
}

void APawn::stepUp(const FVector& GravDir, const FVector& DesiredDir, const FVector& Delta, FCheckResult& Hit)
{
	const FVector Up = GravDir * -MaxStepHeight;
	XLevel->MoveActor(this, Up, Rotation, Hit);
	XLevel->MoveActor(this, Delta, Rotation, Hit);
	if (Hit.Time < 1.f)
	{
		// Still in the way above the step: slide along it with what is left.
		processHitWall(Hit.Normal, Hit.Actor);
		const FVector Slide = (Delta - Hit.Normal * (Delta | Hit.Normal)) * (1.f - Hit.Time);
		if ((Slide | Delta) > 0.f)
			XLevel->MoveActor(this, Slide, Rotation, Hit);
	}
	XLevel->MoveActor(this, -Up, Rotation, Hit);
}

void APawn::processHitWall(FVector HitNormal, AActor* HitActor)
{
	HitWallCount++;
	HitWallNormal = HitNormal;
	HitWall = HitActor;
}

UBOOL APawn::ReachesStraight(const FVector& Start, const FVector& Dest, AActor* GoalActor)
{
	if (!XLevel)
		return 0;
	// A level with geometry has places outside the world, which nothing reaches.
	if (XLevel->Model && !XLevel->Model->PointRegion(Level, Dest).ZoneNumber)
		return 0;
	FCheckResult Hit;
	if (!XLevel->SweepActor(this, Start, Dest - Start, Hit))
		return 1;
	return GoalActor && Hit.Actor == GoalActor;
}

// Walking: Dest lies at most a step height above the pawn, the way one step height
// above the straight line is clear, and a floor lies under Dest within the step
// height below the pawn's feet.
INT APawn::walkReachable(FVector Dest, INT ReachFlags, AActor* GoalActor)
{
	const FVector Up(0.f, 0.f, MaxStepHeight);
	if (Dest.Z - Location.Z > MaxStepHeight || !ReachesStraight(Location + Up, Dest + Up, GoalActor))
		return 0;
	FCheckResult Hit;
	if (!XLevel->SweepActor(this, Dest + Up, Up * -2.f, Hit, 1) || Hit.Normal.Z < MinFloorZ)
		return 0;
	return ReachFlags | R_WALK;
}

// Flying: the straight way is clear.
INT APawn::flyReachable(FVector Dest, INT ReachFlags, AActor* GoalActor)
{
	return ReachesStraight(Location, Dest, GoalActor) ? (ReachFlags | R_FLY) : 0;
}

// Swimming: the straight way is clear and the pawn is in water.
INT APawn::swimReachable(FVector Dest, INT ReachFlags, AActor* GoalActor)
{
	if (!PhysicsVolume || !PhysicsVolume->bWaterVolume)
		return 0;
	return ReachesStraight(Location, Dest, GoalActor) ? (ReachFlags | R_SWIM) : 0;
}
