// Sounds and the audio subsystem.
#include "Engine.h"

IMPLEMENT_CLASS(USound, 0, "Engine")
IMPLEMENT_CLASS(UAudioSubsystem, CLASS_Transient, "Engine")

UBOOL UAudioSubsystem::PlaySound(AActor* Actor, USound* Sound)
{
	if (!Actor || !Sound)
		return 0;
	Playing.AddItem(FPlayingSound{Actor, Sound});
	return 1;
}

UBOOL UAudioSubsystem::StopSound(AActor* Actor, USound* Sound)
{
	UBOOL bStopped = 0;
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
