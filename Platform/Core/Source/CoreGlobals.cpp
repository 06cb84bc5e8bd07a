// Every global of Core whose construction order matters lives in this unit, in the
// order it must be built: the allocator, the name table, the object table, then
// Core's own class objects, which need the other three.
#include "Core.h"

#include <cstdlib>

void* FMallocAnsi::Malloc(DWORD Count, const TCHAR* Tag)
{
	return std::malloc(Count);
}

void* FMallocAnsi::Realloc(void* Original, DWORD Count, const TCHAR* Tag)
{
	if (Original && Count)
		return std::realloc(Original, Count);
	if (Original)
	{
		std::free(Original);
		return nullptr;
	}
	return std::malloc(Count);
}

void FMallocAnsi::Free(void* Original)
{
	std::free(Original);
}

static FMallocAnsi GMallocAnsi;
FMalloc* GMalloc = &GMallocAnsi;

static FOutputDeviceStdout GLogStdout;
static FOutputDeviceError GErrorDevice;
FOutputDevice* GLog = &GLogStdout;
FOutputDeviceError* GError = &GErrorDevice;

TArray<FNameEntry*> FName::Names;
TArray<UObject*> UObject::GObjObjects;
USystem* GSys = nullptr;

void StaticInitNames();
static const bool GNamesReady = (StaticInitNames(), true);

template <class T>
static void ConstructCoreObject(void* Memory)
{
	new ((EInternal*)Memory) T();
}

static const FGuid NoGuid = {0, 0, 0, 0};
UClass UObject::PrivateStaticClass(EC_NativeConstructor, sizeof(UObject), 0, nullptr, &UObject::PrivateStaticClass,
        NoGuid, TEXT("Object"), TEXT("Core"), TEXT("System"), RF_Public | RF_Standalone | RF_Transient | RF_Native,
        &ConstructCoreObject<UObject>, &UObject::StaticConstructor);
UClass UStruct::PrivateStaticClass(EC_NativeConstructor, sizeof(UStruct), 0, &UObject::PrivateStaticClass,
        &UObject::PrivateStaticClass, NoGuid, TEXT("Struct"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, &ConstructCoreObject<UStruct>,
        &UObject::StaticConstructor);
UClass UFunction::PrivateStaticClass(EC_NativeConstructor, sizeof(UFunction), 0, &UStruct::PrivateStaticClass,
        &UObject::PrivateStaticClass, NoGuid, TEXT("Function"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, &ConstructCoreObject<UFunction>,
        &UObject::StaticConstructor);
UClass UClass::PrivateStaticClass(EC_NativeConstructor, sizeof(UClass), 0, &UStruct::PrivateStaticClass,
        &UObject::PrivateStaticClass, NoGuid, TEXT("Class"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, nullptr, &UObject::StaticConstructor);
UClass UPackage::PrivateStaticClass(EC_NativeConstructor, sizeof(UPackage), 0, &UObject::PrivateStaticClass,
        &UObject::PrivateStaticClass, NoGuid, TEXT("Package"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, &ConstructCoreObject<UPackage>,
        &UObject::StaticConstructor);
UClass USystem::PrivateStaticClass(EC_NativeConstructor, sizeof(USystem), 0, &UObject::PrivateStaticClass,
        &UObject::PrivateStaticClass, NoGuid, TEXT("System"), TEXT("Core"), TEXT("System"),
        RF_Public | RF_Standalone | RF_Transient | RF_Native, &ConstructCoreObject<USystem>,
        &UObject::StaticConstructor);

void appInit()
{
	UObject::StaticInit();
}
