// The engine's garbage collection: which objects are roots, which references
// keep an object (every kind of declared property, and the references the engine
// classes declare), and what happens to the rest: destroyed, then freed, their
// slots free for the next objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "Engine.h"
#include "GarbageFixture.h"

namespace
{
// The number comes before the reference, so the reference lies at an offset above 0 within the
// structure. A collector that forgot to add that offset would read the wrong place.
struct FProbeLink
{
	INT Weight;
	UObject* Object;
};

// The list is made on first use, so a probe can be destroyed at any time without depending on the
// order of static initialisation.
std::vector<std::u16string>& DestroyedProbes()
{
	static std::vector<std::u16string> Names;
	return Names;
}

// Set, the next probe's Destroy throws, as a Destroy that runs out of memory would.
bool GThrowOnNextDestroy = false;
} // namespace

// An object with a reference of every kind that a property can declare. Its
// Destroy notes its name and what its Ref is called, so a test sees that Ref was
// still there when it ran.
class UGarbageProbe : public UObject
{
	DECLARE_CLASS(UGarbageProbe, UObject)
public:
	UGarbageProbe() {}
	void StaticConstructor();
	void Destroy() override
	{
		if (GThrowOnNextDestroy)
		{
			// Lowered before the throw, so a single Destroy fails and the collection that follows
			// can go through.
			GThrowOnNextDestroy = false;
			// Thrown before the note and before the base class's Destroy, so nothing of this
			// object's own clean-up has happened yet.
			throw std::bad_alloc();
		}
		std::u16string Note = GetName();
		// Reading the other object's name is the test itself: had Ref been freed by now, this
		// would touch memory that is gone.
		if (Ref)
			Note += u"->" + std::u16string(Ref->GetName());
		DestroyedProbes().push_back(Note);
		// The base class comes last, so the name and the reference are read while the object is
		// still whole.
		UObject::Destroy();
	}

	// These fields go together with StaticConstructor, which declares a property at the offset of
	// each. A field added here needs its own declaration there, or the tests of declared
	// references do not cover it.
	UObject* Ref;
	UObject* Fixed[2];
	TArrayNoInit<UObject*> Refs;
	FProbeLink Link;
	TArrayNoInit<FProbeLink> Links;
	TArrayNoInit<INT> Numbers;
	FStringNoInit Label;
};

IMPLEMENT_CLASS(UGarbageProbe, 0, "HalvrinTests")

void UGarbageProbe::StaticConstructor()
{
	UClass* Class = StaticClass();
	// The structure has the class as its outer and no parent structure. One description serves
	// both the single Link and the elements of Links.
	UStruct* LinkStruct = new (Class, FName(TEXT("ProbeLink"), FNAME_Add)) UStruct(nullptr, sizeof(FProbeLink));
	LinkStruct->AddProperty(TEXT("Weight"), CPT_Int, offsetof(FProbeLink, Weight));
	LinkStruct->AddProperty(TEXT("Object"), CPT_Object, offsetof(FProbeLink, Object));
	Class->AddProperty(TEXT("Ref"), CPT_Object, offsetof(UGarbageProbe, Ref));
	// The count of 2 makes the second element part of the property; the test puts its target
	// there.
	Class->AddProperty(TEXT("Fixed"), CPT_Object, offsetof(UGarbageProbe, Fixed), 2);
	// The element property has offset 0 because it is relative to the start of an element, not to
	// the object.
	Class->AddArrayProperty(
	        TEXT("Refs"), offsetof(UGarbageProbe, Refs), new UProperty(FName(TEXT("Ref"), FNAME_Add), CPT_Object, 0));
	Class->AddStructProperty(TEXT("Link"), offsetof(UGarbageProbe, Link), LinkStruct);
	// An element that is a structure needs two more things than an object element: which structure
	// it is, and its size, which is the distance from one element to the next.
	UProperty* LinkElement = new UProperty(FName(TEXT("Link"), FNAME_Add), CPT_Struct, 0);
	LinkElement->Struct = LinkStruct;
	LinkElement->ElementSize = LinkStruct->GetPropertiesSize();
	Class->AddArrayProperty(TEXT("Links"), offsetof(UGarbageProbe, Links), LinkElement);
	// An array of plain numbers, whose contents must not be taken for references. One test gives
	// it an element.
	Class->AddArrayProperty(TEXT("Numbers"), offsetof(UGarbageProbe, Numbers),
	        new UProperty(FName(TEXT("Number"), FNAME_Add), CPT_Int, 0));
	Class->AddProperty(TEXT("Label"), CPT_String, offsetof(UGarbageProbe, Label));
}

