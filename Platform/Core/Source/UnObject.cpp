// Objects, properties, structures, classes and packages.
#include "Core.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include <string>
#include <vector>

// Built on first use and never freed: they are read while the process exits, after
// ordinary globals may be gone.
static std::vector<UProperty*>& AllProperties()
{
	static auto* List = new std::vector<UProperty*>;
	return *List;
}

// A function's position in this list is its FunctionId. Entries are only appended, so an id stays
// good for UFunction::FromId.
static std::vector<UFunction*>& AllFunctions()
{
	static auto* List = new std::vector<UFunction*>;
	return *List;
}

// Handles are kept in load order, which is the order appFindModuleSymbol searches them in.
static std::vector<void*>& LoadedModules()
{
	static auto* List = new std::vector<void*>;
	return *List;
}

// Null until StaticInit has made the package; the UClass constructor reads it to tell whether
// packages can be created yet.
static UPackage* GTransientPackage = nullptr;

// UObject.

UObject::~UObject()
{
	ConditionalDestroy();
	// The slot is given up only if it still holds this object, so an object that was never entered
	// in the table cannot free another's slot.
	if (GObjObjects.IsValidIndex(Index) && GObjObjects(Index) == this)
	{
		GObjObjects(Index) = nullptr;
		GObjAvailable.AddItem(Index);
	}
}

// Slots freed last are taken first. A free entry that is out of range or occupied again is
// dropped: with 3 and 7 on the list and slot 7 in use, 7 is removed and the object goes into 3.
void UObject::AddToObjectTable()
{
	// A slot freed before is taken again, as the engine does, so that objects made
	// and released over and over do not grow the table.
	while (GObjAvailable.Num())
	{
		const INT Free = GObjAvailable.Last();
		GObjAvailable.Remove(GObjAvailable.Num() - 1);
		if (GObjObjects.IsValidIndex(Free) && !GObjObjects(Free))
		{
			Index = Free;
			GObjObjects(Index) = this;
			return;
		}
	}
	Index = GObjObjects.AddItem(this);
}

void* UObject::operator new(size_t Size, UObject* Outer, FName Name, DWORD SetFlags)
{
	// Only the class-specific forms know the class; this one makes plain objects.
	return StaticAllocateObject(UObject::StaticClass(), Outer, Name, SetFlags);
}

void UObject::operator delete(void* Object, size_t Size)
{
	appFree(Object);
}

// The language calls this form when a constructor throws after the matching operator new.
void UObject::operator delete(void* Object, UObject* Outer, FName Name, DWORD SetFlags)
{
	appFree(Object);
}

void UObject::Destroy() {}

UBOOL UObject::ConditionalDestroy()
{
	if (ObjectFlags & RF_Destroyed)
		return 0;
	// The flag is set before Destroy runs, so a nested call returns 0 instead of destroying again.
	// Only the call that ran Destroy returns 1.
	ObjectFlags |= RF_Destroyed;
	Destroy();
	return 1;
}

UBOOL UObject::IsA(UClass* SomeBase) const
{
	for (UClass* Cls = Class; Cls; Cls = Cls->GetSuperClass())
		if (Cls == SomeBase)
			return 1;
	// A null SomeBase matches any object.
	return SomeBase == nullptr;
}

FString UObject::GetPathName() const
{
	// Outers come first, joined by dots: the object System inside the package Transient gives
	// "Transient.System".
	FString Result = Outer ? Outer->GetPathName() + TEXT(".") : FString();
	return Result + GetName();
}

static UFunction* FindClassFunction(const UClass* Class, FName InName)
{
	// The class is searched before its supers, so a function declared again in a subclass hides
	// the inherited one.
	for (const UClass* Cls = Class; Cls; Cls = Cls->GetSuperClass())
		for (UFunction* Function : Cls->Functions)
			if (Function->FriendlyName == InName)
				return Function;
	return nullptr;
}

UFunction* UObject::FindFunction(FName InName) const
{
	return FindClassFunction(Class, InName);
}

