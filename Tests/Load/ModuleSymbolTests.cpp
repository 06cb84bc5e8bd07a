// The module builds against the real engine and Windows only if it calls nothing
// that exists in our stand-ins alone. Every symbol that the shared module leaves
// undefined and a stand-in library defines must be one of the engine and platform
// operations that the package relies on, listed here with where they come from; a
// new call outside the list fails until it is shown to be one of them. What no
// stand-in defines comes from the language's run-time.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace
{
// By name, without parameters. Class pattern members count through the classes the
// module derives from (their constructors, destructors, virtual tables, type
// information and the operations the pattern calls).
const std::set<std::string> EngineAndPlatformOperations = {
        // Core: allocator, log and fatal error device, the engine's own array
        // bounds check, names and the name table.
        "GMalloc",
        "GLog",
        "GError",
        "FOutputDevice::Logf",
        "appErrorf",
        "FName::FName",
        "FName::Names",
        "FName::operator*",
        // Core: dynamic arrays and strings (Empty, Add, Num, SetSize, element access).
        "FArray::Add",
        "FArray::AddZeroed",
        "FArray::Empty",
        "FArray::Remove",
        "FString::FString",
        "FString::operator=",
        // Core: the script frame, the property address and the dirty mark of out parameters.
        "FFrame::Step",
        "GPropAddr",
        "GPropObject",
        "GProperty",
        "UObject::NetDirty",
        // Core: class and native registration, object construction and the class pattern.
        "GRegisterNative",
        "UClass::UClass",
        "UClass::~UClass",
        "UObject::PrivateStaticClass",
        "UObject::StaticAllocateObject",
        "UObject::StaticConstructObject",
        "UObject::GetTransientPackage",
        "UStruct::IsChildOf",
        "UObject::ConditionalDestroy",
        "UObject::Destroy",
        "UObject::ProcessEvent",
        "UObject::operator delete",
        "UObject::~UObject",
        "GSys",

        // Core: the engine's file manager.
        "GFileManager",
        // Core: saving, loading and detaching package files.
        "UObject::SavePackage",
        "UObject::LoadPackage",
        "UObject::ResetLoaders",
        // Engine: the game engine that UHalvrinGameEngine derives from.
        "UEngine::StaticConstructor",
        "UGameEngine::Init",
        "UGameEngine::Exec",
        "UGameEngine::PrivateStaticClass",
        // Engine: the pawn the package's pawns derive from, the engine's actor tick the
        // NPC's tick hands over to, class tests and script events looked up by name.
        "APawn::PrivateStaticClass",
        "APawn::physFlying",
        "APawn::stepUp",
        "APawn::processHitWall",
        "AActor::Tick",
        "UObject::IsA",
        "UObject::FindFunctionChecked",
        // Engine: the controllers the package's controllers derive from and the slots
        // they inherit, the actor class, bases, overlaps, the physics switch, an actor's
        // index in its level, and the loop-end word an iterator reads.
        "AAIController::PrivateStaticClass",
        "APlayerController::PrivateStaticClass",
        "AController::WantsLedgeCheck",
        "AController::AirSteering",
        "AActor::PrivateStaticClass",
        "AActor::SetBase",
        "APawn::SetBase",
        "AActor::IsBasedOn",
        "AActor::IsOverlapping",
        "AActor::setPhysics",
        "ULevel::GetActorIndex",
        // Engine: what the pawn natives and the flying step pass through to: collision
        // sizes and the class default actor, the reachability tests, the velocity
        // update, the human-control test and the turn at a second wall.
        "AActor::SetCollisionSize",
        "UClass::GetDefaults",
        "APawn::walkReachable",
        "APawn::flyReachable",
        "APawn::swimReachable",
        "APawn::calcVelocity",
        "APawn::IsHumanControlled",
        "AActor::TwoWallAdjust",
        // Core: the scratch stack that trace hits live on, and the loop of iterator natives.
        "GMem",
        "FMemMark::FMemMark",
        "FMemMark::Pop",
        "FFrame::ReadWord",
        // Core and Engine: garbage collection, and the materials' class with the default
        // material that its class default object holds.
        "UObject::CollectGarbage",
        "UClass::GetDefaultObject",
        "UMaterial::PrivateStaticClass",

        // Windows kernel: files, searches, attributes, module paths, environment, time.
        "CreateFileW",
        "GetFileSize",
        "ReadFile",
        "WriteFile",
        "SetFilePointer",
        "CloseHandle",
        "FindFirstFileW",
        "FindClose",
        "GetFileAttributesW",
        "GetModuleFileNameW",
        "GetModuleHandleW",
        "GetEnvironmentVariableW",
        "GetLocalTime",
        "GetCurrentProcessId",
        "FileTimeToLocalFileTime",
        "LocalFileTimeToFileTime",
        "FileTimeToSystemTime",
        "MultiByteToWideChar",
        "lstrcmpiW",
        "lstrlenA",
        // Windows user interface library and OLE Automation.
        "wsprintfA",
        "CharLowerBuffW",
        "VariantTimeToSystemTime",
        // Windows kernel: case-sensitive comparison of wide strings (the codec look-up).
        "lstrcmpW",
        // GDI+: start-up, the codec lists, bitmaps, pixel locks, drawing and saving.
        "GdiplusStartup",
        "GdiplusShutdown",
        "GdipGetImageEncodersSize",
        "GdipGetImageEncoders",
        "GdipGetImageDecodersSize",
        "GdipGetImageDecoders",
        "GdipCreateBitmapFromGdiDib",
        "GdipCreateBitmapFromScan0",
        "GdipCreateBitmapFromFile",
        "GdipDisposeImage",
        "GdipGetImagePixelFormat",
        "GdipGetImageWidth",
        "GdipGetImageHeight",
        "GdipBitmapLockBits",
        "GdipBitmapUnlockBits",
        "GdipSaveImageToFile",
        "GdipGetImageGraphicsContext",
        "GdipDeleteGraphics",
        "GdipDrawImageRectI",
        "GdipFillRectangleI",
        "GdipCreateSolidFill",
        "GdipDeleteBrush",
        "EncoderQuality",
        // Sound: the engine's sound and audio subsystem and its memory copy, the kernel's
        // global memory and string length, COM, the Windows Media reader and ACM.
        "USound::PrivateStaticClass",
        "appMemcpy",
        "appStrlen",
        "GlobalAlloc",
        "GlobalLock",
        "GlobalUnlock",
        "GlobalFree",
        "CoInitialize",
        "CoUninitialize",
        "CreateStreamOnHGlobal",
        "WMCreateSyncReader",
        "IID_IWMHeaderInfo",
        "IID_IWMProfile",
        "IID_IWMMediaProps",
        "WMMEDIATYPE_Audio",
        "acmMetrics",
        "acmStreamOpen",
        "acmStreamSize",
        "acmStreamPrepareHeader",
        "acmStreamUnprepareHeader",
        "acmStreamConvert",
        "acmStreamClose",
        // Graphics: the engine's textures, which the conversions make and initialise, and
        // DirectDraw, loaded at run time through the kernel.
        "UTexture::PrivateStaticClass",
        "UTexture::Init",
        "LoadLibraryW",
        "GetProcAddress",
        "FreeLibrary",
};

// A symbol as this list names it: demangled, without its parameter list and
// without the thunk that leads to it.
std::string PlainName(const std::string& Mangled)
{
	// Only C++ names are mangled: a plain name such as GMem would demangle as a type.
	int Status = -1;
	char* Demangled = Mangled.compare(0, 2, "_Z") == 0 ? abi::__cxa_demangle(Mangled.c_str(), nullptr, nullptr, &Status)
	                                                   : nullptr;
	std::string Name = Status == 0 && Demangled ? Demangled : Mangled;
	std::free(Demangled);
	const std::string Thunk = "non-virtual thunk to ";
	if (Name.compare(0, Thunk.size(), Thunk) == 0)
		Name = Name.substr(Thunk.size());
	const size_t Parameters = Name.find('(');
	if (Parameters != std::string::npos && Parameters > 0)
		Name = Name.substr(0, Parameters);
	return Name;
}

// The dynamic symbols of Path of one kind, as nm lists them: the name is the last
// field of each line.
std::set<std::string> DynamicSymbols(const std::string& Path, const char* Kind)
{
	std::set<std::string> Names;
	const std::string Command = "nm -D " + std::string(Kind) + " '" + Path + "' 2>/dev/null";
	FILE* Pipe = popen(Command.c_str(), "r");
	if (!Pipe)
		return Names;
	char Line[4096];
	while (std::fgets(Line, sizeof(Line), Pipe))
	{
		std::istringstream Fields(Line);
		std::string Field, Last;
		while (Fields >> Field)
			Last = Field;
		if (!Last.empty())
			Names.insert(PlainName(Last.substr(0, Last.find('@'))));
	}
	pclose(Pipe);
	return Names;
}
} // namespace

