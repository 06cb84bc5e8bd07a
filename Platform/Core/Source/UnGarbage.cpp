// Garbage collection: marking from the roots through declared properties, then
// destroying and freeing every object that no root reaches.
#include "Core.h"

namespace
{
// How many objects ahead the walks over the table fetch an object's header.
const INT PrefetchDistance = 32;

// Asks for the object's header (its virtual table, flags and class, which span two
// cache lines) ahead of its use.
inline void PrefetchHeader(const UObject* Object)
{
	__builtin_prefetch(Object, 1);
	__builtin_prefetch((const BYTE*)Object + sizeof(UObject) - 1, 1);
}

// Whether a value of Property can hold an object reference at all, so that arrays
// of numbers or strings are passed over without looking at their elements.
bool CanHoldReference(const UProperty* Property)
{
	switch (Property->Kind)
	{
	case CPT_Object:
		return true;
	case CPT_Array:
		return CanHoldReference(Property->Inner);
	case CPT_Struct:
		for (const UStruct* Struct = Property->Struct; Struct; Struct = Struct->GetSuperStruct())
			for (const UProperty* Member : Struct->Properties)
				if (CanHoldReference(Member))
					return true;
		return false;
	default:
		return false;
	}
}

// What a collection works with, kept from one collection to the next: a large
// collection finds its memory in place instead of asking the system for new pages.
struct FGarbageWork
{
	TArray<UObject*> Reached; // every object reached, in the order reached
	TArray<DWORD> Marks;      // one bit per slot of the table: reached
	TArray<UObject*> Garbage;
	TArray<INT> FreeSlots; // the free list while it moves to a larger block
};

FGarbageWork& GetGarbageWork()
{
	// Built on first use and never freed, as the engine's other tables are.
	static FGarbageWork* Work = []
	{
		void* Memory = appMalloc(sizeof(FGarbageWork), TEXT("GarbageWork"));
		if (!Memory)
			appErrorf(TEXT("Out of memory making the garbage collector's tables"));
		return new (Memory) FGarbageWork;
	}();
	return *Work;
}

// Empties Array with room for Count elements, keeping the room it has if that is
// more; it grows with slack, so that a table a little longer than the last time
// does not move it.
template <class T>
void EmptyWithRoom(TArray<T>& Array, INT Count)
{
	const INT Room = Array.Num() + Array.GetSlack();
	Array.Empty(Room >= Count ? Room : Count + Count / 4);
}

// The marking pass. Reaching an object sets the bit of its slot and queues it, so
// each object is looked into once; the bits lie apart from the objects, so that
// marking writes to no object. Class defaults are not in the table: they are
// looked into with their class.
class FGarbageMarker
{
public:
	// Room for every object of the table, so that the queue never moves while it grows.
	FGarbageMarker(FGarbageWork& Work, INT InSlots) : Slots(InSlots), Reached(Work.Reached), Marks(Work.Marks)
	{
		EmptyWithRoom(Reached, Slots);
		EmptyWithRoom(Marks, (Slots + 31) / 32);
		Marks.AddZeroed((Slots + 31) / 32);
	}

	void Reach(UObject* Object)
	{
		if (!Object)
			return;
		const INT Slot = Object->Index;
		if (Slot < 0 || Slot >= Slots)
			return;
		DWORD& Word = Marks.GetTypedData()[Slot >> 5];
		const DWORD Bit = 1u << (Slot & 31);
		if (Word & Bit)
			return;
		Word |= Bit;
		Reached.AddItem(Object);
	}

	bool IsReached(INT Slot) const { return (Marks.GetTypedData()[Slot >> 5] >> (Slot & 31)) & 1; }
	INT Count() const { return Reached.Num(); }

	// Looks into every object reached and not looked into yet, those reached on the
	// way included.
	void Drain()
	{
		for (; LookedInto < Reached.Num(); LookedInto++)
		{
			if (LookedInto + PrefetchDistance < Reached.Num())
				PrefetchHeader(Reached(LookedInto + PrefetchDistance));
			LookInto(Reached(LookedInto));
		}
	}

private:
	void LookInto(UObject* Object)
	{
		// An object keeps what its header names: its outer and its class.
		Reach(Object->Outer);
		Reach(Object->Class);
		ReachInStruct(Object->Class, (const BYTE*)Object);
		if (Object->IsA(UStruct::StaticClass()))
			ReachFromStructure((const UStruct*)Object);
		if (Object->IsA(UClass::StaticClass()))
		{
			UClass* Class = (UClass*)Object;
			Reach(Class->ClassWithin);
			for (UFunction* Function : Class->Functions)
				Reach(Function);
			if (const BYTE* Defaults = Class->GetDefaultsIfMade())
				ReachInStruct(Class, Defaults);
		}
	}

	// A structure keeps its super and the structures that its properties are made of.
	void ReachFromStructure(const UStruct* Struct)
	{
		Reach(Struct->SuperStruct);
		for (const UProperty* Property : Struct->Properties)
			for (const UProperty* Part = Property; Part; Part = Part->Inner)
				if (Part->Struct)
					Reach(Part->Struct);
	}

	// The references in a value of Struct (an object's memory, or a structure's).
	void ReachInStruct(const UStruct* Struct, const BYTE* Value)
	{
		for (; Struct; Struct = Struct->GetSuperStruct())
			for (const UProperty* Property : Struct->Properties)
				ReachInProperty(Property, Value + Property->Offset);
	}