UFunction* UObject::FindFunctionChecked(FName InName) const
{
	UFunction* Function = FindClassFunction(Class, InName);
	if (!Function)
		appErrorf(TEXT("Failed to find function %s in %s"), *InName, *GetPathName());
	return Function;
}

void UObject::NetDirty(UProperty* Property)
{
	// Only a count is kept, whichever property changed; SetObjectHeader starts it at zero.
	NetDirtyCount++;
}

// Everything of the header but the object-table slot.
static void SetObjectHeader(UObject* Object, UObject* Outer, DWORD Flags, FName Name, UClass* Class)
{
	Object->HashNext = nullptr;
	Object->StateFrame = nullptr;
	Object->Linker = nullptr;
	Object->LinkerIndex = INDEX_NONE;
	Object->Outer = Outer;
	Object->ObjectFlags = Flags;
	Object->Name = Name;
	Object->Class = Class;
	Object->NetDirtyCount = 0;
}

// Copies the defaults of Class into Memory, strings and arrays as copies of their own.
static void CopyDefaults(UClass* Class, BYTE* Memory)
{
	BYTE* Defaults = Class->GetDefaults();
	std::memcpy(Memory, Defaults, Class->GetPropertiesSize());
	for (UStruct* Struct = Class; Struct; Struct = Struct->GetSuperStruct())
		for (UProperty* Property : Struct->Properties)
			if (Property->Kind == CPT_String || Property->Kind == CPT_Array || Property->Kind == CPT_Struct)
			{
				// The bytes just copied still point at the strings and arrays that the defaults
				// own. Without zeroing them, CopyCompleteValue would release those as if they were
				// the old value of the destination.
				std::memset(Memory + Property->Offset, 0, Property->GetSize());
				Property->CopyCompleteValue(Memory + Property->Offset, Defaults + Property->Offset);
			}
}

// Objects created without a name are named after their class and a running number.
static FName MakeUniqueObjectName(UClass* Class)
{
	static std::vector<INT> Counters;
	// Counters is indexed by the name index of the class, so each class name has its own running
	// number, starting at 0: the first unnamed object of a class Door is Door0.
	INT Key = Class->GetFName().GetIndex();
	if (INT(Counters.size()) <= Key)
		Counters.resize(Key + 1);
	TCHAR Text[NAME_SIZE];
	INT Length = 0;
	// Twelve units are held back for the number: a DWORD has at most 10 digits, and the terminator
	// takes one more.
	for (const TCHAR* P = Class->GetName(); *P && Length < NAME_SIZE - 12; P++)
		Text[Length++] = *P;
	// The running number in decimal, written backwards and then turned around.
	INT First = Length;
	DWORD Number = DWORD(Counters[Key]++);
	// The body runs once even for 0, which must give the digit "0". For 305 it writes 5, 0, 3, and
	// the reverse turns them into 305.
	do
	{
		Text[Length++] = TCHAR('0' + Number % 10);
		Number /= 10;
	} while (Number);
	std::reverse(Text + First, Text + Length);
	Text[Length] = 0;
	return FName(Text, FNAME_Add);
}

UObject* UObject::StaticAllocateObject(UClass* Class, UObject* InOuter, FName Name, DWORD SetFlags, UObject* Template,
        FOutputDevice* Error, UObject* Ptr, UObject* SubobjectRoot)
{
	if (!Class)
	{
		Error->Logf(TEXT("StaticAllocateObject: no class"));
		return nullptr;
	}
	// The name comes first: memory that runs out while it is made leaves nothing behind.
	const FName ObjectName = Name.IsNone() ? MakeUniqueObjectName(Class) : Name;
	INT Size = Class->GetPropertiesSize();
	// Memory passed in as Ptr must have room for the class's PropertiesSize; it is overwritten
	// without destroying what it held.
	BYTE* Memory = Ptr ? (BYTE*)Ptr : (BYTE*)appMalloc(Size, Class->GetName());
	if (!Memory)
	{
		Error->Logf(TEXT("Out of memory allocating a %s"), Class->GetName());
		return nullptr;
	}
	CopyDefaults(Class, Memory);
	UObject* Object = (UObject*)Memory;
	// The header goes in after the defaults, because the bytes copied from them include the
	// default object's own name, class, flags and outer.
	SetObjectHeader(Object, InOuter, SetFlags, ObjectName, Class);
	Object->AddToObjectTable();
	return Object;
}

