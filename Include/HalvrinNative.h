// What every unit of the package shares: the package name, the name constant,
// the class declaration pattern and the registration of classes and natives.
#pragma once

#include "Core.h"

// Exported from the module, as the platform spells it.
#define HALVRIN_API DLL_EXPORT

extern "C" HALVRIN_API const TCHAR GPackage[];
extern HALVRIN_API FName HALVRINNATIVE_AlterDest;

// Object flags of the package's class objects and of the objects it creates for
// conversations: public, transient, standalone and native.
enum
{
	RF_HalvrinNative = RF_Public | RF_Transient | RF_Standalone | RF_Native
};

// The declaration pattern of every registered class: its class object, the two
// allocation forms, the internal constructor, member-wise copies and a destructor
// that lets the engine tear the object down first. Each class declares its own
// default constructor (public or protected) and IMPLEMENT_HALVRIN_CLASS defines it
// empty: it assigns nothing, so a new object keeps the class defaults the engine
// copied in. Every member is defined out of line, so that the module exports it.
#define DECLARE_HALVRIN_CLASS(TClass, TSuperClass)                                                                     \
public:                                                                                                                \
	typedef TSuperClass Super;                                                                                         \
	typedef TClass ThisClass;                                                                                          \
	static UClass PrivateStaticClass;                                                                                  \
	static UClass* StaticClass();                                                                                      \
	void* operator new(size_t Size, UObject* Outer, FName Name = NAME_None, DWORD SetFlags = 0);                       \
	void* operator new(size_t Size, EInternal* Memory);                                                                \
	void operator delete(void* Object, size_t Size);                                                                   \
	void operator delete(void* Object, EInternal* Memory) {}                                                           \
	void operator delete(void* Object, UObject* Outer, FName Name, DWORD SetFlags)                                     \
	{                                                                                                                  \
		operator delete(Object, sizeof(TClass));                                                                       \
	}                                                                                                                  \
	static void InternalConstructor(void* Memory);                                                                     \
	virtual ~TClass();                                                                                                 \
	TClass(const TClass& Other);                                                                                       \
	TClass& operator=(const TClass& Other);

// The size check holds on x86, the module's real layout.
#if defined(__i386__)
#define CHECK_HALVRIN_CLASS_SIZE(TClass, Size)                                                                         \
	static_assert(sizeof(TClass) == (Size), #TClass " has its registered size");
#else
#define CHECK_HALVRIN_CLASS_SIZE(TClass, Size)
#endif

// Defines the pattern's members, the destructor included, builds the class object,
// then publishes it as "autoclass" + class name.
#define IMPLEMENT_HALVRIN_CLASS(TClass, RegisteredSize, ClassFlags, RegistrationName, StaticConstructor)               \
	IMPLEMENT_HALVRIN_CLASS_MEMBERS(TClass, RegisteredSize, ClassFlags, RegistrationName, StaticConstructor)           \
	TClass::~TClass()                                                                                                  \
	{                                                                                                                  \
		ConditionalDestroy();                                                                                          \
	}

// The same for a class whose unit defines its own destructor, which calls
// ConditionalDestroy() first as every destructor of the pattern does.
#define IMPLEMENT_HALVRIN_CLASS_MEMBERS(TClass, RegisteredSize, ClassFlags, RegistrationName, StaticConstructor)       \
	CHECK_HALVRIN_CLASS_SIZE(TClass, RegisteredSize)                                                                   \
	UClass* TClass::StaticClass()                                                                                      \
	{                                                                                                                  \
		return &PrivateStaticClass;                                                                                    \
	}                                                                                                                  \
	void* TClass::operator new(size_t Size, UObject* Outer, FName Name, DWORD SetFlags)                                \
	{                                                                                                                  \
		return UObject::StaticAllocateObject(StaticClass(), Outer, Name, SetFlags, nullptr, GError, nullptr, nullptr); \
	}                                                                                                                  \
	void* TClass::operator new(size_t Size, EInternal* Memory)                                                         \
	{                                                                                                                  \
		return Memory;                                                                                                 \
	}                                                                                                                  \
	void TClass::operator delete(void* Object, size_t Size)                                                            \
	{                                                                                                                  \
		UObject::operator delete(Object, Size);                                                                        \
	}                                                                                                                  \
	void TClass::InternalConstructor(void* Memory)                                                                     \
	{                                                                                                                  \
		new ((EInternal*)Memory) TClass();                                                                             \
	}                                                                                                                  \
	TClass::TClass() {}                                                                                                \
	TClass::TClass(const TClass& Other) = default;                                                                     \
	TClass& TClass::operator=(const TClass& Other) = default;                                                          \
	UClass TClass::PrivateStaticClass(EC_NativeConstructor, sizeof(TClass), ClassFlags, TClass::Super::StaticClass(),  \
	        UObject::StaticClass(), FGuid{0, 0, 0, 0}, TEXT(RegistrationName), GPackage, UObject::StaticConfigName(),  \
	        RF_HalvrinNative, &TClass::InternalConstructor, (void(UObject::*)())(StaticConstructor));                  \
	extern "C" HALVRIN_API UClass* autoclass##TClass;                                                                  \
	UClass* autoclass##TClass = TClass::StaticClass();

// Publishes a native as "int" + class + "exec" + name and registers it for binding
// by name.
#define IMPLEMENT_HALVRIN_NATIVE(TClass, Function)                                                                     \
	extern "C" HALVRIN_API Native int##TClass##exec##Function;                                                         \
	Native int##TClass##exec##Function = (Native)&TClass::exec##Function;                                              \
	static BYTE TClass##Function##Registration = GRegisterNative(INDEX_NONE, int##TClass##exec##Function);
