// The DirectDraw object of the primary display: its IDirectDraw and IDirectDraw2 interfaces,
// each with references of its own, and the enumeration of the display's modes.
#include "ddraw.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <vector>

#include "StandInDisplay.h"
#include "StandInFaults.h"

namespace
{
// DirectDrawCreate builds one object that holds both interfaces and hands out the first.
// QueryInterface on either interface goes to the shared owner, which picks the interface to answer
// with. Each interface counts its own callers and tells the owner only when that count leaves or
// reaches zero, so the owner counts interfaces in use. Mode enumeration copies the display's
// modes, describes each one, filters it and passes it to the callback.
class DirectDrawObject;

// One interface of the object. Its references keep the object; the object goes when the last
// reference of its last interface does.
template <class TInterface>
class CountedInterface : public TInterface
{
public:
	CountedInterface(DirectDrawObject& InOwner, const char* InName) : Owner(InOwner), Name(InName) {}

	HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override;
	ULONG STDMETHODCALLTYPE AddRef() override;
	ULONG STDMETHODCALLTYPE Release() override;

protected:
	DirectDrawObject& Owner;
	const char* Name;

private:
	// Starts at zero, so the first AddRef is what registers this interface with the owner.
	std::atomic<ULONG> References{0};
};

class DirectDraw1 final : public CountedInterface<IDirectDraw>
{
public:
	using CountedInterface::CountedInterface;
};

class DirectDraw2 final : public CountedInterface<IDirectDraw2>
{
public:
	using CountedInterface::CountedInterface;
	HRESULT STDMETHODCALLTYPE EnumDisplayModes(
	        DWORD Flags, LPDDSURFACEDESC Filter, LPVOID Context, LPDDENUMMODESCALLBACK Callback) override;
};

class DirectDrawObject
{
public:
	DirectDrawObject() : First(*this, "IDirectDraw"), Second(*this, "IDirectDraw2") {}

	HRESULT QueryInterface(const char* AskedOf, REFIID Iid, void** Object)
	{
		if (!Object)
			return E_POINTER;
		*Object = nullptr;
		// IUnknown gets the same pointer whichever interface was asked, as COM requires for
		// comparing object identity.
		if (Iid == IID_IUnknown || Iid == IID_IDirectDraw)
			*Object = static_cast<IDirectDraw*>(&First);
		else if (Iid == IID_IDirectDraw2)
		{
			char Call[64];
			std::snprintf(Call, sizeof(Call), "%s::QueryInterface IDirectDraw2", AskedOf);
			StandInRecordCall(Call);
			// A taken fault leaves the answer null, so the caller sees E_NOINTERFACE although the
			// call was recorded.
			if (!StandInTakeFault(FAULT_DirectDrawQueryInterface))
				*Object = static_cast<IDirectDraw2*>(&Second);
		}
		if (!*Object)
			return E_NOINTERFACE;
		// The virtual call raises the count of the interface being returned, not of the one that
		// was asked.
		static_cast<IUnknown*>(*Object)->AddRef();
		return S_OK;
	}

	void AddInterfaceReference() { LiveReferences++; }
	void DropInterfaceReference()
	{
		if (--LiveReferences == 0)
			delete this;
	}

