// Sounds and the audio subsystem.
#include "Engine.h"

// Sounds in play are kept as a plain list of actor and sound pairs: starting appends a pair,
// stopping removes the matching ones, and the query scans for an exact match. The static
// constructor describes the pair as a struct, so that the object references inside the list are
// declared too.
IMPLEMENT_CLASS(USound, 0, "Engine")
IMPLEMENT_CLASS(UAudioSubsystem, CLASS_Transient, "Engine")

void UAudioSubsystem::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	UStruct* PlayingSound = new (Class, FName(TEXT("PlayingSound"), FNAME_Add)) UStruct(nullptr, sizeof(FPlayingSound));
	PlayingSound->AddProperty(TEXT("Actor"), CPT_Object, offsetof(FPlayingSound, Actor));
	PlayingSound->AddProperty(TEXT("Sound"), CPT_Object, offsetof(FPlayingSound, Sound));
	UProperty* Play = new UProperty(FName(TEXT("Play"), FNAME_Add), CPT_Struct, 0);
	Play->Struct = PlayingSound;
	Play->ElementSize = PlayingSound->GetPropertiesSize();
	Class->AddArrayProperty(TEXT("Playing"), offsetof(UAudioSubsystem, Playing), Play);
}

UBOOL UAudioSubsystem::PlaySound(AActor* Actor, USound* Sound)
{
	if (!Actor || !Sound)
		return 0;
	// A pair already listed is added again, so the same sound can play twice on one actor.
	Playing.AddItem(FPlayingSound{Actor, Sound});
	return 1;
}

UBOOL UAudioSubsystem::StopSound(AActor* Actor, USound* Sound)
{
	UBOOL bStopped = 0;
	// Runs from the end because Remove shifts later entries down, and those have already been
	// looked at. A null Sound matches whatever the actor plays.
	for (INT Index = Playing.Num() - 1; Index >= 0; Index--)
		if (Playing(Index).Actor == Actor && (!Sound || Playing(Index).Sound == Sound))
		{
			Playing.Remove(Index);
			bStopped = 1;
		}
	return bStopped;
}

UBOOL UAudioSubsystem::IsPlaying(AActor* Actor, USound* Sound) const
{
	for (const FPlayingSound& Play : Playing)
		if (Play.Actor == Actor && Play.Sound == Sound)
			return 1;
	return 0;
}
