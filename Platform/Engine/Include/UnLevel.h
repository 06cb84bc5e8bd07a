// Levels: a level holds its actors in one list, whose first entry is the level-info
// actor, and its own time. The engine it belongs to is the road to the client, the
// render device and the audio subsystem. A level lives in a package, its outer.
#pragma once

#include "UnController.h"
#include "UnEngine.h"
#include "UnPawn.h"
#include "UnZone.h"

class UModel;
class FMemStack;
struct FCheckResult;

class ENGINE_API ULevel : public UObject
{
	DECLARE_CLASS(ULevel, UObject)
public:
	// An empty level, as the engine constructs one before it fills it.
	ULevel() {}
	// A new level of InEngine: its level-info actor and the default physics volume are
	// its first two actors.
	explicit ULevel(UEngine* InEngine);
	// Declares the level's object references.
	void StaticConstructor();

	// Destroys an actor: its entry in the list becomes None, it is marked pending kill
	// and destroyed. Its memory stays until the garbage collector frees it. True
	// when the actor is destroyed, now or before.
	virtual UBOOL DestroyActor(AActor* ThisActor, UBOOL bNetForce = 0);
	// Drops the None entries of destroyed actors from the list, keeping the order of
	// the rest: at once with bForce, else only once they make up a quarter of it.
	virtual void CleanupDestroyed(UBOOL bForce);

	// A new actor of Class at Location, at the end of the list; null, with a log line,
	// for a class that is not an actor class the engine can construct.
	AActor* SpawnActor(UClass* Class, FName InName = NAME_None, const FVector& Location = FVector(0.f, 0.f, 0.f),
	        const FRotator& Rotation = FRotator(0, 0, 0));
	// One frame: the level time advances, then every actor in the list that is not
	// pending kill ticks, in list order, actors spawned during the frame included.
	void Tick(ELevelTick TickType, FLOAT DeltaSeconds);
	// The index of Actor in the list, INDEX_NONE when it is not there (or is none).
	INT GetActorIndex(AActor* Actor) const;
	ALevelInfo* GetLevelInfo() const { return Actors.Num() ? (ALevelInfo*)Actors(0) : nullptr; }

	// Collision (Source/UnLevelCollision.cpp). Every hit of a point, or of a box of
	// half-size Extent, going from Start to End, as a list on Mem ordered by time:
	// the level's polygons (TraceFlags with TRACE_LevelGeometry; the hit actor is
	// LevelInfo, the item the first node of the polygon's plane) and the cylinders of
	// the colliding actors of the kinds TraceFlags chooses, SourceActor left out. An
	// actor's cylinder counts grown by the box's X and Z half-sizes; a cylinder that
	// holds the start is not reported. Null when nothing is hit.
	virtual FCheckResult* MultiLineCheck(FMemStack& Mem, const FVector& End, const FVector& Start,
	        const FVector& Extent, ALevelInfo* LevelInfo, DWORD TraceFlags, AActor* SourceActor);
	// The first thing that blocks Mover's cylinder when its centre goes from Start by
	// Delta, in Hit: the level's geometry for an actor that collides with the world
	// (the cylinder meets it as its bounding box), and the cylinders of blocking
	// actors for a blocking actor; bIgnorePawns leaves out pawns, bIgnoreBases the
	// actors Mover is based on and those based on it. With bNoFail a start inside the
	// geometry does not block. False, and Hit's time 1, when nothing does.
	UBOOL SweepActor(AActor* Mover, const FVector& Start, const FVector& Delta, FCheckResult& Hit,
	        UBOOL bIgnorePawns = 0, UBOOL bIgnoreBases = 0, UBOOL bNoFail = 0);
	// Moves Actor by Delta as far as it gets, to MoveSkin short of what blocks it, and
	// gives it NewRotation; Hit gets the fraction moved (1.0 when not blocked), and
	// the normal, actor and item of what blocked it; the options are SweepActor's.
	// With bTest the actor stays where it is. False for an actor that cannot move, a
	// destroyed one or one of another level.
	virtual UBOOL MoveActor(AActor* Actor, const FVector& Delta, const FRotator& NewRotation, FCheckResult& Hit,
	        UBOOL bTest = 0, UBOOL bIgnorePawns = 0, UBOOL bIgnoreBases = 0, UBOOL bNoFail = 0);
	// Gives Actor the zone of its location: zone 0, outside the world, everywhere in
	// a level without geometry.
	void SetActorZone(AActor* Actor);

	TArrayNoInit<AActor*> Actors; // every actor of the level; None where one was destroyed
	UEngine* Engine;              // the engine the level belongs to
	UModel* Model;                // the level's BSP geometry; none for a level without geometry
	DOUBLE TimeSeconds;           // the level time, in seconds since the level began
};
