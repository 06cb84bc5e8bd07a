// The graphics-manager natives, and the graphics services' start-up: GDI+ is started while the
// module loads, and a load in which it does not start fails.
#include "UGraphicsManager.h"

#include <new>

#include "DisplayModes.h"
#include "Engine.h"
#include "GdiplusSession.h"
#include "ImageHelpers.h"
#include "NativeCalls.h"
#include "StartupRegistry.h"
#include "TextureConversions.h"

using namespace Gdiplus;

GdiplusSession* GGdiplusSession = nullptr;

static bool StartGdiplusSession(HINSTANCE Instance);
static StartupRegistrar GraphicsManagerRegistrar("Source\\UGraphicsManager", &StartGdiplusSession);

static bool StartGdiplusSession(HINSTANCE Instance)
{
	GGdiplusSession = new (std::nothrow) GdiplusSession();
	return GGdiplusSession != nullptr && GGdiplusSession->Startup();
}

// Object flags of the textures script gets: public, transient and standalone.
static const DWORD TextureObjectFlags = RF_Public | RF_Transient | RF_Standalone;

// The JPEG quality of SaveTexture when script gives none.
static const INT DefaultJpegQuality = 100;

// ScaleBitmap's modes for ScaleTexture's: 1 keeps the aspect ratio with the picture at the top
// left, 2 keeps it with the picture centred, every other value stretches.
static INT ScaleBitmapMode(INT ScaleMode)
{
	const INT Stretch = 0;
	const INT KeepRatioTopLeft = 1;
	const INT KeepRatioCentred = 3;
	return ScaleMode == 1 ? KeepRatioTopLeft : ScaleMode == 2 ? KeepRatioCentred : Stretch;
}

FResolution::FResolution() : Width(0), Height(0) {}

// Out of line, so that the module exports them; each copies both fields.
FResolution::FResolution(const FResolution& Other) = default;
FResolution& FResolution::operator=(const FResolution& Other) = default;

UTexture* UGraphicsManager::CreateTexture(UObject* Outer)
{
	return (UTexture*)UObject::StaticConstructObject(UTexture::StaticClass(),
	        Outer ? Outer : (UObject*)UObject::GetTransientPackage(), FName(NAME_None), TextureObjectFlags, nullptr,
	        GError);
}

// The first viewport's picture into a new RGBA8 texture of its size.
static bool TakeScreenShot(ULevel* Level, UTexture*& Texture, UObject* Outer)
{
	UEngine* Engine = Level ? Level->Engine : nullptr;
	UClient* Client = Engine ? Engine->Client : nullptr;
	if (!Client || Client->Viewports.Num() == 0 || !Engine->GRenDev)
		return false;
	UViewport* Viewport = Client->Viewports(0);
	// A viewport without pixels gives no picture, and its texture would have no first byte.
	if (!Viewport || Viewport->SizeX <= 0 || Viewport->SizeY <= 0)
		return false;
	UTexture* Made = UGraphicsManager::CreateTexture(Outer);
	Texture = Made;
	Made->Format = TEXF_RGBA8;
	Made->Init(Viewport->SizeX, Viewport->SizeY);
	Engine->GRenDev->ReadPixels(Viewport, (FColor*)&Made->Mips(0).DataArray(0), 0);
	return true;
}

// bool LoadTexture(string Path, out Texture Texture, Object Outer)
void UGraphicsManager::execLoadTexture(FFrame& Stack, void* const Result)
{
	FString Path;
	TOutParam<UTexture*> Texture;
	UObject* Outer = nullptr;
	ReadParams(Stack, InParam(Path), OutParam(Texture), InParam(Outer));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        BitmapHolder Bitmap;
		        if (LoadBitmapFromFile(*Path, Bitmap) != Ok)
			        return UBOOL(0);
		        UTexture* Made = CreateTexture(Outer);
		        *Texture = Made;
		        BitmapToTexture(Bitmap, Made, false);
		        return UBOOL(1);
	        });
}

// bool SaveTexture(string Path, Texture Texture, optional int Quality)
void UGraphicsManager::execSaveTexture(FFrame& Stack, void* const Result)
{
	FString Path;
	UTexture* Texture = nullptr;
	INT Quality = 0;
	ReadParams(Stack, InParam(Path), InParam(Texture), OptionalParam(Quality, DefaultJpegQuality));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        BitmapHolder Bitmap;
		        if (!Texture || TextureToBitmap(Bitmap, Texture, false) != Ok)
			        return UBOOL(0);
		        return UBOOL(SaveBitmapJpeg(*Path, Bitmap, JpegImageFormat, Quality) == Ok);
	        });
}

// bool FlipTexture(Texture Texture)
void UGraphicsManager::execFlipTexture(FFrame& Stack, void* const Result)
{
	UTexture* Texture = nullptr;
	ReadParams(Stack, InParam(Texture));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        BitmapHolder Bitmap;
		        if (!Texture || TextureToBitmap(Bitmap, Texture, false) != Ok)
			        return UBOOL(0);
		        BitmapToTexture(Bitmap, Texture, true);
		        return UBOOL(1);
	        });
}

// bool ScaleTexture(Texture Texture, int NewWidth, int NewHeight, int ScaleMode, int BackgroundColor)
void UGraphicsManager::execScaleTexture(FFrame& Stack, void* const Result)
{
	UTexture* Texture = nullptr;
	INT NewWidth = 0;
	INT NewHeight = 0;
	INT ScaleMode = 0;
	INT BackgroundColor = 0;
	ReadParams(Stack, InParam(Texture), InParam(NewWidth), InParam(NewHeight), InParam(ScaleMode),
	        InParam(BackgroundColor));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        BitmapHolder Bitmap;
		        if (!Texture || TextureToBitmap(Bitmap, Texture, false) != Ok)
			        return UBOOL(0);
		        if (ScaleBitmap(Bitmap, NewWidth, NewHeight, ScaleBitmapMode(ScaleMode), ARGB(BackgroundColor)) != Ok)
			        return UBOOL(0);
		        BitmapToTexture(Bitmap, Texture, false);
		        return UBOOL(1);
	        });
}

// bool TakeScreenShot(Level Level, out Texture Texture, Object Outer)
void UGraphicsManager::execTakeScreenShot(FFrame& Stack, void* const Result)
{
	ULevel* Level = nullptr;
	TOutParam<UTexture*> Texture;
	UObject* Outer = nullptr;
	ReadParams(Stack, InParam(Level), OutParam(Texture), InParam(Outer));
	GuardCall(Result, UBOOL(0), [&] { return UBOOL(TakeScreenShot(Level, *Texture, Outer)); });
}

// bool GetResolutionList(out array<Resolution> ResolutionList, int ColorBits)
void UGraphicsManager::execGetResolutionList(FFrame& Stack, void* const Result)
{
	TOutParam<TArray<FResolution>> ResolutionList;
	INT ColorBits = 0;
	ReadParams(Stack, OutParam(ResolutionList), InParam(ColorBits));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        TModuleVector<RECT> Modes;
		        if (!EnumerateDisplayModes(Modes, ColorBits))
			        return UBOOL(0);
		        // One growth for all: the entries already there stay in front.
		        const INT First = ResolutionList->Add(INT(Modes.size()));
		        for (size_t Index = 0; Index < Modes.size(); Index++)
		        {
			        FResolution& Entry = (*ResolutionList)(First + INT(Index));
			        Entry.Width = Modes[Index].right - Modes[Index].left;
			        Entry.Height = Modes[Index].bottom - Modes[Index].top;
		        }
		        return UBOOL(1);
	        });
}
