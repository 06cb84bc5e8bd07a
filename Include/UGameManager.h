// The game manager: the one object of its class that the process hands to script.
// GetGameManager makes it on first use, with the engine's system object as its
// outer and the flags of the package's own objects, and gives the same object
// until it is destroyed; then the next call makes a new one. SaveLevel writes a
// level's package to a file.
#pragma once

#include "HalvrinNative.h"

class HALVRIN_API UGameManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UGameManager, UObject)

protected:
	UGameManager();

public:
	void execSaveLevel(FFrame& Stack, void* const Result);
	void execGetGameManager(FFrame& Stack, void* const Result);

	DWORD ScriptWord; // the script class's one 32-bit property; native code never reads it
};

// The game manager GetGameManager hands out; null before the first call. The
// object's destructor empties it, so it never points at freed memory.
extern UGameManager* GGameManager;

// The body of GetGameManager: the cached game manager while it is not destroyed,
// else a new one, which becomes the cached one.
UGameManager* GetGameManagerInstance();
