// The game manager and its start-up, which has nothing to do.
#include "UGameManager.h"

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

// GameManager GetGameManager()
void UGameManager::execGetGameManager(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	GuardCall(Result, (UGameManager*)nullptr, [] { return GetGameManagerInstance(); });
}