UObject* UObject::StaticConstructObject(
        UClass* Class, UObject* InOuter, FName Name, DWORD SetFlags, UObject* Template, FOutputDevice* Error)
{
	// The constructor runs over memory that already holds the defaults and the header. For a null
	// Class the allocation returns null, and the test below then stops before Class is read.
	UObject* Object = StaticAllocateObject(Class, InOuter, Name, SetFlags, Template, Error);
	if (Object && Class->ClassConstructor)
		Class->ClassConstructor(Object);
	return Object;
}

UObject* UObject::StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name)
{
	// FNAME_Find does not add the text to the name table. Text that was never made a name comes
	// back as None, so no object can bear it and the scan is skipped.
	FName Found(Name, FNAME_Find);
	if (Found.IsNone())
		return nullptr;
	// This walks the whole object table. The outer must match exactly, with null meaning top
	// level, while a null Class accepts an object of any class.
	for (UObject* Object : GObjObjects)
		if (Object && Object->Name == Found && Object->Outer == InOuter && (!Class || Object->IsA(Class)))
			return Object;
	return nullptr;
}

UPackage* UObject::CreatePackage(UObject* InOuter, const TCHAR* PackageName)
{
	// Asking twice for the same name under the same outer gives the same package, so callers need
	// not check first.
	if (UPackage* Existing = (UPackage*)StaticFindObject(UPackage::StaticClass(), InOuter, PackageName))
		return Existing;
	return ConstructObject<UPackage>(
	        UPackage::StaticClass(), InOuter, FName(PackageName, FNAME_Add), RF_Public | RF_Standalone);
}

UPackage* UObject::GetTransientPackage()
{
	return GTransientPackage;
}

void UObject::StaticInit()
{
	if (GTransientPackage)
		return;
	// Until this assignment, a class being constructed gets a null Outer; the loop below then
	// gives it its package.
	GTransientPackage = CreatePackage(nullptr, TEXT("Transient"));
	GTransientPackage->SetFlags(RF_Transient);
	GSys = ConstructObject<USystem>(USystem::StaticClass(), GTransientPackage, FName(TEXT("System"), FNAME_Add),
	        RF_Public | RF_Standalone | RF_Transient);
	// Classes built before the object system was up get their packages now. By
	// index: a new package may move the table.
	for (INT Index = 0; Index < GObjObjects.Num(); Index++)
	{
		UObject* Object = GObjObjects(Index);
		// Top-level packages have no Outer either, but their Class is not UClass, so they stay at
		// the top.
		if (Object && Object->Class == UClass::StaticClass() && !Object->Outer)
			Object->Outer = CreatePackage(nullptr, ((UClass*)Object)->GetPackageName());
	}
}

// UProperty.

UProperty::UProperty(FName InName, EPropertyKind InKind, INT InOffset)
    : Name(InName), Kind(InKind), Offset(InOffset), ElementSize(KindSize(InKind)), ArrayDim(1), BitMask(1),
      Inner(nullptr), Struct(nullptr)
{
	// The id is the property's position in the list, taken before it is appended; FromId relies on
	// the two agreeing.
	Id = INT(AllProperties().size());
	AllProperties().push_back(this);
}

UProperty* UProperty::FromId(INT Id)
{
	if (Id < 0 || Id >= INT(AllProperties().size()))
		appErrorf(TEXT("Unknown property %i in script code"), Id);
	return AllProperties()[Id];
}

