// The display-mode list through DirectDraw, loaded at run time: the library, its DirectDraw
// object and that object's IDirectDraw2 interface are each held for the length of one call and
// let go in the reverse order of their taking.
#include "DisplayModes.h"

#include <algorithm>
#include <new>

#include "ddraw.h"

namespace
{
// Modes narrower than this are not offered.
const LONG MinModeWidth = 640;

typedef HRESULT(WINAPI* FDirectDrawCreate)(GUID* Guid, LPDIRECTDRAW* DirectDraw, IUnknown* Outer);

class LoadedLibrary
{
public:
	explicit LoadedLibrary(const WCHAR* Name) : Module(LoadLibraryW(Name)) {}
	LoadedLibrary(const LoadedLibrary&) = delete;
	LoadedLibrary& operator=(const LoadedLibrary&) = delete;
	~LoadedLibrary()
	{
		if (Module)
			FreeLibrary(Module);
	}
	HMODULE Get() const { return Module; }

private:
	HMODULE Module;
};

template <class TInterface>
class InterfaceOwner
{
public:
	InterfaceOwner() = default;
	InterfaceOwner(const InterfaceOwner&) = delete;
	InterfaceOwner& operator=(const InterfaceOwner&) = delete;
	~InterfaceOwner()
	{
		if (Interface)
			Interface->Release();
	}
	TInterface* operator->() const { return Interface; }
	// Where a call leaves the interface it hands out.
	TInterface** Out() { return &Interface; }

private:
	TInterface* Interface = nullptr;
};

// The modes as the callback keys them: width in the high 16 bits, height in the low, so that
// they sort by width, then by height.
struct ModeKeys
{
	TModuleVector<DWORD> Keys;
	bool bOutOfMemory = false;
};

HRESULT WINAPI EnumDisplayModesCallback(LPDDSURFACEDESC SurfaceDesc, LPVOID Context)
{
	ModeKeys& Found = *(ModeKeys*)Context;
	// Nothing may unwind through DirectDraw: running out of memory stops the enumeration.
	try
	{
		Found.Keys.push_back((SurfaceDesc->dwWidth & 0xFFFF) << 16 | (SurfaceDesc->dwHeight & 0xFFFF));
	}
	catch (const std::bad_alloc&)
	{
		Found.bOutOfMemory = true;
		return DDENUMRET_CANCEL;
	}
	return DDENUMRET_OK;
}

FDirectDrawCreate FindDirectDrawCreate(HMODULE Library)
{
	// Through a function type of no parameters, which converts to every other.
	return reinterpret_cast<FDirectDrawCreate>(
	        reinterpret_cast<void (*)()>(GetProcAddress(Library, "DirectDrawCreate")));
}
} // namespace

bool EnumerateDisplayModes(TModuleVector<RECT>& Modes, INT BitsPerPixel)
{
	LoadedLibrary Library(TEXT("ddraw"));
	if (!Library.Get())
		return false;
	const FDirectDrawCreate Create = FindDirectDrawCreate(Library.Get());
	// Declared after the library, so that they are released before it, the second first.
	InterfaceOwner<IDirectDraw> First;
	InterfaceOwner<IDirectDraw2> Second;
	const bool bCreated = Create && SUCCEEDED(Create(nullptr, First.Out(), nullptr));
	const bool bQueried = bCreated && SUCCEEDED(First->QueryInterface(IID_IDirectDraw2, (void**)Second.Out()));
	ModeKeys Found;
	bool bEnumerated = false;
	if (bQueried)
	{
		DDSURFACEDESC Filter = {};
		Filter.dwSize = sizeof(DDSURFACEDESC);
		Filter.dwFlags = DDSD_PIXELFORMAT;
		Filter.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
		Filter.ddpfPixelFormat.dwFlags = DDPF_RGB;
		Filter.ddpfPixelFormat.dwRGBBitCount = DWORD(BitsPerPixel);
		bEnumerated = SUCCEEDED(Second->EnumDisplayModes(0, &Filter, &Found, &EnumDisplayModesCallback));
	}
	if (Found.bOutOfMemory)
		throw std::bad_alloc();
	if (!bEnumerated)
		return false;
	std::sort(Found.Keys.begin(), Found.Keys.end());
	for (DWORD Key : Found.Keys)
	{
		const RECT Mode = {0, 0, LONG(Key >> 16), LONG(Key & 0xFFFF)};
		if (Mode.right - Mode.left >= MinModeWidth)
			Modes.push_back(Mode);
	}
	return true;
}