TEST(ModuleSymbols, TheModuleCallsOnlyEngineAndPlatformOperations)
{
	const std::filesystem::path Folder = std::filesystem::path(MODULE_PATH).parent_path();
	std::set<std::string> StandIns;
	for (const char* Library : {"libCore.so", "libEngine.so", "libWindows.so", "libGdiPlus.so", "libOle32.so",
	             "libWmvCore.so", "libMsacm32.so"})
		for (const std::string& Name : DynamicSymbols((Folder / Library).string(), "--defined-only"))
			StandIns.insert(Name);
	ASSERT_TRUE(StandIns.count("GMalloc")) << "nm lists the stand-ins' symbols";
	const std::set<std::string> Undefined = DynamicSymbols(MODULE_PATH, "--undefined-only");
	ASSERT_TRUE(Undefined.count("CreateFileW")) << "nm lists the module's undefined symbols";
	for (const std::string& Name : Undefined)
	{
		// The virtual tables and type information of the engine's classes come with the
		// classes the module derives from or holds (and the sanitizers' type checks).
		const bool bOfAClass = Name.compare(0, 11, "vtable for ") == 0 || Name.compare(0, 13, "typeinfo for ") == 0;
		EXPECT_TRUE(!StandIns.count(Name) || bOfAClass || EngineAndPlatformOperations.count(Name))
		        << Name << " exists in the stand-ins only; the module must do this with the operations listed";
	}
}
