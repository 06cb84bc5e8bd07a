// Actor services for script: a trace that names the material and polygon flags of
// the level's surface at each hit, whether one actor stands on another or overlaps
// it, an actor's index in its level, and a physics switch with an explicit floor.
// The natives never read their own object, so any UActorManager serves, the class
// default object included. Each answers its neutral result for an actor of None.
#pragma once

#include "Engine.h"
#include "HalvrinNative.h"

class HALVRIN_API UActorManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UActorManager, UObject)

public:
	// iterator TraceTexture(Actor Actor, class<Actor> BaseClass, out Actor HitActor,
	//         out name TexName, out name TexGroup, out int TexFlags, out vector HitLoc,
	//         out vector HitNorm, vector TraceEnd, optional vector TraceStart,
	//         optional vector TraceExtent)
	void execTraceTexture(FFrame& Stack, void* const Result);
	// SetPhysicsEx(Actor Actor, byte NewPhysics, Actor NewFloor, optional vector NewFloorVector)
	void execSetPhysicsEx(FFrame& Stack, void* const Result);
	// int GetActorIndex(Level, Actor Actor): the first parameter plays no part.
	void execGetActorIndex(FFrame& Stack, void* const Result);
	// bool IsOverlapping(Actor ActorA, Actor ActorB)
	void execIsOverlapping(FFrame& Stack, void* const Result);
	// bool IsBasedOn(Actor ActorA, Actor ActorB)
	void execIsBasedOn(FFrame& Stack, void* const Result);

protected:
	UActorManager();
};
