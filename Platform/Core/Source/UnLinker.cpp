// The loaders of package files and ResetLoaders.
#include "Core.h"

#include <algorithm>

// Ties loaded objects to their loader and undoes those ties when the loader is dropped. The tie is
// kept on both sides: the object points to its loader, and the loader records the object with its
// slot in the object table, so a collected object is noticed without touching its memory. Loaders
// stay in one list, and dropping one detaches it, takes it off the list and deletes it.
FLinkerLoad::FLinkerLoad(const TCHAR* InFilename) : Package(nullptr), PackageIndex(INDEX_NONE), Filename(InFilename) {}

UBOOL FLinkerLoad::IsTied(const FLoadedObject& Loaded, const FLinkerLoad* Linker)
{
	// The slot is checked before the object is read: a freed object's memory may be gone.
	return UObject::GObjObjects.IsValidIndex(Loaded.ObjectIndex) &&
	       UObject::GObjObjects(Loaded.ObjectIndex) == Loaded.Object && Loaded.Object->Linker == Linker;
}

// Also false when the package has since been tied to another loader.
UBOOL FLinkerLoad::IsPackageAlive() const
{
	return IsTied(FLoadedObject{Package, PackageIndex}, this);
}

// Takes the room in advance, so that attaching up to Count objects need not allocate; earlier
// records are dropped.
void FLinkerLoad::ReserveExports(INT Count)
{
	Objects.Empty(Count);
}

void FLinkerLoad::AttachPackage(UPackage* InPackage)
{
	Package = InPackage;
	PackageIndex = InPackage->GetIndex();
	Package->Linker = this;
	Package->LinkerIndex = INDEX_NONE;
}

void FLinkerLoad::Attach(UObject* Object, INT ExportIndex)
{
	Object->Linker = this;
	Object->LinkerIndex = ExportIndex;
	Objects.AddItem(FLoadedObject{Object, Object->GetIndex()});
}

void FLinkerLoad::Detach()
{
	// Objects collected or tied to another loader since are left alone.
	for (const FLoadedObject& Loaded : Objects)
		if (IsTied(Loaded, this))
		{
			Loaded.Object->Linker = nullptr;
			Loaded.Object->LinkerIndex = INDEX_NONE;
		}
	Objects.Empty();
	if (IsPackageAlive())
	{
		Package->Linker = nullptr;
		Package->LinkerIndex = INDEX_NONE;
	}
}

TArray<FLinkerLoad*>& GetObjLoaders()
{
	static auto* Loaders = new TArray<FLinkerLoad*>; // read while the process exits
	return *Loaders;
}

// Drops the loaders that Matches selects, and those whose package is gone.
template <class FMatches>
static void DropLoaders(FMatches&& Matches)
{
	TArray<FLinkerLoad*>& Loaders = GetObjLoaders();
	// Walking from the end, a removal shifts only entries already visited.
	for (INT Index = Loaders.Num() - 1; Index >= 0; Index--)
	{
		FLinkerLoad* Linker = Loaders(Index);
		if (Linker->IsPackageAlive() && !Matches(Linker))
			continue;
		// Must come before the delete, or live objects would keep pointing at freed memory.
		Linker->Detach();
		Loaders.Remove(Index);
		delete Linker;
	}
}

void DropDeadLoaders()
{
	DropLoaders([](FLinkerLoad*) { return false; });
}

FLinkerLoad* FindLoader(UPackage* Package)
{
	// A new package can lie at the address of a collected one, whose stale loader would then
	// match.
	DropDeadLoaders();
	for (FLinkerLoad* Linker : GetObjLoaders())
		if (Linker->GetPackage() == Package)
			return Linker;
	return nullptr;
}

void UObject::ResetLoaders(UObject* InOuter, UBOOL bDynamicOnly, UBOOL bForceLazyLoad)
{
	const UObject* Outermost = InOuter;
	while (Outermost && Outermost->GetOuter())
		Outermost = Outermost->GetOuter();
	// A null InOuter drops every loader; any other object stands for the package at the top of its
	// outers.
	DropLoaders([Outermost](FLinkerLoad* Linker) { return !Outermost || Linker->GetPackage() == Outermost; });
}

UBOOL IsObjectIn(const UObject* Object, const UObject* Outer)
{
	// The walk starts at the outer, so an object is not in itself.
	for (const UObject* Within = Object ? Object->GetOuter() : nullptr; Within; Within = Within->GetOuter())
		if (Within == Outer)
			return 1;
	return 0;
}

std::string appNativeFilePath(const TCHAR* Path)
{
	std::string Native = appToUtf8(Path);
	std::replace(Native.begin(), Native.end(), '\\', '/');
	return Native;
}
