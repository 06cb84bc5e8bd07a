// The engine object and the game engine.
#include "Engine.h"

IMPLEMENT_CLASS(USubsystem, CLASS_Abstract, "Core")
IMPLEMENT_CLASS(UEngine, CLASS_Abstract | CLASS_Config, "Engine")
IMPLEMENT_CLASS(UGameEngine, CLASS_Config | CLASS_Transient, "Engine")

void UEngine::StaticConstructor()
{
	CacheSizeMegs = 2;
	bUseSound = 1;
	// UEngine is abstract and its defaults never become an object, so its references
	// are declared with the first engine class whose defaults do.
	UClass* Class = UEngine::StaticClass();
	if (Class->FindProperty(FName(TEXT("Audio"), FNAME_Find)))
		return;
	Class->AddProperty(TEXT("Client"), CPT_Object, offsetof(UEngine, Client));
	Class->AddProperty(TEXT("Audio"), CPT_Object, offsetof(UEngine, Audio));
	Class->AddProperty(TEXT("GRenDev"), CPT_Object, offsetof(UEngine, GRenDev));
}

void UEngine::Init()
{
	bInitialized = 1;
}

UBOOL UEngine::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	return 0;
}

void UGameEngine::StaticConstructor()
{
	UEngine::StaticConstructor();
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("GLevel"), CPT_Object, offsetof(UGameEngine, GLevel));
	StaticClass()->AddProperty(TEXT("GEntry"), CPT_Object, offsetof(UGameEngine, GEntry));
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