INT UProperty::KindSize(EPropertyKind Kind)
{
	switch (Kind)
	{
	case CPT_Byte:
		return 1;
	case CPT_Int:
	// A bool takes a whole DWORD of which BitMask picks the bit, so several bool properties can
	// share one offset.
	case CPT_Bool:
	case CPT_Float:
		return 4;
	case CPT_Object:
		return sizeof(UObject*);
	case CPT_Name:
		return sizeof(FName);
	case CPT_String:
		return sizeof(FString);
	case CPT_Array:
		return sizeof(FArray);
	case CPT_Struct:
		// The size of a struct depends on its UStruct, so AddStructProperty fills in ElementSize
		// afterwards.
		return 0;
	}
	return 0;
}

// An FArray whose element layout a property describes.
struct FScriptArray : public FArray
{
	using FArray::Data;
};

void UProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	for (INT Element = 0; Element < ArrayDim; Element++)
		CopySingleValue((BYTE*)Dest + Element * ElementSize, (const BYTE*)Src + Element * ElementSize);
}

// Dest must hold a live value or zeros, since strings and arrays release what was there before
// taking the copy.
void UProperty::CopySingleValue(void* Dest, const void* Src) const
{
	// Copying an array or struct onto itself would destroy the source before it is read.
	if (Dest == Src)
		return;
	switch (Kind)
	{
	case CPT_String:
		*(FString*)Dest = *(const FString*)Src;
		return;
	case CPT_Array:
	{
		FScriptArray* To = (FScriptArray*)Dest;
		const FScriptArray* From = (const FScriptArray*)Src;
		DestroyValue(Dest);
		INT Count = From->Num();
		To->Empty(Inner->ElementSize, Count);
		// Zeroed elements count as empty values, so the copies into them below have nothing to
		// release.
		To->AddZeroed(Inner->ElementSize, Count);
		for (INT I = 0; I < Count; I++)
			Inner->CopyCompleteValue((BYTE*)To->GetData() + I * Inner->ElementSize,
			        (const BYTE*)From->GetData() + I * Inner->ElementSize);
		return;
	}
	case CPT_Struct:
		Struct->CopyValue((BYTE*)Dest, (const BYTE*)Src);
		return;
	default:
		// For a bool this copies the whole DWORD, including the bits of other properties in it;
		// SetDefaultValue handles bools itself for that reason.
		std::memcpy(Dest, Src, ElementSize);
		return;
	}
}

// Strings and arrays are left empty rather than unusable, so the memory can be copied into or
// destroyed again. Plain kinds keep their bytes.
void UProperty::DestroyValue(void* Dest) const
{
	for (INT Element = 0; Element < ArrayDim; Element++)
		DestroySingleValue((BYTE*)Dest + Element * ElementSize);
}

void UProperty::DestroySingleValue(void* Dest) const
{
	switch (Kind)
	{
	case CPT_String:
		((FString*)Dest)->~FString();
		std::memset(Dest, 0, sizeof(FString));
		return;
	case CPT_Array:
	{
		FScriptArray* Array = (FScriptArray*)Dest;
		// The elements are destroyed while the array still knows their count; emptying it first
		// would lose the strings and arrays they own.
		for (INT I = 0; I < Array->Num(); I++)
			Inner->DestroyValue((BYTE*)Array->GetData() + I * Inner->ElementSize);
		Array->Empty(Inner->ElementSize, 0);
		return;
	}
	case CPT_Struct:
		Struct->DestroyValue((BYTE*)Dest);
		return;
	default:
		return;
	}
}

// UStruct.

UStruct::UStruct(UStruct* InSuperStruct, INT InSize) : SuperStruct(InSuperStruct), PropertiesSize(InSize) {}

UStruct::~UStruct() {}

// A struct counts as its own child. A null SomeBase gives 0 here, whereas UObject::IsA gives 1.
UBOOL UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
		if (Struct == SomeBase)
			return 1;
	return 0;
}

