// The game manager, level saving and the unit's start-up, which has nothing to do.
#include "UGameManager.h"

#include "Engine.h"
#include "NativeCalls.h"
#include "StartupRegistry.h"

static bool GameManagerStartup(HINSTANCE Instance);
static StartupRegistrar GameManagerRegistrar("Source\\UGameManager", &GameManagerStartup);

static bool GameManagerStartup(HINSTANCE Instance)
{
	return true;
}

UGameManager* GGameManager = nullptr;

UGameManager::~UGameManager()
{
	ConditionalDestroy();
	// Whoever frees the object (the garbage collector, mostly), the next call
	// then makes a new one instead of handing out freed memory.
	if (GGameManager == this)
		GGameManager = nullptr;
}

UGameManager* GetGameManagerInstance()
{
	// A destroyed game manager keeps its memory until the garbage collector frees
	// it; its flags tell it apart from a live one meanwhile.
	if (!GGameManager || (GGameManager->GetFlags() & RF_Destroyed))
		GGameManager =
		        ConstructObject<UGameManager>(UGameManager::StaticClass(), GSys, FName(NAME_None), RF_HalvrinNative);
	return GGameManager;
}

// SaveLevel(Level Level, string Path)
void UGameManager::execSaveLevel(FFrame& Stack, void* const Result)
{
	ULevel* Level = nullptr;
	FString Path;
	ReadParams(Stack, InParam(Level), InParam(Path));
	GuardCall(
	        [&]
	        {
		        if (!Level)
			        return;
		        // Destroyed actors leave None in the list; the clean-up drops them first.
		        Level->CleanupDestroyed(1);
		        // The engine reports a failed save to the log; script learns nothing of it.
		        UObject::SavePackage(Level->GetOuter(), Level, 0, *Path, GLog, nullptr);
	        });
}

// GameManager GetGameManager()
void UGameManager::execGetGameManager(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	GuardCall(Result, (UGameManager*)nullptr, [] { return GetGameManagerInstance(); });
}
