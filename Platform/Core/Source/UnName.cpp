// The global name table and its hash.
#include "Core.h"

enum
{
	NameHashSize = 65536
};
static FNameEntry* NameHash[NameHashSize];

static TCHAR FoldCase(TCHAR C)
{
	return (C >= 'a' && C <= 'z') ? TCHAR(C - 'a' + 'A') : C;
}

static DWORD HashName(const TCHAR* Text)
{
	DWORD Hash = 2166136261u;
	for (; *Text; Text++)
		Hash = (Hash ^ FoldCase(*Text)) * 16777619u;
	return Hash & (NameHashSize - 1);
}

static bool SameName(const TCHAR* A, const TCHAR* B)
{
	for (; *A && FoldCase(*A) == FoldCase(*B); A++, B++)
	{
	}
	return FoldCase(*A) == FoldCase(*B);
}

static INT AddNameEntry(const TCHAR* Text, DWORD Hash, DWORD Flags)
{
	FNameEntry* Entry = new FNameEntry;
	INT Length = 0;
	for (; Text[Length] && Length < NAME_SIZE - 1; Length++)
		Entry->Name[Length] = Text[Length];
	Entry->Name[Length] = 0;
	Entry->Flags = Flags;
	Entry->Index = FName::Names.AddItem(Entry);
	Entry->HashNext = NameHash[Hash];
	NameHash[Hash] = Entry;
	return Entry->Index;
}

void StaticInitNames()
{
	AddNameEntry(TEXT("None"), HashName(TEXT("None")), 1);
}

FName::FName(const TCHAR* Text, EFindName FindType) : Index(NAME_None)
{
	// Without a name table (entry 0 is made at start-up) no name can be made.
	if (!Text || !*Text || Names.Num() == 0 || SameName(Text, TEXT("None")))
		return;
	DWORD Hash = HashName(Text);
	for (FNameEntry* Entry = NameHash[Hash]; Entry; Entry = Entry->HashNext)
		if (SameName(Entry->Name, Text) && Names.IsValidIndex(Entry->Index) && Names(Entry->Index) == Entry)
		{
			Index = Entry->Index;
			return;
		}
	if (FindType != FNAME_Find)
		Index = AddNameEntry(Text, Hash, FindType == FNAME_Intrinsic ? 1 : 0);
}

const TCHAR* FName::operator*() const
{
	if (!Names.IsValidIndex(Index) || !Names(Index))
		return TEXT("None");
	return Names(Index)->Name;
}
