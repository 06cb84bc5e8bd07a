// The object-manager natives: thin layers over the engine's names, materials,
// object flags, destruction and garbage collection.
#include "UObjectManager.h"

#include "Engine.h"
#include "NativeCalls.h"

// The engine's default material, which the class default object of UMaterial holds.
static UMaterial* DefaultMaterial()
{
	UMaterial* Defaults = Cast<UMaterial>(UMaterial::StaticClass()->GetDefaultObject());
	return Defaults ? Defaults->DefaultMaterial : nullptr;
}

UMaterial* UObjectManager::FindMeshMaterial(AActor* Actor, INT MaterialIndex)
{
	UMaterial* Default = DefaultMaterial();
	if (!Actor || MaterialIndex < 0)
		return Default;
	if (Actor->DrawType != DT_Mesh && Actor->DrawType != DT_StaticMesh)
		return Default;
	// Skins win over the mesh's own materials, whichever kind of mesh it is. A None
	// entry at a valid index is the answer too: the default is only for indexes that
	// no list has.
	if (Actor->Skins.IsValidIndex(MaterialIndex))
		return Actor->Skins(MaterialIndex);
	if (Actor->DrawType == DT_Mesh)
	{
		UMeshInstance* Instance = Actor->Mesh ? Actor->Mesh->GetDefaultInstance() : nullptr;
		if (Instance && Instance->Materials.IsValidIndex(MaterialIndex))
			return Instance->Materials(MaterialIndex);
		return Default;
	}
	UStaticMesh* StaticMesh = Actor->StaticMesh;
	if (StaticMesh && StaticMesh->Materials.IsValidIndex(MaterialIndex))
		return StaticMesh->Materials(MaterialIndex).Material;
	return Default;
}

// CollectGarbage(int KeepFlags)
void UObjectManager::execCollectGarbage(FFrame& Stack, void* const Result)
{
	INT KeepFlags = 0;
	ReadParams(Stack, InParam(KeepFlags));
	// Native objects (the package's class objects, conversation objects and the game
	// manager) are kept whatever script asks for.
	GuardCall([&] { UObject::CollectGarbage(DWORD(KeepFlags) | RF_Native); });
}

// Destroy(Object Object)
void UObjectManager::execDestroy(FFrame& Stack, void* const Result)
{
	UObject* Object = nullptr;
	ReadParams(Stack, InParam(Object));
	GuardCall(
	        [&]
	        {
		        if (Object)
			        Object->ConditionalDestroy();
	        });
}

// SetObjectFlags(Object Object, int NewFlags): adds the flags, clears none.
void UObjectManager::execSetObjectFlags(FFrame& Stack, void* const Result)
{
	UObject* Object = nullptr;
	INT NewFlags = 0;
	ReadParams(Stack, InParam(Object), InParam(NewFlags));
	GuardCall(
	        [&]
	        {
		        if (Object)
			        Object->SetFlags(DWORD(NewFlags));
	        });
}

// int GetObjectFlags(Object Object)
void UObjectManager::execGetObjectFlags(FFrame& Stack, void* const Result)
{
	UObject* Object = nullptr;
	ReadParams(Stack, InParam(Object));
	GuardCall(Result, INT(0), [&] { return Object ? INT(Object->GetFlags()) : INT(0); });
}

// Material GetMeshTexture(Object Actor, int MaterialIndex)
void UObjectManager::execGetMeshTexture(FFrame& Stack, void* const Result)
{
	UObject* Actor = nullptr;
	INT MaterialIndex = 0;
	ReadParams(Stack, InParam(Actor), InParam(MaterialIndex));
	// Script may pass any object: only an actor has a draw type and skins.
	GuardCall(Result, (UMaterial*)nullptr, [&] { return FindMeshMaterial(Cast<AActor>(Actor), MaterialIndex); });
}

// name StringToName(string String)
void UObjectManager::execStringToName(FFrame& Stack, void* const Result)
{
	FString String;
	ReadParams(Stack, InParam(String));
	GuardCall(Result, FName(NAME_None), [&] { return FName(*String, FNAME_Add); });
}
