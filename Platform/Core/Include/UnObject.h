// The engine's object system: UObject with its object table, classes with their
// defaults and properties, functions with their script code, packages, and the
// construction path StaticAllocateObject / StaticConstructObject.
//
// Class defaults stand in for what the script package would supply: a test (or the
// host) declares properties on a class and sets their default values; every new
// object starts as a copy of those defaults before its C++ constructor runs.
#pragma once

#include <type_traits>

#include "UnOutputDevice.h"

class UObject;
class UClass;
class AActor;
class UStruct;
class UFunction;
class UProperty;
class UPackage;
struct FFrame;

// The class object of an engine class: declared in the class with DECLARE_CLASS,
// built once in its unit with IMPLEMENT_CLASS, which registers it under the C++
// name without its prefix, in Package, with the class flags given. A class the
// engine may construct gets its InternalConstructor; an abstract one, or one
// without a default constructor, gets none. new(Outer, Name) TClass(...) makes an
// object of the class: allocated and named by the engine, then constructed.
#define DECLARE_CLASS(TClass, TSuperClass)                                                                             \
public:                                                                                                                \
	typedef TSuperClass Super;                                                                                         \
	static UClass PrivateStaticClass;                                                                                  \
	static UClass* StaticClass()                                                                                       \
	{                                                                                                                  \
		return &PrivateStaticClass;                                                                                    \
	}                                                                                                                  \
	void* operator new(size_t Size, UObject* Outer, FName Name = NAME_None, DWORD SetFlags = 0)                        \
	{                                                                                                                  \
		return StaticAllocateObject(StaticClass(), Outer, Name, SetFlags);                                             \
	}                                                                                                                  \
	void* operator new(size_t Size, EInternal* Memory)                                                                 \
	{                                                                                                                  \
		return Memory;                                                                                                 \
	}                                                                                                                  \
	void operator delete(void* Object, size_t Size)                                                                    \
	{                                                                                                                  \
		UObject::operator delete(Object, Size);                                                                        \
	}                                                                                                                  \
	void operator delete(void* Object, UObject* Outer, FName Name, DWORD SetFlags)                                     \
	{                                                                                                                  \
		UObject::operator delete(Object, Outer, Name, SetFlags);                                                       \
	}                                                                                                                  \
	void operator delete(void* Object, EInternal* Memory) {}

template <class T>
constexpr void (*InternalConstructorOf())(void*)
{
	if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
		return nullptr;
	else
		return [](void* Memory)
		{
			new ((EInternal*)Memory) T();
		};
}

// A native: a member function that takes the script frame and the result address.
typedef void (UObject::*Native)(FFrame& Stack, void* const Result);

enum EObjectFlags : DWORD
{
	RF_Transactional = 0x00000001,
	RF_Unreachable = 0x00000002,
	RF_Public = 0x00000004,
	RF_Transient = 0x00004000,
	RF_Standalone = 0x00080000,
	RF_Destroyed = 0x00800000,
	RF_Native = 0x04000000,
};

enum EClassFlags : DWORD
{
	CLASS_Abstract = 0x00000001,
	CLASS_Config = 0x00000004,
	CLASS_Transient = 0x00000008,
};

enum EFunctionFlags : DWORD
{
	FUNC_Final = 0x00000001,
	FUNC_Native = 0x00000400,
};

enum ENativeConstructor
{
	EC_NativeConstructor = 0
};

struct FGuid
{
	DWORD A, B, C, D;
};

class CORE_API UObject
{
public:
	static UClass PrivateStaticClass;
	static UClass* StaticClass() { return &PrivateStaticClass; }

	// The header is set by StaticAllocateObject before any constructor runs.
	UObject() : Name(E_NoInit) {}
	UObject(const UObject&) = default;
	UObject& operator=(const UObject&) = default;
	virtual ~UObject();

