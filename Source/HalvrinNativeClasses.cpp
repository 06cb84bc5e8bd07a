// The package's entry point, its name constant, and the registration of every
// class and native with the engine: the natives first, then the classes, each in
// the package's registration order.
#include "HalvrinNative.h"

#include "AHalvrinAiController.h"
#include "AHalvrinNpcPawn.h"
#include "AHalvrinPlayerControllerExt.h"
#include "MallocDebugger.h"
#include "NativeCalls.h"
#include "StartupRegistry.h"
#include "UActorManager.h"
#include "UConBase.h"
#include "UConDialogue.h"
#include "UConEvent.h"
#include "UConversationManager.h"
#include "UFileManager.h"
#include "UGameFlags.h"
#include "UGameManager.h"
#include "UGraphicsManager.h"
#include "UHalvrinGameEngine.h"
#include "UObjectManager.h"
#include "UPackageManager.h"
#include "USoundManager.h"
#include "UTimes.h"
#include "Windows.h"

// Brings the module up when Windows loads it and ties the package's natives and classes to the
// engine. The work falls into two steps: static objects such as PackageNamesRegistrar are
// constructed first and announce their callbacks, then DllMain, called for process attach, has the
// startup registry run them with the module's instance handle. The outcome of that run decides
// whether the load succeeds. HALVRINNATIVE_AlterDest is usable only after its callback has run, so
// code that runs during static construction must not read it. The macro lists at the end bind one
// native or class per entry.
extern "C" HALVRIN_API const TCHAR GPackage[] = TEXT("HalvrinNative");

// Declared ahead because the registrar below takes its address before the body appears. Static
// keeps the name private to this source file, so another file can have a RegisterPackageNames of
// its own.
static bool RegisterPackageNames(HINSTANCE Instance);
// Constructing this object hands the callback over; the callback itself waits for DllMain. That
// delay matters, because HALVRINNATIVE_AlterDest is defined after the registrar and so is
// constructed after it: a callback run straight from this constructor would assign to a name that
// does not exist yet. The order in which static objects of different source files are constructed
// is unspecified, so nothing here may count on another file's registrar having been made already.
static StartupRegistrar PackageNamesRegistrar("Source\\HalvrinNativeClasses", &RegisterPackageNames);

// Empty until process attach gives it its name.
FName HALVRINNATIVE_AlterDest;

// The parameter and result are there to fit the registrar's callback type. The handle is not
// needed here, and the function has no failure of its own to report, so it returns true; a false
// would count as a failed start-up.
static bool RegisterPackageNames(HINSTANCE Instance)
{
	// An FName is an index into the engine's name table, so this can be made only while that table
	// is up. FNAME_Intrinsic adds the text if the table lacks it and marks the entry as permanent;
	// comparisons with this constant then compare indices, not characters.
	HALVRINNATIVE_AlterDest = FName(TEXT("AlterDest"), FNAME_Intrinsic);
	return true;
}

// Windows calls this under the loader lock, after the C runtime has constructed the module's
// static objects, so the registrars have been made by the time the registry runs. The callbacks
// run under the same lock: one that waited for another thread to start or finish could deadlock.
extern "C" HALVRIN_API BOOL DllMain(HINSTANCE Instance, DWORD Reason, LPVOID Reserved)
{
	// Thread notifications and process detach need no work, and Windows ignores the value returned
	// for them. As detach does nothing, whatever a failed start has to take back must be taken
	// back in this function before it returns FALSE.
	if (Reason != DLL_PROCESS_ATTACH)
		return TRUE;
	// A start-up that runs out of memory fails the load like any failed callback.
	bool bStarted = false;
	// The lambda writes bStarted only when RunAll comes back with a result. If the run is cut
	// short by an exception, the assignment is never reached and bStarted keeps its initial false,
	// so running out of memory and a callback's refusal lead to the same path below. No C++
	// exception may pass out of DllMain into the loader, which is why the run is wrapped at all.
	GuardCall([&] { bStarted = GetStartupRegistry().RunAll(Instance); });
	if (bStarted)
		return TRUE;
	// The failed load unloads the module, so GMalloc must not keep pointing into it.
	RemoveMallocDebugger();
	// FALSE for process attach makes the load fail, and a LoadLibrary caller gets null. The
	// process detach that follows a failed attach returns at the top of this function without
	// undoing anything. A new callback that leaves the engine holding a pointer into this module
	// therefore needs its own removal before this line, as the malloc debugger has.
	return FALSE;
}

