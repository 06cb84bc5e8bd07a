// The actor-manager natives.
#include "UActorManager.h"

#include "NativeCalls.h"

void UActorManager::execSetPhysicsEx(FFrame& Stack, void* const Result)
{
	AActor* Actor = nullptr;
	BYTE NewPhysics = 0;
	AActor* NewFloor = nullptr;
	FVector NewFloorVector;
	ReadParams(Stack, InParam(Actor), InParam(NewPhysics), InParam(NewFloor),
	        OptionalParam(NewFloorVector, FVector(0.f, 0.f, 1.f)));
	if (!Actor)
		return;
	GuardCall([&] { Actor->setPhysics(NewPhysics, NewFloor, NewFloorVector); });
}

void UActorManager::execGetActorIndex(FFrame& Stack, void* const Result)
{
	// One word that script passes and nothing reads; wide enough for an object
	// reference on every platform.
	UObject* Level = nullptr;
	AActor* Actor = nullptr;
	ReadParams(Stack, InParam(Level), InParam(Actor));
	GuardCall(Result, INT(INDEX_NONE),
	        [&]
	        {
		        // An actor that no level holds has no index, as one of None has none.
		        ULevel* Own = Actor ? Actor->GetLevel() : nullptr;
		        return Own ? Own->GetActorIndex(Actor) : INT(INDEX_NONE);
	        });
}

void UActorManager::execIsOverlapping(FFrame& Stack, void* const Result)
{
	AActor* ActorA = nullptr;
	AActor* ActorB = nullptr;
	ReadParams(Stack, InParam(ActorA), InParam(ActorB));
	GuardCall(Result, UBOOL(0), [&] { return ActorA && ActorB ? ActorA->IsOverlapping(ActorB) : UBOOL(0); });
}

void UActorManager::execIsBasedOn(FFrame& Stack, void* const Result)
{
	AActor* ActorA = nullptr;
	AActor* ActorB = nullptr;
	ReadParams(Stack, InParam(ActorA), InParam(ActorB));
	GuardCall(Result, UBOOL(0), [&] { return ActorA && ActorB ? ActorA->IsBasedOn(ActorB) : UBOOL(0); });
}