namespace
{
// A flag no object of the process carries but those the tests give it.
const DWORD KeepForTest = RF_Transactional;

// A probe lives in the transient package and, without flags, nothing refers to it, so the next
// collection takes it unless the test links it to something.
UGarbageProbe* NewProbe(const TCHAR* Name, DWORD Flags = 0)
{
	return ConstructObject<UGarbageProbe>(
	        UGarbageProbe::StaticClass(), UObject::GetTransientPackage(), FName(Name, FNAME_Add), Flags);
}

class GarbageCollectionTest : public GarbageTest
{
protected:
	void SetUp() override
	{
		// The base class goes first, so probes destroyed during its set-up are cleared from the
		// list too.
		GarbageTest::SetUp();
		DestroyedProbes().clear();
	}
};
} // namespace

TEST_F(GarbageCollectionTest, EveryKindOfPropertyKeepsWhatAKeptObjectRefersTo)
{
	struct Case
	{
		const char* Name;
		std::function<void(UGarbageProbe* Holder, UObject* Target)> Link;
	};
	// The arrays get an empty reference before the target, so a null must be passed over without
	// ending the walk. The chain shows that a reached object passes on what it refers to in turn.
	const Case Cases[] = {
	        {"object property",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                Holder->Ref = Target;
	                }},
	        {"second element of a fixed-size array",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                Holder->Fixed[1] = Target;
	                }},
	        {"array of objects",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                Holder->Refs.AddItem(nullptr);
		                Holder->Refs.AddItem(Target);
	                }},
	        {"structure",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                Holder->Link.Object = Target;
	                }},
	        {"array of structures",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                Holder->Links.AddItem(FProbeLink{1, nullptr});
		                Holder->Links.AddItem(FProbeLink{2, Target});
	                }},
	        {"a chain of two",
	                [](UGarbageProbe* Holder, UObject* Target)
	                {
		                UGarbageProbe* Middle = NewProbe(TEXT("Middle"));
		                Holder->Ref = Middle;
		                Middle->Refs.AddItem(Target);
	                }},
	};
	for (const Case& Case : Cases)
	{
		// Two pairs are linked in the same way and differ only in the holder's flag. What saves
		// KeptTarget is therefore the holder being kept, not the link by itself.
		UGarbageProbe* KeptHolder = NewProbe(TEXT("KeptHolder"), KeepForTest);
		UGarbageProbe* DroppedHolder = NewProbe(TEXT("DroppedHolder"));
		UGarbageProbe* KeptTarget = NewProbe(TEXT("KeptTarget"));
		UGarbageProbe* DroppedTarget = NewProbe(TEXT("DroppedTarget"));
		Case.Link(KeptHolder, KeptTarget);
		Case.Link(DroppedHolder, DroppedTarget);
		// The slots are read now because a freed object can no longer be asked for its index.
		const INT Slots[] = {
		        KeptHolder->GetIndex(), DroppedHolder->GetIndex(), KeptTarget->GetIndex(), DroppedTarget->GetIndex()};
		UObject::CollectGarbage(KeepForTest);
		EXPECT_TRUE(IsAlive(KeptHolder, Slots[0])) << Case.Name;
		EXPECT_FALSE(IsAlive(DroppedHolder, Slots[1])) << Case.Name;
		EXPECT_TRUE(IsAlive(KeptTarget, Slots[2])) << Case.Name << ": referred to from a kept object";
		EXPECT_FALSE(IsAlive(DroppedTarget, Slots[3])) << Case.Name << ": referred to only from an unreachable one";
		// A survivor must come out without the marks of the collection.
		EXPECT_FALSE(KeptTarget->GetFlags() & (RF_Unreachable | RF_Destroyed)) << Case.Name;
		// Gives the holder up, so that a later collection can take this pair.
		KeptHolder->ClearFlags(KeepForTest);
	}
}