static UProperty* AddPropertyTo(UStruct* Owner, UProperty* Property)
{
	// Copying and destroying values trust Offset without checking it, so the bounds are enforced
	// here. ArrayDim and ElementSize must be final by now: in a struct of 16 bytes, one int at
	// offset 12 ends at 16 and fits, while two end at 20 and are refused.
	if (Property->ArrayDim < 1 || Property->Offset < 0 ||
	        Property->Offset + Property->GetSize() > Owner->PropertiesSize)
		appErrorf(TEXT("Property %s does not fit in %s"), *Property->Name, Owner->GetName());
	Owner->Properties.AddItem(Property);
	return Property;
}

UProperty* UStruct::AddProperty(const TCHAR* InName, EPropertyKind Kind, INT Offset, INT ArrayDim)
{
	UProperty* Property = new UProperty(FName(InName, FNAME_Add), Kind, Offset);
	Property->ArrayDim = ArrayDim;
	return AddPropertyTo(this, Property);
}

UProperty* UStruct::AddBoolProperty(const TCHAR* InName, INT Offset, DWORD BitMask)
{
	UProperty* Property = new UProperty(FName(InName, FNAME_Add), CPT_Bool, Offset);
	Property->BitMask = BitMask;
	return AddPropertyTo(this, Property);
}

UProperty* UStruct::AddArrayProperty(const TCHAR* InName, INT Offset, UProperty* Inner)
{
	UProperty* Property = new UProperty(FName(InName, FNAME_Add), CPT_Array, Offset);
	Property->Inner = Inner;
	return AddPropertyTo(this, Property);
}

UProperty* UStruct::AddStructProperty(const TCHAR* InName, INT Offset, UStruct* Struct, INT ArrayDim)
{
	UProperty* Property = new UProperty(FName(InName, FNAME_Add), CPT_Struct, Offset);
	Property->Struct = Struct;
	// The size is taken once, so Struct must have its final PropertiesSize before it is used as a
	// property.
	Property->ElementSize = Struct->PropertiesSize;
	Property->ArrayDim = ArrayDim;
	return AddPropertyTo(this, Property);
}

UProperty* UStruct::FindProperty(FName InName) const
{
	// Properties of the struct itself are searched before inherited ones, so the most derived one
	// of that name is found.
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
		for (UProperty* Property : Struct->Properties)
			if (Property->Name == InName)
				return Property;
	return nullptr;
}

void UStruct::CopyValue(BYTE* Dest, const BYTE* Src) const
{
	if (Dest == Src)
		return;
	// The order matters: the old strings and arrays of Dest are released while its pointers are
	// intact, then all bytes are copied, then the owning properties are zeroed and copied deeply.
	// Dest must therefore hold a live value or zeros.
	DestroyValue(Dest);
	std::memcpy(Dest, Src, PropertiesSize);
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
		for (UProperty* Property : Struct->Properties)
			if (Property->Kind == CPT_String || Property->Kind == CPT_Array || Property->Kind == CPT_Struct)
			{
				std::memset(Dest + Property->Offset, 0, Property->GetSize());
				Property->CopyCompleteValue(Dest + Property->Offset, Src + Property->Offset);
			}
}

void UStruct::DestroyValue(BYTE* Dest) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->SuperStruct)
		for (UProperty* Property : Struct->Properties)
			Property->DestroyValue(Dest + Property->Offset);
}

// UFunction.

UFunction* UFunction::FromId(INT Id)
{
	if (Id < 0 || Id >= INT(AllFunctions().size()))
		appErrorf(TEXT("Unknown function %i in script code"), Id);
	return AllFunctions()[Id];
}

// UClass.

