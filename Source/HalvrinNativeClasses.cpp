// The package's entry point, its name constant, and the registration of every
// class and native with the engine: the natives first, then the classes, each in
// the package's registration order.
#include "HalvrinNative.h"

#include "MallocDebugger.h"
#include "StartupRegistry.h"
#include "UFileManager.h"
#include "UGameFlags.h"
#include "UHalvrinGameEngine.h"
#include "UTimes.h"
#include "Windows.h"

extern "C" HALVRIN_API const TCHAR GPackage[] = TEXT("HalvrinNative");

static bool RegisterPackageNames(HINSTANCE Instance);
static StartupRegistrar PackageNamesRegistrar("Source\\HalvrinNativeClasses", &RegisterPackageNames);

// Empty until process attach gives it its name.
FName HALVRINNATIVE_AlterDest;

static bool RegisterPackageNames(HINSTANCE Instance)
{
	HALVRINNATIVE_AlterDest = FName(TEXT("AlterDest"), FNAME_Intrinsic);
	return true;
}

extern "C" HALVRIN_API BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved)
{
	if (Reason != DLL_PROCESS_ATTACH)
		return TRUE;
	if (GetStartupRegistry().RunAll(Instance))
		return TRUE;
	// The failed load unloads the module, so GMalloc must not keep pointing into it.
	RemoveMallocDebugger();
	return FALSE;
}

// Natives.
IMPLEMENT_HALVRIN_NATIVE(UHalvrinGameEngine, GetEngine)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileClose)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileWrite)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileRead)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileSeek)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileOpen)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileTime)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FileSize)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, FindFiles)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, DeleteFile)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, MoveFile)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, CopyFile)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, DeleteDirectory)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, MakeDirectory)
IMPLEMENT_HALVRIN_NATIVE(UFileManager, GetSystemDirectory)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, ImportFlagsFromArray)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, ExportFlagsToArray)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, GetAllFlagIds)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, DeleteExpiredFlags)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, DeleteAllFlags)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, DeleteFlag)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, GetFlag)
IMPLEMENT_HALVRIN_NATIVE(UGameFlags, SetFlag)
IMPLEMENT_HALVRIN_NATIVE(UTimes, OleTimeToSystemTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, FileTimeToSystemTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, LocalFileTimeToFileTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, FileTimeToLocalFileTime)

// Classes.
IMPLEMENT_HALVRIN_CLASS(
        UHalvrinGameEngine, 464, CLASS_Config | CLASS_Transient, "HalvrinGameEngine", &UEngine::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UFileManager, 44, CLASS_Transient, "FileManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UGameFlags, 44, CLASS_Transient, "GameFlags", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UTimes, 44, CLASS_Transient, "Times", &UObject::StaticConstructor)
