// Materials: what a surface or a mesh is drawn with. A material lives in a material
// group, a package inside the package that holds it, which is its outer; a material
// may also have no outer at all. The engine's default material, drawn wherever
// nothing else is given, is held by the class default object of UMaterial.
#pragma once

#include "EngineTypes.h"

class ENGINE_API UMaterial : public UObject
{
	DECLARE_CLASS(UMaterial, UObject)
public:
	UMaterial() {}
	// Declares the material's object references and makes the default material,
	// which the class default object then holds.
	void StaticConstructor();

	// The engine's default material: the one DefaultMaterial of the class default object.
	static UMaterial* GetDefaultMaterial() { return ((UMaterial*)StaticClass()->GetDefaultObject())->DefaultMaterial; }

	UMaterial* DefaultMaterial; // the engine's default material, as every material's defaults hold it
};