UClass::UClass(ENativeConstructor, DWORD InSize, DWORD InClassFlags, UClass* InBaseClass, UClass* InWithinClass,
        FGuid InGuid, const TCHAR* InNameStr, const TCHAR* InPackageName, const TCHAR* InConfigName, DWORD InFlags,
        void (*InClassConstructor)(void*), void (UObject::*InClassStaticConstructor)())
    : UStruct(InBaseClass, INT(InSize)), ClassFlags(InClassFlags), ClassWithin(InWithinClass), ClassGuid(InGuid),
      PackageName(InPackageName, FNAME_Add), ConfigName(InConfigName, FNAME_Add), ClassConstructor(InClassConstructor),
      ClassStaticConstructor(InClassStaticConstructor), Defaults(nullptr)
{
	// A class built through this constructor sets its own header and table slot, which
	// StaticAllocateObject does for other objects.
	SetObjectHeader(this, GTransientPackage ? CreatePackage(nullptr, InPackageName) : nullptr, InFlags,
	        FName(InNameStr, FNAME_Add), UClass::StaticClass());
	AddToObjectTable();
}

UClass::~UClass()
{
	// The defaults own copies of their strings and arrays.
	if (Defaults)
	{
		DestroyValue(Defaults);
		appFree(Defaults);
	}
	Defaults = nullptr;
}

// The prefix is A for Actor and its subclasses and U for the rest: a class Pawn below Actor gives
// APawn. DeclareFunction builds native symbol names from this.
FString UClass::GetNameCPP() const
{
	bool bActor = false;
	for (const UClass* Cls = this; Cls; Cls = Cls->GetSuperClass())
		bActor |= std::u16string(Cls->GetName()) == u"Actor";
	return FString(bActor ? TEXT("A") : TEXT("U")) + GetName();
}

// The defaults are built on first use: the super's defaults, then the class's
// constructor and static constructor over them, as the engine does when it links
// a class before its script defaults are loaded.
BYTE* UClass::GetDefaults()
{
	if (Defaults)
		return Defaults;
	// What can run out of memory comes before the defaults are kept: a build that
	// fails leaves none half made, and the next call builds them again.
	UClass* Super = GetSuperClass();
	// The call recurses up to the root class, so the defaults of every super exist before this
	// class copies them.
	BYTE* SuperDefaults = Super ? Super->GetDefaults() : nullptr;
	const FName DefaultName = ClassConstructor ? FName(*(FString(TEXT("Default__")) + GetName()), FNAME_Add) : FName();
	BYTE* Built = (BYTE*)appMalloc(PropertiesSize, TEXT("Defaults"));
	std::memset(Built, 0, PropertiesSize);
	if (Super)
		Super->CopyValue(Built, SuperDefaults);
	// Defaults is set before the constructors run, so that a call to GetDefaults or
	// SetDefaultValue from inside them gets this memory instead of starting another build.
	Defaults = Built;
	// A class that cannot be constructed (an abstract one) has no default object:
	// its defaults stay plain memory that subclasses start from.
	if (!ClassConstructor)
		return Defaults;
	ClassConstructor(Defaults);
	UObject* Object = (UObject*)Defaults;
	// The default object never enters the object table, so StaticFindObject does not return it.
	Object->Index = INDEX_NONE;
	// This replaces the super's header, which came along with its defaults, and does so before the
	// static constructor runs on the object.
	SetObjectHeader(Object, Outer, RF_Public | RF_Native, DefaultName, this);
	if (ClassStaticConstructor)
		(Object->*ClassStaticConstructor)();
	return Defaults;
}

// Only this class's defaults change. Subclasses whose defaults are already built, and objects
// already created, keep the values they copied.
void UClass::SetDefaultValue(UProperty* Property, const void* Value, INT ArrayIndex)
{
	if (ArrayIndex < 0 || ArrayIndex >= Property->ArrayDim)
		appErrorf(TEXT("Default of %s[%i] is out of bounds (%i)"), *Property->Name, ArrayIndex, Property->ArrayDim);
	BYTE* Memory = GetDefaults() + Property->Offset + ArrayIndex * Property->ElementSize;
	if (Property->Kind == CPT_Bool)
	{
		DWORD& Word = *(DWORD*)Memory;
		// Only the property's own bit changes: with Word 5 and mask 2, true gives 7; with Word 5
		// and mask 4, false gives 1.
		Word = *(const UBOOL*)Value ? (Word | Property->BitMask) : (Word & ~Property->BitMask);
		return;
	}
	// Memory already points at the chosen element, so a single value is copied and not the whole
	// fixed array.
	Property->CopySingleValue(Memory, Value);
}

