// Engine names: a 4-byte index into the global name table. Names compare by index;
// lookup by text ignores ASCII letter case, as the engine's does.
#pragma once

#include "UnArray.h"

enum EName
{
	NAME_None = 0,
};

enum EFindName
{
	FNAME_Find = 0,      // only look the text up: NAME_None when it is not a name yet
	FNAME_Add = 1,       // add the text when it is missing
	FNAME_Intrinsic = 2, // as FNAME_Add; the engine marks the entry as built in
};

enum
{
	NAME_SIZE = 64
};

struct FNameEntry
{
	INT Index;
	DWORD Flags;
	FNameEntry* HashNext;
	TCHAR Name[NAME_SIZE];
};

class CORE_API FName
{
public:
	constexpr FName() : Index(NAME_None) {}
	constexpr FName(EName N) : Index(N) {}
	// Leaves the index as the memory holds it: object headers and class defaults
	// are filled before the C++ constructor runs.
	FName(ENoInit) {}
	FName(const TCHAR* Name, EFindName FindType);

	const TCHAR* operator*() const;
	INT GetIndex() const { return Index; }
	bool operator==(const FName& Other) const { return Index == Other.Index; }
	bool operator!=(const FName& Other) const { return Index != Other.Index; }
	bool IsNone() const { return Index == NAME_None; }

	// The global name table; entry 0 is "None".
	static TArray<FNameEntry*> Names;
	static FNameEntry* GetEntry(INT I) { return Names(I); }
	static INT GetMaxNames() { return Names.Num(); }
	static FName FromIndex(INT I)
	{
		FName Result;
		Result.Index = I;
		return Result;
	}

private:
	INT Index;
};
