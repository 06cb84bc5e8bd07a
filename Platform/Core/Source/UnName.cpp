// The global name table and its hash.
#include "Core.h"

#include <cstddef>
#include <cstring>
#include <new>

static TCHAR FoldCase(TCHAR C)
{
	return (C >= 'a' && C <= 'z') ? TCHAR(C - 'a' + 'A') : C;
}

// The full hash of a name's text; its low bits pick the slot.
static DWORD HashName(const TCHAR* Text)
{
	DWORD Hash = 2166136261u;
	for (; *Text; Text++)
		Hash = (Hash ^ FoldCase(*Text)) * 16777619u;
	return Hash;
}

// The name hash: an open-addressing table of each entry's full hash and index,
// so that a lookup compares text only with entries whose hash is the same and
// touches no entry on the way. At most half full; an empty slot has index -1.
// Plain values, never freed: names are made from the first static constructors
// on and read until the process ends.
struct FNameSlot
{
	DWORD Hash;
	INT Index;
};

static FNameSlot* NameSlots = nullptr;
static size_t NameSlotMask = 0; // the slot count less one; the count is a power of two
static INT NameSlotCount = 0;

static FNameSlot* NewNameSlots(size_t Count)
{
	FNameSlot* Slots = new FNameSlot[Count];
	for (size_t At = 0; At < Count; At++)
		Slots[At] = FNameSlot{0, INDEX_NONE};
	return Slots;
}

static void GrowNameSlots()
{
	const size_t OldCount = NameSlots ? NameSlotMask + 1 : 0;
	const size_t Count = OldCount ? OldCount * 2 : 1024;
	FNameSlot* Slots = NewNameSlots(Count);
	const size_t Mask = Count - 1;
	for (size_t Old = 0; Old < OldCount; Old++)
		if (NameSlots[Old].Index != INDEX_NONE)
		{
			size_t At = NameSlots[Old].Hash & Mask;
			while (Slots[At].Index != INDEX_NONE)
				At = (At + 1) & Mask;
			Slots[At] = NameSlots[Old];
		}
	delete[] NameSlots;
	NameSlots = Slots;
	NameSlotMask = Mask;
}

static bool SameName(const TCHAR* A, const TCHAR* B)
{
	for (;; A++, B++)
	{
		const TCHAR UnitA = *A, UnitB = *B;
		// Text is mostly looked up in the case it was entered in: units that are
		// equal need no folding.
		if (UnitA == UnitB)
		{
			if (!UnitA)
				return true;
		}
		else if (FoldCase(UnitA) != FoldCase(UnitB))
			return false;
	}
}

// The slot of the live entry named Text, or the empty slot where it would go.
static size_t FindNameSlot(const TCHAR* Text, DWORD Hash)
{
	for (size_t At = Hash & NameSlotMask;; At = (At + 1) & NameSlotMask)
	{
		const FNameSlot& Slot = NameSlots[At];
		if (Slot.Index == INDEX_NONE)
			return At;
		if (Slot.Hash != Hash || !FName::Names.IsValidIndex(Slot.Index))
			continue;
		const FNameEntry* Entry = FName::Names.GetTypedData()[Slot.Index];
		if (Entry && Entry->Index == Slot.Index && SameName(Entry->Name, Text))
			return At;
	}
}

// Entries come from blocks that each hold many, as names are never released. Each
// block starts with the address of the one before, so that every block stays
// reachable from the last.
static const size_t NameBlockBytes = 256 << 10;
static BYTE* NameBlock = nullptr;
static size_t NameBlockUsed = NameBlockBytes;

static FNameEntry* AllocateNameEntry(size_t Bytes)
{
	const size_t Align = alignof(FNameEntry);
	Bytes = (Bytes + Align - 1) & ~(Align - 1);
	if (NameBlockBytes - NameBlockUsed < Bytes)
	{
		BYTE* Block = (BYTE*)::operator new(NameBlockBytes);
		*(BYTE**)Block = NameBlock;
		NameBlock = Block;
		NameBlockUsed = (sizeof(BYTE*) + Align - 1) & ~(Align - 1);
	}
	FNameEntry* Entry = (FNameEntry*)(NameBlock + NameBlockUsed);
	NameBlockUsed += Bytes;
	return Entry;
}