	void* operator new(size_t Size, UObject* Outer, FName Name = NAME_None, DWORD SetFlags = 0);
	void* operator new(size_t Size, EInternal* Memory) { return Memory; }
	void operator delete(void* Object, size_t Size);
	void operator delete(void* Object, EInternal* Memory) {}
	void operator delete(void* Object, UObject* Outer, FName Name, DWORD SetFlags);

	// Runs a script function on this object: Parms holds its parameters in the
	// function's frame layout and receives the out parameters back.
	virtual void ProcessEvent(UFunction* Function, void* Parms, void* Result = nullptr);
	// Releases what the object holds; called once, through ConditionalDestroy.
	virtual void Destroy();

	UBOOL ConditionalDestroy();
	UBOOL IsA(UClass* SomeBase) const;
	UClass* GetClass() const { return Class; }
	UObject* GetOuter() const { return Outer; }
	FName GetFName() const { return Name; }
	const TCHAR* GetName() const { return *Name; }
	DWORD GetFlags() const { return ObjectFlags; }
	void SetFlags(DWORD Flags) { ObjectFlags |= Flags; }
	void ClearFlags(DWORD Flags) { ObjectFlags &= ~Flags; }
	INT GetIndex() const { return Index; }
	FString GetPathName() const;
	static const TCHAR* StaticConfigName() { return TEXT("System"); }
	UFunction* FindFunction(FName InName) const;
	UFunction* FindFunctionChecked(FName InName) const;
	// Script is about to write the given property of this object.
	void NetDirty(UProperty* Property);
	// Calls a native from script code: it runs on the caller's frame.
	void CallFunction(FFrame& Stack, void* const Result, UFunction* Function);
	// The static constructor of classes without one of their own.
	void StaticConstructor() {}

	static UObject* StaticAllocateObject(UClass* Class, UObject* InOuter = (UObject*)GetTransientPackage(),
	        FName Name = NAME_None, DWORD SetFlags = 0, UObject* Template = nullptr, FOutputDevice* Error = GError,
	        UObject* Ptr = nullptr, UObject* SubobjectRoot = nullptr);
	static UObject* StaticConstructObject(UClass* Class, UObject* InOuter = (UObject*)GetTransientPackage(),
	        FName Name = NAME_None, DWORD SetFlags = 0, UObject* Template = nullptr, FOutputDevice* Error = GError);
	static UObject* StaticFindObject(UClass* Class, UObject* InOuter, const TCHAR* Name);
	static UPackage* CreatePackage(UObject* InOuter, const TCHAR* PackageName);
	static UPackage* GetTransientPackage();
	// Builds the transient package and the system object; the launcher calls it once.
	static void StaticInit();
	// Every object by its index; the slot of a released object is null until a
	// new object takes it, so the table grows only with the live objects.
	static TArray<UObject*> GObjObjects;

	// Object header. Fields are public so that the construction path and the script
	// interpreter, both part of the engine, can set them.
	INT Index;         // slot in GObjObjects
	UObject* HashNext; // next object of the same name hash
	void* StateFrame;  // script state, unused by native-only classes
	void* Linker;      // package file the object came from; null for native objects
	INT LinkerIndex;   // export index in that file
	UObject* Outer;    // object this one lives in
	DWORD ObjectFlags; // EObjectFlags
	FName Name;        // object name, unique within Outer
	UClass* Class;     // class of the object
	INT NetDirtyCount; // how often script has marked a property of this object dirty

private:
	friend class UClass;
	void AddToObjectTable();

	static TArray<INT> GObjAvailable; // free slots of GObjObjects, the last freed taken first
};

// Property kinds the interpreter copies and compares.
enum EPropertyKind
{
	CPT_Byte,
	CPT_Int,
	CPT_Bool,
	CPT_Float,
	CPT_Object,
	CPT_Name,
	CPT_String,
	CPT_Array,
	CPT_Struct,
};

