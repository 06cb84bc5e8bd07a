// Meshes, their instances and static meshes.
#include "Engine.h"

// Declares the object references that meshes, mesh instances and static meshes hold, each from its
// class's static constructor. Arrays are described through an element property, which for static
// meshes is a struct.
IMPLEMENT_CLASS(UMesh, 0, "Engine")
IMPLEMENT_CLASS(UMeshInstance, 0, "Engine")
IMPLEMENT_CLASS(UStaticMesh, 0, "Engine")

void UMesh::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	StaticClass()->AddProperty(TEXT("DefaultInstance"), CPT_Object, offsetof(UMesh, DefaultInstance));
}

UMeshInstance* UMesh::GetDefaultInstance()
{
	// Creates nothing: the caller gets null while no instance is set.
	return DefaultInstance;
}

void UMeshInstance::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	// The element property's offset is 0 because it counts from the start of an array element, not
	// of the object.
	StaticClass()->AddArrayProperty(TEXT("Materials"), offsetof(UMeshInstance, Materials),
	        new UProperty(FName(TEXT("Material"), FNAME_Add), CPT_Object, 0));
}

void UStaticMesh::StaticConstructor()
{
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	UStruct* Entry =
	        new (Class, FName(TEXT("StaticMeshMaterial"), FNAME_Add)) UStruct(nullptr, sizeof(FStaticMeshMaterial));
	Entry->AddProperty(TEXT("Material"), CPT_Object, offsetof(FStaticMeshMaterial, Material));
	Entry->AddBoolProperty(TEXT("EnableCollision"), offsetof(FStaticMeshMaterial, EnableCollision), 1);
	UProperty* Element = new UProperty(FName(TEXT("Section"), FNAME_Add), CPT_Struct, 0);
	Element->Struct = Entry;
	// Has to match sizeof(FStaticMeshMaterial), the distance between array entries, or references
	// after the first entry would be looked for in the wrong place.
	Element->ElementSize = Entry->GetPropertiesSize();
	Class->AddArrayProperty(TEXT("Materials"), offsetof(UStaticMesh, Materials), Element);
}
