// The engine object and the game engine.
#include "Engine.h"

IMPLEMENT_CLASS(USubsystem, CLASS_Abstract, "Core")
IMPLEMENT_CLASS(UEngine, CLASS_Abstract | CLASS_Config, "Engine")
IMPLEMENT_CLASS(UGameEngine, CLASS_Config | CLASS_Transient, "Engine")

void UEngine::StaticConstructor()
{
	CacheSizeMegs = 2;
	bUseSound = 1;
}

void UEngine::Init()
{
	bInitialized = 1;
}

UBOOL UEngine::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	return 0;
}

void (*GGameEngineInitObserver)(UGameEngine* Engine) = nullptr;

void UGameEngine::Init()
{
	UEngine::Init();
	InitCount++;
	if (GGameEngineInitObserver)
		GGameEngineInitObserver(this);
}

UBOOL UGameEngine::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	return UEngine::Exec(Cmd, Ar);
}
