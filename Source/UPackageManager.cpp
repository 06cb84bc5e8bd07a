// The package-manager natives: what the engine's package load gives, script gets.
#include "UPackageManager.h"

#include "NativeCalls.h"

// UnloadUnrealPackage(Object Package)
void UPackageManager::execUnloadUnrealPackage(FFrame& Stack, void* const Result)
{
	UObject* Package = nullptr;
	ReadParams(Stack, InParam(Package));
	// None goes to the engine too, which then resets every loader.
	GuardCall([&] { UObject::ResetLoaders(Package, 0, 1); });
}

// Object LoadUnrealPackage(string Path, int Flags)
void UPackageManager::execLoadUnrealPackage(FFrame& Stack, void* const Result)
{
	FString Path;
	INT Flags = 0;
	ReadParams(Stack, InParam(Path), InParam(Flags));
	GuardCall(Result, (UObject*)nullptr, [&] { return (UObject*)UObject::LoadPackage(nullptr, *Path, DWORD(Flags)); });
}