TEST_F(GarbageCollectionTest, RootsAreTheKeepFlagsAndTheEnginesOwnObjects)
{
	struct Case
	{
		const char* Name;
		DWORD Flags;
		DWORD KeepFlags;
		bool bKept;
	};
	// An object is a root when it shares at least one flag with the keep flags. Standalone and
	// public against native share none; standalone against native or standalone shares one, which
	// is enough. With keep flags of 0 no flag can match.
	const Case Cases[] = {
	        {"no flags", 0, RF_Native, false},
	        {"standalone alone is no root", RF_Standalone | RF_Public, RF_Native, false},
	        {"the native flag kept", RF_Native, RF_Native, true},
	        {"the native flag with nothing kept", RF_Native, 0, false},
	        {"one of several keep flags", RF_Standalone, RF_Native | RF_Standalone, true},
	};
	for (const Case& Case : Cases)
	{
		UGarbageProbe* Probe = NewProbe(TEXT("Rooted"), Case.Flags);
		UGarbageProbe* Referred = NewProbe(TEXT("Referred"));
		// The second probe has no flags of its own, so it must share the fate of the first in each
		// case.
		Probe->Ref = Referred;
		const INT Slot = Probe->GetIndex(), ReferredSlot = Referred->GetIndex();
		UObject::CollectGarbage(Case.KeepFlags);
		EXPECT_EQ(IsAlive(Probe, Slot), Case.bKept) << Case.Name;
		EXPECT_EQ(IsAlive(Referred, ReferredSlot), Case.bKept) << Case.Name;
		// A probe that was not kept has been freed and must not be touched.
		if (Case.bKept)
			Probe->ClearFlags(Case.Flags);
	}
	// The engine's own roots need no flag.
	UObject::CollectGarbage(0);
	EXPECT_EQ(UObject::GObjObjects(GSys->GetIndex()), GSys);
	EXPECT_EQ(UObject::GObjObjects(UObject::GetTransientPackage()->GetIndex()), UObject::GetTransientPackage());
	UClass* Class = UGarbageProbe::StaticClass();
	EXPECT_EQ(UObject::GObjObjects(Class->GetIndex()), Class);
	EXPECT_FALSE(Class->GetFlags() & RF_Unreachable);
}

TEST_F(GarbageCollectionTest, AClassKeepsItsPackageFunctionsStructuresAndWhatItsDefaultsReferTo)
{
	UClass* Class = UGarbageProbe::StaticClass();
	// The default object holds the class's default values; a reference in it is reached through
	// the class.
	UGarbageProbe* Default = (UGarbageProbe*)Class->GetDefaultObject();
	UGarbageProbe* FromDefaults = NewProbe(TEXT("FromDefaults"));
	Default->Refs.AddItem(FromDefaults);
	UFunction* Function = Class->DeclareFunction(TEXT("ProbeFunction"), 0);
	UProperty* Links = Class->FindProperty(FName(TEXT("Links"), FNAME_Find));
	// Links is an array, so the structure hangs below it: from the property to its element
	// property and from there to the structure made in StaticConstructor.
	UStruct* LinkStruct = Links->Inner->Struct;
	UObject* Package = Class->GetOuter();
	const INT Slots[] = {FromDefaults->GetIndex(), Function->GetIndex(), LinkStruct->GetIndex(), Package->GetIndex()};
	UObject::CollectGarbage(0);
	EXPECT_TRUE(IsAlive(FromDefaults, Slots[0]));
	EXPECT_TRUE(IsAlive(Function, Slots[1]));
	EXPECT_TRUE(IsAlive(LinkStruct, Slots[2]));
	EXPECT_TRUE(IsAlive(Package, Slots[3]));
	// The default object lives on after the test, so this also puts the defaults back for the
	// probes of later tests.
	Default->Refs.Empty();
	UObject::CollectGarbage(0);
	EXPECT_FALSE(IsAlive(FromDefaults, Slots[0])) << "once the defaults let go";
}

TEST_F(GarbageCollectionTest, AReachedObjectKeepsItsOuter)
{
	UPackage* Outer = UObject::CreatePackage(nullptr, TEXT("GarbageOuter"));
	// Keeping works from the inside out: Inner has the flag and so saves Outer, while Loose sits
	// in the same package without one and is freed.
	UGarbageProbe* Inner = ConstructObject<UGarbageProbe>(UGarbageProbe::StaticClass(), Outer, NAME_None, KeepForTest);
	UGarbageProbe* Loose = ConstructObject<UGarbageProbe>(UGarbageProbe::StaticClass(), Outer);
	const INT OuterSlot = Outer->GetIndex(), LooseSlot = Loose->GetIndex();
	UObject::CollectGarbage(KeepForTest);
	EXPECT_TRUE(IsAlive(Outer, OuterSlot));
	EXPECT_FALSE(IsAlive(Loose, LooseSlot)) << "an outer keeps nothing inside it";
	// With the flag gone nothing inside the package is kept any more, so the package itself must
	// go.
	Inner->ClearFlags(KeepForTest);
	UObject::CollectGarbage(KeepForTest);
	EXPECT_FALSE(IsAlive(Outer, OuterSlot));
}

