// The game engine: the engine of a running game, with the level being played.
#pragma once

#include "UnEngine.h"

class ENGINE_API UGameEngine : public UEngine
{
	DECLARE_CLASS(UGameEngine, UEngine)
public:
	UGameEngine() {}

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

#if defined(__i386__)
static_assert(sizeof(UGameEngine) == UGameEngine::EngineSize, "UGameEngine has the engine's size on x86");
#endif
