// The level's collision: multi-line checks, sweeps and moves against the BSP
// model's polygons and the actors' collision cylinders. There is no collision hash:
// a check looks at every actor of the level and every plane of the model.
#include "Engine.h"

#include <cmath>

namespace
{
// The trace flag that chooses an actor of this kind.
DWORD TraceKind(const AActor* Actor)
{
	if (Actor->IsA(APawn::StaticClass()))
		return TRACE_Pawns;
	if (Actor->IsA(APhysicsVolume::StaticClass()))
		return TRACE_Volumes;
	return TRACE_Others;
}

// The first contact of a box of half-size Extent, whose centre moves from Start by
// Delta, with Other's cylinder grown by the box's X and Z half-sizes. A start
// inside the grown cylinder meets nothing, so that actors that overlap can part.
bool SweepCylinder(const AActor* Other, const FVector& Start, const FVector& Delta, const FVector& Extent,
        FLOAT& OutTime, FVector& OutNormal)
{
	const double Radius = double(Other->CollisionRadius) + Extent.X;
	const double Height = double(Other->CollisionHeight) + Extent.Z;
	if (!(Radius > 0.0) || !(Height > 0.0))
		return false;
	const double Px = double(Start.X) - Other->Location.X, Py = double(Start.Y) - Other->Location.Y;
	const double Pz = double(Start.Z) - Other->Location.Z;
	const double Dx = Delta.X, Dy = Delta.Y, Dz = Delta.Z;
	const double Across = Px * Px + Py * Py - Radius * Radius;
	if (Across < 0.0 && std::fabs(Pz) < Height)
		return false;
	double Best = 2.0;
	FVector Normal(0.f, 0.f, 0.f);
	// The side: where the distance from the axis comes down to the radius.
	const double A = Dx * Dx + Dy * Dy;
	const double HalfB = Px * Dx + Py * Dy;
	if (A > 0.0 && Across >= 0.0 && HalfB < 0.0)
	{
		const double Discriminant = HalfB * HalfB - A * Across;
		if (Discriminant >= 0.0)
		{
			const double Time = (-HalfB - std::sqrt(Discriminant)) / A;
			if (Time >= 0.0 && Time <= 1.0 && std::fabs(Pz + Time * Dz) <= Height)
			{
				Best = Time;
				Normal = FVector(FLOAT((Px + Time * Dx) / Radius), FLOAT((Py + Time * Dy) / Radius), 0.f).SafeNormal();
			}
		}
	}
	// The caps: where the height comes down to the half-height inside the radius.
	const double CapZ = Dz < 0.0 ? Height : -Height;
	if (Dz != 0.0 && (Dz < 0.0 ? Pz >= Height : Pz <= -Height))
	{
		const double Time = (CapZ - Pz) / Dz;
		const double X = Px + Time * Dx, Y = Py + Time * Dy;
		if (Time >= 0.0 && Time <= 1.0 && Time < Best && X * X + Y * Y <= Radius * Radius)
		{
			Best = Time;
			Normal = FVector(0.f, 0.f, Dz < 0.0 ? 1.f : -1.f);
		}
	}
	if (Best > 1.0)
		return false;
	OutTime = FLOAT(Best);
	OutNormal = Normal;
	return true;
}

// The first contact of the box with any node of the plane whose chain starts at iFirst.
bool SweepPlane(const UModel* Model, INT iFirst, const FVector& Start, const FVector& Delta, const FVector& Extent,
        bool bStartInsideBlocks, FLOAT& OutTime, FVector& OutNormal)
{
	bool bMet = false;
	for (INT iNode = iFirst; iNode != INDEX_NONE; iNode = Model->Nodes(iNode).iPlane)
	{
		FLOAT Time;
		FVector Normal;
		const ESweepContact Contact = Model->SweepNode(iNode, Start, Delta, Extent, Time, Normal);
		if (Contact == SWEEP_None || (Contact == SWEEP_StartsInside && !bStartInsideBlocks))
			continue;
		if (!bMet || Time < OutTime)
		{
			OutTime = Time;
			OutNormal = Normal;
			bMet = true;
		}
	}
	return bMet;
}

// Hands the box's first contact with each plane of the model to Found(Time, Normal, iFirst).
template <class TFound>
void SweepPlanes(const UModel* Model, const FVector& Start, const FVector& Delta, const FVector& Extent,
        bool bStartInsideBlocks, TFound&& Found)
{
	for (INT iFirst : Model->Planes)
	{
		FLOAT Time;
		FVector Normal;
		if (SweepPlane(Model, iFirst, Start, Delta, Extent, bStartInsideBlocks, Time, Normal))
			Found(Time, Normal, iFirst);
	}
}

// Hands the box's contact with the cylinder of each live actor that Accept lets through
// to Found(Actor, Time, Normal).
template <class TAccept, class TFound>
void SweepActors(const TArray<AActor*>& Actors, const FVector& Start, const FVector& Delta, const FVector& Extent,
        TAccept&& Accept, TFound&& Found)
{
	for (AActor* Actor : Actors)
	{
		if (!Actor || Actor->bDeleteMe || !Accept(Actor))
			continue;
		FLOAT Time;
		FVector Normal;
		if (SweepCylinder(Actor, Start, Delta, Extent, Time, Normal))
			Found(Actor, Time, Normal);
	}
}

bool BlocksActors(const AActor* Actor)
{
	return Actor->bCollideActors && Actor->bBlockActors;
}
} // namespace