TEST_F(GarbageCollectionTest, GarbageIsDestroyedBeforeAnyIsFreedAndItsSlotsAreTakenAgain)
{
	// The probe class's own structure is made with its defaults, and lives on.
	UGarbageProbe::StaticClass()->GetDefaultObject();
	// Counted after the defaults are made, so that objects made along with them do not look like
	// slots the collection failed to give back.
	const INT SlotsBefore = UObject::GObjObjects.Num();
	// Two objects that refer to each other and to nothing else are garbage together.
	UGarbageProbe* First = NewProbe(TEXT("First"));
	UGarbageProbe* Second = NewProbe(TEXT("Second"));
	// Counting references would never free such a pair, since each keeps the other's count above
	// zero. Reachability from the roots does.
	First->Ref = Second;
	Second->Ref = First;
	// The string and the array give First memory of its own, so freeing it has to release more
	// than the object.
	First->Label = TEXT("released with the object");
	First->Numbers.AddItem(7);
	UGarbageProbe* AlreadyDestroyed = NewProbe(TEXT("AlreadyDestroyed"));
	// Destroyed by hand and its note wiped below, so a second Destroy during the collection would
	// show up as a third name.
	AlreadyDestroyed->ConditionalDestroy();
	const INT FirstSlot = First->GetIndex(), SecondSlot = Second->GetIndex(), ThirdSlot = AlreadyDestroyed->GetIndex();
	DestroyedProbes().clear();
	UObject::CollectGarbage(0);
	// The order in which garbage is destroyed is not part of what is tested, so the names are
	// sorted before the comparison.
	std::sort(DestroyedProbes().begin(), DestroyedProbes().end());
	EXPECT_EQ(DestroyedProbes(), (std::vector<std::u16string>{u"First->Second", u"Second->First"}))
	        << "each Destroy ran once, while the other was still there";
	// The table may have shrunk, so an index is checked before it is looked up.
	for (INT Slot : {FirstSlot, SecondSlot, ThirdSlot})
		EXPECT_FALSE(UObject::GObjObjects.IsValidIndex(Slot) && UObject::GObjObjects(Slot))
		        << "slot " << Slot << " is free, or past the end of the table";
	// Slots at the end of the table go with their objects; the others are taken again,
	// so the next object lies no further out than the freed ones did.
	EXPECT_LE(UObject::GObjObjects.Num(), SlotsBefore);
	EXPECT_LE(NewProbe(TEXT("Next"))->GetIndex(), std::max({FirstSlot, SecondSlot, ThirdSlot}));
}

TEST_F(GarbageCollectionTest, ACollectionThatAnExceptionEndsLeavesTheNextToFinishTheWork)
{
	UGarbageProbe* Throwing = NewProbe(TEXT("Throwing"));
	const INT Slot = Throwing->GetIndex();
	// The probe's Destroy lowers this flag itself, which is why the second collection below runs
	// through without another throw.
	GThrowOnNextDestroy = true;
	EXPECT_THROW(UObject::CollectGarbage(0), std::bad_alloc);
	// The exception ended the collection before anything was freed, so the slot still holds the
	// probe.
	EXPECT_TRUE(IsAlive(Throwing, Slot)) << "destroyed, not yet freed";
	UObject::CollectGarbage(0);
	EXPECT_FALSE(IsAlive(Throwing, Slot));
}

