// The script's object service: names made from text, the material an actor is
// drawn with at a material index, engine object flags, destruction of an object,
// and garbage collection that always keeps the engine's native objects.
#pragma once

#include "HalvrinNative.h"

class AActor;
class UMaterial;

class HALVRIN_API UObjectManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UObjectManager, UObject)

protected:
	UObjectManager();

public:
	// The material Actor is drawn with at MaterialIndex: its skin there, else the
	// entry of its mesh's or static mesh's own list, for actors drawn as one; the
	// engine's default material where none of them has the index.
	static UMaterial* FindMeshMaterial(AActor* Actor, INT MaterialIndex);

	void execCollectGarbage(FFrame& Stack, void* const Result);
	void execDestroy(FFrame& Stack, void* const Result);
	void execSetObjectFlags(FFrame& Stack, void* const Result);
	void execGetObjectFlags(FFrame& Stack, void* const Result);
	void execGetMeshTexture(FFrame& Stack, void* const Result);
	void execStringToName(FFrame& Stack, void* const Result);
};
