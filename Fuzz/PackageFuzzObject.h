// An object with a property of every kind a package file holds, so that the package
// fuzz target reads values of every kind, not only the engine classes' references.
#pragma once

#include "Core.h"

struct FFuzzPoint
{
	INT X;
	FStringNoInit Label;
	TArrayNoInit<FName> Names;
};

class UPackageFuzzObject : public UObject
{
	DECLARE_CLASS(UPackageFuzzObject, UObject)

public:
	UPackageFuzzObject() {}
	// Declares the properties.
	void StaticConstructor();

	BYTE Small;
	INT Count;
	DWORD Bits; // two bools
	FLOAT Ratio;
	FName Tag;
	FStringNoInit Text;
	UObject* Other;
	UObject* Pair[2];
	TArrayNoInit<INT> Numbers;
	TArrayNoInit<FString> Words;
	FFuzzPoint Point;
	TArrayNoInit<FFuzzPoint> Points;
	TArrayNoInit<TArray<UObject*>> Rows;
};
