// The engine object and the game engine.
#include "Engine.h"

template <class T>
static void ConstructEngineObject(void* Memory)
{
	new ((EInternal*)Memory) T();
}

static const FGuid NoGuid = {0, 0, 0, 0};
UClass USubsystem::PrivateStaticClass(EC_NativeConstructor, sizeof(USubsystem), CLASS_Abstract, UObject::StaticClass(),
        UObject::StaticClass(), NoGuid, TEXT("Subsystem"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, nullptr, &UObject::StaticConstructor);
UClass UEngine::PrivateStaticClass(EC_NativeConstructor, sizeof(UEngine), CLASS_Abstract | CLASS_Config,
        USubsystem::StaticClass(), UObject::StaticClass(), NoGuid, TEXT("Engine"), TEXT("Engine"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, nullptr,
        (void(UObject::*)()) & UEngine::StaticConstructor);
UClass UGameEngine::PrivateStaticClass(EC_NativeConstructor, sizeof(UGameEngine), CLASS_Config | CLASS_Transient,
        UEngine::StaticClass(), UObject::StaticClass(), NoGuid, TEXT("GameEngine"), TEXT("Engine"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, &ConstructEngineObject<UGameEngine>,
        (void(UObject::*)()) & UEngine::StaticConstructor);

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

void UGameEngine::Init()
{
	UEngine::Init();
	InitCount++;
}

UBOOL UGameEngine::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	return UEngine::Exec(Cmd, Ar);
}