TEST_F(GarbageCollectionTest, TheEngineClassesReferencesKeepWhatTheyReferTo)
{
	struct Case
	{
		// A case builds its holder and target itself, because each engine class is put together
		// differently. Two calls must give two separate pairs, one to keep and one to drop.
		const char* Name;
		// Makes a holder and what it refers to; returns the holder, sets Target.
		std::function<UObject*(UObject*& Target)> Make;
	};
	// Each level in the package as it stands: a collection frees the package with the last level in it.
	const auto NewLevel = []
	{
		// The level is built straight into the package, which becomes its outer, and gets a game
		// engine of its own.
		return new (UObject::CreatePackage(nullptr, TEXT("GarbageEngineTests")))
		        ULevel(ConstructObject<UGameEngine>(UGameEngine::StaticClass()));
	};
	const Case Cases[] = {
	        {"a level's actors",
	                [&](UObject*& Target)
	                {
		                ULevel* Level = NewLevel();
		                Target = Level->SpawnActor(APawn::StaticClass());
		                return Level;
	                }},
	        {"a level's engine",
	                [&](UObject*& Target)
	                {
		                ULevel* Level = NewLevel();
		                Target = Level->Engine;
		                return Level;
	                }},
	        {"an actor's level",
	                [&](UObject*& Target)
	                {
		                ULevel* Level = NewLevel();
		                Target = Level;
		                return Level->SpawnActor(APawn::StaticClass());
	                }},
	        {"a pawn's controller",
	                [&](UObject*& Target)
	                {
		                APawn* Pawn = ConstructObject<APawn>(APawn::StaticClass());
		                Pawn->Controller = ConstructObject<AAIController>(AAIController::StaticClass());
		                Target = Pawn->Controller;
		                return Pawn;
	                }},
	        {"an actor's skins",
	                [&](UObject*& Target)
	                {
		                AActor* Actor = ConstructObject<AActor>(AActor::StaticClass());
		                // The empty first entry has to be passed over to reach the material at
		                // index 1.
		                Actor->Skins.AddItem(nullptr);
		                Actor->Skins.AddItem(ConstructObject<UMaterial>(UMaterial::StaticClass()));
		                Target = Actor->Skins(1);
		                return Actor;
	                }},
	        {"a mesh's own materials, through its instance",
	                [&](UObject*& Target)
	                {
		                AActor* Actor = ConstructObject<AActor>(AActor::StaticClass());
		                Actor->Mesh = ConstructObject<UMesh>(UMesh::StaticClass());
		                // The material is three references away: from the actor to the mesh, to
		                // its instance, to the material. A gap at any of them would free it.
		                Actor->Mesh->DefaultInstance = ConstructObject<UMeshInstance>(UMeshInstance::StaticClass());
		                Actor->Mesh->DefaultInstance->Materials.AddItem(
		                        ConstructObject<UMaterial>(UMaterial::StaticClass()));
		                Target = Actor->Mesh->DefaultInstance->Materials(0);
		                return Actor;
	                }},
	        {"a static mesh's materials",
	                [&](UObject*& Target)
	                {
		                AActor* Actor = ConstructObject<AActor>(AActor::StaticClass());
		                Actor->StaticMesh = ConstructObject<UStaticMesh>(UStaticMesh::StaticClass());
		                // Here the reference sits in a structure within the array, not directly in
		                // the array.
		                Actor->StaticMesh->Materials.AddItem(
		                        FStaticMeshMaterial{ConstructObject<UMaterial>(UMaterial::StaticClass()), 1});
		                Target = Actor->StaticMesh->Materials(0).Material;
		                return Actor;
	                }},
	        {"the sounds the engine's audio subsystem plays",
	                [&](UObject*& Target)
	                {
		                UGameEngine* Engine = ConstructObject<UGameEngine>(UGameEngine::StaticClass());
		                Engine->Audio = ConstructObject<UAudioSubsystem>(UAudioSubsystem::StaticClass());
		                USound* Sound = ConstructObject<USound>(USound::StaticClass());
		                // The test stores no reference to the sound itself: playing it is what
		                // makes the audio subsystem hold one.
		                Engine->Audio->PlaySound(ConstructObject<AActor>(AActor::StaticClass()), Sound);
		                Target = Sound;
		                return Engine;
	                }},
	        {"the game engine's level",
	                [&](UObject*& Target)
	                {
		                UGameEngine* Engine = ConstructObject<UGameEngine>(UGameEngine::StaticClass());
		                // The level comes with another engine of its own, so this reference, from
		                // Engine to the level, is the one under test.
		                Engine->GLevel = NewLevel();
		                Target = Engine->GLevel;
		                return Engine;
	                }},
	};
	for (const Case& Case : Cases)
	{
		UObject* KeptTarget = nullptr;
		UObject* DroppedTarget = nullptr;
		UObject* Kept = Case.Make(KeptTarget);
		UObject* Dropped = Case.Make(DroppedTarget);
		// The flag is set on one holder after both are built, so the two pairs are alike in all
		// else. Both may lie in the same package, which is harmless: a kept package keeps nothing
		// inside it.
		Kept->SetFlags(KeepForTest);
		// The slots have to be read before the collection frees their objects.
		const INT KeptSlot = KeptTarget->GetIndex(), DroppedSlot = DroppedTarget->GetIndex();
		const INT HolderSlot = Dropped->GetIndex();
		UObject::CollectGarbage(KeepForTest);
		EXPECT_TRUE(IsAlive(KeptTarget, KeptSlot)) << Case.Name;
		EXPECT_FALSE(IsAlive(DroppedTarget, DroppedSlot)) << Case.Name;
		EXPECT_FALSE(IsAlive(Dropped, HolderSlot)) << Case.Name;
		// Lets a later collection take the kept holder, so it does not stay behind for the cases
		// and tests after it.
		Kept->ClearFlags(KeepForTest);
	}
}
