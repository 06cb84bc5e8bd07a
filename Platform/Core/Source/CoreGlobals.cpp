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
TArray<INT> UObject::GObjAvailable;
USystem* GSys = nullptr;

void StaticInitNames();
static const bool GNamesReady = (StaticInitNames(), true);

static const FGuid NoGuid = {0, 0, 0, 0};
// The root class is its own outer and has no super; every other class goes through IMPLEMENT_CLASS.
UClass UObject::PrivateStaticClass(EC_NativeConstructor, sizeof(UObject), 0, nullptr, &UObject::PrivateStaticClass,
        NoGuid, TEXT("Object"), TEXT("Core"), TEXT("System"), RF_Public | RF_Standalone | RF_Transient | RF_Native,
        InternalConstructorOf<UObject>(), &UObject::StaticConstructor);
IMPLEMENT_CLASS(UStruct, 0, "Core")
IMPLEMENT_CLASS(UFunction, 0, "Core")
IMPLEMENT_CLASS(UClass, 0, "Core")
IMPLEMENT_CLASS(UPackage, 0, "Core")
IMPLEMENT_CLASS(USystem, 0, "Core")

void appInit()
{
	UObject::StaticInit();
}