FCheckResult* ULevel::MultiLineCheck(FMemStack& Mem, const FVector& End, const FVector& Start, const FVector& Extent,
        ALevelInfo* LevelInfo, DWORD TraceFlags, AActor* SourceActor)
{
	const FVector Delta = End - Start;
	FCheckResult* First = nullptr;
	// Each hit goes in after those at its time or earlier, so hits at one time keep
	// the order in which they were found: the level's planes, then the actors.
	auto Add = [&](AActor* Actor, FLOAT Time, const FVector& Normal, INT Item)
	{
		FCheckResult* Hit = new (Mem) FCheckResult(Time);
		Hit->Actor = Actor;
		Hit->Location = Start + Delta * Time;
		Hit->Normal = Normal;
		Hit->Item = Item;
		FCheckResult** Link = &First;
		while (*Link && (*Link)->Time <= Time)
			Link = &(*Link)->Next;
		Hit->Next = *Link;
		*Link = Hit;
	};
	if ((TraceFlags & TRACE_LevelGeometry) && Model)
		SweepPlanes(Model, Start, Delta, Extent, true,
		        [&](FLOAT Time, const FVector& Normal, INT iFirst) { Add((AActor*)LevelInfo, Time, Normal, iFirst); });
	SweepActors(
	        Actors, Start, Delta, Extent,
	        [&](const AActor* Actor)
	        { return Actor != SourceActor && Actor->bCollideActors && (TraceFlags & TraceKind(Actor)); },
	        [&](AActor* Actor, FLOAT Time, const FVector& Normal) { Add(Actor, Time, Normal, INDEX_NONE); });
	return First;
}

UBOOL ULevel::SweepActor(AActor* Mover, const FVector& Start, const FVector& Delta, FCheckResult& Hit,
        UBOOL bIgnorePawns, UBOOL bIgnoreBases, UBOOL bNoFail)
{
	Hit = FCheckResult(1.f);
	Hit.Location = Start + Delta;
	if (Delta.IsZero())
		return 0;
	const FVector Extent(Mover->CollisionRadius, Mover->CollisionRadius, Mover->CollisionHeight);
	UBOOL bBlocked = 0;
	auto Keep = [&](AActor* Actor, FLOAT Time, const FVector& Normal, INT Item)
	{
		if (bBlocked && Time >= Hit.Time)
			return;
		bBlocked = 1;
		Hit.Actor = Actor;
		Hit.Time = Time;
		Hit.Normal = Normal;
		Hit.Item = Item;
		Hit.Location = Start + Delta * Time;
	};
	if (Mover->bCollideWorld && Model)
		SweepPlanes(Model, Start, Delta, Extent, !bNoFail,
		        [&](FLOAT Time, const FVector& Normal, INT iFirst) { Keep(GetLevelInfo(), Time, Normal, iFirst); });
	if (BlocksActors(Mover))
		SweepActors(
		        Actors, Start, Delta, Extent,
		        [&](AActor* Other)
		        {
			        return Other != Mover && BlocksActors(Other) &&
			               !(bIgnorePawns && Other->IsA(APawn::StaticClass())) &&
			               !(bIgnoreBases && (Mover->IsBasedOn(Other) || Other->IsBasedOn(Mover)));
		        },
		        [&](AActor* Other, FLOAT Time, const FVector& Normal) { Keep(Other, Time, Normal, INDEX_NONE); });
	return bBlocked;
}

UBOOL ULevel::MoveActor(AActor* Actor, const FVector& Delta, const FRotator& NewRotation, FCheckResult& Hit,
        UBOOL bTest, UBOOL bIgnorePawns, UBOOL bIgnoreBases, UBOOL bNoFail)
{
	Hit = FCheckResult(1.f);
	if (!Actor || Actor->bDeleteMe || Actor->XLevel != this)
		return 0;
	FVector Moved = Delta;
	if (SweepActor(Actor, Actor->Location, Delta, Hit, bIgnorePawns, bIgnoreBases, bNoFail))
	{
		// Back along the move until MoveSkin lies between the actor and the contact.
		const FLOAT Approach = -(Delta | Hit.Normal);
		FLOAT Time = Approach > 0.f ? Hit.Time - MoveSkin / Approach : 0.f;
		Hit.Time = Time > 0.f ? Time : 0.f;
		Moved = Delta * Hit.Time;
	}
	Hit.Location = Actor->Location + Moved;
	if (bTest)
		return 1;
	Actor->Location = Hit.Location;
	Actor->Rotation = NewRotation;
	SetActorZone(Actor);
	return 1;
}

void ULevel::SetActorZone(AActor* Actor)
{
	Actor->Region = Model ? Model->PointRegion(Actor->Level, Actor->Location)
	                      : FPointRegion{(AZoneInfo*)Actor->Level, INDEX_NONE, 0};
}
