// The script's graphics service: the display resolutions of a colour depth, screenshots into
// new textures, and textures scaled, flipped, saved as JPEG files and loaded from any image
// file that GDI+ decodes. Every texture a native writes comes out RGBA8.
#pragma once

#include "HalvrinNative.h"

class UTexture;

// One entry of the resolution list, mirrored by the script struct Resolution.
struct HALVRIN_API FResolution
{
	INT Width;  // display-mode width in pixels
	INT Height; // display-mode height in pixels

	FResolution();
	FResolution(const FResolution& Other);
	FResolution& operator=(const FResolution& Other);
};

#if defined(__i386__)
static_assert(sizeof(FResolution) == 8, "FResolution has the script struct's size");
#endif

class HALVRIN_API UGraphicsManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UGraphicsManager, UObject)

protected:
	UGraphicsManager();

public:
	// A new texture that the engine owns, in Outer or, when Outer is null, in the transient
	// package, named by the engine.
	static UTexture* CreateTexture(UObject* Outer);

	void execLoadTexture(FFrame& Stack, void* const Result);
	void execSaveTexture(FFrame& Stack, void* const Result);
	void execFlipTexture(FFrame& Stack, void* const Result);
	void execScaleTexture(FFrame& Stack, void* const Result);
	void execTakeScreenShot(FFrame& Stack, void* const Result);
	void execGetResolutionList(FFrame& Stack, void* const Result);
};
