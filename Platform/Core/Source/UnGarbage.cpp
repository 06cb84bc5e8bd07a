// Garbage collection: marking from the roots through declared properties, then
// destroying and freeing every object that no root reaches.
#include "Core.h"

namespace
{
// How many objects ahead the walks over the table fetch an object's header.
const INT PrefetchDistance = 16;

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

// The marking pass. Every object of the table starts with RF_Unreachable; reaching
// one clears the flag and queues it, so each object is looked into once. Class
// defaults are not in the table: they are looked into with their class.
class FGarbageMarker
{
public:
	// Room for every object of the table, so that the queue never moves while it grows.
	explicit FGarbageMarker(INT Slots) { Reached.Empty(Slots); }

	void Reach(UObject* Object)
	{
		if (Object && (Object->ObjectFlags & RF_Unreachable))
		{
			Object->ObjectFlags &= ~RF_Unreachable;
			Reached.AddItem(Object);
		}
	}

	INT Count() const { return Reached.Num(); }

	// Looks into every reached object, those reached on the way included.
	void Drain()
	{
		for (INT Next = 0; Next < Reached.Num(); Next++)
		{
			if (Next + PrefetchDistance < Reached.Num())
			{
				const BYTE* Ahead = (const BYTE*)Reached(Next + PrefetchDistance);
				__builtin_prefetch(Ahead);
				__builtin_prefetch(Ahead + 64);
			}
			LookInto(Reached(Next));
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

	TArray<UObject*> Reached;
};
} // namespace

void UObject::CollectGarbage(DWORD KeepFlags)
{
	// A Destroy that collects again would free what this collection is about to.
	static bool bCollecting = false;
	if (bCollecting)
		return;
	bCollecting = true;

	// The roots, told by the flags as they stand before marking begins.
	FGarbageMarker Marker(GObjObjects.Num());
	TArray<UObject*> Roots;
	UObject* Transient = GetTransientPackage();
	const INT Slots = GObjObjects.Num();
	UObject** Table = GObjObjects.GetTypedData();
	for (INT Slot = 0; Slot < Slots; Slot++)
	{
		UObject* Object = Table[Slot];
		// Objects lie far apart in memory: fetching ahead keeps the walk from waiting on each.
		if (Slot + PrefetchDistance < Slots && Table[Slot + PrefetchDistance])
			__builtin_prefetch(&Table[Slot + PrefetchDistance]->ObjectFlags, 1);
		if (!Object)
			continue;
		if ((Object->ObjectFlags & KeepFlags) || Object == GSys || Object == Transient ||
		        Object->IsA(UClass::StaticClass()))
			Roots.AddItem(Object);
		Object->ObjectFlags |= RF_Unreachable;
	}
	for (UObject* Root : Roots)
		Marker.Reach(Root);
	Marker.Drain();

	// Every unreachable object is destroyed before any is freed, so that a Destroy
	// may still look at another of them.
	TArray<UObject*> Garbage;
	Garbage.Empty(GObjObjects.Num() - Marker.Count());
	for (INT Slot = 0; Slot < Slots; Slot++)
	{
		UObject* Object = Table[Slot];
		if (Slot + PrefetchDistance < Slots && Table[Slot + PrefetchDistance])
			__builtin_prefetch(&Table[Slot + PrefetchDistance]->ObjectFlags, 1);
		if (Object && (Object->ObjectFlags & RF_Unreachable))
		{
			Object->ConditionalDestroy();
			Garbage.AddItem(Object);
		}
	}
	for (INT Index = 0; Index < Garbage.Num(); Index++)
	{
		if (Index + PrefetchDistance < Garbage.Num())
			__builtin_prefetch(Garbage(Index + PrefetchDistance), 1);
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
		GObjObjects.Remove(Used, GObjObjects.Num() - Used);
		INT Kept = 0;
		for (INT Free : GObjAvailable)
			if (Free < Used)
				GObjAvailable(Kept++) = Free;
		GObjAvailable.Remove(Kept, GObjAvailable.Num() - Kept);
	}
	bCollecting = false;
}
