// The package's game engine: the engine's own, which records itself when it is
// initialised so that script can reach it through GetEngine.
#pragma once

#include "Engine.h"
#include "HalvrinNative.h"

class HALVRIN_API UHalvrinGameEngine : public UGameEngine
{
	DECLARE_HALVRIN_CLASS(UHalvrinGameEngine, UGameEngine)

public:
	UHalvrinGameEngine();

	void Init() override;
	void execGetEngine(FFrame& Stack, void* const Result);
};

// The engine that last ran UHalvrinGameEngine::Init; null before.
extern UHalvrinGameEngine* GEngineInstance;