// One variable of a class, a structure or a function frame. Every property has a
// process-wide id by which script code refers to it.
class CORE_API UProperty
{
public:
	FName Name;
	EPropertyKind Kind;
	INT Offset;       // byte offset in the owner (object, structure or frame)
	INT ElementSize;  // bytes of one value
	INT ArrayDim;     // values of a fixed-size array, one after the other; 1 for a single value
	DWORD BitMask;    // CPT_Bool: the bit inside its 32-bit word
	UProperty* Inner; // CPT_Array: the element
	UStruct* Struct;  // CPT_Struct: the structure
	INT Id;

	UProperty(FName InName, EPropertyKind InKind, INT InOffset);
	static UProperty* FromId(INT Id);
	static INT KindSize(EPropertyKind Kind);
	// Bytes of the whole property, every element of a fixed-size array.
	INT GetSize() const { return ElementSize * ArrayDim; }

	// Dest and Src hold values of this property (Dest an initialised one): one
	// element, or all ArrayDim of them.
	void CopySingleValue(void* Dest, const void* Src) const;
	void CopyCompleteValue(void* Dest, const void* Src) const;
	void DestroySingleValue(void* Dest) const;
	void DestroyValue(void* Dest) const;
};

class CORE_API UStruct : public UObject
{
public:
	DECLARE_CLASS(UStruct, UObject)

	UStruct() {}
	UStruct(UStruct* InSuperStruct, INT InSize);
	~UStruct();

	UStruct* GetSuperStruct() const { return SuperStruct; }
	UBOOL IsChildOf(const UStruct* SomeBase) const;
	INT GetPropertiesSize() const { return PropertiesSize; }

	// Declares a variable at Offset, or a fixed-size array of ArrayDim of them; the
	// variable must fit in PropertiesSize.
	UProperty* AddProperty(const TCHAR* InName, EPropertyKind Kind, INT Offset, INT ArrayDim = 1);
	UProperty* AddBoolProperty(const TCHAR* InName, INT Offset, DWORD BitMask);
	UProperty* AddArrayProperty(const TCHAR* InName, INT Offset, UProperty* Inner);
	UProperty* AddStructProperty(const TCHAR* InName, INT Offset, UStruct* Struct, INT ArrayDim = 1);
	UProperty* FindProperty(FName InName) const;
	// Deep copy and release of a whole value of this structure.
	void CopyValue(BYTE* Dest, const BYTE* Src) const;
	void DestroyValue(BYTE* Dest) const;

	UStruct* SuperStruct;
	INT PropertiesSize;
	TArray<UProperty*> Properties; // own properties, not the super's
	TArray<BYTE> Script;           // script code of a function or state
};

class CORE_API UFunction : public UStruct
{
public:
	DECLARE_CLASS(UFunction, UStruct)

	UFunction() {}
	UFunction(UFunction* InSuperFunction, INT InFrameSize) : UStruct(InSuperFunction, InFrameSize) {}

	DWORD FunctionFlags;
	Native Func;           // the native, for FUNC_Native
	INT ParmsSize;         // bytes of the parameters at the start of the frame
	INT ReturnValueOffset; // INDEX_NONE without a return value
	FName FriendlyName;
	INT FunctionId; // process-wide id by which script code calls it
	static UFunction* FromId(INT Id);
};

class CORE_API UClass : public UStruct
{
public:
	DECLARE_CLASS(UClass, UStruct)

	// The native constructor: a class object of a module, built during its static
	// initialisation.
	UClass(ENativeConstructor, DWORD InSize, DWORD InClassFlags, UClass* InBaseClass, UClass* InWithinClass,
	        FGuid InGuid, const TCHAR* InNameStr, const TCHAR* InPackageName, const TCHAR* InConfigName, DWORD InFlags,
	        void (*InClassConstructor)(void*), void (UObject::*InClassStaticConstructor)());
	~UClass();

