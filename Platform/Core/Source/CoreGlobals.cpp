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

// The name table and the object table live as long as the process. At exit their
// storage is kept, not released, so that the names and objects they hold stay
// reachable: a leak checker that looks after static destruction then reports only
// memory that nothing holds. Built after the tables, so it runs before their end.
class FProcessTables : private FArray
{
public:
	~FProcessTables()
	{
		Keep(FName::Names);
		Keep(UObject::GObjObjects);
	}

private:
	static void Keep(FArray& Table)
	{
		FProcessTables& Open = static_cast<FProcessTables&>(Table);
		KeptTables[KeptCount++] = Open.Data;
		Open.Data = nullptr;
		Open.ArrayNum = Open.ArrayMax = 0;
	}

	// Volatile: the stores must stay, although nothing reads them.
	static void* volatile KeptTables[2];
	static INT KeptCount;
};
void* volatile FProcessTables::KeptTables[2];
INT FProcessTables::KeptCount = 0;
static FProcessTables GProcessTables;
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
