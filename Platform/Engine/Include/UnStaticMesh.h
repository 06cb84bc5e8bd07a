// Static meshes: the shapes that actors of draw type DT_StaticMesh are drawn with.
// Each entry of a static mesh's material list begins with the material of its
// section, followed by how that section collides.
#pragma once

#include "EngineTypes.h"

class UMaterial;

struct FStaticMeshMaterial
{
	UMaterial* Material;   // the section's material, or none
	UBOOL EnableCollision; // the section blocks what moves
};

class ENGINE_API UStaticMesh : public UObject
{
	DECLARE_CLASS(UStaticMesh, UObject)
public:
	UStaticMesh() {}
	// Declares the static mesh's object references.
	void StaticConstructor();

	TArrayNoInit<FStaticMeshMaterial> Materials; // by material index
};