// An entry holds its text and terminator and no more, as the engine's do: its
// Name is read up to the terminator, never as a whole array. Text is at most
// NAME_SIZE - 1 units (CutToNameSize); Slot is where FindNameSlot found no entry
// of it.
static INT AddNameEntry(const TCHAR* Text, DWORD Hash, DWORD Flags, size_t Slot)
{
	// The hash grows first, so that memory running out there leaves no entry without
	// its slot; the slot found stays free only while the hash need not grow.
	if (size_t(NameSlotCount + 1) * 2 > NameSlotMask + 1)
	{
		GrowNameSlots();
		Slot = FindNameSlot(Text, Hash);
	}
	INT Length = 0;
	while (Text[Length])
		Length++;
	FNameEntry* Entry = AllocateNameEntry(offsetof(FNameEntry, Name) + (Length + 1) * sizeof(TCHAR));
	std::memcpy(Entry->Name, Text, Length * sizeof(TCHAR));
	Entry->Name[Length] = 0;
	Entry->Flags = Flags;
	Entry->HashNext = nullptr;
	Entry->Index = FName::Names.AddItem(Entry);
	NameSlots[Slot] = FNameSlot{Hash, Entry->Index};
	NameSlotCount++;
	return Entry->Index;
}

void StaticInitNames()
{
	GrowNameSlots();
	const DWORD Hash = HashName(TEXT("None"));
	AddNameEntry(TEXT("None"), Hash, 1, FindNameSlot(TEXT("None"), Hash));
}

// The latest lookups by the address of their text, so that code that makes the
// same name from the same text again and again (an event raised by name every
// frame) skips the hash. A hit still compares the text with the entry's, so a
// buffer that holds other text by now is looked up afresh.
struct FNameLookup
{
	const TCHAR* Text;
	const FNameEntry* Entry; // entries stay for the life of the process
};
static FNameLookup RecentLookups[64];

static FNameLookup& RecentLookup(const TCHAR* Text)
{
	const size_t Address = size_t(uintptr_t(Text) >> 1);
	return RecentLookups[(Address ^ (Address >> 6)) & 63];
}

// A name holds at most NAME_SIZE - 1 units: longer text is taken as its first
// NAME_SIZE - 1, copied into Cut, so that it is hashed and compared as the name it
// makes and finds that one entry every time.
static const TCHAR* CutToNameSize(const TCHAR* Text, TCHAR (&Cut)[NAME_SIZE])
{
	INT Length = 0;
	while (Text[Length] && Length < NAME_SIZE - 1)
		Length++;
	if (!Text[Length])
		return Text;
	std::memcpy(Cut, Text, Length * sizeof(TCHAR));
	Cut[Length] = 0;
	return Cut;
}

// The full lookup by the text's hash; adds the text unless FindType is FNAME_Find.
__attribute__((noinline)) static INT LookupName(const TCHAR* Text, EFindName FindType, FNameLookup& Recent)
{
	// Without a name table (entry 0 is made at start-up) no name can be made.
	if (!*Text || FName::Names.Num() == 0)
		return NAME_None;
	TCHAR Cut[NAME_SIZE];
	const TCHAR* Key = CutToNameSize(Text, Cut);
	const DWORD Hash = HashName(Key);
	const size_t Slot = FindNameSlot(Key, Hash);
	INT Index = NameSlots[Slot].Index;
	// "None" in any case is entry 0, found here unless that entry is gone; it is
	// never added again.
	if (Index == INDEX_NONE)
	{
		if (FindType == FNAME_Find || SameName(Key, TEXT("None")))
			return NAME_None;
		Index = AddNameEntry(Key, Hash, FindType == FNAME_Intrinsic ? 1 : 0, Slot);
	}
	Recent = FNameLookup{Text, FName::Names.GetTypedData()[Index]};
	return Index;
}

FName::FName(const TCHAR* Text, EFindName FindType) : Index(NAME_None)
{
	if (!Text)
		return;
	FNameLookup& Recent = RecentLookup(Text);
	if (Recent.Text == Text)
	{
		// Text in another case, or other text (empty text too), takes the full lookup.
		const FNameEntry* Entry = Recent.Entry;
		for (const TCHAR *Held = Entry->Name, *Asked = Text; *Held == *Asked; Held++, Asked++)
			if (!*Held)
			{
				Index = Entry->Index;
				return;
			}
	}
	Index = LookupName(Text, FindType, Recent);
}

const TCHAR* FName::operator*() const
{
	if (!Names.IsValidIndex(Index) || !Names(Index))
		return TEXT("None");
	return Names(Index)->Name;
}
