// Meshes: the shapes that actors of draw type DT_Mesh are drawn with. A mesh keeps
// the materials it is drawn with in its default instance, an object of its own that
// the mesh hands out; an actor's skins are drawn in their place where it has them.
#pragma once

#include "EngineTypes.h"

class UMaterial;
class UMeshInstance;

class ENGINE_API UMesh : public UObject
{
	DECLARE_CLASS(UMesh, UObject)
public:
	UMesh() {}
	// Declares the mesh's object references.
	void StaticConstructor();

	// The instance that holds the mesh's own materials; none for a mesh without one.
	virtual UMeshInstance* GetDefaultInstance();

	UMeshInstance* DefaultInstance; // the mesh's own instance, or none
};

class ENGINE_API UMeshInstance : public UObject
{
	DECLARE_CLASS(UMeshInstance, UObject)
public:
	UMeshInstance() {}
	// Declares the instance's object references.
	void StaticConstructor();

	TArrayNoInit<UMaterial*> Materials; // by material index; None where an entry has no material
};