	UClass* GetSuperClass() const { return (UClass*)SuperStruct; }
	const TCHAR* GetPackageName() const { return *PackageName; }
	// The C++ name: the registration name with its "A" or "U" prefix.
	FString GetNameCPP() const;

	// The defaults every new object of the class starts from (a super's defaults are
	// inherited when the class's defaults are first made).
	BYTE* GetDefaults();
	// The class default object: the defaults themselves, as an object.
	UObject* GetDefaultObject() { return (UObject*)GetDefaults(); }
	// The same for an actor class.
	AActor* GetDefaultActor() { return (AActor*)GetDefaults(); }
	// Sets a property's default (one element of a fixed-size array) from a value of its type.
	void SetDefaultValue(UProperty* Property, const void* Value, INT ArrayIndex = 0);

	// Declares a script function of the class. A native one is bound by name to the
	// variable "int" + C++ class name + "exec" + Name exported by a loaded module;
	// GError ends the process when no module exports it.
	UFunction* DeclareFunction(const TCHAR* InName, DWORD InFunctionFlags, INT FrameSize = 0);

	DWORD ClassFlags;
	UClass* ClassWithin;
	FGuid ClassGuid;
	FName PackageName;
	FName ConfigName;
	void (*ClassConstructor)(void*);
	void (UObject::*ClassStaticConstructor)();
	TArray<UFunction*> Functions;

private:
	BYTE* Defaults;
};

class CORE_API UPackage : public UObject
{
public:
	DECLARE_CLASS(UPackage, UObject)
	UPackage() {}
};

// The engine's system object, the outer of objects that belong to no package.
class CORE_API USystem : public UObject
{
public:
	DECLARE_CLASS(USystem, UObject)
	USystem() {}
};

extern CORE_API USystem* GSys;

// Src as a T when it is an object of T's class or a subclass; null otherwise.
template <class T>
T* Cast(UObject* Src)
{
	return Src && Src->IsA(T::StaticClass()) ? (T*)Src : nullptr;
}

// Typed construction: the class must be T's or a subclass of it.
template <class T>
T* ConstructObject(UClass* Class, UObject* Outer = (UObject*)-1, FName Name = NAME_None, DWORD SetFlags = 0)
{
	if (!Class->IsChildOf(T::StaticClass()))
		appErrorf(TEXT("ConstructObject: %s is not a %s"), Class->GetName(), T::StaticClass()->GetName());
	if (Outer == (UObject*)-1)
		Outer = UObject::GetTransientPackage();
	return (T*)UObject::StaticConstructObject(Class, Outer, Name, SetFlags, nullptr, GError);
}

#define IMPLEMENT_CLASS(TClass, ClassFlags, Package)                                                                   \
	UClass TClass::PrivateStaticClass(EC_NativeConstructor, sizeof(TClass), ClassFlags, TClass::Super::StaticClass(),  \
	        UObject::StaticClass(), FGuid{0, 0, 0, 0}, &TEXT(#TClass)[1], TEXT(Package), UObject::StaticConfigName(),  \
	        RF_Public | RF_Standalone | RF_Transient | RF_Native,                                                      \
	        ((ClassFlags)&CLASS_Abstract) ? nullptr : InternalConstructorOf<TClass>(),                                 \
	        (void(UObject::*)()) & TClass::StaticConstructor);

// Native registration; the number is INDEX_NONE for natives bound by name. Every
// registration is recorded in order, for tools that list a module's natives.
CORE_API BYTE GRegisterNative(INT iNative, const Native& Func);
CORE_API const TArray<const Native*>& GetRegisteredNatives();

// Loads a package's native module the way the engine does: loads the shared
// library, then calls its DllMain with process attach and the module handle.
// Returns the handle, or null with a message in Error.
CORE_API void* appLoadPackageModule(const char* Path, FString& Error);
// Looks a symbol up in every module loaded so far, then in the executable.
CORE_API void* appFindModuleSymbol(const char* Symbol);