UFunction* UClass::DeclareFunction(const TCHAR* InName, DWORD InFunctionFlags, INT FrameSize)
{
	UFunction* Function =
	        ConstructObject<UFunction>(UFunction::StaticClass(), this, FName(InName, FNAME_Add), RF_Public);
	Function->SuperStruct = nullptr;
	Function->PropertiesSize = FrameSize;
	Function->FunctionFlags = InFunctionFlags;
	Function->Func = nullptr;
	Function->ParmsSize = 0;
	Function->ReturnValueOffset = INDEX_NONE;
	Function->FriendlyName = FName(InName, FNAME_Add);
	// The id is the position the function is about to take in the list, so it must be read before
	// the push.
	Function->FunctionId = INT(AllFunctions().size());
	AllFunctions().push_back(Function);
	if (InFunctionFlags & FUNC_Native)
	{
		// For a function Jump of a class whose C++ name is APawn, the symbol is
		// "intAPawnexecJump". It names a variable that holds the Native, not the function itself,
		// which is why the address found is dereferenced below.
		std::string Symbol = "int" + appToUtf8(*GetNameCPP()) + "exec" + appToUtf8(InName);
		const Native* Exported = (const Native*)appFindModuleSymbol(Symbol.c_str());
		if (!Exported)
			appErrorf(TEXT("Can't bind to native %s: no module exports it"), *appFromUtf8(Symbol.c_str()));
		Function->Func = *Exported;
	}
	Functions.AddItem(Function);
	return Function;
}

// Natives and modules.

static TArray<const Native*>& RegisteredNatives()
{
	// Built on first use, so GRegisterNative can be called from static constructors in any order.
	static auto* List = new TArray<const Native*>;
	return *List;
}

BYTE GRegisterNative(INT iNative, const Native& Func)
{
	// Only the address is kept, so Func must refer to a Native that outlives the list, not to a
	// temporary.
	RegisteredNatives().AddItem(&Func);
	return 0;
}

const TArray<const Native*>& GetRegisteredNatives()
{
	return RegisteredNatives();
}

void* appLoadPackageModule(const char* Path, FString& Error)
{
	// RTLD_NOW makes unresolved symbols fail here rather than at a later call. RTLD_LOCAL keeps
	// the module's symbols out of the global scope, so they are looked up through its handle.
	void* Handle = dlopen(Path, RTLD_NOW | RTLD_LOCAL);
	if (!Handle)
	{
		Error = appFromUtf8(dlerror());
		return nullptr;
	}
	typedef INT (*FDllMain)(void* Instance, DWORD Reason, void* Reserved);
	FDllMain DllMain = (FDllMain)dlsym(Handle, "DllMain");
	if (!DllMain)
	{
		Error = appFromUtf8((std::string(Path) + ": no DllMain").c_str());
		dlclose(Handle);
		return nullptr;
	}
	const DWORD ProcessAttach = 1;
	if (!DllMain(Handle, ProcessAttach, nullptr))
	{
		Error = appFromUtf8((std::string(Path) + ": DllMain failed at process attach").c_str());
		dlclose(Handle);
		return nullptr;
	}
	// The handle is listed only once DllMain has succeeded, so appFindModuleSymbol does not search
	// this module while its DllMain is running.
	LoadedModules().push_back(Handle);
	return Handle;
}

void* appFindModuleSymbol(const char* Symbol)
{
	// The first loaded module that has the symbol wins; the global scope is tried last. Null means
	// that none has it, which DeclareFunction reports as an error.
	for (void* Handle : LoadedModules())
		if (void* Address = dlsym(Handle, Symbol))
			return Address;
	return dlsym(RTLD_DEFAULT, Symbol);
}
