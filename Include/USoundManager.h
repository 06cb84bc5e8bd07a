// The script's sound service: loads a sound file from disk into a new engine sound, MP3
// files decoded to a WAV image first, and stops a sound that an actor plays.
#pragma once

#include "HalvrinNative.h"

class USound;

class HALVRIN_API USoundManager : public UObject
{
	DECLARE_HALVRIN_CLASS(USoundManager, UObject)

protected:
	USoundManager();

public:
	// A new sound that the engine owns, in Outer or, when Outer is null, in the transient
	// package, named by the engine.
	static USound* CreateSound(UObject* Outer);

	void execStopSound(FFrame& Stack, void* const Result);
	void execLoadSound(FFrame& Stack, void* const Result);
};
