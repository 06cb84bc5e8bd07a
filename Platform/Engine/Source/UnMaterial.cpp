// Materials and the engine's default material.
#include "Engine.h"

IMPLEMENT_CLASS(UMaterial, 0, "Engine")

void UMaterial::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("DefaultMaterial"), CPT_Object, offsetof(UMaterial, DefaultMaterial));
	// The defaults are in place by now, so the default material is made from them
	// like any other; the materials made after it start with it in their defaults.
	UMaterial* Default = ConstructObject<UMaterial>(StaticClass(), StaticClass()->GetOuter(),
	        FName(TEXT("DefaultMaterial"), FNAME_Add), RF_Public | RF_Standalone);
	Default->DefaultMaterial = Default;
	DefaultMaterial = Default;
}
