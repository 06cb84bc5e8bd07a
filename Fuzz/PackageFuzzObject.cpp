/*
 * Describes the memory layout of UPackageFuzzObject to the object system, pairing each property
 * name with a kind and a member offset. The struct description is built first, because both a
 * plain property and an array element refer to it. Names, kinds and offsets must stay in step with
 * the header's members.
 */
#include "PackageFuzzObject.h"

IMPLEMENT_CLASS(UPackageFuzzObject, 0, "HalvrinFuzz")

void UPackageFuzzObject::StaticConstructor()
{
	// An object of a derived class stops here, so the properties aren't added to this class a
	// second time.
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	// Offsets added to this struct count from the start of an FFuzzPoint, not of the object.
	UStruct* PointStruct = new (Class, FName(TEXT("FuzzPoint"), FNAME_Add)) UStruct(nullptr, sizeof(FFuzzPoint));
	PointStruct->AddProperty(TEXT("X"), CPT_Int, offsetof(FFuzzPoint, X));
	PointStruct->AddProperty(TEXT("Label"), CPT_String, offsetof(FFuzzPoint, Label));
	PointStruct->AddArrayProperty(
	        TEXT("Names"), offsetof(FFuzzPoint, Names), new UProperty(FName(TEXT("Name"), FNAME_Add), CPT_Name, 0));
	Class->AddProperty(TEXT("Small"), CPT_Byte, offsetof(UPackageFuzzObject, Small));
	Class->AddProperty(TEXT("Count"), CPT_Int, offsetof(UPackageFuzzObject, Count));
	// Both bools share the word Bits, told apart by mask: a Bits of 3 sets both, 2 only bSecond.
	Class->AddBoolProperty(TEXT("bFirst"), offsetof(UPackageFuzzObject, Bits), 1);
	Class->AddBoolProperty(TEXT("bSecond"), offsetof(UPackageFuzzObject, Bits), 2);
	Class->AddProperty(TEXT("Ratio"), CPT_Float, offsetof(UPackageFuzzObject, Ratio));
	Class->AddProperty(TEXT("Tag"), CPT_Name, offsetof(UPackageFuzzObject, Tag));
	Class->AddProperty(TEXT("Text"), CPT_String, offsetof(UPackageFuzzObject, Text));
	Class->AddProperty(TEXT("Other"), CPT_Object, offsetof(UPackageFuzzObject, Other));
	Class->AddProperty(TEXT("Pair"), CPT_Object, offsetof(UPackageFuzzObject, Pair), 2);
	Class->AddArrayProperty(TEXT("Numbers"), offsetof(UPackageFuzzObject, Numbers),
	        new UProperty(FName(TEXT("Number"), FNAME_Add), CPT_Int, 0));
	Class->AddArrayProperty(TEXT("Words"), offsetof(UPackageFuzzObject, Words),
	        new UProperty(FName(TEXT("Word"), FNAME_Add), CPT_String, 0));
	Class->AddStructProperty(TEXT("Point"), offsetof(UPackageFuzzObject, Point), PointStruct);
	// The kind alone doesn't say which struct an element holds, so its description and size are
	// set by hand.
	UProperty* PointElement = new UProperty(FName(TEXT("Point"), FNAME_Add), CPT_Struct, 0);
	PointElement->Struct = PointStruct;
	PointElement->ElementSize = sizeof(FFuzzPoint);
	Class->AddArrayProperty(TEXT("Points"), offsetof(UPackageFuzzObject, Points), PointElement);
	// Two levels: each element of Rows is itself an array, whose Inner describes the object
	// references.
	UProperty* Row = new UProperty(FName(TEXT("Row"), FNAME_Add), CPT_Array, 0);
	Row->Inner = new UProperty(FName(TEXT("Cell"), FNAME_Add), CPT_Object, 0);
	Class->AddArrayProperty(TEXT("Rows"), offsetof(UPackageFuzzObject, Rows), Row);
}
