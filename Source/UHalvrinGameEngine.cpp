// The package's game engine.
#include "UHalvrinGameEngine.h"

#include "NativeCalls.h"

// Null until Init stores the engine here, so execGetEngine returns None before then.
UHalvrinGameEngine* GEngineInstance = nullptr;

void UHalvrinGameEngine::Init()
{
	UGameEngine::Init();
	// Published only after the base start-up has returned.
	GEngineInstance = this;
}

void UHalvrinGameEngine::execGetEngine(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	GuardCall(Result, (UObject*)nullptr, [] { return (UObject*)GEngineInstance; });
}
