// DirectDraw in the Windows stand-in: the DirectDraw object of the primary display and the
// enumeration of its display modes (StandInDisplay.h says where they come from). A program
// loads the library at run time (LoadLibraryW(u"ddraw"), then GetProcAddress for
// "DirectDrawCreate"), so it needs nothing of it to build. The interfaces declare the methods
// the module uses, in the order the SDK gives them, and the structures the fields of the SDK's
// unions that those methods use, in their places.
#pragma once

#include "unknwn.h"

// Interface ids, compiled into every caller as the SDK's are (of internal linkage: a unique
// symbol would keep a library that holds one from ever unloading).
// {6C14DB80-A733-11CE-A521-0020AF0BE560}
constexpr IID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// {B3A6F3E0-2B43-11CF-A2DE-00AA00B93356}
constexpr IID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY

// What an enumeration callback answers: go on, or stop.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// DDSURFACEDESC::dwFlags: the fields that hold a value (in a filter: the fields to match).
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_REFRESHRATE 0x00040000

// DDPIXELFORMAT::dwFlags.
#define DDPF_PALETTEINDEXED8 0x00000020
#define DDPF_RGB 0x00000040

struct DDCOLORKEY
{
	DWORD dwColorSpaceLowValue;  // lowest colour of the key's range
	DWORD dwColorSpaceHighValue; // highest colour of the key's range
};

struct DDPIXELFORMAT
{
	DWORD dwSize;        // 32, the size of this structure
	DWORD dwFlags;       // DDPF_*
	DWORD dwFourCC;      // a compressed format's code; 0 for RGB
	DWORD dwRGBBitCount; // bits a pixel
	DWORD dwRBitMask;    // the red bits of a pixel; 0 for palette indices
	DWORD dwGBitMask;
	DWORD dwBBitMask;
	DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS
{
	DWORD dwCaps; // DDSCAPS_* bits; none for a display mode
};

struct DDSURFACEDESC
{
	DWORD dwSize;   // sizeof(DDSURFACEDESC): 108 on x86
	DWORD dwFlags;  // DDSD_*: which of the fields below hold a value
	DWORD dwHeight; // pixels
	DWORD dwWidth;  // pixels
	LONG lPitch;    // bytes from one row to the next
	DWORD dwBackBufferCount;
	DWORD dwRefreshRate; // Hz; 0 for the display's default
	DWORD dwAlphaBitDepth;
	DWORD dwReserved;
	LPVOID lpSurface;
	DDCOLORKEY ddckCKDestOverlay;
	DDCOLORKEY ddckCKDestBlt;
	DDCOLORKEY ddckCKSrcOverlay;
	DDCOLORKEY ddckCKSrcBlt;
	DDPIXELFORMAT ddpfPixelFormat;
	DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC* LPDDSURFACEDESC;

static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");
#if defined(__i386__)
static_assert(sizeof(DDSURFACEDESC) == 108, "DDSURFACEDESC has its x86 size");
#endif

// Called once for each mode that an enumeration reports, with the caller's context.
typedef HRESULT(WINAPI* LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC SurfaceDesc, LPVOID Context);

// The first DirectDraw interface; its QueryInterface hands out the later ones.
struct IDirectDraw : public IUnknown
{
};
typedef IDirectDraw* LPDIRECTDRAW;

struct IDirectDraw2 : public IUnknown
{
	// Calls Callback for each display mode that matches Filter (every mode when Filter is null):
	// the filter's DDSD_WIDTH, DDSD_HEIGHT and DDSD_PIXELFORMAT (its RGB bit count) are
	// matched. Flags must be 0 here. Stops early when the callback answers DDENUMRET_CANCEL.
	// DDERR_INVALIDPARAMS for other flags, a filter whose dwSize is wrong or no callback.
	virtual HRESULT STDMETHODCALLTYPE EnumDisplayModes(
	        DWORD Flags, LPDDSURFACEDESC Filter, LPVOID Context, LPDDENUMMODESCALLBACK Callback) = 0;
};
typedef IDirectDraw2* LPDIRECTDRAW2;

extern "C"
{
	// A DirectDraw object of the primary display (Guid null); its IDirectDraw interface, with one
	// reference, goes to *DirectDraw. Each interface counts its references apart, and the object
	// goes with the last reference of all. DDERR_INVALIDPARAMS for another display or no out
	// pointer, CLASS_E_NOAGGREGATION for an outer object.
	HRESULT WINAPI DirectDrawCreate(GUID* Guid, LPDIRECTDRAW* DirectDraw, IUnknown* Outer);
}