// Natives.
IMPLEMENT_HALVRIN_NATIVE(UActorManager, TraceTexture)
IMPLEMENT_HALVRIN_NATIVE(UActorManager, SetPhysicsEx)
IMPLEMENT_HALVRIN_NATIVE(UActorManager, GetActorIndex)
IMPLEMENT_HALVRIN_NATIVE(UActorManager, IsOverlapping)
IMPLEMENT_HALVRIN_NATIVE(UActorManager, IsBasedOn)
IMPLEMENT_HALVRIN_NATIVE(UConversationManager, GetConversations)
IMPLEMENT_HALVRIN_NATIVE(UConversationManager, RegisterConFile)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinAiController, CycleActors)
IMPLEMENT_HALVRIN_NATIVE(UHalvrinGameEngine, GetEngine)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinNpcPawn, AddCarcass)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinNpcPawn, HaveSeenCarcass)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinNpcPawn, GetPawnAllianceType)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinNpcPawn, GetAllianceType)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinNpcPawn, IsValidEnemy)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinPawn, SwimReachable)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinPawn, FlyReachable)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinPawn, WalkReachable)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinPawn, TraceActorsExt)
IMPLEMENT_HALVRIN_NATIVE(AHalvrinPawn, SetDefaultCollisionSize)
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
IMPLEMENT_HALVRIN_NATIVE(UGameManager, SaveLevel)
IMPLEMENT_HALVRIN_NATIVE(UGameManager, GetGameManager)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, LoadTexture)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, SaveTexture)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, FlipTexture)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, ScaleTexture)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, TakeScreenShot)
IMPLEMENT_HALVRIN_NATIVE(UGraphicsManager, GetResolutionList)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, CollectGarbage)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, Destroy)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, SetObjectFlags)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, GetObjectFlags)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, GetMeshTexture)
IMPLEMENT_HALVRIN_NATIVE(UObjectManager, StringToName)
IMPLEMENT_HALVRIN_NATIVE(UPackageManager, UnloadUnrealPackage)
IMPLEMENT_HALVRIN_NATIVE(UPackageManager, LoadUnrealPackage)
IMPLEMENT_HALVRIN_NATIVE(USoundManager, StopSound)
IMPLEMENT_HALVRIN_NATIVE(USoundManager, LoadSound)
IMPLEMENT_HALVRIN_NATIVE(UTimes, OleTimeToSystemTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, FileTimeToSystemTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, LocalFileTimeToFileTime)
IMPLEMENT_HALVRIN_NATIVE(UTimes, FileTimeToLocalFileTime)

// Classes.
IMPLEMENT_HALVRIN_CLASS(AHalvrinAiController, 1300, CLASS_Config, "HalvrinAiController", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(AHalvrinPawn, 2304, CLASS_Config, "HalvrinPawn", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(AHalvrinNpcPawn, 3228, CLASS_Config, "HalvrinNpcPawn", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(AHalvrinPlayerPawn, 2304, CLASS_Config, "HalvrinPlayerPawn", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(
        AHalvrinPlayerControllerExt, 3456, CLASS_Config, "HalvrinPlayerControllerExt", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UActorManager, 44, CLASS_Transient, "ActorManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(
        UHalvrinGameEngine, 464, CLASS_Config | CLASS_Transient, "HalvrinGameEngine", &UEngine::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConversationManager, 44, CLASS_Transient, "ConversationManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UFileManager, 44, CLASS_Transient, "FileManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UGameFlags, 44, CLASS_Transient, "GameFlags", &UObject::StaticConstructor)
// The game manager's destructor empties GGameManager: Source/UGameManager.cpp.
IMPLEMENT_HALVRIN_CLASS_MEMBERS(UGameManager, 48, CLASS_Transient, "GameManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UGraphicsManager, 44, CLASS_Transient, "GraphicsManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UObjectManager, 44, CLASS_Transient, "ObjectManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UPackageManager, 44, CLASS_Transient, "PackageManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(USoundManager, 44, CLASS_Transient, "SoundManager", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UTimes, 44, CLASS_Transient, "Times", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConBase, 44, CLASS_Transient, "ConBase", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConChoice, 116, CLASS_Transient, "ConChoice", &UObject::StaticConstructor)
// The dialogue's destructor tells the registry: Source/ConFileRegistry.cpp.
IMPLEMENT_HALVRIN_CLASS_MEMBERS(UConDialogue, 180, CLASS_Transient, "ConDialogue", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEvent, 88, CLASS_Transient, "ConEvent", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventAddCredits, 92, CLASS_Transient, "ConEventAddCredits", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventAddGoal, 116, CLASS_Transient, "ConEventAddGoal", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventAddNote, 104, CLASS_Transient, "ConEventAddNote", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(
        UConEventAddSkillPoints, 104, CLASS_Transient, "ConEventAddSkillPoints", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventAnimation, 136, CLASS_Transient, "ConEventAnimation", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventCheckFlag, 112, CLASS_Transient, "ConEventCheckFlag", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventCheckObject, 116, CLASS_Transient, "ConEventCheckObject", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(
        UConEventCheckPersona, 108, CLASS_Transient, "ConEventCheckPersona", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventChoice, 104, CLASS_Transient, "ConEventChoice", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventComment, 100, CLASS_Transient, "ConEventComment", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventEnd, 88, CLASS_Transient, "ConEventEnd", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventJump, 108, CLASS_Transient, "ConEventJump", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventMoveCamera, 144, CLASS_Transient, "ConEventMoveCamera", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventRandom, 112, CLASS_Transient, "ConEventRandom", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventSetFlag, 100, CLASS_Transient, "ConEventSetFlag", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventSpeech, 156, CLASS_Transient, "ConEventSpeech", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventTrade, 104, CLASS_Transient, "ConEventTrade", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(
        UConEventTransferObject, 152, CLASS_Transient, "ConEventTransferObject", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConEventTrigger, 100, CLASS_Transient, "ConEventTrigger", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConFileHeader, 124, CLASS_Transient, "ConFileHeader", &UObject::StaticConstructor)
IMPLEMENT_HALVRIN_CLASS(UConFlagRef, 64, CLASS_Transient, "ConFlagRef", &UObject::StaticConstructor)