	DirectDraw1 First;
	DirectDraw2 Second;

private:
	// Counts interfaces in use, not callers: three references on First and one on Second make 2.
	std::atomic<ULONG> LiveReferences{0};
};

// The mode as a surface description: the size, the pitch of a row, the refresh rate (the
// display's default) and the pixel format, 8 bits a pixel being palette indices and 16 bits
// five, six and five bits of red, green and blue.
DDSURFACEDESC DescribeMode(const StandInDisplayMode& Mode)
{
	DDSURFACEDESC Desc = {};
	Desc.dwSize = sizeof(DDSURFACEDESC);
	Desc.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
	Desc.dwWidth = Mode.Width;
	Desc.dwHeight = Mode.Height;
	// Bits round up to whole bytes and rows have no padding: 640 pixels at 16 bits give 640 * 2 =
	// 1280.
	Desc.lPitch = LONG(Mode.Width * ((Mode.BitCount + 7) / 8));
	DDPIXELFORMAT& Format = Desc.ddpfPixelFormat;
	Format.dwSize = sizeof(DDPIXELFORMAT);
	Format.dwFlags = DDPF_RGB | (Mode.BitCount == 8 ? DDPF_PALETTEINDEXED8 : 0);
	Format.dwRGBBitCount = Mode.BitCount;
	if (Mode.BitCount == 16)
	{
		Format.dwRBitMask = 0xF800;
		Format.dwGBitMask = 0x07E0;
		Format.dwBBitMask = 0x001F;
	}
	else if (Mode.BitCount > 16)
	{
		Format.dwRBitMask = 0x00FF0000;
		Format.dwGBitMask = 0x0000FF00;
		Format.dwBBitMask = 0x000000FF;
	}
	return Desc;
}

// A field is compared only when the filter flags it, so a filter without flags matches every mode.
// Of the pixel format only the bit count matters, not the masks.
bool Matches(const DDSURFACEDESC& Filter, const DDSURFACEDESC& Mode)
{
	if ((Filter.dwFlags & DDSD_WIDTH) && Filter.dwWidth != Mode.dwWidth)
		return false;
	if ((Filter.dwFlags & DDSD_HEIGHT) && Filter.dwHeight != Mode.dwHeight)
		return false;
	return !(Filter.dwFlags & DDSD_PIXELFORMAT) ||
	       Filter.ddpfPixelFormat.dwRGBBitCount == Mode.ddpfPixelFormat.dwRGBBitCount;
}

template <class TInterface>
HRESULT CountedInterface<TInterface>::QueryInterface(REFIID Iid, void** Object)
{
	return Owner.QueryInterface(Name, Iid, Object);
}

template <class TInterface>
ULONG CountedInterface<TInterface>::AddRef()
{
	if (References++ == 0)
		Owner.AddInterfaceReference();
	return References;
}

template <class TInterface>
ULONG CountedInterface<TInterface>::Release()
{
	// Kept in a local because dropping the last interface deletes the owner and this member with
	// it; nothing after that may touch Name or References.
	const ULONG Left = --References;
	char Call[64];
	std::snprintf(Call, sizeof(Call), "%s::Release %u", Name, unsigned(Left));
	StandInRecordCall(Call);
	if (Left == 0)
		Owner.DropInterfaceReference();
	return Left;
}

HRESULT DirectDraw2::EnumDisplayModes(
        DWORD Flags, LPDDSURFACEDESC Filter, LPVOID Context, LPDDENUMMODESCALLBACK Callback)
{
	char Call[64];
	std::snprintf(Call, sizeof(Call), "%s::EnumDisplayModes", Name);
	StandInRecordCall(Call);
	if (Flags != 0 || (Filter && Filter->dwSize != sizeof(DDSURFACEDESC)) || !Callback)
		return DDERR_INVALIDPARAMS;
	if (StandInTakeFault(FAULT_DirectDrawEnumDisplayModes))
		return DDERR_GENERIC;
	std::vector<StandInDisplayMode> Modes;
	try
	{
		// The first call only asks for the count. If it says 6 and the second says 9, 6 are kept;
		// if the second says 3, the list shrinks to 3.
		Modes.resize(StandInGetDisplayModes(nullptr, 0));
		// The display may have changed in between: only the modes both calls saw are reported.
		Modes.resize(std::min<size_t>(Modes.size(), StandInGetDisplayModes(Modes.data(), UINT(Modes.size()))));
	}
	catch (const std::bad_alloc&)
	{
		return DDERR_OUTOFMEMORY;
	}
	for (const StandInDisplayMode& Mode : Modes)
	{
		DDSURFACEDESC Desc = DescribeMode(Mode);
		// A cancel from the callback ends the loop, and the enumeration still returns DD_OK.
		if ((!Filter || Matches(*Filter, Desc)) && Callback(&Desc, Context) == DDENUMRET_CANCEL)
			break;
	}
	return DD_OK;
}
} // namespace

HRESULT DirectDrawCreate(GUID* Guid, LPDIRECTDRAW* DirectDraw, IUnknown* Outer)
{
	StandInRecordCall("DirectDrawCreate");
	if (!DirectDraw)
		return DDERR_INVALIDPARAMS;
	*DirectDraw = nullptr;
	if (Guid)
		return DDERR_INVALIDPARAMS;
	if (Outer)
		return CLASS_E_NOAGGREGATION;
	if (StandInTakeFault(FAULT_DirectDrawCreate))
		return DDERR_GENERIC;
	DirectDrawObject* Object = new (std::nothrow) DirectDrawObject();
	if (!Object)
		return DDERR_OUTOFMEMORY;
	// The object is made without references; this one brings both counts to 1, so the caller's
	// matching Release deletes it.
	Object->First.AddRef();
	*DirectDraw = &Object->First;
	return DD_OK;
}
