// The game engine: the engine of a running game, with the level being played.
#pragma once

#include "UnEngine.h"

class ENGINE_API UGameEngine : public UEngine
{
	DECLARE_CLASS(UGameEngine, UEngine)
public:
	UGameEngine() {}
	// Declares the game engine's object references, after the engine's own.
	void StaticConstructor();

	void Init() override;
	UBOOL Exec(const TCHAR* Cmd, FOutputDevice& Ar) override;

	UObject* GLevel; // the level being played
	UObject* GEntry; // the entry level
	INT InitCount;   // how often Init ran on this engine

	// The game engine's further state: levels, pending travel, server settings.
	enum
	{
		EngineSize = 464,
		OwnFieldsSize = 3 * 4,
		GameStateSize = EngineSize - sizeof(UEngine) - OwnFieldsSize,
	};
	BYTE GameState[GameStateSize];
};

// Called at the end of every UGameEngine::Init with the engine being initialised,
// while its caller has not yet gone on: what the caller had done before its base
// Init ran is what the observer sees. Null unless a test plants one.
extern ENGINE_API void (*GGameEngineInitObserver)(UGameEngine* Engine);

#if defined(__i386__)
static_assert(sizeof(UGameEngine) == UGameEngine::EngineSize, "UGameEngine has the engine's size on x86");
#endif