	// The references in a whole property, every element of a fixed-size array.
	void ReachInProperty(const UProperty* Property, const BYTE* Value)
	{
		for (INT Element = 0; Element < Property->ArrayDim; Element++)
		{
			const BYTE* Single = Value + Element * Property->ElementSize;
			switch (Property->Kind)
			{
			case CPT_Object:
				Reach(*(UObject* const*)Single);
				break;
			case CPT_Array:
				ReachInArray(Property->Inner, *(const FArray*)Single);
				break;
			case CPT_Struct:
				ReachInStruct(Property->Struct, Single);
				break;
			default:
				return;
			}
		}
	}

	void ReachInArray(const UProperty* Inner, const FArray& Array)
	{
		if (!CanHoldReference(Inner))
			return;
		const BYTE* Data = (const BYTE*)Array.GetData();
		for (INT Index = 0; Index < Array.Num(); Index++)
			ReachInProperty(Inner, Data + Index * Inner->ElementSize);
	}

	INT Slots;
	INT LookedInto = 0; // how many of Reached have been looked into
	TArray<UObject*>& Reached;
	TArray<DWORD>& Marks;
};
} // namespace

void UObject::CollectGarbage(DWORD KeepFlags)
{
	// A Destroy that collects again would free what this collection is about to.
	static bool bCollecting = false;
	if (bCollecting)
		return;
	// Over whichever way the collection ends, an exception from a Destroy included.
	struct FCollecting
	{
		FCollecting() { bCollecting = true; }
		~FCollecting() { bCollecting = false; }
	} Collecting;

	// Each root is marked from as soon as the walk over the table meets it. An object
	// reached already is kept whatever its flags say, so the walk passes over it
	// without looking at it again.
	FGarbageWork& Work = GetGarbageWork();
	const INT Slots = GObjObjects.Num();
	FGarbageMarker Marker(Work, Slots);
	UObject* Transient = GetTransientPackage();
	UObject** Table = GObjObjects.GetTypedData();
	for (INT Slot = 0; Slot < Slots; Slot++)
	{
		// Objects lie far apart in memory: fetching ahead keeps the walk from waiting on each.
		const INT Ahead = Slot + PrefetchDistance;
		if (Ahead < Slots && Table[Ahead] && !Marker.IsReached(Ahead))
			PrefetchHeader(Table[Ahead]);
		UObject* Object = Table[Slot];
		if (!Object || Marker.IsReached(Slot))
			continue;
		if ((Object->ObjectFlags & KeepFlags) || Object == GSys || Object == Transient ||
		        Object->IsA(UClass::StaticClass()))
		{
			Marker.Reach(Object);
			Marker.Drain();
		}
	}

	// The garbage is listed before any of it is destroyed: a Destroy that makes an
	// object gives it a slot that this collection no longer looks at.
	TArray<UObject*>& Garbage = Work.Garbage;
	EmptyWithRoom(Garbage, Slots - Marker.Count());
	for (INT Slot = 0; Slot < Slots; Slot++)
		if (Table[Slot] && !Marker.IsReached(Slot))
			Garbage.AddItem(Table[Slot]);
	// Every unreachable object is destroyed before any is freed, so that a Destroy
	// may still look at another of them: destroyed from the end back, then freed from
	// the start on, so that each walk begins with the objects the walk before it left
	// in the cache.
	for (INT Index = Garbage.Num() - 1; Index >= 0; Index--)
	{
		if (Index >= PrefetchDistance)
			PrefetchHeader(Garbage(Index - PrefetchDistance));
		Garbage(Index)->ConditionalDestroy();
	}
	// The free list gets room for every slot about to be freed at once, not block by
	// block while the objects are freed.
	if (GObjAvailable.GetSlack() < Garbage.Num())
	{
		TArray<INT>& Copy = Work.FreeSlots;
		EmptyWithRoom(Copy, GObjAvailable.Num());
		for (INT Free : GObjAvailable)
			Copy.AddItem(Free);
		GObjAvailable.Empty(Copy.Num() + Garbage.Num());
		for (INT Free : Copy)
			GObjAvailable.AddItem(Free);
	}
	for (INT Index = 0; Index < Garbage.Num(); Index++)
	{
		if (Index + PrefetchDistance < Garbage.Num())
			PrefetchHeader(Garbage(Index + PrefetchDistance));
		UObject* Object = Garbage(Index);
		// Strings and arrays that only the class's properties know of are released
		// here; those the C++ class holds are left empty for its destructor.
		Object->Class->DestroyValue((BYTE*)Object);
		delete Object;
	}

	// The table ends at its last live object, so that it is as long as the objects
	// now alive need, not as long as it ever was; the free slots past that end go.
	INT Used = GObjObjects.Num();
	while (Used > 0 && !GObjObjects(Used - 1))
		Used--;
	if (Used < GObjObjects.Num())
	{
		// Both keep their room: the objects that took it are likely to come back.
		GObjObjects.Remove(Used, GObjObjects.Num() - Used, 0);
		INT Kept = 0;
		for (INT Free : GObjAvailable)
			if (Free < Used)
				GObjAvailable(Kept++) = Free;
		GObjAvailable.Remove(Kept, GObjAvailable.Num() - Kept, 0);
	}
}
