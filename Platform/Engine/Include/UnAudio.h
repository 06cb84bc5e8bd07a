// Sounds and the engine's audio subsystem. A sound holds the bytes of a sound file with
// the name of its format; the audio subsystem keeps which sound each actor plays, so that
// stopping answers for exactly that actor and sound.
#pragma once

#include "UnEngine.h"

class AActor;

class ENGINE_API USound : public UObject
{
	DECLARE_CLASS(USound, UObject)
public:
	USound() {}

	FName GetFileType() const { return FileType; }
	void SetFileType(FName InFileType) { FileType = InFileType; }
	FLOAT GetDuration() const { return Duration; }
	void SetDuration(FLOAT InDuration) { Duration = InDuration; }
	TLazyArray<BYTE>& GetData() { return Data; }
	const TLazyArray<BYTE>& GetData() const { return Data; }

private:
	FName FileType;        // the format of Data: "WAV" for a RIFF/WAVE file
	FLOAT Duration;        // seconds
	TLazyArray<BYTE> Data; // the sound file's bytes
};

class ENGINE_API UAudioSubsystem : public USubsystem
{
	DECLARE_CLASS(UAudioSubsystem, USubsystem)
public:
	UAudioSubsystem() {}
	// Declares the references to what plays: the actors and their sounds.
	void StaticConstructor();
	// The audio subsystem answers no console command here.
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override { return 0; }

	// Starts Sound on Actor; a sound may play on several actors and an actor play several
	// sounds. False for a null actor or sound.
	virtual UBOOL PlaySound(AActor* Actor, USound* Sound);
	// Stops every play of Sound on Actor, or of every sound on Actor when Sound is null.
	// True when something stopped.
	virtual UBOOL StopSound(AActor* Actor, USound* Sound);
	UBOOL IsPlaying(AActor* Actor, USound* Sound) const;

private:
	struct FPlayingSound
	{
		AActor* Actor;
		USound* Sound;
	};
	TArray<FPlayingSound> Playing;
};
