// Levels: a level holds its actors in one list, whose first entry is the level-info
// actor, and its own time. The engine it belongs to is the road to the client, the
// render device and the audio subsystem. A level lives in a package, its outer.
#pragma once

#include "UnController.h"
#include "UnEngine.h"
#include "UnPawn.h"
#include "UnZone.h"

class UModel;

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

	TArrayNoInit<AActor*> Actors; // every actor of the level; None where one was destroyed
	UEngine* Engine;              // the engine the level belongs to
	UModel* Model;                // the level's BSP geometry; none for a level without geometry
	DOUBLE TimeSeconds;           // the level time, in seconds since the level began
};
