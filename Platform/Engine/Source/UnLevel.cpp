// Levels: spawning, destroying and ticking their actors.
#include "Engine.h"

// A level owns a list of actors whose first entry is its level info. Spawning appends to the list,
// destroying only blanks the actor's slot, and CleanupDestroyed later closes the gaps. Ticking
// walks the list by index, which blank slots leave undisturbed.
IMPLEMENT_CLASS(ULevel, 0, "Engine")

ULevel::ULevel(UEngine* InEngine)
{
	Engine = InEngine;
	Model = nullptr;
	TimeSeconds = 0.0;
	// The level info has to be spawned first, because SpawnActor takes the first actor as the
	// level info. Neither of these two spawns finds a default volume yet, so their PhysicsVolume
	// is filled in by hand below.
	ALevelInfo* Info = (ALevelInfo*)SpawnActor(ALevelInfo::StaticClass());
	APhysicsVolume* Volume = (APhysicsVolume*)SpawnActor(APhysicsVolume::StaticClass());
	Info->DefaultPhysicsVolume = Volume;
	Info->PhysicsVolume = Volume;
	Volume->PhysicsVolume = Volume;
}

void ULevel::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	Class->AddArrayProperty(
	        TEXT("Actors"), offsetof(ULevel, Actors), new UProperty(FName(TEXT("Actor"), FNAME_Add), CPT_Object, 0));
	Class->AddProperty(TEXT("Engine"), CPT_Object, offsetof(ULevel, Engine));
	Class->AddProperty(TEXT("Model"), CPT_Object, offsetof(ULevel, Model));
}

AActor* ULevel::SpawnActor(UClass* Class, FName InName, const FVector& Location, const FRotator& Rotation)
{
	if (!Class || !Class->IsChildOf(AActor::StaticClass()) || !Class->ClassConstructor)
	{
		GLog->Logf(TEXT("SpawnActor failed because %s is not an actor class that can be spawned"),
		        Class ? Class->GetName() : TEXT("None"));
		return nullptr;
	}
	AActor* Actor = (AActor*)StaticConstructObject(Class, GetOuter(), InName);
	ALevelInfo* Info = GetLevelInfo();
	if (!Info)
		Info = (ALevelInfo*)Actor; // the first actor of a level is its level info
	Actor->XLevel = this;
	Actor->Level = Info;
	Actor->Location = Location;
	Actor->Rotation = Rotation;
	// Needs Level and Location, which the zone is worked out from, to be set already.
	SetActorZone(Actor);
	Actor->PhysicsVolume = Info->DefaultPhysicsVolume;
	Actors.AddItem(Actor);
	return Actor;
}

UBOOL ULevel::DestroyActor(AActor* ThisActor, UBOOL bNetForce)
{
	if (!ThisActor)
		return 0;
	if (ThisActor->bDeleteMe)
		return 1;
	// Marked before the teardown, so a nested call for the same actor returns at once.
	ThisActor->bDeleteMe = 1;
	INT Index = Actors.FindItemIndex(ThisActor);
	if (Index != INDEX_NONE)
		Actors(Index) = nullptr;
	ThisActor->ConditionalDestroy();
	return 1;
}

void ULevel::CleanupDestroyed(UBOOL bForce)
{
	INT Destroyed = 0;
	for (AActor* Actor : Actors)
		Destroyed += Actor == nullptr;
	// Unforced, it waits until a quarter of the slots are empty: of 100, 24 stay and 25 are
	// compacted.
	if (Destroyed == 0 || (!bForce && Destroyed * 4 < Actors.Num()))
		return;
	INT Kept = 0;
	for (INT Index = 0; Index < Actors.Num(); Index++)
		if (Actors(Index))
			Actors(Kept++) = Actors(Index);
	Actors.Remove(Kept, Actors.Num() - Kept);
}

INT ULevel::GetActorIndex(AActor* Actor) const
{
	// None is no actor, though the list may hold None entries.
	return Actor ? Actors.FindItemIndex(Actor) : INDEX_NONE;
}

void ULevel::Tick(ELevelTick TickType, FLOAT DeltaSeconds)
{
	TimeSeconds += DeltaSeconds;
	// Num is read afresh on each pass, so actors spawned during the tick are ticked in it too.
	// Compacting the list inside this loop would shift entries and skip some.
	for (INT Index = 0; Index < Actors.Num(); Index++)
	{
		AActor* Actor = Actors(Index);
		if (Actor && !Actor->IsPendingKill())
			Actor->Tick(DeltaSeconds, TickType);
	}
}
