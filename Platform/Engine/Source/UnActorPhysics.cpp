// What an actor stands on and what it touches: its base, the physics switch that
// sets the base, and the overlap of collision cylinders.
#include "Engine.h"

#include <cmath>

UBOOL AActor::IsBasedOn(const AActor* Other) const
{
	// SetBase refuses every base that would close a loop, so the chain ends.
	for (const AActor* Test = Base; Test; Test = Test->Base)
		if (Test == Other)
			return 1;
	return 0;
}

UBOOL AActor::IsOverlapping(const AActor* Other) const
{
	if (Other == this)
		return 0;
	const FVector Apart = Other->Location - Location;
	const FLOAT Radii = CollisionRadius + Other->CollisionRadius;
	const FLOAT Heights = CollisionHeight + Other->CollisionHeight;
	return Apart.X * Apart.X + Apart.Y * Apart.Y < Radii * Radii && std::fabs(Apart.Z) < Heights;
}

void AActor::SetBase(AActor* NewBase, const FVector& NewFloor)
{
	if (NewBase == this || (NewBase && NewBase->IsBasedOn(this)))
		return;
	Base = NewBase;
}

void APawn::SetBase(AActor* NewBase, const FVector& NewFloor)
{
	Floor = NewFloor;
	AActor::SetBase(NewBase, NewFloor);
}

void AActor::setPhysics(BYTE NewPhysics, AActor* NewFloor, FVector NewFloorV)
{
	if (Physics == NewPhysics)
		return;
	Physics = NewPhysics;
	// Without level geometry there is no floor to find under the actor: the floor is
	// the one the caller names, none included.
	const bool bRests = Physics == PHYS_None || Physics == PHYS_Walking;
	SetBase(bRests ? NewFloor : nullptr, NewFloorV);
}
